// Page pictures drawn at four times their size and shrunk, so that round shapes are smooth.
#include "kit/draw/pictures.h"

#include <stdexcept>

#include <SDL_gfxPrimitives.h>
#include <SDL_rotozoom.h>

#include "base/config.h"

namespace {

constexpr int K = 4;                    // supersampling factor
constexpr rgb PAGE = {247, 249, 252};
constexpr rgb BAND = {224, 234, 246};   // behind the title and the exit icon
constexpr rgb BAND_EDGE = {176, 196, 222};
constexpr rgb STRIPE = {238, 243, 249};
constexpr rgb ACCENT = {112, 152, 204};
constexpr rgb TRACK = {226, 232, 241};
constexpr rgb TRACK_EDGE = {196, 206, 220};
constexpr rgb ARROW_FACE = {208, 218, 232};
constexpr rgb ARROW_INK = {62, 86, 122};
constexpr rgb EXIT_RED = {206, 48, 48};
constexpr rgb EXIT_MARK = {255, 255, 255};

void check(int status, const char *what)
{
    if (status != 0)
        throw std::runtime_error(std::string(what) + " failed");
}

Sint16 s16(int v) { return static_cast<Sint16>(v); }

void box(SDL_Surface *s, int x0, int y0, int x1, int y1, rgb c)
{
    check(boxRGBA(s, s16(x0 * K), s16(y0 * K), s16((x1 + 1) * K - 1), s16((y1 + 1) * K - 1), c.r,
                  c.g, c.b, 255),
          "boxRGBA");
}

void rounded(SDL_Surface *s, int x0, int y0, int x1, int y1, int radius, rgb c)
{
    check(roundedBoxRGBA(s, s16(x0), s16(y0), s16(x1), s16(y1), s16(radius), c.r, c.g, c.b, 255),
          "roundedBoxRGBA");
}

// Shrinks a K-times surface into a plain 32-bit one.
scratch_surface finish(scratch_surface big)
{
    SDL_Surface *small = shrinkSurface(big.get(), K, K);
    if (!small)
        throw std::runtime_error("shrinkSurface failed");
    scratch_surface out = new_surface(big->w / K, big->h / K);
    SDL_SetAlpha(small, 0, 255);
    int status = SDL_BlitSurface(small, nullptr, out.get(), nullptr);
    SDL_FreeSurface(small);
    check(status, "SDL_BlitSurface");
    return out;
}

scratch_surface filled(int w, int h, rgb c)
{
    scratch_surface s = new_surface(w * K, h * K);
    check(SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, c.r, c.g, c.b)), "SDL_FillRect");
    return s;
}

}  // namespace

scratch_surface info_background()
{
    scratch_surface s = filled(SCREEN_W, SCREEN_H, PAGE);
    // title band; the exit icon sits on it at (456, 4)
    box(s.get(), 0, 0, SCREEN_W - 1, 25, BAND);
    box(s.get(), 0, 26, SCREEN_W - 1, 26, BAND_EDGE);
    // every other body row a shade darker; rows start at 28 + 20 r, the text one pixel in
    for (int r = 1; r < 12; r += 2)
        box(s.get(), 8, 27 + 20 * r, 452, 27 + 20 * r + 19, STRIPE);
    // a quiet accent down the left edge
    box(s.get(), 0, 27, 3, SCREEN_H - 1, ACCENT);
    // scroll bar track, columns 460-475 and rows 27-268; the arrows cover its two ends
    rounded(s.get(), 460 * K, 27 * K, 476 * K - 1, 269 * K - 1, 4 * K, TRACK_EDGE);
    rounded(s.get(), 460 * K + K, 27 * K + K, 476 * K - 1 - K, 269 * K - 1 - K, 3 * K, TRACK);
    return finish(std::move(s));
}

scratch_surface exit_icon()
{
    const int n = 20;
    scratch_surface s = filled(n, n, BAND);
    rounded(s.get(), 0, 0, n * K - 1, n * K - 1, 4 * K, EXIT_RED);
    const int a = 6 * K, b = n * K - 6 * K;
    check(thickLineRGBA(s.get(), s16(a), s16(a), s16(b), s16(b), static_cast<Uint8>(3 * K),
                        EXIT_MARK.r, EXIT_MARK.g, EXIT_MARK.b, 255),
          "thickLineRGBA");
    check(thickLineRGBA(s.get(), s16(a), s16(b), s16(b), s16(a), static_cast<Uint8>(3 * K),
                        EXIT_MARK.r, EXIT_MARK.g, EXIT_MARK.b, 255),
          "thickLineRGBA");
    return finish(std::move(s));
}

scratch_surface scroll_arrow(bool up)
{
    const int n = 16;
    scratch_surface s = filled(n, n, TRACK_EDGE);
    rounded(s.get(), 0, 0, n * K - 1, n * K - 1, 3 * K, ARROW_FACE);
    Sint16 tip = s16(up ? 4 * K : 12 * K), base = s16(up ? 11 * K : 5 * K);
    check(filledTrigonRGBA(s.get(), s16(8 * K), tip, s16(3 * K), base, s16(13 * K), base,
                           ARROW_INK.r, ARROW_INK.g, ARROW_INK.b, 255),
          "filledTrigonRGBA");
    return finish(std::move(s));
}

picture_maker kit_page_picture(int k)
{
    switch (k) {
    case 0: return info_background;
    case 1: return exit_icon;
    case 2: return [] { return scroll_arrow(true); };
    default: return [] { return scroll_arrow(false); };
    }
}
