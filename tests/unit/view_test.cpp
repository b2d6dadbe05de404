// The map view on the screen: outlines, marker and frame, the map's pixels and the labels.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL_rotozoom.h>
#include <gtest/gtest.h>

#include "chooser/chooser.h"
#include "base/state.h"
#include "map/map.h"
#include "support/device_folder.h"
#include "support/fixture.h"
#include "support/page_pixels.h"

namespace {

using DrawRectTest = fixture::screen_test;

// Pixels of the screen equal to value.
int count_value(const fixture::screen_test &t, std::uint16_t value)
{
    int n = 0;
    for (int y = 0; y < 272; y++)
        for (int x = 0; x < 480; x++)
            n += t.pixel(x, y) == value;
    return n;
}

TEST_F(DrawRectTest, PaintsJustOutsideTheLastRowAndColumn)
{
    fill_screen(0x1234);
    // The bottom side lies at row 20 + 3 = 23 and the right side at column 10 + 4 = 14, one past
    // the area the rectangle covers.
    DrawRect(SDL_Rect{10, 20, 4, 3}, 0xF800);
    for (int c = 10; c <= 13; c++) {
        EXPECT_EQ(pixel(c, 20), 0xF800) << c;
        EXPECT_EQ(pixel(c, 23), 0xF800) << c;
    }
    for (int r = 20; r <= 22; r++) {
        EXPECT_EQ(pixel(10, r), 0xF800) << r;
        EXPECT_EQ(pixel(14, r), 0xF800) << r;
    }
    // The horizontal sides run over columns 10 to 13 and the vertical ones over rows 20 to 22, so
    // neither reaches (14, 23).
    EXPECT_EQ(pixel(14, 23), 0x1234) << "the far corner is not painted";
    EXPECT_EQ(count_value(*this, 0xF800), 4 + 4 + 3 + 3 - 1);  // (10, 20) is shared
}

TEST_F(DrawRectTest, SidesOfLengthZeroPaintNothing)
{
    // For 0 x 5 the horizontal sides have no columns, and both vertical sides are column 100 with
    // 5 rows, so 5 pixels. For 1 x 1 the top and left sides share (100, 100), and the bottom adds
    // (100, 101) and the right (101, 100), so 3.
    struct c { Uint16 w, h; int painted; };
    // With one side 0 the two opposite sides fall on the same pixels.
    const c cases[] = {{0, 5, 5}, {5, 0, 5}, {0, 0, 0}, {1, 1, 3}};
    for (const auto &t : cases) {
        fill_screen(0);
        DrawRect(SDL_Rect{100, 100, t.w, t.h}, 0xFFFF);
        EXPECT_EQ(count_value(*this, 0xFFFF), t.painted) << t.w << "x" << t.h;
    }
}

TEST_F(DrawRectTest, OutlinesAreCutAtTheScreensEdges)
{
    fill_screen(0);
    DrawRect(SDL_Rect{360, 0, 120, 50}, 0xFFFF);  // a thumbnail's frame: right side off screen
    for (int r = 0; r < 50; r++)
        EXPECT_EQ(pixel(360, r), 0xFFFF) << r;
    for (int c = 360; c < 480; c++) {
        EXPECT_EQ(pixel(c, 0), 0xFFFF) << c;
        EXPECT_EQ(pixel(c, 50), 0xFFFF) << c;
    }
    // Left side 50 rows, top and bottom 120 columns each, less the shared corner (360, 0). The
    // right side would be column 480 and adds nothing.
    EXPECT_EQ(count_value(*this, 0xFFFF), 50 + 120 + 120 - 1);
    // Nothing wraps into the next row's first pixels.
    EXPECT_EQ(pixel(0, 1), 0);

    struct c { SDL_Rect r; int painted; };
    // In the first case the bottom side is row 5 and the right side column 5, each showing its
    // positions 0 to 4; they do not meet, since the far corner is left out. In the third the sides
    // lie at -30000 and 35535, all outside the screen.
    const c cases[] = {
        {{-5, -5, 10, 10}, 5 + 5},         // only the bottom and right sides show
        {{470, 262, 20, 20}, 10 + 10 - 1}, // only the top and left sides show
        {{-30000, -30000, 65535, 65535}, 0},
        {{500, 10, 10, 10}, 0},
    };
    for (const auto &t : cases) {
        fill_screen(0);
        DrawRect(t.r, 0xFFFF);
        EXPECT_EQ(count_value(*this, 0xFFFF), t.painted) << t.r.x << "," << t.r.y;
    }
}

using fixture::pattern_rgb;
using fixture::to_565;

class MapViewTest : public fixture::map_test {
protected:
    void load(int w, int h, bool with_thumb)
    {
        fixture::device_folder(root).map_pictures("m", w, h, with_thumb, true);
        // Qualified because the load above hides the fixture's. The pictures must be on disk
        // before this call reads them.
        fixture::map_test::load();
    }
    void set_name(const std::string &utf8)
    {
        // The name is stored in EUC-KR, the encoding DrawText takes, and snprintf cuts it to the
        // field and terminates it.
        std::snprintf(mapname[0], sizeof mapname[0], "%s", fixture::euckr(utf8).c_str());
    }

    // How the screen differs from the label of utf8 at (x, 0): the text rendered bold in black
    // straight through the font, on golden yellow exactly as large as the text.
    std::string label_differences(int x, const std::string &utf8)
    {
        int w = 0, h = 0;
        // Set before measuring, because TTF_SizeUTF8 measures in the font's current style and bold
        // text can be wider.
        TTF_SetFontStyle(defaultFont, TTF_STYLE_BOLD);
        TTF_SizeUTF8(defaultFont, utf8.c_str(), &w, &h);
        SDL_Surface *ref = fixture::solid_surface(screen, w, h, SDL_Color{0, 0, 0, 0});
        if (!ref)
            return "no reference surface";
        SDL_FillRect(ref, nullptr, 0xFF00);
        fixture::blend_text(ref, defaultFont, 0, 0, Black, utf8, TTF_STYLE_BOLD);
        std::vector<std::uint16_t> wanted = fixture::snapshot(ref);
        SDL_FreeSurface(ref);
        std::vector<std::uint16_t> seen;
        // Gathered row by row so that the order matches the reference's rows.
        for (int y = 0; y < h; y++)
            for (int c = 0; c < w; c++)
                seen.push_back(pixel(x + c, y));
        std::string d = fixture::differences(seen, wanted, w, 0, 0, w, h);
        // Equal pixels inside the text's width would not reveal a label that is too wide, so the
        // column just right of it is checked as well, unless it is off the screen.
        if (d.empty() && x + w < 480 && pixel(x + w, 0) == 0xFF00)
            d = "the label reaches past the text";
        return d;
    }
};

TEST_F(MapViewTest, MarkerAndFrameOverTheThumbnail)
{
    load(2400, 1000, true);
    set_name("");
    drawMap();
    // The view starts centred at (2400 - 480) / 2 = 960 and (1000 - 272) / 2 = 364. The
    // thumbnail's factor is 120 / 2400 = 0.05, which gives x = 360 + 48, y = 18.2 cut to 18, width
    // 24 and height 13.6 cut to 13.
    EXPECT_EQ(red_rect.x, 408);
    EXPECT_EQ(red_rect.y, 18);
    EXPECT_EQ(red_rect.w, 24);
    EXPECT_EQ(red_rect.h, 13);
    const std::uint16_t green = 0x07E0;
    EXPECT_EQ(pixel(420, 18), 0xF800) << "marker top";
    EXPECT_EQ(pixel(420, 31), 0xF800) << "marker bottom, one row past its area";
    EXPECT_EQ(pixel(408, 25), 0xF800) << "marker left";
    EXPECT_EQ(pixel(432, 25), 0xF800) << "marker right, one column past its area";
    EXPECT_EQ(pixel(432, 31), green) << "the far corner stays";
    EXPECT_EQ(pixel(420, 25), green) << "inside the marker the thumbnail shows";
    EXPECT_EQ(pixel(360, 10), 0) << "frame left";
    EXPECT_EQ(pixel(400, 0), 0) << "frame top";
    EXPECT_EQ(pixel(400, 50), 0) << "frame bottom, the row below the thumbnail";
    EXPECT_EQ(pixel(479, 49), green) << "frame right side is off the screen";
    // The first column left of the frame shows the map again: a screen position plus the view's
    // corner is the map position.
    EXPECT_EQ(pixel(359, 10), to_565(pattern_rgb(960 + 359, 364 + 10)));

    // With the view in the map's corner, the marker's top and left sides fall on the frame's,
    // which shows which of the two is drawn last.
    subway_rect.x = 0;
    subway_rect.y = 0;
    drawMap();
    EXPECT_EQ(red_rect.x, 360);
    EXPECT_EQ(red_rect.y, 0);
    EXPECT_EQ(pixel(370, 13), 0xF800);
    EXPECT_EQ(pixel(370, 0), 0) << "black wins where marker and frame meet";
}

TEST_F(MapViewTest, TheMapIsItsExactConversionWhateverTheScreenHeld)
{
    load(2400, 1000, true);
    set_name("");
    // A fixed seed makes the noise the same in each run, so a failure can be repeated.
    std::srand(7);
    auto *p = static_cast<std::uint16_t *>(screen->pixels);
    for (int i = 0; i < 480 * 272; i++)
        p[i] = static_cast<std::uint16_t>(std::rand());
    subway_rect.x = 1000;
    subway_rect.y = 300;
    drawMap();
    int wrong = 0;
    // Starting at row 60 and stopping at column 360 keeps the labels, the thumbnail, its frame and
    // the marker out of the comparison.
    for (int y = 60; y < 272; y++)
        for (int x = 0; x < 360; x++)
            wrong += pixel(x, y) != to_565(pattern_rgb(1000 + x, 300 + y));
    EXPECT_EQ(wrong, 0);
}

TEST_F(MapViewTest, AScaledMapIsShownBelowFullSize)
{
    // Set before load, which builds the scaled map from it.
    map_ratio = 0.9f;
    load(2400, 1000, true);
    set_name("");
    subway_rect.x = 500;
    subway_rect.y = 200;
    drawMap();

    // The test's own copy of the picture: 32 bits, red first in memory, scaled with smoothing
    // by the single-precision factor widened to double.
    SDL_Surface *loaded = SDL_LoadBMP((folder + "subway.bmp").c_str());
    ASSERT_NE(loaded, nullptr);
    SDL_Surface *copy = SDL_CreateRGBSurface(0, loaded->w, loaded->h, 32, 0x000000FF, 0x0000FF00,
                                             0x00FF0000, 0xFF000000);
    ASSERT_NE(copy, nullptr);
    // The blit converts the loaded bitmap to the red-first layout; the scaling then works on that
    // copy.
    SDL_UpperBlit(loaded, nullptr, copy, nullptr);
    SDL_FreeSurface(loaded);
    SDL_Surface *scaled = zoomSurface(copy, static_cast<double>(0.9f),
                                      static_cast<double>(0.9f), SMOOTHING_ON);
    SDL_FreeSurface(copy);
    ASSERT_NE(scaled, nullptr);
    // 0.9f is slightly less than 0.9, so the products fall just short of 2160 and 900; the
    // expected sizes are the rounded ones.
    EXPECT_EQ(scaled->w, 2160);
    EXPECT_EQ(scaled->h, 900);
    int wrong = 0;
    std::string first;
    for (int y = 60; y < 272; y++)
        for (int x = 0; x < 360; x++) {
            // The view's corner (500, 200) is added to the screen position, at 4 bytes a pixel.
            const auto *s = static_cast<const Uint8 *>(scaled->pixels) + (200 + y) * scaled->pitch +
                            (500 + x) * 4;
            Uint32 rgb = static_cast<Uint32>(s[0]) << 16 | static_cast<Uint32>(s[1]) << 8 | s[2];
            // The counter is raised only on a mismatch, so the position is recorded for the first
            // one alone.
            if (pixel(x, y) != to_565(rgb) && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    SDL_FreeSurface(scaled);
    EXPECT_EQ(wrong, 0) << "first at " << first;
    // The unscaled map would show its pixel (600, 300) here, so this fails if the factor is
    // ignored.
    EXPECT_NE(pixel(100, 100), to_565(pattern_rgb(600, 300))) << "not the 100 % picture";
}

TEST_F(MapViewTest, ANarrowMapLandsRightAndBelowTheCorner)
{
    // The map is smaller than the screen, so centring gives a negative view corner: (400 - 480) /
    // 2 = -40 and (200 - 272) / 2 = -36. The picture then covers columns 40 to 439 and rows 36 to
    // 235.
    load(400, 200, false);
    set_name("");
    fill_screen(0xABCD);
    drawMap();
    EXPECT_EQ(pixel(40, 100), to_565(pattern_rgb(0, 64)));
    EXPECT_EQ(pixel(200, 36), to_565(pattern_rgb(160, 0)));
    EXPECT_EQ(pixel(439, 235), to_565(pattern_rgb(399, 199)));
    // What the picture leaves uncovered is cleared, not left from the last page.
    EXPECT_EQ(pixel(20, 100), 0);
    EXPECT_EQ(pixel(300, 250), 0);
    // The made thumbnail is 120 x 60 (factor 0.3); the marker is larger than it.
    EXPECT_EQ(thumb_rect.x, 360);
    EXPECT_EQ(thumb_rect.w, 120);
    EXPECT_EQ(thumb_rect.h, 60);
    // 360 - 40 x 0.3 = 348, and -36 x 0.3 = -10.8 is cut towards zero to -10. The size is 480 x
    // 0.3 = 144 by 272 x 0.3 = 81.6, cut to 81.
    EXPECT_EQ(red_rect.x, 348);
    EXPECT_EQ(red_rect.y, -10);
    EXPECT_EQ(red_rect.w, 144);
    EXPECT_EQ(red_rect.h, 81);
}

TEST_F(MapViewTest, TitleAndZoomLabelsWithTheGapBetween)
{
    load(2400, 1000, true);
    set_name("서울");
    drawMap();
    // The expected widths below depend on this style, as the labels are drawn bold.
    TTF_SetFontStyle(defaultFont, TTF_STYLE_BOLD);
    int w = 0, h = 0;
    TTF_SizeUTF8(defaultFont, "서울", &w, &h);
    EXPECT_EQ(mapNameRect.x, 0);
    EXPECT_EQ(mapNameRect.y, 0);
    EXPECT_EQ(mapNameRect.w, w);
    EXPECT_EQ(mapNameRect.h, TTF_FontHeight(defaultFont));
    EXPECT_EQ(pixel(0, 0), 0xFF00) << "the label's background";
    EXPECT_GT(count_changed(0xFF00, 0, 0, w, h), 10) << "the title's text";
    EXPECT_EQ(label_differences(0, "서울"), "") << "the title label";
    EXPECT_EQ(label_differences(w + 4, "100%"), "") << "the zoom label";
    // The four columns between the labels must show the map, not the yellow of either label.
    for (int x = w; x < w + 4; x++)
        EXPECT_EQ(pixel(x, 0), to_565(pattern_rgb(960 + x, 364))) << "gap column " << x;
    int pw = 0, ph = 0;
    TTF_SizeUTF8(defaultFont, "100%", &pw, &ph);
    EXPECT_EQ(pixel(w + 4, 0), 0xFF00) << "the zoom label starts 4 columns right";
    EXPECT_EQ(pixel(w + 4 + pw - 1, 0), 0xFF00);
    EXPECT_EQ(pixel(w + 4 + pw, 0), to_565(pattern_rgb(960 + w + 4 + pw, 364)));
    EXPECT_EQ(pixel(0, h), to_565(pattern_rgb(960, 364 + h))) << "labels are one line high";
}

TEST_F(MapViewTest, EmptyAndOverlongTitles)
{
    load(2400, 1000, true);
    set_name("");
    drawMap();
    // An empty title takes up no width, but the gap is still added, so the zoom label starts at 0
    // + 4.
    EXPECT_EQ(mapNameRect.w, 0);
    EXPECT_EQ(mapNameRect.h, 0);
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(pixel(x, 0), to_565(pattern_rgb(960 + x, 364)));
    EXPECT_EQ(pixel(4, 0), 0xFF00) << "the zoom label at x = 4";

    set_name("서울특별시와인천광역시와경기도의수도권전철노선도서울특별시와인천광역시와경기도");
    drawMap();
    // The title is cut at the screen's right edge, and its rectangle holds the visible width
    // rather than the text's full width.
    EXPECT_EQ(mapNameRect.w, 480);
    EXPECT_EQ(pixel(479, 0), 0xFF00);
}

TEST_F(MapViewTest, TheZoomLabelFollowsTheFactor)
{
    load(2400, 1000, true);
    set_name("");
    const std::uint16_t label = 0xFF00;
    // Counts yellow pixels along row 0 from x = 4, where the zoom label starts because the title
    // is empty, and stops at the first map pixel or the screen's edge.
    auto label_width = [&] {
        int n = 0;
        while (n + 4 < 480 && pixel(4 + n, 0) == label)
            n++;
        return n;
    };
    int w = 0, h = 0;
    drawMap();
    TTF_SizeUTF8(defaultFont, "100%", &w, &h);
    EXPECT_EQ(label_width(), w);
    // This factor is just below 0.8, so cutting the percentage instead of rounding it would print
    // 79%. Only map_ratio changes: the label follows it at the next drawMap, without the map being
    // scaled again.
    map_ratio = 0.79999995f;
    drawMap();
    TTF_SizeUTF8(defaultFont, "80%", &w, &h);
    EXPECT_EQ(label_width(), w);

    // Every two-digit percentage is as wide as the others: the pixels tell them apart.
    struct label_case {
        float ratio;
        const char *text;
    };
    // 0.999 tests the rounding upwards, 99.9 becoming 100%, and 0.25 a percentage that is not a
    // multiple of ten.
    const label_case cases[] = {
        {1.0f, "100%"}, {0.89999998f, "90%"}, {0.79999995f, "80%"}, {0.69999993f, "70%"},
        {0.5999999f, "60%"}, {0.49999991f, "50%"}, {0.39999992f, "40%"}, {0.29999992f, "30%"},
        {0.19999993f, "20%"}, {0.999f, "100%"}, {0.25f, "25%"},
    };
    for (const auto &c : cases) {
        map_ratio = c.ratio;
        drawMap();
        EXPECT_EQ(label_differences(4, c.text), "") << c.ratio;
    }
}

}  // namespace
