// show_draw_infos and DrawScrollBar: painting the information page.
#include <cstring>

#include "info/info.h"
#include "base/state.h"
#include "text/text.h"

namespace {

Uint32 pixel_of(SDL_Surface *s, SDL_Color c) { return SDL_MapRGB(s->format, c.r, c.g, c.b); }

void blit_at(SDL_Surface *picture, SDL_Surface *target, int x, int y)
{
    if (!picture)
        return;
    SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_UpperBlit(picture, nullptr, target, &at);
}

// The font would draw the line end as a box.
void without_line_end(const char *line, char (&text)[INFO_LINE_SIZE])
{
    std::snprintf(text, sizeof text, "%s", line);
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        text[--n] = '\0';
}

void draw_line(SDL_Surface *sfScreen, TTF_Font *font, SDL_Rect *at, SDL_Color color,
               const char *line, Uint8 style)
{
    char text[INFO_LINE_SIZE];
    without_line_end(line, text);
    DrawText(sfScreen, font, at, color, text, style);
}

// The title is bold and the body lines are not, and SDL_ttf drops every glyph it has cached when
// a font's style changes: drawing the title on every redraw made every line's glyphs be rendered
// anew, twice a redraw. So the title's picture is rendered once and kept while the page is open
// (the viewer frees it as it leaves); the same line in the same font gives the same picture, and
// the font is left in the style that drawing it would have left.
void draw_title(SDL_Surface *sfScreen, TTF_Font *font, SDL_Rect *at, const char *line,
                bool body_follows)
{
    char text[INFO_LINE_SIZE];
    without_line_end(line, text);
    if (page_title_font != font || std::strcmp(page_title_text, text) != 0) {
        if (page_title)
            SDL_FreeSurface(page_title);
        page_title = RenderText(font, Black, text, TTF_STYLE_BOLD);
        page_title_font = font;
        std::memcpy(page_title_text, text, sizeof text);
    } else if (!body_follows) {
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    if (page_title)
        SDL_UpperBlit(page_title, nullptr, sfScreen, at);
}

}  // namespace

void show_draw_infos(SDL_Surface *sfScreen, TTF_Font *font, FILE_LIST *pfl)
{
    SDL_Rect rcString = {TEXT_X, TITLE_Y, TEXT_W, ROW_H};
    if (pfl->sfBackImage)
        blit_at(pfl->sfBackImage, sfScreen, 0, 0);
    else
        SDL_FillRect(sfScreen, nullptr, pixel_of(sfScreen, White));
    if (pfl->exit_icon) {
        SDL_Rect at = pfl->sfRect;
        SDL_UpperBlit(pfl->exit_icon, nullptr, sfScreen, &at);
    }
    if (pfl->nCount > PAGE_ROWS) {
        blit_at(pfl->sfScrollTop, sfScreen, SCROLL_X, ARROW_UP_Y);
        blit_at(pfl->sfScrollBtm, sfScreen, SCROLL_X, ARROW_DOWN_Y);
        pfl->srRetScroll = DrawScrollBar(sfScreen, pfl);
    }

    int end = pfl->nCurPos + PAGE_ROWS < pfl->nCount ? pfl->nCurPos + PAGE_ROWS : pfl->nCount;
    draw_title(sfScreen, font, &rcString, pfl->runData[0].szFileName, pfl->nCurPos < end);
    rcString = {TEXT_X, TITLE_Y + 22, TEXT_W, ROW_H};
    for (int i = pfl->nCurPos; i < end; i++) {
        const char *line = pfl->runData[i].szFileName;
        SDL_Color fontColor = line[0] == '[' ? Blue : Black;
        draw_line(sfScreen, font, &rcString, fontColor, line, TTF_STYLE_NORMAL);
        rcString.y = static_cast<Sint16>(rcString.y + ROW_H);
    }
    SDL_UpdateRect(sfScreen, 0, 0, 0, 0);
}

SDL_Rect DrawScrollBar(SDL_Surface *sfScreen, FILE_LIST *pfl)
{
    scroll_thumb t = thumb_geometry(pfl->nCount, pfl->nCurPos);
    SDL_Rect rcBack = {SCROLL_X, TRACK_Y, SCROLL_W, TRACK_H};
    SDL_FillRect(sfScreen, &rcBack, pixel_of(sfScreen, scScrollbar));
    SDL_Rect rcThumb = {SCROLL_X, static_cast<Sint16>(t.top), SCROLL_W,
                        static_cast<Uint16>(t.height)};
    SDL_FillRect(sfScreen, &rcThumb, pixel_of(sfScreen, White));
    rcThumb = {SCROLL_X + 1, static_cast<Sint16>(t.top + 1), SCROLL_W - 3,
               static_cast<Uint16>(t.height - 2)};
    SDL_FillRect(sfScreen, &rcThumb, pixel_of(sfScreen, scScrollthumb));
    return rcThumb;
}
