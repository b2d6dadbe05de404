// Redraws of the information page: the title kept while the page is open, the pictures in the
// screen's format, against pages drawn afresh from the pictures as SDL loads them.
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/state.h"
#include "info/info.h"
#include "support/fixture.h"
#include "support/page_pixels.h"
#include "text/text.h"

namespace {

using fixture::differences;
using fixture::snapshot;

// What the viewer keeps between redraws, dropped as if no page had been drawn.
void forget_title()
{
    if (page_title)
        SDL_FreeSurface(page_title);
    page_title = nullptr;
    page_title_font = nullptr;
}

class PageRedrawTest : public fixture::screen_test {
protected:
    void SetUp() override
    {
        fixture::screen_test::SetUp();
        forget_title();
        page.reset(new FILE_LIST());
        page->sfRect = {EXIT_X, EXIT_Y, 20, 20};
        page->sfBackImage = fixture::solid_surface(screen, SCREEN_W, SCREEN_H, {250, 240, 200, 0});
        ASSERT_NE(page->sfBackImage, nullptr);
    }
    void TearDown() override
    {
        forget_title();
        SDL_FreeSurface(page->sfBackImage);
        fixture::screen_test::TearDown();
    }

    void set_text(const std::string &title, int body_lines)
    {
        std::snprintf(page->runData[0].szFileName, INFO_LINE_SIZE, "%s\n", title.c_str());
        for (int i = 1; i <= body_lines; i++)
            std::snprintf(page->runData[i].szFileName, INFO_LINE_SIZE, "%sLine %d\n",
                          i % 4 == 0 ? "[" : "", i);
        page->runData[body_lines + 1].szFileName[0] = '\0';
        page->nCount = body_lines + 2;
        page->nCurPos = 1;
    }

    std::vector<std::uint16_t> draw(TTF_Font *font)
    {
        show_draw_infos(screen, font, page.get());
        return snapshot(screen);
    }

    // The same page with nothing kept from before.
    std::vector<std::uint16_t> fresh(TTF_Font *font)
    {
        forget_title();
        auto seen = draw(font);
        forget_title();
        return seen;
    }

    std::unique_ptr<FILE_LIST> page;
};

TEST_F(PageRedrawTest, EveryRedrawIsThePageDrawnAfresh)
{
    set_text("Station title", 40);
    std::vector<std::vector<std::uint16_t>> kept;
    for (int position : {1, 2, 3, 29, 28, 1}) {
        page->nCurPos = position;
        kept.push_back(draw(defaultFont));
    }
    int i = 0;
    for (int position : {1, 2, 3, 29, 28, 1}) {
        page->nCurPos = position;
        EXPECT_EQ(differences(kept[static_cast<std::size_t>(i++)], fresh(defaultFont), SCREEN_W,
                              0, 0, SCREEN_W, SCREEN_H),
                  "")
            << "position " << position;
    }
}

TEST_F(PageRedrawTest, ANewTitleOrFontIsRenderedAnew)
{
    set_text("First title", 20);
    auto first = draw(defaultFont);
    set_text("Second, a longer title", 20);
    auto second = draw(defaultFont);
    ASSERT_NE(differences(first, second, SCREEN_W, 0, 0, SCREEN_W, 28), "");
    EXPECT_EQ(differences(second, fresh(defaultFont), SCREEN_W, 0, 0, SCREEN_W, SCREEN_H), "");

    TTF_Font *large = TTF_OpenFont(fixture::font_file().c_str(), 20);
    ASSERT_NE(large, nullptr);
    draw(defaultFont);
    auto in_large = draw(large);
    EXPECT_EQ(differences(in_large, fresh(large), SCREEN_W, 0, 0, SCREEN_W, SCREEN_H), "");
    EXPECT_NE(differences(in_large, second, SCREEN_W, 0, 0, SCREEN_W, 28), "");
    forget_title();
    TTF_CloseFont(large);
}

TEST_F(PageRedrawTest, TheFontIsLeftInTheStyleOfTheLastLineDrawn)
{
    struct c { const char *name; int body_lines; int style; };
    const c cases[] = {
        {"body lines end in the normal style", 20, TTF_STYLE_NORMAL},
        {"a title alone leaves it bold", -1, TTF_STYLE_BOLD},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        forget_title();
        set_text("Title", t.body_lines < 0 ? 0 : t.body_lines);
        if (t.body_lines < 0)
            page->nCount = 1;  // an empty file: the title's entry only
        for (int redraw = 0; redraw < 3; redraw++) {
            TTF_SetFontStyle(defaultFont, redraw == 1 ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
            show_draw_infos(screen, defaultFont, page.get());
            EXPECT_EQ(TTF_GetFontStyle(defaultFont), t.style) << "redraw " << redraw;
        }
    }
}

// A background in the screen's format: flat, striped a body row apart, or noise.
SDL_Surface *background_of(const SDL_Surface *screen, int kind)
{
    const SDL_PixelFormat *f = screen->format;
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_W, SCREEN_H, f->BitsPerPixel,
                                          f->Rmask, f->Gmask, f->Bmask, 0);
    if (!s)
        return nullptr;
    std::mt19937 bits(7);
    for (int y = 0; y < SCREEN_H; y++) {
        auto *row = reinterpret_cast<Uint16 *>(static_cast<Uint8 *>(s->pixels) + y * s->pitch);
        for (int x = 0; x < SCREEN_W; x++)
            row[x] = static_cast<Uint16>(kind == 0   ? 0xF79E
                                         : kind == 1 ? (y % ROW_H) * 0x0841 + x * 0x21
                                                     : bits());
    }
    return s;
}

TEST_F(PageRedrawTest, AStepOfOneLineIsThePageDrawnAfresh)
{
    // Positions visited one after another on a page of 40 lines (clamped to 1..29); the first is
    // drawn whole, each later one is a step from the one before it.
    const std::vector<int> walk = {1, 2, 3, 4, 3, 2, 1, 1, 3, 27, 28, 29, 29, 28, 27, 26};
    struct c { const char *name; int background; bool icon_over_body; bool long_line; };
    const c cases[] = {
        {"a flat background", 0, false, false},
        {"stripes a row apart", 1, false, false},
        {"noise, which cannot be moved", 2, false, false},
        {"no background: the page is white", -1, false, false},
        {"the exit icon over the body", 0, true, false},
        {"lines reaching under the scroll bar", 1, false, true},
    };
    SDL_Surface *icon = fixture::solid_surface(screen, 40, 40, {200, 30, 30, 0});
    ASSERT_NE(icon, nullptr);
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        SDL_FreeSurface(page->sfBackImage);
        page->sfBackImage = t.background < 0 ? nullptr : background_of(screen, t.background);
        page->exit_icon = t.icon_over_body ? icon : nullptr;
        page->sfRect =
            t.icon_over_body ? SDL_Rect{200, 120, 40, 40} : SDL_Rect{EXIT_X, EXIT_Y, 20, 20};
        set_text("Station title", 40);
        if (t.long_line)
            for (int i = 1; i <= 40; i += 3)
                std::snprintf(page->runData[i].szFileName, INFO_LINE_SIZE, "%d %s\n", i,
                              std::string(90, i % 2 ? 'W' : 'm').c_str());
        page->nCurPos = walk[0];
        draw(defaultFont);
        for (std::size_t i = 1; i < walk.size(); i++) {
            page->nCurPos = walk[i];
            scroll_draw_infos(screen, defaultFont, page.get(), walk[i - 1]);
            auto stepped = snapshot(screen);
            EXPECT_EQ(TTF_GetFontStyle(defaultFont), TTF_STYLE_NORMAL);
            SDL_FillRect(screen, nullptr, 0x1234);  // nothing of the step survives
            EXPECT_EQ(differences(stepped, fresh(defaultFont), SCREEN_W, 0, 0, SCREEN_W,
                                  SCREEN_H),
                      "")
                << "from " << walk[i - 1] << " to " << walk[i];
        }
        free_page_lines();
    }
    page->exit_icon = nullptr;
    SDL_FreeSurface(icon);
}

// Pictures of noise, whose every pixel shows a wrong conversion.
void write_noise_bmp(const std::string &path, int w, int h, unsigned seed)
{
    std::mt19937 bits(seed);
    fixture::write_file(path, fixture::bmp_bytes(w, h, [&bits](int, int) {
                            return static_cast<std::uint32_t>(bits());
                        }));
}

SDL_Event event_of(Uint8 type, int x = 0, int y = 0, SDLKey key = SDLK_UNKNOWN)
{
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_KEYDOWN) {
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = static_cast<Uint16>(x);
        e.button.y = static_cast<Uint16>(y);
    }
    return e;
}

TEST_F(PageRedrawTest, TheViewerShowsThePicturesAsSDLWouldBlitThem)
{
    fixture::write_file(root + "subway/maps.txt", "");  // makes the folder
    write_noise_bmp(root + "subway/info_back.bmp", SCREEN_W, SCREEN_H, 1);
    write_noise_bmp(root + "subway/exit.bmp", 20, 20, 2);
    write_noise_bmp(root + "subway/scrolltop.bmp", 16, 16, 3);
    write_noise_bmp(root + "subway/scrollbtm.bmp", 16, 16, 4);
    std::string text = "Station title\n";
    for (int i = 2; i <= 30; i++)
        text += (i % 5 == 0 ? "[Heading " : "Line ") + std::to_string(i) + "\n";
    fixture::write_file(root + "info.txt", text);

    const SDL_Event down = event_of(SDL_KEYDOWN, 0, 0, SDLK_DOWN);
    struct c { const char *name; std::vector<SDL_Event> before; int position; };
    const c cases[] = {
        {"opened", {}, 1},
        {"three lines down", {down, down, down}, 4},
        {"a page down and one up", {event_of(SDL_MOUSEBUTTONDOWN, 470, 200),
                                    event_of(SDL_KEYDOWN, 0, 0, SDLK_UP)}, 12},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        for (SDL_Event e : t.before)
            SDL_PushEvent(&e);
        SDL_Event leave = event_of(SDL_MOUSEBUTTONDOWN, 470, 10);
        SDL_PushEvent(&leave);
        show_stationInfo(screen, defaultFont, "info.txt");
        auto seen = snapshot(screen);
        EXPECT_EQ(page_title, nullptr) << "the title is freed with the page";

        // The same page from the pictures as loaded, unconverted, with nothing kept.
        FILE_LIST *reference = page.get();
        SDL_FreeSurface(reference->sfBackImage);
        reference->sfBackImage = SDL_LoadBMP(info_back_path);
        reference->exit_icon = SDL_LoadBMP(exit_icon_path);
        reference->sfScrollTop = SDL_LoadBMP(scroll_top_path);
        reference->sfScrollBtm = SDL_LoadBMP(scroll_btm_path);
        ASSERT_TRUE(reference->sfBackImage && reference->exit_icon && reference->sfScrollTop &&
                    reference->sfScrollBtm);
        ASSERT_EQ(reference->sfBackImage->format->BitsPerPixel, 24);
        reference->sfRect = {EXIT_X, EXIT_Y, 20, 20};
        std::FILE *f = std::fopen((root + "info.txt").c_str(), "r");
        ASSERT_NE(f, nullptr);
        reference->nCount = read_info_lines(f, reference->runData, INFO_LINES);
        std::fclose(f);
        reference->nCurPos = t.position;
        EXPECT_EQ(differences(seen, fresh(defaultFont), SCREEN_W, 0, 0, SCREEN_W, SCREEN_H), "");
        SDL_FreeSurface(reference->exit_icon);
        SDL_FreeSurface(reference->sfScrollTop);
        SDL_FreeSurface(reference->sfScrollBtm);
        reference->exit_icon = reference->sfScrollTop = reference->sfScrollBtm = nullptr;
    }
}

}  // namespace
