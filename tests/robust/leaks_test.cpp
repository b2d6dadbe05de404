// Hundreds of map switches and page visits: what each one takes, it gives back. Resident memory
// and open file descriptors, sampled at every frame, grow no more over many rounds than over a few.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e.h"
#include "robust.h"
#include "support/fixture.h"
#include "support/labels.h"

namespace {

// The allocator's own slack over the rounds, as for the floods. A leak of the 32-bit map copy
// (940 kB a switch), of the exit icon (18 kB a visit), of the title's picture (about 20 kB) or of
// the information file's stream (its 4 kB buffer, and a descriptor, a visit) passes one bound or
// the other many times over.
constexpr long GROWTH_ALLOWED_KB = 1024;
constexpr long DESCRIPTORS_ALLOWED = 0;

struct usage {
    harness::run_result result;
    long rise_kb = -1;      // the most resident memory at a frame over that at the first
    long descriptors = -1;  // the most descriptors open at a frame over those at the first
};

class Leaks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both maps have a station at their centre, which the view shows at the screen's centre.
        for (const char *id : {"m", "n"}) {
            data.add_map(id, id, 600, 400, true, "here 300 200 here.txt\n");
            // A long title: its picture, which the page may keep while it is open, is large.
            std::string page = std::string(60, 'T') + "\n";
            for (int i = 0; i < 30; i++)
                page += (i % 10 == 0 ? "[" : "") + std::to_string(i) + "\n";
            data.bytes(std::string("subway/") + id + "/here.txt", page);
        }
        data.write_catalogue();
        data.bmp("subway/info_back.bmp", 480, 272, 0xFFFFFF);
        data.bmp("subway/exit.bmp", 96, 96, 0xFF0000);
        data.bmp("subway/scrolltop.bmp", 16, 16, 0x00FF00);
        data.bmp("subway/scrollbtm.bmp", 16, 16, 0x0000FF);
        title = fixture::bold_label("m");
    }

    // Rounds of: the station's page, a line down, back to the map, the menu, the other map.
    std::string rounds(int count) const
    {
        std::string script = "frame 1\n";
        int frame = 1;
        auto next = [&](const std::string &step) {
            script += step + "\nframe " + std::to_string(++frame) + "\n";
        };
        for (int i = 0; i < count; i++) {
            int row = (i + 1) % 2;  // starting on m: n, then m again
            next("tap 240 136");
            next("key down");
            next("tap 479 0");
            next("tap 2 " + std::to_string(title.h / 2));
            next("tap " + std::to_string(title.w + title.w / 2) + " " +
                 std::to_string(row * title.h + title.h / 2));
            script += "frame " + std::to_string(++frame) + "\n";  // the view after the menu
        }
        return script + "key tab\n";
    }

    usage run(int count)
    {
        harness::run_options o = robust::with_faults(
            data, rounds(count), {"SUBWAY_FAULT_PEAK_FILE=" + data.at("peak")});
        o.timeout_seconds = robust::emulated() ? 900 : 120;
        o.extra_env.push_back("SUBWAY_HARNESS_TIMEOUT=60");
        usage u;
        u.result = harness::run(o);
        const std::string peak = data.at("peak");
        long first = robust::peak_field(peak, "FirstFrameRSS");
        long most = robust::peak_field(peak, "MostFrameRSS");
        if (first > 0 && most > 0)
            u.rise_kb = most - first;
        first = robust::peak_field(peak, "FirstFrameFDs");
        most = robust::peak_field(peak, "MostFrameFDs");
        if (first > 0 && most > 0)
            u.descriptors = most - first;
        return u;
    }

    e2e::data_folder data;
    fixture::label_size title;
};

TEST_F(Leaks, MapSwitchesAndPageVisitsGiveBackWhatTheyTake)
{
    const int few = 4, many = 200;
    usage quiet = run(few);
    usage busy = run(many);
    for (const usage *u : {&quiet, &busy}) {
        ASSERT_EQ(u->result.status, 64) << u->result.err;
        EXPECT_EQ(u->result.err, "");
        ASSERT_GE(u->rise_kb, 0);
        ASSERT_GE(u->descriptors, 0);
    }
    EXPECT_EQ(busy.result.frames, 1 + 6 * many) << "every round went through";
    EXPECT_EQ(robust::count_lines(busy.result, "k=0, filename=subway/m/here.txt"), many / 2);
    EXPECT_EQ(robust::count_lines(busy.result, "k=0, filename=subway/n/here.txt"), many / 2);
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 1.000000");
    std::printf("%d rounds: resident memory rose %ld kB from the first frame, %ld kB in %d rounds; "
                "descriptors %ld and %ld\n",
                many, busy.rise_kb, quiet.rise_kb, few, busy.descriptors, quiet.descriptors);
    EXPECT_LE(busy.descriptors - quiet.descriptors, DESCRIPTORS_ALLOWED);
    // The sanitizer's quarantine holds freed memory; under an emulator the resident memory is
    // the emulator's, whose own tables grow with every picture mapped and unmapped.
    if (!robust::sanitized() && !robust::emulated()) {
        EXPECT_LE(busy.rise_kb - quiet.rise_kb, GROWTH_ALLOWED_KB);
    }
}

// A large map shown again after smaller ones: the viewer's peak resident memory is what it was
// when the map alone was shown. (glibc's moving threshold for mapping a block of its own once
// made later pictures come from the heap, whose freed memory stays resident: a tenth more.)
TEST(Revisits, AMapShownAgainPeaksAsItDidTheFirstTime)
{
    if (robust::sanitized() || robust::emulated())
        GTEST_SKIP() << "resident memory here is the sanitizer's or the emulator's";
    e2e::data_folder data;
    data.add_map("big", "b", 4000, 3000, false);
    data.add_map("small", "s", 1000, 1000, false);
    data.add_map("middle", "m", 1500, 1000, false);
    data.write_catalogue();
    fixture::label_size title = fixture::bold_label("big");
    auto peak_of = [&](const std::vector<int> &rows) {
        // The menu, then its row, for each of rows.
        std::string script = "frame 1\n";
        int frame = 1;
        for (int row : rows) {
            script += "tap 2 " + std::to_string(title.h / 2) + "\nframe " +
                      std::to_string(++frame) + "\n";
            script += "tap " + std::to_string(title.w + title.w / 2) + " " +
                      std::to_string(row * title.h + title.h / 2) + "\nframe " +
                      std::to_string(frame += 2) + "\n";
        }
        script += "key tab\n";
        const std::string peak = data.at("peak");
        harness::run_options o =
            robust::with_faults(data, script, {"SUBWAY_FAULT_PEAK_FILE=" + peak});
        o.extra_env.push_back("SUBWAY_HARNESS_TIMEOUT=60");
        harness::run_result r = harness::run(o);
        EXPECT_EQ(r.status, 64) << r.err;
        EXPECT_EQ(robust::count_lines(r, "4000 3000"),
                  1 + static_cast<long>(std::count(rows.begin(), rows.end(), 0)))
            << r.out;
        return robust::peak_field(peak, "VmHWM");
    };
    long alone = peak_of({});
    long again = peak_of({1, 2, 0, 1, 2, 0});
    ASSERT_GT(alone, 0);
    std::printf("peak resident memory: %ld kB with the big map alone, %ld kB shown again twice\n",
                alone, again);
    EXPECT_LE(again, alone + alone / 50) << "within 2 % of the map alone";
}

}  // namespace
