// drawMap and DrawRect: the map view, its thumbnail, marker and frame.
#include <cstring>

#include "base/state.h"
#include "chooser/chooser.h"
#include "map/geometry.h"
#include "map/map.h"
#include "picture/indexed.h"
#include "picture/picture.h"

namespace {

area area_of(const SDL_Rect &r) { return {r.x, r.y, r.w, r.h}; }

// Makes the scaled map's pixels x, y to x + w - 1, y + h - 1 in subway_map, whose first pixel is
// the scaled map's subway_map_part.x, .y. At 100 % they are the picture's own, converted.
void make_part(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const SDL_Surface *o = subway_map_original;
    auto *dst = static_cast<Uint16 *>(subway_map->pixels) +
                (y - subway_map_part.y) * (subway_map->pitch / 2) + (x - subway_map_part.x);
    std::ptrdiff_t stride = subway_map->pitch / 2;
    pixel_rows rows;
    pixel_rows_of(o, &rows);  // load_map keeps only pictures it reads
    if (map_ratio != 1.0f) {
        zoom_to_565(rows, zoom_axis_of(o->w, subway_map_w), zoom_axis_of(o->h, subway_map_h), x,
                    y, w, h, dst, stride);
        return;
    }
    if (rows.bytes == 0) {
        Uint16 palette_table[256];
        indexed_rows_to_565(rows.pixels + y * rows.pitch, rows.pitch, rows.index_bits, x,
                            screen_table(o, palette_table), dst, stride, w, h);
        return;
    }
    const Uint8 *src = rows.pixels + y * rows.pitch + x * rows.bytes;
    const auto *src32 = reinterpret_cast<const Uint32 *>(src);
    if (rows.bytes == 3) {
        bgr_rows_to_565(src, rows.pitch, dst, stride, w, h);
    } else if (rows.r == 0 && rows.g == 1 && rows.b == 2) {
        rgba_rows_to_565(src32, rows.pitch / 4, dst, stride, w, h);
    } else if (rows.r == 2 && rows.g == 1 && rows.b == 0) {
        bgrx_rows_to_565(src32, rows.pitch / 4, dst, stride, w, h);
    } else {
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++) {
                const Uint8 *p = src + r * rows.pitch + 4 * c;
                dst[r * stride + c] = rgb_to_565(p[rows.r], p[rows.g], p[rows.b]);
            }
    }
}

// subway_map comes to hold the scaled map's part {x, y, w, h}: what it held of that part moves to
// its new place, and only the rest is made. A pan of 20 pixels makes 20 columns or rows.
void hold_part(int x, int y, int w, int h)
{
    SDL_Rect old = subway_map_part;
    int ix = x > old.x ? x : old.x;
    int iy = y > old.y ? y : old.y;
    int ir = x + w < old.x + old.w ? x + w : old.x + old.w;
    int ib = y + h < old.y + old.h ? y + h : old.y + old.h;
    subway_map_part = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                       static_cast<Uint16>(h)};
    if (old.w == 0 || ix >= ir || iy >= ib) {
        make_part(x, y, w, h);
        return;
    }
    auto *pixels = static_cast<Uint8 *>(subway_map->pixels);
    int pitch = subway_map->pitch;
    int rows = ib - iy;
    std::size_t bytes = static_cast<std::size_t>(ir - ix) * 2;
    // Rows move up or down in the order that reads each before it is overwritten.
    bool up = iy - y <= iy - old.y;
    for (int k = 0; k < rows; k++) {
        int r = up ? k : rows - 1 - k;
        std::memmove(pixels + (iy - y + r) * pitch + (ix - x) * 2,
                     pixels + (iy - old.y + r) * pitch + (ix - old.x) * 2, bytes);
    }
    make_part(x, y, w, iy - y);
    make_part(x, ib, w, y + h - ib);
    make_part(x, iy, ix - x, rows);
    make_part(ir, iy, x + w - ir, rows);
}

}  // namespace

// The scaled map is not made as a whole: the part under the viewport is made as SDL_UpperBlit
// would clip it from a whole one, kept in subway_map, and copied to the screen. Every pixel is
// the one the whole scaled map would have there.
void drawMap()
{
    // A picture smaller than the screen would leave the last page showing around it.
    if (subway_rect.x < 0 || subway_rect.y < 0 || subway_rect.x + screen->w > subway_map_w ||
        subway_rect.y + screen->h > subway_map_h)
        SDL_FillRect(screen, nullptr, 0);
    area view = area_of(subway_rect);
    blit_span span = clip_blit(subway_map_w, subway_map_h, &view, 0, 0,
                               area_of(screen->clip_rect));
    if (span.w > 0) {
        hold_part(span.src_x, span.src_y, span.w, span.h);
        SDL_Rect part = {0, 0, static_cast<Uint16>(span.w), static_cast<Uint16>(span.h)};
        SDL_Rect at = {static_cast<Sint16>(span.dst_x), static_cast<Sint16>(span.dst_y), 0, 0};
        blit_to_screen(subway_map, &part, &at);
    }
    blit_to_screen(thumb, nullptr, &thumb_rect);

    area m = marker(area_of(subway_rect), area_of(thumb_rect), subway_map_w, subway_map_h,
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
