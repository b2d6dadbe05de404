// mapname_selection: the modal map menu over the map view.
#include <cstdio>

#include "chooser/chooser.h"
#include "base/input.h"
#include "base/state.h"
#include "base/surface.h"
#include "map/map.h"
#include "text/glyph_cache.h"
#include "text/text.h"

namespace {

int rendered_width(const char *name)
{
    scratch_surface picture(
        render_line(defaultFont, euckr_to_utf(name), Black, TTF_GetFontStyle(defaultFont)));
    return picture ? picture->w : 0;
}


void choose(int row)
{
    map_selector = row;
    free_map();
    map_ratio = 1.0f;
    load_map();
    drawMap();
}

}  // namespace

// A first name that renders to nothing would leave no column to tap, and no way out.
int menu_column_w()
{
    return menu_column_w_of(mapname, map_number);
}

int menu_column_w_of(const char (*names)[MAPNAME_SIZE], int n)
{
    int w = rendered_width(names[0]);
    if (w > 0)
        return w;
    for (int i = 1; i < n; i++) {
        int wi = rendered_width(names[i]);
        if (wi > w)
            w = wi;
    }
    return w;
}

void load_menu_glyphs()
{
    for (int i = 0; i < map_number; i++)
        load_glyphs(defaultFont, euckr_to_utf(mapname[i]), TTF_STYLE_BOLD);
}

void mapname_selection(SDL_Surface *surface)
{
    int quit = 1;
    SDL_Event event;
    while (poll_event(&event))
        ;
    TTF_SetFontStyle(defaultFont, TTF_STYLE_BOLD);
    std::printf("sub\n");

    // The first name's picture gives the column's width and is the first row's picture: the
    // same name in the same font and style renders the same, and rendering it twice cost a
    // fifth of the menu.
    scratch_surface first(render_line(defaultFont, euckr_to_utf(mapname[0]), Black, TTF_STYLE_BOLD));
    int column_w = first ? first->w : menu_column_w();
    int row_h = mapNameRect.h;
    SDL_Rect boxRect = {static_cast<Sint16>(column_w), 0, static_cast<Uint16>(column_w),
                        static_cast<Uint16>(row_h * map_number)};
    SDL_FillRect(surface, &boxRect, MENU_PIXEL);
    for (int i = 0; i < map_number; i++) {
        scratch_surface rendered(
            i == 0 && first ? nullptr
                            : render_line(defaultFont, euckr_to_utf(mapname[i]), Black,
                                          TTF_STYLE_BOLD));
        SDL_Surface *surfaceText = i == 0 && first ? first.get() : rendered.get();
        SDL_Rect NameRect = {static_cast<Sint16>(column_w), static_cast<Sint16>(i * row_h), 0, 0};
        if (surfaceText)
            SDL_UpperBlit(surfaceText, nullptr, surface, &NameRect);
    }
    SDL_UpdateRect(surface, 0, 0, 0, 0);

    for (;;) {
        if (!poll_event(&event)) {
            if (!quit)
                return;
            continue;
        }
        switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            std::printf("%d %d\n", event.button.x, event.button.y);
            if (in_menu_column(event.button.x, event.button.y, column_w, row_h, map_number)) {
                choose(event.button.y / row_h);
                return;
            }
            break;
        case SDL_MOUSEMOTION:
            std::printf("%d %d\n", event.motion.x, event.motion.y);
            if (in_menu_column(event.motion.x, event.motion.y, column_w, row_h, map_number)) {
                quit = 0;
                choose(event.motion.y / row_h);
            }
            break;
        default:
            break;
        }
    }
}
