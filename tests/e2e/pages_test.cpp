// The map menu and the station information page, opened from the map view.
#include <algorithm>
#include <iterator>
#include <map>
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
    // Row r holds name r, drawn from the column's left edge at r times the label's height; a
    // name wider than the first runs on over the map.
    auto at = [&menu](int x, int y) { return menu.at(x, y); };
    const char *names[] = {"서울", "부산", "대구"};
    for (int row = 0; row < 3; row++) {
        fixture::text_picture name = fixture::render_text(names[row], TTF_STYLE_BOLD, menu_yellow);
        EXPECT_TRUE(fixture::shows_text(at, W, row * H, name, W)) << "row " << row;
    }
    EXPECT_TRUE(e2e::shown_whole_without_pointer(r)) << "the menu is shown like the view";

    // The chosen map's labels: its own name, and 100 %.
    harness::frame busan = data.frame("busan.frame");
    ASSERT_TRUE(busan.ok());
    auto busan_at = [&busan](int x, int y) { return busan.at(x, y); };
    fixture::text_picture title = fixture::render_text("부산", TTF_STYLE_BOLD, 0xFF00);
    EXPECT_TRUE(fixture::shows_text(busan_at, 0, 0, title));
    EXPECT_TRUE(fixture::shows_text(busan_at, title.w + 4, 0,
                                    fixture::render_text("100%", TTF_STYLE_BOLD, 0xFF00)));
}

// The rest of the opening tap, and whatever came with it, is thrown away: only what arrives
// once the menu is up chooses.
TEST_F(MapMenu, EventsQueuedBehindTheOpeningTapAreDropped)
{
    int W = m.w, H = m.h;
    harness::run_result r = data.run("frame 1\ntap 5 5\ntap " + xy(W + 5, H + 5) + "\nmotion " +
                                     xy(W + 5, H + 6) + "\nframe 2\ntap " + xy(W + 5, 2 * H + 5) +
                                     "\nframe 4\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({seoul(), {"sub", xy(W + 5, 2 * H + 5)}, daegu()}));
    EXPECT_EQ(data.read("subway/sub_data.txt"), "2 1.000000");
}

// A menu that is up waits for its choice, however long the queue stays empty.
TEST_F(MapMenu, WaitsThroughAnEmptyQueue)
{
    int W = m.w, H = m.h;
    harness::run_result r =
        data.run("frame 1\ntap 5 5\nframe 2\nidle 200\ntap " + xy(W + 5, H + 5) + "\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({seoul(), {"sub", xy(W + 5, H + 5)}, busan()}));
    EXPECT_EQ(r.frames, 4);
    EXPECT_EQ(data.read("subway/sub_data.txt"), "1 1.000000");
}

// After a choice by motion, the first empty poll closes the menu: a tap after it is the view's.
TEST_F(MapMenu, AChoiceByMotionClosesAtTheFirstEmptyPoll)
{
    int W = m.w, H = m.h;
    harness::run_result r = data.run("frame 1\nmotion 2 2\nframe 2\nmotion " + xy(W + 5, H + 1) +
                                     "\nidle 100\ntap " + xy(W + 5, 2 * H + 5) + "\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({seoul(), {"sub", xy(W + 5, H + 1)}, busan()}))
        << "the tap reached the view, which has no station there";
    EXPECT_EQ(r.frames, 4);
    EXPECT_EQ(data.read("subway/sub_data.txt"), "1 1.000000");
}

// A quit request by signal while the menu is up is lost: the viewer goes on after the choice.
TEST_F(MapMenu, DropsAQuitRequest)
{
    int W = m.w, H = m.h;
    harness::run_result r = data.run("frame 1\ntap 5 5\nframe 2\nsignal TERM\nidle 50\ntap " +
                                     xy(W + 5, H + 5) + "\nframe 4\nkey right\nframe 5\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({seoul(), {"sub", xy(W + 5, H + 5)}, busan()}));
    EXPECT_EQ(r.frames, 5) << "the menu, the choice, the view, and Right on the view";
    EXPECT_EQ(data.read("subway/sub_data.txt"), "1 1.000000");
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
    data.bytes("subway/sub_data.txt", "0 0.500000");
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

// A first name that renders to nothing would give the column no width and no way out: the
// column takes the widest of the other names, wherever it stands.
struct column_case {
    const char *name;
    std::vector<const char *> names;  // entry 0 is replaced by bytes that are no EUC-KR
    const char *widest;
};

void PrintTo(const column_case &c, std::ostream *os) { *os << c.name; }

class MapMenuColumn : public ::testing::TestWithParam<column_case> {};

TEST_P(MapMenuColumn, WithAnEmptyFirstNameTakesTheWidestName)
{
    const column_case &c = GetParam();
    e2e::data_folder data;
    data.add_map("x", "a", 0, 0);
    for (std::size_t i = 1; i < c.names.size(); i++)
        data.add_map(c.names[i], std::string(1, static_cast<char>('a' + i)), 600, 300);
    data.catalogue.replace(0, 1, "\xFF\xFF");  // no valid EUC-KR from its first byte
    data.write_catalogue();
    data.bytes("subway/sub_data.txt", "1 1.000000");
    fixture::label_size widest = fixture::bold_label(c.widest);
    int W = widest.w, H = widest.h;
    int n = static_cast<int>(c.names.size());
    harness::run_result r = data.run("frame 1\ntap 3 3\nframe 2\nsave menu.frame\ntap " +
                                     xy(W + 2, 2) + "\nframe 4\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    lines out = r.lines();
    ASSERT_GE(out.size(), 3u);
    EXPECT_NE(std::find(out.begin(), out.end(), xy(W + 2, 2)), out.end());
    harness::frame menu = data.frame("menu.frame");
    ASSERT_TRUE(menu.ok());
    EXPECT_EQ(menu.at(2 * W - 1, n * H - 1), menu_yellow);
    EXPECT_NE(menu.at(2 * W, n * H - 1), menu_yellow);
    EXPECT_EQ(menu.at(W, n * H - 1), menu_yellow);
    EXPECT_NE(menu.at(W - 1, n * H - 1), menu_yellow);
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 1.000000") << "row 0 chosen";
}

INSTANTIATE_TEST_SUITE_P(
    Names, MapMenuColumn,
    ::testing::Values(column_case{"widest_last", {"", "부산", "대구광역시"}, "대구광역시"},
                      column_case{"widest_first_of_the_rest", {"", "대구광역시", "부산"}, "대구광역시"},
                      column_case{"two_maps", {"", "대구광역시"}, "대구광역시"}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

class StationPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = fixture::euckr("서울역");
        data.add_pattern_map("a", "a", 2400, 1000, true,
                             "far 10 10 none.txt\n" + name + " 1000 500 " + name + ".txt\n" +
                                 "near 1004 500 other.txt\nmissing 1500 600 gone.txt\n");
        data.write_catalogue();
        data.bmp("subway/info_back.bmp", 480, 272, 0xF0F0E0);
        data.bmp("subway/exit.bmp", 20, 20, 0xFF0000);
        data.bmp("subway/scrolltop.bmp", 16, 16, 0x0000FF);
        data.bmp("subway/scrollbtm.bmp", 16, 16, 0x00FFFF);
        // 30 lines; line 7 ends in a carriage return and a line feed.
        std::string text = fixture::euckr("서울역 (Seoul)") + "\n";
        for (int i = 2; i <= 30; i++)
            text += (i % 10 == 2 ? "[" + fixture::euckr("노선") + "]" : "line " + std::to_string(i)) +
                    (i == 7 ? "\r\n" : "\n");
        data.bytes("subway/a/서울역.txt", text);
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
    EXPECT_TRUE(e2e::shown_whole_without_pointer(r)) << "the page is shown like the view";
}

const std::string page_title = "서울역 (Seoul)";

// The body rows of a page at a position, as the page file holds them without their line ends:
// twelve entries, of which entry 30 is the empty one after the last line.
lines page_body(int position)
{
    lines texts;
    for (int entry = position; entry < position + 12 && entry <= 30; entry++) {
        int line = entry + 1;
        texts.push_back(entry == 30 ? "" : line % 10 == 2 ? "[노선]" : "line " + std::to_string(line));
    }
    return texts;
}

// The texts a page frame drew after its title, which the page may draw once and keep.
lines after_title(lines texts)
{
    if (!texts.empty() && texts.front() == page_title)
        texts.erase(texts.begin());
    return texts;
}

// The body lines a page frame at position renders: those it does not hold from an earlier frame
// of the same viewing. Line entry e is held in slot e % 12 until another line takes the slot; an
// empty line renders to nothing and is tried again.
lines newly_rendered(int position, std::map<int, std::string> *held)
{
    lines texts;
    lines body = page_body(position);
    for (std::size_t k = 0; k < body.size(); k++) {
        int slot = (position + static_cast<int>(k)) % 12;
        auto at = held->find(slot);
        if (body[k].empty() || at == held->end() || at->second != body[k]) {
            texts.push_back(body[k]);
            (*held)[slot] = body[k];
        }
    }
    return texts;
}

// Every move from a known position, each followed by one redraw: keys, arrows, the track on
// both sides of the thumb, the thumb itself and the column's ends, with the clamps at both ends.
// Each redraw renders only the lines that came into view.
TEST_F(StationPage, EachMoveGoesItsWayAndRedraws)
{
    struct move {
        const char *input;
        int position;  // after it
    };
    // 31 entries: positions 1 to 20; the thumb is 80 rows, its body from 44 + (position - 1) x 80 / 12.
    const move moves[] = {
        {"key down", 2},      {"tap 470 260", 3},  // the down arrow
        {"tap 470 200", 15},                      // the track below the thumb (from 136)
        {"key up", 14},       {"tap 470 30", 13},  // the up arrow
        {"tap 470 45", 1},                        // the track above the thumb (to 124)
        {"key up", 1},        {"tap 470 200", 13}, {"tap 470 250", 20}, {"key down", 20},
        {"key up", 19},       {"tap 470 200", 19},  // the thumb (164 to 241)
        {"tap 476 270", 19},                      // the column below the down arrow
        {"tap 460 43", 18},                       // the arrow's last row, the track's first
    };
    std::string script = "frame 1\ntap 46 142\n";
    int frame = 2;
    for (const move &m : moves)
        script += "frame " + std::to_string(frame++) + "\n" + m.input + "\n";
    // None of these moves the page or redraws it.
    script += "frame " + std::to_string(frame) +
              "\nkey left\nkey right\nkey return\nkey tab\nkeyup up\nmotion 470 200\nup 470 200\n"
              "tap 300 150\ntap 459 200\ntap 477 200\ntap 478 2\nframe " +
              std::to_string(frame + 1) + "\nkey tab\n";
    harness::run_result r = data.run(script);
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({map_lines(), {"k=1, filename=" + station}}));
    ASSERT_EQ(r.frames, frame + 1) << "one redraw a move, and the map again";
    ASSERT_FALSE(r.presented[1].texts.empty());
    EXPECT_EQ(r.presented[1].texts.front(), page_title) << "the title, without its line end";
    std::map<int, std::string> held;
    EXPECT_EQ(after_title(r.presented[1].texts), page_body(1)) << "the page opens at the top";
    EXPECT_EQ(newly_rendered(1, &held), page_body(1));
    for (std::size_t i = 0; i < std::size(moves); i++)
        EXPECT_EQ(after_title(r.presented[i + 2].texts), newly_rendered(moves[i].position, &held))
            << "after " << moves[i].input << " (move " << i + 1 << ")";
    EXPECT_TRUE(e2e::shown_whole_without_pointer(r));
}

// A quit request by signal while the page is open is lost: the map view goes on after it.
TEST_F(StationPage, DropsAQuitRequest)
{
    harness::run_result r = data.run(
        "frame 1\ntap 46 142\nframe 2\nsignal TERM\nidle 50\ntap 478 2\nframe 3\nkey right\n"
        "frame 4\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), concat({map_lines(), {"k=1, filename=" + station}}));
    EXPECT_EQ(r.frames, 4) << "the page, the map, and Right on the map";
}

// A tap at any zoom factor is turned into a position on the map at 100 % before the stations'
// reach of 6 pixels is tested: at 50 % that reach is about 3 pixels of the screen.
struct zoom_tap_case {
    const char *name;
    const char *settings;
    int x, y;
    int station;  // opened; -1: none
};

void PrintTo(const zoom_tap_case &c, std::ostream *os) { *os << c.name; }

class StationZoom : public StationPage, public ::testing::WithParamInterface<zoom_tap_case> {};

TEST_P(StationZoom, TapsAreMeasuredOnTheMapAtFullSize)
{
    const zoom_tap_case &c = GetParam();
    data.bytes("subway/sub_data.txt", c.settings);
    harness::run_result r = data.run("frame 1\ntap " + xy(c.x, c.y) +
                                     "\nidle 100\ntap 478 2\nidle 100\nkey tab\n");
    ASSERT_EQ(r.status, 64) << r.err;
    lines opened;
    for (const std::string &line : r.lines())
        if (line.rfind("k=", 0) == 0)
            opened.push_back(line);
    const std::string files[] = {"subway/a/none.txt", station, "subway/a/other.txt"};
    lines expected;
    if (c.station >= 0)
        expected.push_back("k=" + std::to_string(c.station) + ", filename=" + files[c.station]);
    EXPECT_EQ(opened, expected);
}

// Stations: k=1 at (1000, 500), k=2 at (1004, 500). The view is centred on the map scaled by
// the zoom: at 90 % 2160 x 900 from (840, 314), at 50 % 1200 x 500 from (360, 114), at 30 %
// 720 x 300 from (120, 14); a tap at (x, y) is at ((view + x) / zoom, (view + y) / zoom).
INSTANTIATE_TEST_SUITE_P(
    Factors, StationZoom,
    ::testing::Values(zoom_tap_case{"full_size", "0 1.000000", 40, 136, 1},
                      zoom_tap_case{"at_90_on_it", "0 0.900000", 60, 136, 1},
                      zoom_tap_case{"at_90_six_left", "0 0.900000", 55, 136, 1},        // 994
                      zoom_tap_case{"at_90_seven_left", "0 0.900000", 54, 136, -1},     // 993
                      zoom_tap_case{"at_50_on_it", "0 0.500000", 140, 136, 1},
                      zoom_tap_case{"at_50_six_left", "0 0.500000", 137, 136, 1},       // 994
                      zoom_tap_case{"at_50_eight_left", "0 0.500000", 136, 136, -1},    // 992
                      zoom_tap_case{"at_50_six_up", "0 0.500000", 140, 133, 1},         // 494
                      zoom_tap_case{"at_50_eight_down", "0 0.500000", 140, 140, -1},    // 508
                      zoom_tap_case{"at_50_the_next_one", "0 0.500000", 144, 136, 2},   // 1008
                      zoom_tap_case{"at_30_on_it", "0 0.300000", 180, 136, 1},
                      zoom_tap_case{"at_30_the_next_one", "0 0.300000", 183, 136, 2}),  // 1009
    [](const auto &param_info) { return std::string(param_info.param.name); });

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
