// Drawing the information page: pictures, scroll bar, title and body rows on the screen.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "info/info.h"
#include "base/state.h"
#include "support/fixture.h"
#include "support/page_pixels.h"
#include "text/text.h"

namespace {

using fixture::differences;
using fixture::mapped;
using fixture::snapshot;

// Each picture gets a colour of its own, so a single pixel tells which picture was drawn there.
constexpr SDL_Color background_colour = {255, 255, 255, 0};
constexpr SDL_Color exit_colour = {248, 0, 248, 0};
constexpr SDL_Color up_colour = {0, 252, 0, 0};
constexpr SDL_Color down_colour = {248, 128, 0, 0};
constexpr SDL_Color picture_colour = {0, 128, 128, 0};
constexpr std::uint16_t sentinel = 0x1234;  // none of the colours above

// Gives each test a page that shows no text and needs no scroll bar. Tests then add just the
// pictures, lines and position they are about.
class PageTest : public fixture::screen_test {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the surfaces made by a test live
        // entirely within the time the screen is set up.
        fixture::screen_test::SetUp();
        // The parentheses value-initialise the page. Tests such as the one for a missing
        // background count on pictures being absent until they are set.
        page.reset(new FILE_LIST());
        page->sfRect = {EXIT_X, EXIT_Y, 20, 20};
        // A count of 1 stands for no lines read, and position 1 is the first body line, since
        // entry 0 holds the title.
        page->nCount = 1;
        page->nCurPos = 1;
    }
    void TearDown() override
    {
        for (SDL_Surface *s : owned)
            SDL_FreeSurface(s);
        owned.clear();
        fixture::screen_test::TearDown();
    }

    // The fixture keeps ownership and frees the surface in TearDown, so tests must not free it
    // themselves. A failed creation is recorded but does not stop the test, and the null is stored
    // too, which SDL_FreeSurface accepts.
    SDL_Surface *solid(int w, int h, SDL_Color c)
    {
        SDL_Surface *s = fixture::solid_surface(screen, w, h, c);
        EXPECT_NE(s, nullptr);
        owned.push_back(s);
        return s;
    }

    void set_entry(int i, const std::string &text)
    {
        // The "%s" format keeps percent signs in the text literal, and the size limit cuts a long
        // text so that its terminator still fits.
        std::snprintf(page->runData[i].szFileName, INFO_LINE_SIZE, "%s", text.c_str());
    }

    // Title and body lines as read; nCount counts one entry beyond them.
    void set_text(const std::string &title, const std::vector<std::string> &body)
    {
        // Body line i of the vector goes to entry i + 1. Three body lines fill entries 1..3 and
        // give nCount 5. Entries beyond them are left as they were, so a test that reuses the page
        // clears runData first.
        set_entry(0, title);
        for (std::size_t i = 0; i < body.size(); i++)
            set_entry(static_cast<int>(i + 1), body[i]);
        page->nCount = static_cast<int>(body.size()) + 2;
    }

    std::uint16_t colour(SDL_Color c) const { return mapped(screen, c); }

    std::unique_ptr<FILE_LIST> page;
    std::vector<SDL_Surface *> owned;
};

// The picture covers columns 0..99 and rows 0..49. The three single pixels just past its right
// edge, bottom edge and corner show that it is neither stretched nor repeated.
TEST_F(PageTest, BackgroundIsDrawnAtTheTopLeftCorner)
{
    // The sentinel wipes out whatever was on the screen, so a pixel can match only if this drawing
    // put it there.
    fill_screen(sentinel);
    page->sfBackImage = solid(100, 50, picture_colour);
    show_draw_infos(screen, defaultFont, page.get());
    const std::uint16_t back = colour(picture_colour);
    // The last two arguments are the far corner, which is not included, and not a width and
    // height.
    EXPECT_EQ(count_changed(back, 0, 0, 100, 50), 0);
    EXPECT_NE(pixel(100, 0), back);
    EXPECT_NE(pixel(0, 50), back);
    EXPECT_NE(pixel(100, 50), back);
}

// With no pictures, no text and no scroll bar, nothing else is drawn, so the whole screen can be
// compared with one colour.
TEST_F(PageTest, MissingBackgroundLeavesAWhitePage)
{
    fill_screen(sentinel);
    show_draw_infos(screen, defaultFont, page.get());
    EXPECT_EQ(count_changed(colour(White), 0, 0, SCREEN_W, SCREEN_H), 0);
}

struct probe {
    int x, y;
    SDL_Color expected;
};

// The probes sit on the corners of each picture and just outside its edges. The exit icon covers
// columns 456..475 and rows 4..23. The arrows cover columns 460..475, with rows 27..42 for the
// upper and 252..267 for the lower.
TEST_F(PageTest, ExitIconAndArrowsSitAtTheirPlaces)
{
    // The background must cover the whole screen, because its colour is what the probes expect
    // wherever an arrow is not drawn.
    page->sfBackImage = solid(SCREEN_W, SCREEN_H, background_colour);
    page->exit_icon = solid(20, 20, exit_colour);
    SDL_Surface *up = solid(16, 16, up_colour);
    SDL_Surface *down = solid(16, 16, down_colour);
    struct pictures_case {
        const char *name;
        int count;
        bool arrows_loaded;
        bool arrows_shown;
    };
    // Loaded and shown are separate flags: at count 12 the arrows exist but stay hidden, and in
    // the last row the bar is due but has no arrow pictures. The track check at the end of the
    // loop goes by count alone, so the track must appear in that last row too.
    const pictures_case cases[] = {
        {"no scroll bar at 12", 12, true, false},
        {"scroll bar from 13", 13, true, true},
        {"30 lines", 31, true, true},
        {"missing arrows are not drawn", 31, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        page->nCount = c.count;
        page->sfScrollTop = c.arrows_loaded ? up : nullptr;
        page->sfScrollBtm = c.arrows_loaded ? down : nullptr;
        fill_screen(sentinel);
        show_draw_infos(screen, defaultFont, page.get());
        const SDL_Color up_seen = c.arrows_shown ? up_colour : background_colour;
        const SDL_Color down_seen = c.arrows_shown ? down_colour : background_colour;
        const probe probes[] = {
            {456, 4, exit_colour}, {475, 4, exit_colour}, {456, 23, exit_colour},
            {475, 23, exit_colour}, {455, 4, background_colour}, {476, 4, background_colour},
            {456, 3, background_colour}, {456, 24, background_colour},
            {460, 27, up_seen}, {475, 27, up_seen}, {460, 42, up_seen}, {475, 42, up_seen},
            {459, 27, background_colour}, {476, 42, background_colour},
            {460, 26, background_colour},
            {460, 252, down_seen}, {475, 252, down_seen}, {460, 267, down_seen},
            {475, 267, down_seen}, {459, 252, background_colour},
            {476, 267, background_colour}, {460, 268, background_colour},
        };
        for (const auto &p : probes)
            EXPECT_EQ(pixel(p.x, p.y), colour(p.expected)) << "at (" << p.x << ", " << p.y << ")";
        // The track is there exactly when the arrows would be.
        EXPECT_EQ(pixel(465, 200) == colour(background_colour), c.count <= 12);
    }
}

using ScrollBarTest = PageTest;

struct bar_case {
    int count;
    int position;
    int top;                                // the thumb's outline, rows top .. top + height - 1
    int height;
};

// What the scroll bar column shows at (x, y) for a thumb at top of height rows.
SDL_Color bar_colour_at(int x, int y, int top, int height)
{
    // The thumb takes rows top .. top + height - 1, and the rest of the column is bare track.
    if (y < top || y >= top + height)
        return scScrollbar;
    // The body is inset by one row at top and bottom, one column at the left and two at the right,
    // since the track spans 460..475. At height 2 no row meets both conditions, so the whole thumb
    // is outline.
    bool body = x >= 461 && x <= 473 && y > top && y < top + height - 1;
    return body ? scScrollthumb : White;
}

// The thumb's rows, the scroll bar's pixels, the body DrawScrollBar returns and the one the
// page keeps for its taps.
TEST_F(ScrollBarTest, TheThumbStandsToTheTrackAsAPageToTheText)
{
    // The track has 209 rows, 43..251, and a page has 12 lines. For count 31 the height is 209 x
    // 12 / 31 = 80.9, rounded down to 80. The top is 43 + (position - 1) x height / 12,
    // multiplying before dividing: 19 x 80 / 12 gives 126, while 80 / 12 first would give 19 x 6 =
    // 114. In the row for position 25 this makes 203, so the limit 252 - 80 = 172 applies.
    const bar_case cases[] = {
        {31, 1, 43, 80},
        {31, 20, 169, 80},                  // 43 + 19 x 80 / 12
        {31, 15, 136, 80},
        {13, 1, 43, 192},
        {13, 2, 59, 192},
        {1024, 1, 43, 2},
        {1024, 1013, 211, 2},               // 43 + 1012 x 2 / 12
        {14, 3, 72, 179},                   // 2508 / 14 = 179.1, rounded down; 43 + 358 / 12
        // Past the last position the thumb stops at the track's end, row 252.
        {31, 25, 172, 80},
        {13, 3, 60, 192},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + ", position " +
                     std::to_string(c.position));
        // The arithmetic is checked apart from the drawing, so a failure shows which of the two is
        // off.
        scroll_thumb t = thumb_geometry(c.count, c.position);
        EXPECT_EQ(t.top, c.top);
        EXPECT_EQ(t.height, c.height);

        page->nCount = c.count;
        page->nCurPos = c.position;
        fill_screen(sentinel);
        SDL_Rect body = DrawScrollBar(screen, page.get());
        EXPECT_EQ(body.x, 461);
        EXPECT_EQ(body.y, c.top + 1);
        EXPECT_EQ(body.w, 13);
        // At count 1024 the height is 2 and the body's height becomes 0, a value the tap test has
        // to cope with as well.
        EXPECT_EQ(body.h, c.height - 2);

        int wrong = 0;
        // The loop reaches one pixel beyond the track on each side, so a bar one row or column too
        // large hits a sentinel pixel. The four counts further down cover the rest of the screen.
        for (int y = 42; y <= 252; y++)
            for (int x = 459; x <= 476; x++) {
                bool in_track = x >= 460 && x <= 475 && y >= 43 && y <= 251;
                std::uint16_t wanted =
                    in_track ? colour(bar_colour_at(x, y, c.top, c.height)) : sentinel;
                if (pixel(x, y) != wanted && wrong++ == 0)
                    ADD_FAILURE() << "first wrong pixel at (" << x << ", " << y << ")";
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(count_changed(sentinel, 0, 0, 459, SCREEN_H), 0) << "left of the column";
        EXPECT_EQ(count_changed(sentinel, 477, 0, SCREEN_W, SCREEN_H), 0)
            << "right of the column";
        EXPECT_EQ(count_changed(sentinel, 459, 0, 477, 42), 0) << "above the track";
        EXPECT_EQ(count_changed(sentinel, 459, 253, 477, SCREEN_H), 0) << "below the track";

        // The made-up rectangle matches no expected body, so the check passes only if drawing the
        // page really stores the new one.
        page->srRetScroll = {1, 2, 3, 4};
        show_draw_infos(screen, defaultFont, page.get());
        const SDL_Rect &r = page->srRetScroll;
        EXPECT_TRUE(r.x == 461 && r.y == c.top + 1 && r.w == 13 && r.h == c.height - 2)
            << "the page keeps {" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
    }

    // Without a scroll bar the kept body is not written.
    for (int count : {1, 12}) {
        // 12 is the highest count without a scroll bar and 1 is a page with no lines. In both
        // cases the made-up rectangle must come through unchanged.
        page->nCount = count;
        page->nCurPos = 1;
        page->srRetScroll = {1, 2, 3, 4};
        show_draw_infos(screen, defaultFont, page.get());
        const SDL_Rect &r = page->srRetScroll;
        EXPECT_TRUE(r.x == 1 && r.y == 2 && r.w == 3 && r.h == 4) << "count " << count;
    }
}

// The height is 2508 / 1024 = 2.4, rounded down to 2, which is outline alone. The whole screen is
// searched because a wrong fill for an empty rectangle need not stay inside the track.
TEST_F(ScrollBarTest, BodyOfHeightZeroFillsNoPixelInTheThumbColour)
{
    page->nCount = 1024;
    page->nCurPos = 500;
    DrawScrollBar(screen, page.get());
    const std::uint16_t thumb_body = colour(scScrollthumb);
    int seen = 0;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (pixel(x, y) == thumb_body)
                seen++;
    EXPECT_EQ(seen, 0);
    // Position 500: 43 + 499 x 2 / 12 = 126; both rows white.
    EXPECT_EQ(pixel(465, 126), colour(White));
    EXPECT_EQ(pixel(465, 127), colour(White));
    // The rows directly above and below the thumb show that it is exactly two rows high.
    EXPECT_EQ(pixel(465, 125), colour(scScrollbar));
    EXPECT_EQ(pixel(465, 128), colour(scScrollbar));
}

struct rows_case {
    const char *name;
    int body_lines;
    int position;
    int rows_drawn;                         // body rows with text
};

// Body line i in UTF-8, and the line end it has in the file.
std::string body_text(int i)
{
    if (i % 4 == 3)
        return "역 정보 " + std::to_string(i);
    return "Body line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), 'W');
}

const char *line_end(int i)
{
    static const char *const ends[] = {"\n", "\r\n", "\n", ""};
    return ends[i % 4];
}

TEST_F(PageTest, TitleAndRowsFollowTheirLayout)
{
    const rows_case cases[] = {
        {"first page of 14 body lines: at most 12 rows", 14, 1, 12},
        {"last position of 29 body lines: rows 11 and 12 blank", 29, 20, 10},
        {"three body lines", 3, 1, 3},
        {"title only", 0, 1, 0},
    };
    const std::string title = "Station title";
    page->sfBackImage = solid(SCREEN_W, SCREEN_H, background_colour);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // set_text overwrites just the entries it needs, so lines of a longer earlier case would
        // otherwise remain in the table.
        std::memset(page->runData, 0, sizeof page->runData);
        std::vector<std::string> body;
        // Counting from 1 makes the line number equal to its entry index, so row r of the page
        // shows body_text(position + r).
        for (int i = 1; i <= c.body_lines; i++)
            body.push_back(fixture::euckr(body_text(i)) + line_end(i));
        set_text(title + "\r\n", body);
        page->nCurPos = c.position;
        show_draw_infos(screen, defaultFont, page.get());
        auto seen = snapshot(screen);

        // The lines' UTF-8 texts, without their line ends, straight through the font.
        SDL_Surface *ref = solid(SCREEN_W, SCREEN_H, background_colour);
        ASSERT_NE(ref, nullptr);
        fixture::blend_text(ref, defaultFont, 16, 6, Black, title, TTF_STYLE_BOLD);
        for (int r = 0; r < c.rows_drawn; r++)
            fixture::blend_text(ref, defaultFont, 16, 28 + 20 * r, Black,
                                body_text(c.position + r), TTF_STYLE_NORMAL);
        // The comparison stops before column 456, where the exit icon and the scroll bar column
        // begin. An empty string means no difference.
        EXPECT_EQ(differences(seen, snapshot(ref), SCREEN_W, 0, 0, 456, SCREEN_H), "");
    }
}

TEST_F(PageTest, TitleIsBold)
{
    set_text("Bold title\n", {});
    show_draw_infos(screen, defaultFont, page.get());
    auto seen = snapshot(screen);
    SDL_Surface *normal = solid(SCREEN_W, SCREEN_H, White);
    SDL_Surface *bold = solid(SCREEN_W, SCREEN_H, White);
    ASSERT_TRUE(normal && bold);
    fixture::blend_text(normal, defaultFont, 16, 6, Black, "Bold title", TTF_STYLE_NORMAL);
    fixture::blend_text(bold, defaultFont, 16, 6, Black, "Bold title", TTF_STYLE_BOLD);
    // If the font drew both styles alike, the check that follows would prove nothing, so the
    // difference is established first.
    ASSERT_NE(differences(snapshot(normal), snapshot(bold), SCREEN_W, 0, 0, 456, 28), "");
    EXPECT_EQ(differences(seen, snapshot(bold), SCREEN_W, 0, 0, 456, 28), "");
}

// The line end is not drawn. SDL renders no text 16,384 pixels wide or wider, so with a large
// font a line just narrower than that shows only when its line end is left out.
TEST_F(PageTest, TheLineEndIsNotHandedToTheFont)
{
    TTF_Font *large = TTF_OpenFont(fixture::font_file().c_str(), 160);
    ASSERT_NE(large, nullptr);
    page->sfBackImage = solid(SCREEN_W, SCREEN_H, background_colour);
    struct end_case {
        const char *name;
        std::string end;
        bool title;                         // the title in bold, else the first body row
    };
    const end_case cases[] = {
        {"title with a line feed", "\n", true},
        {"title with CR LF", "\r\n", true},
        {"body line with a line feed", "\n", false},
        {"body line with CR LF", "\r\n", false},
        {"a last line ending in a carriage return", "\r", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int style = c.title ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL;
        // Bold changes the width of the text, so the style has to be set before measuring.
        TTF_SetFontStyle(large, style);
        std::string text;
        // The bound leaves room for the line end and the terminator within an entry. Otherwise
        // set_entry would cut the line and the test would no longer see its end.
        for (std::size_t k = 1; k + c.end.size() < INFO_LINE_SIZE; k++) {
            std::string w(k, 'W');
            // Even one byte of the line end left on makes it too wide.
            int plain = 0, ended = 0, h = 0;
            TTF_SizeUTF8(large, w.c_str(), &plain, &h);
            // Just the first byte of the end is measured, so that with CR LF a page that drops the
            // line feed but keeps the carriage return is caught as well.
            TTF_SizeUTF8(large, (w + c.end.substr(0, 1)).c_str(), &ended, &h);
            if (plain < 16384 && ended >= 16384) {
                text = w;
                break;
            }
        }
        ASSERT_FALSE(text.empty()) << "no line fits between the two widths";
        // Confirms the premise: handed over with its end, the line cannot be rendered at all, so
        // its row would stay blank.
        SDL_Surface *with_end = TTF_RenderUTF8_Blended(large, (text + c.end).c_str(), Black);
        EXPECT_EQ(with_end, nullptr) << "the line with its end is too wide to render";
        if (with_end)
            SDL_FreeSurface(with_end);

        std::memset(page->runData, 0, sizeof page->runData);
        if (c.title)
            set_text(text + c.end, {});
        else
            set_text("", {text + c.end});
        show_draw_infos(screen, large, page.get());
        auto seen = snapshot(screen);
        SDL_Surface *ref = solid(SCREEN_W, SCREEN_H, background_colour);
        ASSERT_NE(ref, nullptr);
        // The title starts at row 6 and the first body row at 28. The text is far wider than the
        // screen, so what is compared is its visible beginning.
        fixture::blend_text(ref, large, 16, c.title ? 6 : 28, Black, text, style);
        EXPECT_EQ(differences(seen, snapshot(ref), SCREEN_W, 0, 0, 456, SCREEN_H), "");
        // Two blank surfaces would also be equal, so a minimum number of changed pixels proves
        // that text was drawn.
        EXPECT_GT(count_changed(colour(background_colour), 16, 6, 456, SCREEN_H), 100)
            << "the line shows";
    }
    TTF_CloseFont(large);
}

// Pixels of text in blue and in black (grey when blended over white) within a band.
struct ink {
    int blue = 0;
    int black = 0;
};

// The band includes x0 and y0 but not x1 and y1. It is meant for text over white, since other
// backgrounds could be counted as ink themselves.
ink ink_in(const SDL_Surface *s, int x0, int y0, int x1, int y1)
{
    ink out;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            Uint8 r, g, b;
            SDL_GetRGB(fixture::pixel_of(s, x, y), s->format, &r, &g, &b);
            int hi = std::max({r, g, b});
            int lo = std::min({r, g, b});
            // Blue blended over white keeps its blue channel high while red and green fall
            // together: half covered it is about (128, 128, 255). Black at the same coverage is
            // about (128, 128, 128) and goes to the other branch. White and faint edge pixels stay
            // at 200 or more and count as neither. The tolerance of 12 allows for small rounding
            // differences between channels.
            if (b >= 240 && r < 200 && std::abs(r - g) <= 12)
                out.blue++;
            else if (hi - lo <= 12 && hi < 200)
                out.black++;
        }
    return out;
}

struct colour_case {
    const char *name;
    std::string text;
    bool heading;
};

TEST_F(PageTest, HeadingsAreBlueAndOtherLinesBlack)
{
    // What matters is whether the first byte is an opening bracket, so a blank before it or a
    // bracket further in leaves the line black. In the Korean heading the bracket is still a
    // single byte. Seven rows fit on one page, so no scrolling is involved.
    const colour_case rows[] = {
        {"heading", "[Exits]", true},
        {"blank before the bracket", " [Not a heading]", false},
        {"plain line", "Platform 2", false},
        {"Korean heading", fixture::euckr("[출구 안내]"), true},
        {"Korean line", fixture::euckr("역 정보"), false},
        {"bracket inside", "x[y]", false},
        {"heading with its line feed", "[Transfers]\n", true},
    };
    std::vector<std::string> body;
    for (const auto &r : rows)
        body.push_back(r.text);
    // The title starts with a bracket on purpose, to show that the heading rule applies to body
    // rows and not to entry 0.
    set_text("[Title in brackets]", body);
    show_draw_infos(screen, defaultFont, page.get());

    ink title = ink_in(screen, 0, 0, 456, 28);
    EXPECT_GT(title.black, 20) << "title";
    EXPECT_EQ(title.blue, 0) << "a title is black whatever its first byte";
    for (std::size_t i = 0; i < std::size(rows); i++) {
        // Body row i takes the 20 rows from 28 + 20 x i, so the last one, i = 6, is rows 148..167.
        // The bands do not overlap, and each line's ink is counted on its own.
        int y = 28 + 20 * static_cast<int>(i);
        ink seen = ink_in(screen, 0, y, 456, y + 20);
        // Both counts are checked, as a line drawn partly in the wrong colour would pass a test
        // for the right colour alone.
        if (rows[i].heading) {
            EXPECT_GT(seen.blue, 20) << rows[i].name;
            EXPECT_EQ(seen.black, 0) << rows[i].name;
        } else {
            EXPECT_GT(seen.black, 20) << rows[i].name;
            EXPECT_EQ(seen.blue, 0) << rows[i].name;
        }
    }
}

}  // namespace
