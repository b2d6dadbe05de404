// The map view driven by keys, taps and drags, checked on the frames it presents.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e.h"
#include "support/fixture.h"
#include "support/labels.h"

namespace {

using fixture::pattern_rgb;
using fixture::to_565;

constexpr std::uint16_t red = 0xF800;
constexpr std::uint16_t green = 0x07E0;  // the fixture's thumbnail
constexpr std::uint16_t label = 0xFF00;

// The map's pixels fill the screen below the labels, left of the thumbnail.
void expect_view_at(const harness::frame &f, int x, int y, const char *what)
{
    ASSERT_TRUE(f.ok()) << what;
    int wrong = 0;
    for (int sy = 60; sy < 272; sy += 7)
        for (int sx = 0; sx < 360; sx += 5)
            wrong += f.at(sx, sy) != to_565(pattern_rgb(x + sx, y + sy));
    EXPECT_EQ(wrong, 0) << what << ": view expected at " << x << "," << y;
}

// The red marker's top-left corner, found on the thumbnail's rows.
std::pair<int, int> marker_corner(const harness::frame &f)
{
    for (int y = 1; y < 60; y++)
        for (int x = 361; x < 480; x++)
            if (f.at(x, y) == red)
                return {x, y};
    return {-1, -1};
}

TEST(MapView, ArrowsPanReturnZoomsAndTheThumbnailCentres)
{
    e2e::data_folder data;
    data.add_pattern_map("서울", "seoul", 2400, 1000);
    data.write_catalogue();
    harness::run_result r = data.run(
        "frame 1\nsave f1.frame\nkey right\n"
        "frame 2\nsave f2.frame\nkey down\nkey left\nkey left\n"
        "frame 5\nsave f5.frame\nkey return\n"
        "frame 6\nsave f6.frame\ntap 420 25\n"
        "frame 7\nsave f7.frame\nmotion 361 1\n"
        "frame 8\nsave f8.frame\n"
        // None of these matches anything: no redraw.
        "keyup right\nkey escape\nkey space\nmotion 200 200\ntap 200 200\n"
        "up 420 25\nmotion 360 10\ntap 300 100\n"
        "key tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.frames, 8);
    expect_view_at(data.frame("f1.frame"), 960, 364, "start");
    expect_view_at(data.frame("f2.frame"), 980, 364, "right");
    expect_view_at(data.frame("f5.frame"), 940, 384, "down, left, left");
    // At 90 % the map is 2160 x 900 and the centre (1180, 520) becomes (1062, 468).
    EXPECT_EQ(marker_corner(data.frame("f6.frame")),
              std::make_pair(360 + 822 * 120 / 2160, 332 * 50 / 900));
    // The thumbnail tap at (420, 25): (60 x 2160 / 120 - 240, 25 x 900 / 50 - 136).
    EXPECT_EQ(marker_corner(data.frame("f7.frame")),
              std::make_pair(360 + 840 * 120 / 2160, 314 * 50 / 900));
    // A motion at (361, 1) moves the view to the top-left: the marker's top and left sides
    // lie under the black frame, its bottom on row 15 (272 x 50 / 900), its right on 386.
    harness::frame f8 = data.frame("f8.frame");
    ASSERT_TRUE(f8.ok());
    EXPECT_EQ(f8.at(370, 15), red);
    EXPECT_EQ(f8.at(386, 8), red);
    EXPECT_EQ(f8.at(370, 0), 0);
    EXPECT_EQ(f8.at(370, 8), green);
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 0.900000");
}

// Each arrow moves the view its own way by 20 pixels and stops at the map's edges; every press
// redraws, also when the view stays where it is.
TEST(MapView, EachArrowPansItsWayAndStopsAtTheEdges)
{
    struct press {
        const char *key;
        int times;
        int x, y;  // the view after the presses
    };
    // The map is 2400 x 1000, its view 480 x 272: offsets from 0 to 1920 and 728.
    const press presses[] = {
        {"right", 1, 980, 364}, {"left", 1, 960, 364}, {"up", 1, 960, 344},
        {"down", 1, 960, 364},  {"left", 49, 0, 364},  {"up", 19, 0, 0},
        {"right", 97, 1920, 0}, {"down", 37, 1920, 728}, {"up", 1, 1920, 708},
        {"left", 1, 1900, 708},
    };
    e2e::data_folder data;
    data.add_pattern_map("a", "a", 2400, 1000);
    data.write_catalogue();
    std::string script = "frame 1\n";
    int frame = 1;
    for (const press &p : presses) {
        for (int i = 0; i < p.times; i++)
            script += std::string("key ") + p.key + "\n";
        frame += p.times;
        script += "frame " + std::to_string(frame) + "\nsave f" + std::to_string(frame) + ".frame\n";
    }
    harness::run_result r = data.run(script + "key tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.frames, frame);
    frame = 1;
    for (const press &p : presses) {
        frame += p.times;
        expect_view_at(data.frame("f" + std::to_string(frame) + ".frame"), p.x, p.y,
                       (std::string(p.key) + " x" + std::to_string(p.times)).c_str());
    }
    EXPECT_TRUE(e2e::shown_whole_without_pointer(r));
}

TEST(MapView, EveryMotionOverTheThumbnailRedraws)
{
    e2e::data_folder data;
    data.add_pattern_map("a", "a", 2400, 1000);
    data.write_catalogue();
    std::string script = "frame 1\n";
    for (int x = 365; x <= 475; x += 10)
        script += "drag " + std::to_string(x) + " 20\n";
    script += "frame 13\nsave last.frame\nkey tab\n";
    harness::run_result r = data.run(script);
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.frames, 13);
    // The last one at 475: 115 x 2400 / 120 - 240 = 2060, clamped to 1920.
    expect_view_at(data.frame("last.frame"), 1920, 20 * 1000 / 50 - 136, "after the drag");
}

TEST(MapView, TheZoomWrapsAtTheLimitAndTheLabelFollows)
{
    e2e::data_folder data;
    data.add_pattern_map("a", "a", 2400, 1000);  // limit 0.272: 30 % is the last step
    data.write_catalogue();
    std::string script = "frame 1\n";
    for (int i = 1; i <= 8; i++)
        script += "key return\nframe " + std::to_string(i + 1) + "\nsave z" + std::to_string(i) +
                  ".frame\n";
    script += "key return\nkey return\nframe 11\nkey tab\n";
    harness::run_result r = data.run(script);
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.frames, 11);
    // The zoom label is the second run of columns holding the label's background.
    auto label_width = [](const harness::frame &f) {
        std::vector<int> runs;
        bool in_run = false;
        for (int x = 0; x < 480; x++) {
            bool has = false;
            for (int y = 0; y < 12; y++)
                has = has || f.at(x, y) == label;
            if (has && !in_run)
                runs.push_back(0);
            if (has)
                runs.back()++;
            in_run = has;
        }
        return runs.size() >= 2 ? runs[1] : -1;
    };
    // 90 % to 30 %, then 0.19999993 is below the limit and the eighth step gives 100 %.
    int w90 = label_width(data.frame("z1.frame"));
    int w100 = label_width(data.frame("z8.frame"));
    EXPECT_GT(w100, w90) << "100% is wider than 90%";
    for (int i = 2; i <= 7; i++)
        EXPECT_EQ(label_width(data.frame("z" + std::to_string(i) + ".frame")), w90) << i;
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 0.800000");

    // Each label as the test renders it: the title, then 4 columns on the percentage.
    fixture::text_picture title = fixture::render_text("a", TTF_STYLE_BOLD, label);
    const char *percent[] = {"90%", "80%", "70%", "60%", "50%", "40%", "30%", "100%"};
    for (int i = 1; i <= 8; i++) {
        harness::frame f = data.frame("z" + std::to_string(i) + ".frame");
        ASSERT_TRUE(f.ok()) << i;
        auto at = [&f](int x, int y) { return f.at(x, y); };
        EXPECT_TRUE(fixture::shows_text(at, 0, 0, title)) << "the title after step " << i;
        EXPECT_TRUE(fixture::shows_text(at, title.w + 4, 0,
                                        fixture::render_text(percent[i - 1], TTF_STYLE_BOLD, label)))
            << "step " << i << " shows " << percent[i - 1];
    }
}

// A quit request by signal that finds the queue full waits for room and still ends the viewer,
// before the events queued after it.
TEST(MapView, AQuitRequestBySignalWaitsForRoomInAFullQueue)
{
    e2e::data_folder data;
    data.add_map("a", "a", 2400, 1000);
    data.write_catalogue();
    data.bytes("subway/sub_data.txt", "0 0.500000");
    harness::run_result r = data.run("frame 1\nfill\nsignal TERM\nkey right\nframe 2\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.frames, 1) << "Right came after the quit request";
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 0.500000");
}

TEST(MapView, AMapSmallerThanTheScreenSitsAtItsNegativeOffset)
{
    e2e::data_folder data;
    data.add_pattern_map("a", "a", 400, 200);
    data.write_catalogue();
    harness::run_result r = data.run(
        "frame 1\nsave f1.frame\nkey right\nframe 2\nsave f2.frame\nkey left\n"
        "frame 3\nsave f3.frame\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    harness::frame f1 = data.frame("f1.frame"), f2 = data.frame("f2.frame"),
                   f3 = data.frame("f3.frame");
    ASSERT_TRUE(f1.ok() && f2.ok() && f3.ok());
    EXPECT_EQ(f1.at(40, 100), to_565(pattern_rgb(0, 64)));
    // Right sets the offset to 400 - 480 = -80, Left to 0.
    EXPECT_EQ(f2.at(80, 100), to_565(pattern_rgb(0, 64)));
    EXPECT_EQ(f2.at(40, 100), 0) << "cleared where the map does not reach";
    EXPECT_EQ(f3.at(0, 100), to_565(pattern_rgb(0, 100 - 36)));
}

}  // namespace
