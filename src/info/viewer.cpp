// show_stationInfo: loading the page and its loop.
#include <cstring>

#include "info/info.h"
#include "base/input.h"
#include "base/paths.h"
#include "base/state.h"
#include "picture/bmp.h"
#include "picture/picture.h"
#include "text/text.h"

namespace {

// A 24-bit picture in the screen's 5-6-5 format, converted by SDL's own rule; nullptr for any
// picture or screen that SDL converts.
SDL_Surface *converted_here(const SDL_Surface *picture, const SDL_Surface *sfScreen)
{
    if (own_conversion(picture, sfScreen) != pixel_layout::bgr)
        return nullptr;
    const SDL_PixelFormat *s = sfScreen->format;
    SDL_Surface *c = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 16, s->Rmask,
                                          s->Gmask, s->Bmask, 0);
    if (c)
        bgr_rows_to_565(static_cast<const Uint8 *>(picture->pixels), picture->pitch,
                        static_cast<Uint16 *>(c->pixels), c->pitch / 2, picture->w, picture->h);
    return c;
}

// The pictures are converted to the screen's format once, as they are loaded, and then copied on
// every redraw: SDL 1.2 converts a 24-bit picture to 5-6-5 with its generic converter, 8 M
// instructions for the background, which it made on every redraw. A 24-bit picture is converted
// here by SDL's rule at about a tenth of that; any other by SDL_ConvertSurface, which runs the very
// blit that drawing would run. Either way the screen gets the same pixels. Pictures whose blit
// blends or skips pixels (alpha, colour key) are kept as they are.
SDL_Surface *load_page_picture(const char *path, const SDL_Surface *sfScreen)
{
    bmp_header seen;
    SDL_Surface *picture = load_picture(path, MAP_SIDE_MAX, MAP_SIDE_MAX, &seen);
    if (!picture || picture->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY))
        return picture;
    SDL_Surface *converted = converted_here(picture, sfScreen);
    if (!converted)
        converted = SDL_ConvertSurface(picture, sfScreen->format, SDL_SWSURFACE);
    if (!converted)
        return picture;  // short of memory: drawn as loaded, converted on every redraw
    SDL_FreeSurface(picture);
    return converted;
}

void free_page_pictures(FILE_LIST *fl)
{
    SDL_FreeSurface(fl->sfBackImage);
    SDL_FreeSurface(fl->exit_icon);
    SDL_FreeSurface(fl->sfScrollBtm);
    SDL_FreeSurface(fl->sfScrollTop);
    SDL_FreeSurface(page_title);
    page_title = nullptr;
    page_title_font = nullptr;
    free_page_lines();
}

// Only a name that converts whole is opened: a cut one could name another file.
std::FILE *open_info_file(const char *filename)
{
    const char *path = euckr_to_utf(filename);
    return utf8_whole ? std::fopen(path, "r") : nullptr;
}

}  // namespace

void show_stationInfo(SDL_Surface *sfScreen, TTF_Font *font, const char *filename)
{
    static FILE_LIST fl;  // 130 KB: kept off the device's stack, set afresh on every call
    // The line table must be cleared, as read_info_lines ends no line itself. It starts cleared
    // and a page fills only entries below its count, so clearing those clears it whole; clearing
    // all 130 KB on every opening cost more than a line of text.
    int filled = fl.nCount < INFO_LINES ? fl.nCount : INFO_LINES;
    std::memset(fl.runData, 0, sizeof fl.runData[0] * static_cast<std::size_t>(filled));
    fl.nCount = 0;
    fl.nCurPos = 0;
    fl.sfBackImage = load_page_picture(info_back_path, sfScreen);
    fl.exit_icon = load_page_picture(exit_icon_path, sfScreen);
    fl.sfScrollTop = load_page_picture(scroll_top_path, sfScreen);
    fl.sfScrollBtm = load_page_picture(scroll_btm_path, sfScreen);
    // Without its icon the exit still needs an area to tap.
    fl.sfRect = {EXIT_X, EXIT_Y,
                 static_cast<Uint16>(fl.exit_icon ? fl.exit_icon->w : EXIT_FALLBACK),
                 static_cast<Uint16>(fl.exit_icon ? fl.exit_icon->h : EXIT_FALLBACK)};
    fl.srRetScroll = {0, 0, 0, 0};
    std::memset(fl.szCurrDir, 0, sizeof fl.szCurrDir);

    std::FILE *f = open_info_file(filename);
    if (!f) {
        free_page_pictures(&fl);
        return;
    }
    fl.nCount = read_info_lines(f, fl.runData, INFO_LINES);
    std::fclose(f);
    fl.nCurPos = 1;
    show_draw_infos(sfScreen, font, &fl);

    SDL_Event event;
    for (;;) {
        if (!poll_event(&event))
            continue;
        int move = 0;
        bool redraw = false;
        switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            switch (classify_info_tap(event.button.x, event.button.y, fl.sfRect.x, fl.sfRect.y,
                                      fl.sfRect.h, fl.srRetScroll.y, fl.srRetScroll.h)) {
            case info_tap::leave:
                free_page_pictures(&fl);
                return;
            case info_tap::line_up: move = -1; redraw = true; break;
            case info_tap::line_down: move = 1; redraw = true; break;
            case info_tap::page_up: move = -PAGE_ROWS; redraw = true; break;
            case info_tap::page_down: move = PAGE_ROWS; redraw = true; break;
            case info_tap::stay: redraw = true; break;
            case info_tap::ignore: break;
            }
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_UP) {
                move = -1;
                redraw = true;
            } else if (event.key.keysym.sym == SDLK_DOWN) {
                move = 1;
                redraw = true;
            }
            break;
        default:
            break;  // the quit request too: the page is left only by its exit
        }
        if (redraw) {
            int from = fl.nCurPos;
            fl.nCurPos = clamp_position(fl.nCurPos + move, fl.nCount);
            scroll_draw_infos(sfScreen, font, &fl, from);
        }
    }
}
