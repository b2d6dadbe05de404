// Floods of taps and motion at every screen coordinate on the map view, the menu and the
// information page: the viewer handles them all, ends normally and its memory does not grow.
#include <functional>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "e2e.h"
#include "robust.h"
#include "support/labels.h"
#include "support/fixture.h"

namespace {

// How far resident memory, sampled at every frame, may rise above that at the first frame in a
// flood, beyond its rise in the same visit without the flood: the allocator's own slack. A leak
// of 8 bytes an event passes it several times over (see the last test). Frames are the marks because the harness
// holds its whole parsed script from the first on, and its parsing set the process's peak.
constexpr long GROWTH_ALLOWED_KB = 1024;

using skip_point = std::function<bool(int x, int y)>;

// "tap" and "motion" at every coordinate of the screen that skip does not exclude.
std::string flood(const skip_point &skip, int *events)
{
    std::string taps, motions;
    *events = 0;
    for (int y = 0; y < 272; y++)
        for (int x = 0; x < 480; x++) {
            if (skip(x, y))
                continue;
            std::string at = std::to_string(x) + " " + std::to_string(y) + "\n";
            taps += "tap " + at;
            motions += "motion " + at;
            *events += 3;  // button down, button up, motion
        }
    return taps + motions;
}

struct flood_run {
    harness::run_result result;
    long rise_kb;  // the most resident memory at a frame over that at the first
};

class Floods : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "here" is at the screen's centre at first; the others where the thumbnail's last
        // taps leave the view, at its bottom-right corner.
        std::string stations = "lost 1000 700 lost.txt\nfar 800 600 far.txt\nhere 600 400 here.txt\n";
        data.add_pattern_map("flood", "m", 1200, 800, true, stations);
        data.add_map("second", "n", 700, 400);
        data.write_catalogue();
        fixture::write_bmp(data.root + "subway/info_back.bmp", 480, 272, 0xFFFFFF);
        fixture::write_bmp(data.root + "subway/exit.bmp", 20, 20, 0xFF0000);
        fixture::write_bmp(data.root + "subway/scrolltop.bmp", 16, 16, 0x00FF00);
        fixture::write_bmp(data.root + "subway/scrollbtm.bmp", 16, 16, 0x0000FF);
        title = fixture::bold_label("flood");
    }

    flood_run run(const std::string &script, const std::string &leak = "0")
    {
        harness::run_options o = robust::with_faults(
            data, script,
            {"SUBWAY_FAULT_PEAK_FILE=" + data.root + "peak", "SUBWAY_FAULT_LEAK_BYTES=" + leak});
        o.timeout_seconds = robust::emulated() ? 900 : 100;  // qemu draws ten times slower
        o.extra_env.push_back("SUBWAY_HARNESS_TIMEOUT=60");
        flood_run out = {harness::run(o), -1};
        long peak = robust::peak_field(data.root + "peak", "MostFrameRSS");
        long first = robust::peak_field(data.root + "peak", "FirstFrameRSS");
        if (peak > 0 && first > 0)
            out.rise_kb = peak - first;
        return out;
    }

    // The flood and the same visit without it both end normally; the flood's peak stays put.
    void expect_no_growth(const std::string &before, const std::string &flood_script,
                          const std::string &after, int events, const std::string &leak = "0")
    {
        flood_run quiet = run(before + after, leak);
        flood_run busy = run(before + flood_script + after, leak);
        ASSERT_EQ(quiet.result.status, 64) << quiet.result.err;
        ASSERT_EQ(busy.result.status, 64) << busy.result.err;
        EXPECT_EQ(busy.result.err, "");
        EXPECT_EQ(data.read("subway/sub_data.txt"), "0 1.000000");
        ASSERT_GE(quiet.rise_kb, 0);
        ASSERT_GE(busy.rise_kb, 0);
        std::printf("flood of %d events: resident memory rose %ld kB from the first frame, "
                    "%ld kB without the flood; %d frames\n",
                    events, busy.rise_kb, quiet.rise_kb, busy.result.frames);
        if (!robust::sanitized()) {  // the sanitizer's quarantine holds freed memory
            EXPECT_LE(busy.rise_kb - quiet.rise_kb, GROWTH_ALLOWED_KB);
        }
        last = busy.result;
    }

    std::string title_tap() const { return "tap 2 " + std::to_string(title.h / 2) + "\n"; }

    // The menu opened from the title, a flood outside its column, then its first row chosen.
    void menu_flood(std::string *open, std::string *taps, std::string *choose, int *events)
    {
        int w = title.w, rows_h = title.h * 2;
        *taps = flood([&](int x, int y) { return x >= w && x <= 2 * w && y <= rows_h; }, events);
        *open = "frame 1\n" + title_tap() + "frame 2\n";
        *choose = "tap " + std::to_string(w + w / 2) + " " + std::to_string(title.h / 2) +
                  "\nframe 3\nkey tab\n";
    }

    e2e::data_folder data;
    fixture::label_size title;
    harness::run_result last;
};

TEST_F(Floods, TheMapViewTakesTapsAndMotionEverywhereButOnTheTitle)
{
    int events = 0;
    std::string taps = flood([&](int x, int y) { return x <= title.w && y <= title.h; }, &events);
    expect_no_growth("frame 1\n", taps, "key tab\n", events);
    // No station has its file here, so each tap on one returns to the view at once.
    EXPECT_GT(robust::count_lines(last, "k=0, filename=subway/m/lost.txt"), 0);
    EXPECT_GT(robust::count_lines(last, "k=1, filename=subway/m/far.txt"), 0);
    EXPECT_GT(last.frames, 1000) << "the thumbnail's taps redraw";
}

TEST_F(Floods, TheMenuIgnoresEverythingOutsideItsColumn)
{
    int events = 0;
    std::string open, taps, choose;
    menu_flood(&open, &taps, &choose, &events);
    expect_no_growth(open, taps, choose, events);
    EXPECT_EQ(last.frames, 4) << "the view, the menu, the choice and the view once more";
}

TEST_F(Floods, TheInformationPageTakesTapsEverywhereButOnItsExit)
{
    std::string page = "here\n";
    for (int i = 0; i < 60; i++)
        page += (i % 10 == 0 ? "[" : "") + std::to_string(i) + "\n";
    data.write("subway/m/here.txt", page);
    int events = 0;
    std::string taps = flood([](int x, int y) { return x > 456 && y < 24; }, &events);
    std::string open = "frame 1\ntap 240 136\nframe 2\n";
    expect_no_growth(open, taps, "tap 479 0\nkey tab\n", events);
    EXPECT_EQ(robust::count_lines(last, "k=2, filename=subway/m/here.txt"), 1);
    EXPECT_GT(last.frames, 1000) << "the scroll bar's taps redraw";
}

// The menu's check with a leak of 8 bytes an event put in by the fault library must fail.
TEST_F(Floods, ALeakOfEightBytesAnEventIsSeen)
{
    if (robust::sanitized())
        GTEST_SKIP() << "the memory check runs in plain builds only";
    int events = 0;
    std::string open, taps, choose;
    menu_flood(&open, &taps, &choose, &events);
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        expect_no_growth(open, taps, choose, events, "8");
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("GROWTH_ALLOWED_KB"),
              std::string::npos)
        << failures.GetTestPartResult(0).message();
}

}  // namespace
