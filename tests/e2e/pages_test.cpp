// The map menu and the station information page, opened from the map view.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e.h"
#include "support/fixture.h"
#include "support/labels.h"

namespace {

using lines = std::vector<std::string>;
using fixture::pattern_rgb;
using fixture::to_565;

constexpr std::uint16_t menu_yellow = 0xFFF0;

std::string xy(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

lines concat(std::initializer_list<lines> parts)
{
    lines out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class MapMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.add_pattern_map("서울", "seoul", 2400, 1000);
        data.add_map("부산", "busan", 1600, 1200);
        data.add_map("대구", "daegu", 1200, 900, false);
        data.write_catalogue();
        m = fixture::bold_label("서울");
    }

    lines seoul() const { return e2e::load_lines("subway/seoul/", true, 2400, 1000, 120, 50, 960, 364); }
    lines busan() const { return e2e::load_lines("subway/busan/", true, 1600, 1200, 120, 50, 560, 464); }
    lines daegu() const { return e2e::load_lines("subway/daegu/", false, 1200, 900, 87, 65, 360, 314); }

    e2e::data_folder data;
    fixture::label_size m;
};

TEST_F(MapMenu, ATapOnTheTitleOpensItAndATapOnARowLoadsThatMap)
{
    int W = m.w, H = m.h;
    harness::run_result r = data.run(
        "frame 1\ntap 5 5\n"
        "frame 2\nsave menu.frame\nkey tab\nquit\nsignal TERM\ntap 5 5\ntap " + xy(2 * W, 10) + "\n" +
        "tap " + xy(W + 5, H + 5) + "\n" +
        "frame 4\nsave busan.frame\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({seoul(), {"sub", "5 5", xy(2 * W, 10), xy(W + 5, H + 5)}, busan()}));
    EXPECT_EQ(r.frames, 4) << "menu, the chosen map, the view's own redraw";
    EXPECT_EQ(data.read("subway/sub_data.txt"), "1 1.000000");

    harness::frame menu = data.frame("menu.frame");
    ASSERT_TRUE(menu.ok());
    EXPECT_EQ(menu.at(2 * W - 1, 3 * H - 1), menu_yellow) << "the column's last pixel";
    EXPECT_EQ(menu.at(2 * W - 1, H - 1), menu_yellow);
    EXPECT_NE(menu.at(2 * W, 3 * H - 1), menu_yellow) << "right of the column";
    EXPECT_NE(menu.at(2 * W - 1, 3 * H), menu_yellow) << "below the column";
    EXPECT_EQ(menu.at(W - 1, 0) == 0xFF00 || menu.at(W - 1, 1) == 0xFF00, true)
        << "the title label stays left of the column";
}

TEST_F(MapMenu, TheColumnsEdgesAreStrict)
{
    int W = m.w, H = m.h;
    harness::run_result r = data.run(
        "frame 1\nmotion 3 3\n"
        "frame 2\ntap " + xy(W, 5) + "\ntap " + xy(W + 3, 0) + "\ntap " + xy(W + 3, 3 * H) +
        "\ntap " + xy(2 * W - 1, 3 * H - 1) + "\n" + "frame 4\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({seoul(), {"sub", xy(W, 5), xy(W + 3, 0), xy(W + 3, 3 * H),
                                           xy(2 * W - 1, 3 * H - 1)}, daegu()}));
    EXPECT_EQ(data.read("subway/sub_data.txt"), "2 1.000000");
}

TEST_F(MapMenu, AChoiceByMotionGoesOnUntilTheQueueIsEmpty)
{
    int W = m.w, H = m.h;
    data.write("subway/sub_data.txt", "0 0.500000");
    lines seoul_half = e2e::load_lines("subway/seoul/", true, 1200, 500, 120, 50, 360, 114);
    harness::run_result r = data.run(
        "frame 1\nmotion 2 2\n"
        "frame 2\nmotion " + xy(W + 5, 2 * H + 1) + "\nmotion " + xy(W + 5, 0) + "\nmotion " +
        xy(W + 6, H + 1) + "\n" + "frame 5\nsave after.frame\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({seoul_half, {"sub", xy(W + 5, 2 * H + 1)}, daegu(),
                                 {xy(W + 5, 0), xy(W + 6, H + 1)}, busan()}));
    EXPECT_EQ(r.frames, 5);
    EXPECT_EQ(data.read("subway/sub_data.txt"), "1 1.000000") << "a choice resets the zoom";
}

TEST_F(MapMenu, ChoosingTheShownMapReloadsItAtFullSize)
{
    int W = m.w, H = m.h;
    harness::run_result r = data.run("frame 1\nkey return\nframe 2\ntap 4 4\nframe 3\ntap " +
                                     xy(W + 1, 1) + "\nframe 5\nsave back.frame\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    (void)H;
    EXPECT_EQ(r.lines(), concat({seoul(), {"sub", xy(W + 1, 1)}, seoul()}));
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 1.000000");
    harness::frame back = data.frame("back.frame");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.at(100, 200), to_565(pattern_rgb(960 + 100, 364 + 200)));
}

TEST_F(MapMenu, TheTopRowOfTheTitleDoesNotOpenIt)
{
    harness::run_result r = data.run("frame 1\ntap 5 0\nmotion 6 0\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), seoul());
    EXPECT_EQ(r.frames, 1);
}

// A first name that renders to nothing would give the column no width and no way out.
TEST(MapMenuColumn, WithAnEmptyFirstNameTakesTheWidestName)
{
    e2e::data_folder data;
    data.add_map("x", "a", 0, 0);
    data.add_map("부산", "b", 600, 300);
    data.add_map("대구광역시", "c", 600, 300);
    data.catalogue.replace(0, 1, "\xFF\xFF");  // no valid EUC-KR from its first byte
    data.write_catalogue();
    data.write("subway/sub_data.txt", "1 1.000000");
    fixture::label_size widest = fixture::bold_label("대구광역시");
    int W = widest.w, H = widest.h;
    harness::run_result r = data.run("frame 1\ntap 3 3\nframe 2\nsave menu.frame\ntap " +
                                     xy(W + 2, 2) + "\nframe 4\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    lines out = r.lines();
    ASSERT_GE(out.size(), 3u);
    EXPECT_NE(std::find(out.begin(), out.end(), xy(W + 2, 2)), out.end());
    harness::frame menu = data.frame("menu.frame");
    ASSERT_TRUE(menu.ok());
    EXPECT_EQ(menu.at(2 * W - 1, 3 * H - 1), menu_yellow);
    EXPECT_NE(menu.at(2 * W, 3 * H - 1), menu_yellow);
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 1.000000") << "row 0 chosen";
}

class StationPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = fixture::euckr("서울역");
        data.add_pattern_map("a", "a", 2400, 1000, true,
                             "far 10 10 none.txt\n" + name + " 1000 500 " + name + ".txt\n" +
                                 "near 1004 500 other.txt\nmissing 1500 600 gone.txt\n");
        data.write_catalogue();
        fixture::write_bmp(data.root + "subway/info_back.bmp", 480, 272, 0xF0F0E0);
        fixture::write_bmp(data.root + "subway/exit.bmp", 20, 20, 0xFF0000);
        fixture::write_bmp(data.root + "subway/scrolltop.bmp", 16, 16, 0x0000FF);
        fixture::write_bmp(data.root + "subway/scrollbtm.bmp", 16, 16, 0x00FFFF);
        std::string text = fixture::euckr("서울역 (Seoul)") + "\n";
        for (int i = 2; i <= 30; i++)
            text += (i % 10 == 2 ? "[" + fixture::euckr("노선") + "]" : "line " + std::to_string(i)) + "\n";
        data.write("subway/a/서울역.txt", text);
        station = "subway/a/" + name + ".txt";
    }

    lines map_lines() const
    {
        std::string name = fixture::euckr("서울역");
        return e2e::load_lines("subway/a/", true, 2400, 1000, 120, 50, 960, 364,
                               {"far 10 10 subway/a/none.txt",
                                name + " 1000 500 subway/a/" + name + ".txt",
                                "near 1004 500 subway/a/other.txt",
                                "missing 1500 600 subway/a/gone.txt"});
    }

    e2e::data_folder data;
    std::string station;
};

// Top row of the scroll thumb's body on a page frame, or -1.
int thumb_body_top(const harness::frame &f)
{
    const std::uint16_t body = to_565(0xBBCEFD);
    for (int y = 43; y < 252; y++)
        if (f.at(465, y) == body)
            return y;
    return -1;
}

TEST_F(StationPage, OpensScrollsAndLeavesBackToTheMap)
{
    harness::run_result r = data.run(
        "frame 1\ntap 46 142\n"
        "frame 2\nsave p1.frame\nkey down\n"
        "frame 3\nsave p2.frame\ntap 470 200\n"
        "frame 4\nsave p3.frame\nquit\nmotion 470 30\nkey tab\nkeyup down\ntap 300 150\n"
        "tap 470 30\n"
        "frame 5\nsave p4.frame\ntap 478 2\n"
        "frame 6\nsave back.frame\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({map_lines(), {"k=1, filename=" + station}}));
    EXPECT_EQ(r.frames, 6);

    harness::frame p1 = data.frame("p1.frame"), p2 = data.frame("p2.frame"),
                   p3 = data.frame("p3.frame"), p4 = data.frame("p4.frame"),
                   back = data.frame("back.frame");
    ASSERT_TRUE(p1.ok() && p2.ok() && p3.ok() && p4.ok() && back.ok());
    EXPECT_EQ(p1.at(300, 265), to_565(0xF0F0E0)) << "the page's background";
    EXPECT_EQ(p1.at(466, 14), to_565(0xFF0000)) << "the exit icon at (456, 4)";
    EXPECT_EQ(p1.at(467, 30), to_565(0x0000FF)) << "the up arrow at (460, 27)";
    EXPECT_EQ(p1.at(467, 260), to_565(0x00FFFF)) << "the down arrow at (460, 252)";
    // 31 entries: a thumb of 80 rows, its body from one row below its top.
    EXPECT_EQ(thumb_body_top(p1), 44);
    EXPECT_EQ(thumb_body_top(p2), 43 + 80 / 12 + 1) << "Down: position 2";
    EXPECT_EQ(thumb_body_top(p3), 43 + 13 * 80 / 12 + 1) << "a page down: position 14";
    EXPECT_EQ(thumb_body_top(p4), 43 + 12 * 80 / 12 + 1) << "the up arrow: position 13";
    EXPECT_EQ(back.at(100, 200), to_565(pattern_rgb(1060, 564))) << "the map again";
}

TEST_F(StationPage, AMissingFileOnlyRedrawsTheMap)
{
    harness::run_result r = data.run("frame 1\ntap 540 236\nframe 2\nsave back.frame\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({map_lines(), {"k=3, filename=subway/a/gone.txt"}}));
    EXPECT_EQ(r.frames, 2);
}

TEST_F(StationPage, ATapOutOfReachOrAMotionOpensNothing)
{
    harness::run_result r = data.run("frame 1\ntap 47 150\nmotion 40 136\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), map_lines());
    EXPECT_EQ(r.frames, 1);
}

}  // namespace
