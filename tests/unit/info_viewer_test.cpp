// The information viewer end to end: its file, its pictures and the events it takes or leaves.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "info/info.h"
#include "base/paths.h"
#include "base/state.h"
#include "support/fixture.h"
#include "support/page_pixels.h"

namespace {

using fixture::differences;
using fixture::mapped;
using fixture::snapshot;

constexpr std::uint32_t background_rgb = 0xF8F0C8;
constexpr std::uint32_t exit_rgb = 0xF800F8;
constexpr std::uint32_t up_rgb = 0x00FC00;
constexpr std::uint32_t down_rgb = 0xF88000;
constexpr std::uint16_t sentinel = 0x1234;

SDL_Color colour_of(std::uint32_t rgb)
{
    return {static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
            static_cast<Uint8>(rgb), 0};
}

SDL_Event key_event(SDLKey sym, bool pressed = true)
{
    SDL_Event e = {};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event button_event(int x, int y, bool pressed = true)
{
    SDL_Event e = {};
    e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<Uint16>(x);
    e.button.y = static_cast<Uint16>(y);
    return e;
}

SDL_Event tap(int x, int y) { return button_event(x, y); }

SDL_Event plain_event(Uint8 type)
{
    SDL_Event e = {};
    e.type = type;
    return e;
}

SDL_Event motion_event(int x, int y)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
    return e;
}

const SDL_Event down = key_event(SDLK_DOWN);
const SDL_Event up = key_event(SDLK_UP);

using events = std::vector<SDL_Event>;

events repeat(const SDL_Event &e, int n) { return events(static_cast<std::size_t>(n), e); }

events operator+(events a, const events &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string describe(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_KEYDOWN: return "key down " + std::to_string(e.key.keysym.sym);
    case SDL_KEYUP: return "key up " + std::to_string(e.key.keysym.sym);
    case SDL_MOUSEBUTTONDOWN:
        return "tap " + std::to_string(e.button.x) + "," + std::to_string(e.button.y);
    case SDL_MOUSEBUTTONUP:
        return "release " + std::to_string(e.button.x) + "," + std::to_string(e.button.y);
    default: return "event " + std::to_string(e.type);
    }
}

std::vector<std::string> describe_all(const events &queue)
{
    std::vector<std::string> out;
    for (const auto &e : queue)
        out.push_back(describe(e));
    return out;
}

class InfoViewerTest : public fixture::screen_test {
protected:
    void SetUp() override
    {
        fixture::screen_test::SetUp();
        fixture::write_bmp(root + "subway/info_back.bmp", SCREEN_W, SCREEN_H, background_rgb);
        fixture::write_bmp(root + "subway/exit.bmp", 20, 20, exit_rgb);
        fixture::write_bmp(root + "subway/scrolltop.bmp", 16, 16, up_rgb);
        fixture::write_bmp(root + "subway/scrollbtm.bmp", 16, 16, down_rgb);
        take_queued();
    }

    void push_all(const events &queue)
    {
        for (SDL_Event e : queue)
            ASSERT_EQ(SDL_PushEvent(&e), 0) << describe(e);
    }

    // Every event still queued, taken off the queue.
    static events take_queued()
    {
        events out;
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0)
            out.push_back(e);
        return out;
    }

    // Runs the viewer on an EUC-KR name. A page that has not left after a few seconds gets
    // taps on its exit corner, so that the test fails instead of hanging; true when it left
    // on its own.
    bool run_viewer(const std::string &name) { return run_viewer_with(defaultFont, name); }

    bool run_viewer_with(TTF_Font *font, const std::string &name)
    {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool rescued = false;
        std::thread guard([&] {
            std::unique_lock<std::mutex> lock(m);
            if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; }))
                return;
            rescued = true;
            SDL_Event leave = tap(479, 0);
            SDL_PushEvent(&leave);
            if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) {
                std::fprintf(stderr, "the information page never returned\n");
                std::_Exit(1);
            }
        });
        show_stationInfo(screen, font, name.c_str());
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_one();
        guard.join();
        return !rescued;
    }

    // The page that show_draw_infos paints for a file at a position, with the pictures on disk.
    std::vector<std::uint16_t> page_at(const std::string &utf8_path, int position)
    {
        std::unique_ptr<FILE_LIST> fl(new FILE_LIST());
        fl->sfBackImage = SDL_LoadBMP(info_back_path);
        fl->exit_icon = SDL_LoadBMP(exit_icon_path);
        fl->sfScrollTop = SDL_LoadBMP(scroll_top_path);
        fl->sfScrollBtm = SDL_LoadBMP(scroll_btm_path);
        fl->sfRect = {EXIT_X, EXIT_Y, 0, 0};
        std::FILE *f = std::fopen(utf8_path.c_str(), "r");
        EXPECT_NE(f, nullptr) << utf8_path;
        if (f) {
            fl->nCount = read_info_lines(f, fl->runData, INFO_LINES);
            std::fclose(f);
        }
        fl->nCurPos = position;
        show_draw_infos(screen, defaultFont, fl.get());
        SDL_FreeSurface(fl->sfBackImage);
        SDL_FreeSurface(fl->exit_icon);
        SDL_FreeSurface(fl->sfScrollTop);
        SDL_FreeSurface(fl->sfScrollBtm);
        return snapshot(screen);
    }

    // A page without a scroll bar as it should look, drawn without the viewer: the background,
    // the exit icon, the title in bold and each body row in black, from their UTF-8 texts.
    std::vector<std::uint16_t> expected_page(TTF_Font *font, const std::string &title,
                                             const std::vector<std::string> &body)
    {
        SDL_Surface *page = fixture::solid_surface(screen, SCREEN_W, SCREEN_H,
                                                   colour_of(background_rgb));
        SDL_Surface *icon = fixture::solid_surface(screen, 20, 20, colour_of(exit_rgb));
        EXPECT_TRUE(page && icon);
        if (!page || !icon)
            return {};
        SDL_Rect at = {EXIT_X, EXIT_Y, 0, 0};
        SDL_UpperBlit(icon, nullptr, page, &at);
        fixture::blend_text(page, font, 16, 6, Black, title, TTF_STYLE_BOLD);
        for (std::size_t r = 0; r < body.size(); r++)
            fixture::blend_text(page, font, 16, 28 + 20 * static_cast<int>(r), Black, body[r],
                                TTF_STYLE_NORMAL);
        auto out = snapshot(page);
        SDL_FreeSurface(icon);
        SDL_FreeSurface(page);
        return out;
    }

    std::uint16_t colour(std::uint32_t rgb) const { return mapped(screen, colour_of(rgb)); }
    std::uint16_t colour(SDL_Color c) const { return mapped(screen, c); }
};

// A title and body lines 2 .. n, some of them headings and one in Korean.
std::string info_text(int lines)
{
    std::string text;
    for (int i = 1; i <= lines; i++) {
        if (i == 1)
            text += "Station title\n";
        else if (i % 5 == 0)
            text += "[Heading " + std::to_string(i) + "]\n";
        else if (i == 3)
            text += fixture::euckr("3번 출구") + "\n";
        else
            text += "Line " + std::to_string(i) + "\n";
    }
    return text;
}

struct viewer_case {
    const char *name;
    int lines;                              // lines of the file
    bool exit_icon;                         // exit.bmp present
    events before;                          // pushed ahead of the exit tap
    SDL_Event exit_tap;
    int position;                           // where the page ends
    int thumb_top;                          // the thumb's outline row, -1 without a scroll bar
};

TEST_F(InfoViewerTest, MovesThroughThePageAndLeavesAtTheExit)
{
    const SDL_Event exit_tap = tap(470, 10);
    // With 30 lines the thumb is 80 rows high and starts at 43 + (position - 1) x 80 / 12.
    const viewer_case cases[] = {
        {"Down twice", 30, true, {down, down}, exit_tap, 3, 56},
        {"Down stops at the last position", 30, true, repeat(down, 25), exit_tap, 20, 169},
        {"Up at the first position", 30, true, {up}, exit_tap, 1, 43},
        {"Up after three Downs", 30, true, {down, down, down, up}, exit_tap, 3, 56},
        {"Up at the last position", 30, true, repeat(down, 19) + events{up}, exit_tap, 19, 163},
        {"arrow taps at the ends of their rows", 30, true,
         {tap(460, 252), tap(476, 268), tap(470, 27), tap(475, 252)}, exit_tap, 3, 56},
        {"(470, 43) is the up arrow", 30, true, {down, down, tap(470, 43)}, exit_tap, 2, 49},
        {"track below the thumb pages down", 30, true, {tap(470, 200)}, exit_tap, 13, 123},
        // At position 15 the thumb is rows 136..215, at position 5 rows 69..148.
        {"page down from 15 stops at 20", 30, true, repeat(down, 14) + events{tap(470, 240)},
         exit_tap, 20, 169},
        {"page up from 5 stops at 1", 30, true, repeat(down, 4) + events{tap(470, 50)}, exit_tap,
         1, 43},
        {"thumb's top outline row pages up", 30, true, repeat(down, 4) + events{tap(470, 69)},
         exit_tap, 1, 43},
        {"thumb's bottom outline row pages down", 30, true,
         repeat(down, 4) + events{tap(470, 148)}, exit_tap, 17, 149},
        {"taps on the thumb and beyond the arrows stay", 30, true,
         repeat(down, 4) + events{tap(470, 100), tap(470, 24), tap(470, 270)}, exit_tap, 5, 69},
        {"other events are dropped and the page stays", 30, true,
         {down, plain_event(SDL_QUIT), key_event(SDLK_DOWN, false), key_event(SDLK_LEFT),
          key_event(SDLK_RETURN), tap(300, 150), tap(459, 252), tap(477, 252),
          button_event(470, 252, false), motion_event(470, 252), down},
         exit_tap, 3, 56},
        {"12 lines move between 1 and 2", 12, true, {down, down, tap(470, 252)}, exit_tap, 2, 59},
        {"11 lines stay at 1 without a scroll bar", 11, true,
         {down, tap(470, 252), tap(470, 100), tap(470, 30)}, exit_tap, 1, -1},
        {"an empty file", 0, true, {down, tap(470, 30)}, exit_tap, 1, -1},
        {"exit right of the scroll column", 30, true, {down}, tap(478, 2), 2, 49},
        {"exit at the icon's left edge", 30, true, {down}, tap(457, 0), 2, 49},
        {"exit at the icon's last row", 30, true, {down}, tap(479, 23), 2, 49},
        {"missing icon: 24 x 24 area, its last row", 30, false, {down, down, tap(470, 28)},
         tap(479, 27), 2, 49},
        {"missing icon: 24 x 24 area, its left edge", 30, false, {down}, tap(457, 27), 2, 49},
    };
    const std::string file_utf8 = "info/서울역.txt";
    const events after = {down, tap(300, 150)};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fixture::write_file(root + file_utf8, info_text(c.lines));
        if (!c.exit_icon)
            std::remove((root + "subway/exit.bmp").c_str());
        fill_screen(sentinel);
        push_all(c.before + events{c.exit_tap} + after);

        EXPECT_TRUE(run_viewer(fixture::euckr(file_utf8))) << "the page did not leave";
        auto seen = snapshot(screen);
        EXPECT_EQ(describe_all(take_queued()), describe_all(after))
            << "events after the exit tap stay queued";

        if (c.thumb_top >= 0) {
            EXPECT_EQ(pixel(465, c.thumb_top), colour(White)) << "thumb's top outline";
            EXPECT_EQ(pixel(465, c.thumb_top + 1), colour(scScrollthumb)) << "thumb body";
            EXPECT_NE(pixel(465, c.thumb_top - 1), colour(White)) << "above the thumb";
        } else {
            EXPECT_EQ(pixel(465, 100), colour(background_rgb)) << "no scroll bar";
        }
        if (!c.exit_icon)
            EXPECT_EQ(count_changed(colour(background_rgb), 456, 4, SCREEN_W, 27), 0)
                << "no icon is drawn";
        else
            EXPECT_EQ(pixel(456, 4), colour(exit_rgb));
        EXPECT_EQ(differences(seen, page_at(root + file_utf8, c.position), SCREEN_W, 0, 0,
                              SCREEN_W, SCREEN_H),
                  "")
            << "the screen shows the page at position " << c.position;

        if (!c.exit_icon)
            fixture::write_bmp(root + "subway/exit.bmp", 20, 20, exit_rgb);
    }
}

TEST_F(InfoViewerTest, UnopenableFileReturnsAtOnceAndLeavesTheQueue)
{
    fixture::write_file(root + "info/station", info_text(30));
    // The file itself opens: the page is drawn and left.
    fill_screen(sentinel);
    push_all({tap(470, 10)});
    EXPECT_TRUE(run_viewer("info/station"));
    EXPECT_GT(count_changed(sentinel, 0, 0, SCREEN_W, SCREEN_H), 0);

    struct missing_case {
        const char *name;
        std::string file;
    };
    const missing_case cases[] = {
        {"no such file", "info/elsewhere"},
        {"no such folder", "nowhere/station"},
        // Converted up to its first invalid byte, the name would be "info/station".
        {"CP949 extension at the end", "info/station\x81\x41"},
        {"lone lead byte at the end", "info/station\xB0"},
        // Well-formed pairs that name no character stop the conversion just the same.
        {"unassigned code at the end", "info/station\xA2\xE9"},
        {"unassigned code naming the folder", "info/\xA2\xE9"},
        {"empty name", ""},
    };
    const events queued = {down, tap(470, 10), tap(300, 150)};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fill_screen(sentinel);
        push_all(queued);
        EXPECT_TRUE(run_viewer(c.file));
        EXPECT_EQ(count_changed(sentinel, 0, 0, SCREEN_W, SCREEN_H), 0) << "nothing drawn";
        EXPECT_EQ(describe_all(take_queued()), describe_all(queued));
    }
}

struct short_page {
    const char *name;
    std::string file;                       // EUC-KR, as stored
    std::string title;                      // UTF-8, as it should show
    std::vector<std::string> body;
};

std::vector<short_page> short_pages()
{
    return {
        {"line feeds", "T\nb\n", "T", {"b"}},
        {"carriage returns and line feeds", "T\r\nb\r\n", "T", {"b"}},
        {"no line end at the end", "T\nb", "T", {"b"}},
        {"Korean lines", fixture::euckr("역\r\n출구\n"), "역", {"출구"}},
    };
}

// A line is drawn as its own text and nothing after it. A large font shows what would follow
// it: blank glyphs of bytes left behind the line widen the text past what SDL can render.
TEST_F(InfoViewerTest, EachLineIsDrawnAsItsOwnText)
{
    TTF_Font *large = TTF_OpenFont(fixture::font_file().c_str(), 160);
    ASSERT_NE(large, nullptr);
    EXPECT_GT(TTF_FontHeight(large), 100);
    for (const auto &c : short_pages()) {
        SCOPED_TRACE(c.name);
        fixture::write_file(root + "info/station", c.file);
        fill_screen(sentinel);
        push_all({tap(470, 10)});
        std::vector<std::uint16_t> wanted = expected_page(large, c.title, c.body);
        EXPECT_TRUE(run_viewer_with(large, "info/station"));
        EXPECT_EQ(differences(snapshot(screen), wanted, SCREEN_W, 0, 0, SCREEN_W, SCREEN_H), "");
    }
    TTF_CloseFont(large);
}

// Nothing of an earlier page's longer lines shows behind a later page's shorter ones.
TEST_F(InfoViewerTest, EveryVisitStartsFromAClearedTable)
{
    std::string earlier = "A much longer title of an earlier station\n";
    for (int i = 0; i < 8; i++)
        earlier += "A long body line of the earlier page, number " + std::to_string(i) + "\n";
    for (const auto &c : short_pages()) {
        SCOPED_TRACE(c.name);
        fixture::write_file(root + "info/earlier", earlier);
        push_all({tap(470, 10)});
        EXPECT_TRUE(run_viewer("info/earlier"));
        fixture::write_file(root + "info/station", c.file);
        fill_screen(sentinel);
        push_all({tap(470, 10)});
        EXPECT_TRUE(run_viewer("info/station"));
        EXPECT_EQ(differences(snapshot(screen), expected_page(defaultFont, c.title, c.body),
                              SCREEN_W, 0, 0, SCREEN_W, SCREEN_H),
                  "");
    }
}

// Names open as long as they convert whole: control bytes are ASCII too.
TEST_F(InfoViewerTest, NamesThatConvertWholeAreOpened)
{
    struct name_case {
        std::string name;                   // EUC-KR, as the station list holds it
        std::string utf8;                   // the file's name on disk
    };
    const name_case names[] = {
        {"info/station", "info/station"},
        {fixture::euckr("info/서울역.txt"), "info/서울역.txt"},
        {"info/a\x01" "b", "info/a\x01" "b"},
        {"info/tab\tname", "info/tab\tname"},
        {"info/del\x7F", "info/del\x7F"},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.utf8);
        fixture::write_file(root + n.utf8, "T\nb\n");
        fill_screen(sentinel);
        push_all({tap(470, 10)});
        EXPECT_TRUE(run_viewer(n.name));
        EXPECT_EQ(differences(snapshot(screen), expected_page(defaultFont, "T", {"b"}),
                              SCREEN_W, 0, 0, SCREEN_W, SCREEN_H),
                  "");
    }
}

}  // namespace
