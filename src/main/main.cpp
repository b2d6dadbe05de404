// The subway map viewer: start-up, the map view's event loop and shut-down.
//
// The viewer is one thread of plain procedures over the program-wide state of state.h.
// main() opens the display and the font, reads the catalogue and the settings (files.cpp),
// loads the map (map/load.cpp) and runs the map view loop below. Every change redraws the
// whole view with drawMap (map/view.cpp), which ends with the labels of chooser/title.cpp.
// A tap on the title runs the menu (chooser/menu.cpp), a tap on a station the information
// page (info/viewer.cpp); both are modal loops of their own and return here. All polling
// goes through base/input.cpp. Start reading main().
#include <cstdio>
#include <cstdlib>

#include <malloc.h>

#include <SDL_rotozoom.h>

#include "chooser/chooser.h"
#include "info/info.h"
#include "catalogue/files.h"
#include "base/input.h"
#include "base/paths.h"
#include "base/state.h"
#include "map/geometry.h"
#include "map/map.h"
#include "text/text.h"

namespace {

area area_of(const SDL_Rect &r) { return {r.x, r.y, r.w, r.h}; }

// Return: one zoom step out, keeping the picture point at the screen's centre there.
void zoom_step()
{
    map_ratio = zoom_next(map_ratio, map_ratio_limit);
    int w0 = subway_map_w;
    // The map's part is kept: a step needs no memory, so it cannot fail for want of it.
    subway_map = scale_map(map_ratio);
    area view = area_of(subway_rect);
    zoom_recentre(&view, w0, subway_map_w, subway_map_h);
    subway_rect.x = static_cast<Sint16>(view.x);
    subway_rect.y = static_cast<Sint16>(view.y);
}

// Arrows pan, Return zooms; true when the key was one of them.
bool handle_key(SDLKey key)
{
    switch (key) {
    case SDLK_LEFT:
        subway_rect.x = static_cast<Sint16>(pan(subway_rect.x, -PAN_STEP, subway_map_w, screen->w));
        return true;
    case SDLK_RIGHT:
        subway_rect.x = static_cast<Sint16>(pan(subway_rect.x, PAN_STEP, subway_map_w, screen->w));
        return true;
    case SDLK_UP:
        subway_rect.y = static_cast<Sint16>(pan(subway_rect.y, -PAN_STEP, subway_map_h, screen->h));
        return true;
    case SDLK_DOWN:
        subway_rect.y = static_cast<Sint16>(pan(subway_rect.y, PAN_STEP, subway_map_h, screen->h));
        return true;
    case SDLK_RETURN:
        zoom_step();
        return true;
    default:
        return false;
    }
}

// A pointer on the thumbnail centres the view there; true when it was.
bool thumbnail_tap(int x, int y)
{
    if (!on_thumbnail(x, y, area_of(thumb_rect)))
        return false;
    subway_rect.x = static_cast<Sint16>(
        thumb_centre(x, thumb_rect.x, thumb_rect.w, subway_map_w, screen->w));
    subway_rect.y = static_cast<Sint16>(
        thumb_centre(y, 0, thumb_rect.h, subway_map_h, screen->h));
    return true;
}

// The title opens the map menu; true when it was hit.
bool title_tap(int x, int y)
{
    if (!on_title(x, y, area_of(mapNameRect)))
        return false;
    mapname_selection(screen);
    return true;
}

// A station within reach opens its information page; true when one was.
bool station_tap(int x, int y)
{
    if (st_number == 0)
        return false;
    int k = station_at(x, y, subway_rect.x, subway_rect.y, map_ratio, st_x, st_y, st_number);
    if (k < 0)
        return false;
    std::printf("k=%d, filename=%s\n", k, st_file[k]);
    show_stationInfo(screen, defaultFont, st_file[k]);
    return true;
}

// The map view loop; returns on Tab or the quit event.
void map_view()
{
    SDL_Event event;
    drawMap();
    for (;;) {
        if (!poll_event(&event))
            continue;
        bool redraw = false;
        switch (event.type) {
        case SDL_QUIT:
            return;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_TAB)
                return;
            redraw = handle_key(event.key.keysym.sym);
            break;
        case SDL_MOUSEMOTION:
            redraw = thumbnail_tap(event.motion.x, event.motion.y) ||
                     title_tap(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            redraw = thumbnail_tap(event.button.x, event.button.y) ||
                     title_tap(event.button.x, event.button.y) ||
                     station_tap(event.button.x, event.button.y);
            break;
        default:
            break;
        }
        if (redraw)
            drawMap();
    }
}

}  // namespace

int main(int, char **)
{
    // Lines reach a pipe or a log as they are printed, as on a terminal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // glibc raises its threshold for mapping an allocation of its own to the size of each mapped
    // block freed, so after one map the next map's pictures come from the heap, whose free
    // memory stays resident: a map shown again after others peaked 20 % higher than at first.
    // A threshold set once stays where it is: every picture is mapped, and unmapped when freed.
    mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
    install_quit_handlers();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::printf("Unable to init SDL: %s\n", SDL_GetError());
        return 64;
    }
    screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, SCREEN_BPP, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (!screen) {
        std::printf("Unable to set 480x272 video: %s\n", SDL_GetError());
        return 64;
    }
    std::atexit(SDL_Quit);
    SDL_ShowCursor(SDL_DISABLE);
    if (TTF_Init() < 0) {
        std::printf("Couldn't initialize TTF: %s\n", SDL_GetError());
        return 64;
    }
    std::atexit(TTF_Quit);
    defaultFont = open_font(font_path, FONT_POINTS);
    if (!defaultFont) {
        std::printf("Font not found !");
        return 64;
    }

    std::FILE *catalogue = std::fopen(catalogue_path, "r");
    if (!catalogue) {
        std::printf("maps.txt\n");
        return 64;
    }
    read_catalogue(catalogue);
    std::fclose(catalogue);
    if (map_number == 0) {
        std::printf("maps.txt holds no map\n");
        return 64;
    }
    read_settings(settings_path);
    load_menu_glyphs();
    load_map();

    map_view();

    free_map();
    save_settings(settings_path);
    return 64;
}
