// Pixel helpers for the information page tests: colours, screen-format surfaces, snapshots.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

namespace fixture {

// The pixel value of a colour on s, as the drawing routines make it.
inline std::uint16_t mapped(const SDL_Surface *s, SDL_Color c)
{
    return static_cast<std::uint16_t>(SDL_MapRGB(s->format, c.r, c.g, c.b));
}

inline std::uint16_t pixel_of(const SDL_Surface *s, int x, int y)
{
    const auto *p = static_cast<const std::uint16_t *>(s->pixels);
    return p[y * s->pitch / 2 + x];
}

// A surface of w x h in the format of model (16 bits), filled with c; the caller frees it.
inline SDL_Surface *solid_surface(const SDL_Surface *model, int w, int h, SDL_Color c)
{
    const SDL_PixelFormat *f = model->format;
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, f->Rmask, f->Gmask,
                                          f->Bmask, 0);
    if (s)
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, c.r, c.g, c.b));
    return s;
}

// utf8 rendered by font in style and colour c and blended onto target with its corner at
// (x, y): text drawn straight through SDL_ttf, without the viewer's conversion and drawing.
inline void blend_text(SDL_Surface *target, TTF_Font *font, int x, int y, SDL_Color c,
                       const std::string &utf8, int style)
{
    TTF_SetFontStyle(font, style);
    SDL_Surface *text = TTF_RenderUTF8_Blended(font, utf8.c_str(), c);
    if (!text)
        return;
    SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_UpperBlit(text, nullptr, target, &at);
    SDL_FreeSurface(text);
}

// Every pixel of a 16-bit surface, row by row.
inline std::vector<std::uint16_t> snapshot(const SDL_Surface *s)
{
    std::vector<std::uint16_t> out;
    out.reserve(static_cast<std::size_t>(s->w * s->h));
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++)
            out.push_back(pixel_of(s, x, y));
    return out;
}

// How many pixels of two snapshots of width w differ within [x0, x1) x [y0, y1), and the first.
inline std::string differences(const std::vector<std::uint16_t> &seen,
                               const std::vector<std::uint16_t> &wanted, int w, int x0, int y0,
                               int x1, int y1)
{
    int count = 0;
    std::ostringstream first;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            std::size_t i = static_cast<std::size_t>(y * w + x);
            if (seen[i] == wanted[i])
                continue;
            if (count++ == 0)
                first << std::hex << "; first at (" << std::dec << x << ", " << y << "): 0x"
                      << std::hex << seen[i] << " instead of 0x" << wanted[i];
        }
    if (count == 0)
        return {};
    return std::to_string(count) + " pixels differ" + first.str();
}

}  // namespace fixture
