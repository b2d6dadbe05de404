// drawMap and DrawRect: the map view, its thumbnail, marker and frame.
#include "chooser/chooser.h"
#include "base/state.h"
#include "map/geometry.h"
#include "map/map.h"

namespace {

area area_of(const SDL_Rect &r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

void drawMap()
{
    SDL_Surface *picture = map_ratio == 1.0f ? subway_map_original : subway_map;
    // A picture smaller than the screen would leave the last page showing around it.
    if (subway_rect.x < 0 || subway_rect.y < 0 || subway_rect.x + screen->w > picture->w ||
        subway_rect.y + screen->h > picture->h)
        SDL_FillRect(screen, nullptr, 0);
    SDL_UpperBlit(picture, &subway_rect, screen, nullptr);
    SDL_UpperBlit(thumb, nullptr, screen, &thumb_rect);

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
