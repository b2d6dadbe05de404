// drawMap and DrawRect: the map view, its thumbnail, marker and frame.
#include "chooser/chooser.h"
#include "base/state.h"
#include "map/blit.h"
#include "map/geometry.h"
#include "map/map.h"

namespace {

area area_of(const SDL_Rect &r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

pixel_layout own_conversion(const SDL_Surface *picture, const SDL_Surface *target)
{
    const SDL_PixelFormat *p = picture->format;
    const SDL_PixelFormat *t = target->format;
    if (picture->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY) || SDL_MUSTLOCK(picture) ||
        t->BitsPerPixel != 16 || t->Rmask != 0xF800 || t->Gmask != 0x07E0 || t->Bmask != 0x001F)
        return pixel_layout::other;
    if (p->BitsPerPixel == 32 && p->Rmask == 0x000000FF && p->Gmask == 0x0000FF00 &&
        p->Bmask == 0x00FF0000)
        return pixel_layout::rgba;
    if (SDL_BYTEORDER == SDL_LIL_ENDIAN && p->BitsPerPixel == 24 && p->Rmask == 0xFF0000 &&
        p->Gmask == 0x00FF00 && p->Bmask == 0x0000FF)
        return pixel_layout::bgr;
    return pixel_layout::other;
}

// SDL 1.2 blits the map's layout (red in the low byte) and 24-bit bitmaps to 5-6-5 with its
// generic converter, about 55 instructions a pixel: 7 M for one redraw of the map. The conversion
// here costs about 5 a pixel (10 for 24 bits) and gives the same values: it copies the pixels that
// SDL_UpperBlit would copy, clipped by its rules (clip_blit), each converted by SDL's own rule
// (blit.h), and writes the same rectangle back. Every other picture goes to SDL. Only the
// visible window is converted, on every redraw: a copy of the whole map in the screen's format
// would have to be made again on every zoom step and held beside the 32-bit copy.
void blit_to_screen(SDL_Surface *picture, SDL_Rect *source, SDL_Rect *target)
{
    pixel_layout layout = own_conversion(picture, screen);
    if (layout == pixel_layout::other) {
        SDL_UpperBlit(picture, source, screen, target);
        return;
    }
    area from = source ? area_of(*source) : area{};
    blit_span span = clip_blit(picture->w, picture->h, source ? &from : nullptr,
                               target ? target->x : 0, target ? target->y : 0,
                               area_of(screen->clip_rect));
    if (target)
        *target = {static_cast<Sint16>(span.dst_x), static_cast<Sint16>(span.dst_y),
                   static_cast<Uint16>(span.w), static_cast<Uint16>(span.h)};
    if (span.w == 0)
        return;
    bool locked = SDL_MUSTLOCK(screen);
    if (locked && SDL_LockSurface(screen) < 0)
        return;  // as SDL's blit does: nothing is copied
    const auto *src = static_cast<const Uint8 *>(picture->pixels) + span.src_y * picture->pitch;
    auto *dst = static_cast<Uint16 *>(screen->pixels) + span.dst_y * (screen->pitch / 2) +
                span.dst_x;
    if (layout == pixel_layout::rgba)
        rgba_rows_to_565(reinterpret_cast<const Uint32 *>(src) + span.src_x, picture->pitch / 4,
                         dst, screen->pitch / 2, span.w, span.h);
    else
        bgr_rows_to_565(src + span.src_x * 3, picture->pitch, dst, screen->pitch / 2, span.w,
                        span.h);
    if (locked)
        SDL_UnlockSurface(screen);
}

void drawMap()
{
    SDL_Surface *picture = map_ratio == 1.0f ? subway_map_original : subway_map;
    // A picture smaller than the screen would leave the last page showing around it.
    if (subway_rect.x < 0 || subway_rect.y < 0 || subway_rect.x + screen->w > picture->w ||
        subway_rect.y + screen->h > picture->h)
        SDL_FillRect(screen, nullptr, 0);
    blit_to_screen(picture, &subway_rect, nullptr);
    blit_to_screen(thumb, nullptr, &thumb_rect);

    area m = marker(area_of(subway_rect), area_of(thumb_rect), subway_map->w, subway_map->h,
                    screen->w, screen->h);
    red_rect.x = static_cast<Sint16>(m.x);
    red_rect.y = static_cast<Sint16>(m.y);
    red_rect.w = static_cast<Uint16>(m.w);
    red_rect.h = static_cast<Uint16>(m.h);
    DrawRect(red_rect, MARKER_PIXEL);
    DrawRect(thumb_rect, FRAME_PIXEL);
    mapname_draw(screen);
    SDL_UpdateRect(screen, 0, 0, 0, 0);
}

void DrawRect(SDL_Rect rect, Uint16 color)
{
    bool locked = SDL_MUSTLOCK(screen);
    if (locked && SDL_LockSurface(screen) < 0)
        return;
    auto *pixels = static_cast<Uint16 *>(screen->pixels);
    int x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    auto plot = [&](int c, int r) {
        if (c >= 0 && c < screen->w && r >= 0 && r < screen->h)
            pixels[(r * screen->pitch) / 2 + c] = color;
    };
    for (int c = x; c < x + w; c++)
        plot(c, y);
    for (int c = x; c < x + w; c++)
        plot(c, y + h);
    for (int r = y; r < y + h; r++)
        plot(x, r);
    for (int r = y; r < y + h; r++)
        plot(x + w, r);
    if (locked)
        SDL_UnlockSurface(screen);
}
