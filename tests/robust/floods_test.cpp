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

using point_test = std::function<bool(int x, int y)>;

struct flood_script {
    std::string text;
    int events = 0;  // events the flood pushes
    int aimed = 0;   // of them, those at points where they redraw
};

// "tap" and "motion" at every coordinate of the screen that skip does not exclude. Where they
// would redraw (redraws) but the point is not aimed at, three button releases, which no loop
// acts on, stand in for them: the event count stays that of the whole screen, the redraws,
// where the time goes, are those at the aimed points.
flood_script flood(const point_test &skip, const point_test &redraws, const point_test &aimed)
{
    std::string taps, motions;
    flood_script out;
    for (int y = 0; y < 272; y++)
        for (int x = 0; x < 480; x++) {
            if (skip(x, y))
                continue;
            std::string at = std::to_string(x) + " " + std::to_string(y) + "\n";
            if (redraws(x, y) && !aimed(x, y)) {
                taps += "up " + at + "up " + at;
                motions += "up " + at;
            } else {
                taps += "tap " + at;
                motions += "motion " + at;
                out.aimed += redraws(x, y) ? 2 : 0;
            }
            out.events += 3;  // button down, button up, motion
        }
    out.text = taps + motions;
    return out;
}

// A coarse grid and the edges of a w x h area at (x0, y0): its first and last rows and columns.
point_test grid_and_edges(int x0, int y0, int w, int h, int step)
{
    return [=](int x, int y) {
        int cx = x - x0, cy = y - y0;
        bool edge = cx == 0 || cx == w - 1 || cy == 0 || cy == h - 1;
        return edge || (cx % step == 0 && cy % step == 0);
    };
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
        data.bmp("subway/info_back.bmp", 480, 272, 0xFFFFFF);
        data.bmp("subway/exit.bmp", 20, 20, 0xFF0000);
        data.bmp("subway/scrolltop.bmp", 16, 16, 0x00FF00);
        data.bmp("subway/scrollbtm.bmp", 16, 16, 0x0000FF);
        title = fixture::bold_label("flood");
    }

    flood_run run(const std::string &script, const std::string &leak = "0")
    {
        harness::run_options o = robust::with_faults(
            data, script,
            {"SUBWAY_FAULT_PEAK_FILE=" + data.at("peak"), "SUBWAY_FAULT_LEAK_BYTES=" + leak});
        o.timeout_seconds = robust::emulated() ? 900 : 100;  // qemu draws ten times slower
        o.extra_env.push_back("SUBWAY_HARNESS_TIMEOUT=60");
        flood_run out = {harness::run(o), -1};
        long peak = robust::peak_field(data.at("peak"), "MostFrameRSS");
        long first = robust::peak_field(data.at("peak"), "FirstFrameRSS");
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

    // A flood over one view, what opens that view and what closes it.
    struct visit {
        std::string open, after;
        flood_script taps;
    };

    // The map view: everywhere but on the title, which would open the menu; the thumbnail
    // (right of 360, above 50) redraws, aimed at a grid of 12 and its edges.
    visit map_view() const
    {
        int w = title.w, h = title.h;
        return {"frame 1\n", "key tab\n",
                flood([=](int x, int y) { return x < w && y > 0 && y < h; },
                      [](int x, int y) { return x > 360 && y < 50; },
                      grid_and_edges(361, 0, 119, 50, 12))};
    }

    // The menu opened from the title, a flood outside its column, then its first row chosen.
    visit menu() const
    {
        int w = title.w, rows_h = title.h * 2;
        return {"frame 1\n" + title_tap() + "frame 2\n",
                "tap " + std::to_string(w + w / 2) + " " + std::to_string(title.h / 2) +
                    "\nframe 3\nkey tab\n",
                flood([=](int x, int y) { return x >= w && x <= 2 * w && y <= rows_h; },
                      [](int, int) { return false; }, [](int, int) { return false; })};
    }

    // The page of "here": everywhere but on its exit; the scroll column (460 to 476) redraws,
    // aimed at a grid of 8, its sides, and the rows around each of its parts' ends.
    visit page()
    {
        std::string text = "here\n";
        for (int i = 0; i < 60; i++)
            text += (i % 10 == 0 ? "[" : "") + std::to_string(i) + "\n";
        data.bytes("subway/m/here.txt", text);
        point_test column_grid = grid_and_edges(460, 24, 17, 248, 8);
        return {"frame 1\ntap 240 136\nframe 2\n", "tap 479 0\nkey tab\n",
                flood([](int x, int y) { return x > 456 && y < 24; },
                      [](int x, int) { return x >= 460 && x <= 476; },
                      [=](int x, int y) {
                          for (int end : {26, 27, 28, 42, 43, 44, 250, 251, 252, 253, 267, 268, 269})
                              if (y == end)
                                  return true;
                          return column_grid(x, y);
                      })};
    }

    visit scenario(const std::string &name)
    {
        return name == "map_view" ? map_view() : name == "menu" ? menu() : page();
    }

    e2e::data_folder data;
    fixture::label_size title;
    harness::run_result last;
};

TEST_F(Floods, TheMapViewTakesTapsAndMotionEverywhereButOnTheTitle)
{
    visit v = map_view();
    expect_no_growth(v.open, v.taps.text, v.after, v.taps.events);
    // No station has its file here, so each tap on one returns to the view at once.
    int lost = robust::count_lines(last, "k=0, filename=subway/m/lost.txt");
    int far = robust::count_lines(last, "k=1, filename=subway/m/far.txt");
    EXPECT_GT(lost, 0);
    EXPECT_GT(far, 0);
    EXPECT_EQ(last.frames, 1 + v.taps.aimed + lost + far)
        << "one redraw for each aimed tap or motion on the thumbnail and each station";
    std::printf("%d of the events redraw on the thumbnail\n", v.taps.aimed);
}

TEST_F(Floods, TheMenuIgnoresEverythingOutsideItsColumn)
{
    visit v = menu();
    expect_no_growth(v.open, v.taps.text, v.after, v.taps.events);
    EXPECT_EQ(last.frames, 4) << "the view, the menu, the choice and the view once more";
}

TEST_F(Floods, TheInformationPageTakesTapsEverywhereButOnItsExit)
{
    visit v = page();
    expect_no_growth(v.open, v.taps.text, v.after, v.taps.events);
    EXPECT_EQ(robust::count_lines(last, "k=2, filename=subway/m/here.txt"), 1);
    EXPECT_EQ(last.frames, 3 + v.taps.aimed / 2)
        << "the view, the page, a redraw for each aimed tap in the scroll column, the view";
}

// Each flood's check with a leak of 8 bytes an event put in by the fault library must fail.
class FloodLeak : public Floods, public ::testing::WithParamInterface<const char *> {};

TEST_P(FloodLeak, ALeakOfEightBytesAnEventIsSeen)
{
    if (robust::sanitized())
        GTEST_SKIP() << "the memory check runs in plain builds only";
    visit v = scenario(GetParam());
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        expect_no_growth(v.open, v.taps.text, v.after, v.taps.events, "8");
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("GROWTH_ALLOWED_KB"),
              std::string::npos)
        << failures.GetTestPartResult(0).message();
}

INSTANTIATE_TEST_SUITE_P(Views, FloodLeak, ::testing::Values("map_view", "menu", "page"),
                         [](const auto &param_info) { return std::string(param_info.param); });

}  // namespace
