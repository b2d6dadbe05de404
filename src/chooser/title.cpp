// mapname_draw: the golden-yellow title and zoom labels.
#include <cstdio>

#include "chooser/chooser.h"
#include "base/state.h"
#include "base/surface.h"
#include "text/glyph_cache.h"
#include "text/text.h"

void mapname_draw(SDL_Surface *surface)
{
    // The title is rendered before the percentage overwrites utf8_buffer.
    scratch_surface title(
        render_line(defaultFont, euckr_to_utf(mapname[map_selector]), Black, TTF_STYLE_BOLD));
    mapNameRect = {0, 0, 0, 0};
    if (title) {
        mapNameRect.w = static_cast<Uint16>(title->w);
        mapNameRect.h = static_cast<Uint16>(title->h);
        SDL_FillRect(surface, &mapNameRect, LABEL_PIXEL);
        SDL_UpperBlit(title.get(), nullptr, surface, &mapNameRect);
    }

    char temp[LABEL_SIZE];
    std::snprintf(temp, sizeof temp, "%d%%", zoom_percent(map_ratio));
    scratch_surface ratio(render_line(defaultFont, euckr_to_utf(temp), Black, TTF_STYLE_BOLD));
    if (ratio) {
        SDL_Rect ratio_rect = {static_cast<Sint16>(mapNameRect.w + LABEL_GAP), 0,
                               static_cast<Uint16>(ratio->w), static_cast<Uint16>(ratio->h)};
        SDL_FillRect(surface, &ratio_rect, LABEL_PIXEL);
        SDL_UpperBlit(ratio.get(), nullptr, surface, &ratio_rect);
    }
}
