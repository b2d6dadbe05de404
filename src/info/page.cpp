// show_draw_infos and DrawScrollBar: painting the information page.
#include <cstring>

#include "info/info.h"
#include "base/state.h"
#include "picture/picture.h"
#include "text/text.h"

namespace {

Uint32 pixel_of(SDL_Surface *s, SDL_Color c) { return SDL_MapRGB(s->format, c.r, c.g, c.b); }

void blit_at(SDL_Surface *picture, SDL_Surface *target, int x, int y)
{
    if (!picture)
        return;
    SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    blit_picture(picture, nullptr, target, &at);
}

// The font would draw the line end as a box.
void without_line_end(const char *line, char (&text)[INFO_LINE_SIZE])
{
    std::snprintf(text, sizeof text, "%s", line);
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        text[--n] = '\0';
}

// A scroll step moved the page by one line and rendered all twelve again. A body line's picture
// now is rendered once and kept while it stays on the page, in the slot of its line number, so a
// step renders the one line that comes into view; the same line in the same font and colour gives
// the same picture, blitted as DrawText blits it.
void draw_line(SDL_Surface *sfScreen, TTF_Font *font, SDL_Rect *at, int index, const char *line)
{
    char text[INFO_LINE_SIZE];
    without_line_end(line, text);
    if (page_lines_font != font) {
        free_page_lines();
        page_lines_font = font;
    }
    int slot = index % PAGE_ROWS;
    if (!page_lines[slot] || std::strcmp(page_lines_text[slot], text) != 0) {
        if (page_lines[slot])
            SDL_FreeSurface(page_lines[slot]);
        page_lines[slot] = RenderText(font, line[0] == '[' ? Blue : Black, text, TTF_STYLE_NORMAL);
        std::memcpy(page_lines_text[slot], text, sizeof text);
    }
    if (page_lines[slot])
        SDL_UpperBlit(page_lines[slot], nullptr, sfScreen, at);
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

void free_page_lines()
{
    for (int i = 0; i < PAGE_ROWS; i++) {
        if (page_lines[i])
            SDL_FreeSurface(page_lines[i]);
        page_lines[i] = nullptr;
        page_lines_text[i][0] = '\0';
    }
    page_lines_font = nullptr;
}

void show_draw_infos(SDL_Surface *sfScreen, TTF_Font *font, FILE_LIST *pfl)
{
    SDL_Rect rcString = {TEXT_X, TITLE_Y, TEXT_W, ROW_H};
    if (pfl->sfBackImage)
        blit_at(pfl->sfBackImage, sfScreen, 0, 0);
    else
        SDL_FillRect(sfScreen, nullptr, pixel_of(sfScreen, White));
    if (pfl->exit_icon) {
        SDL_Rect at = pfl->sfRect;
        blit_picture(pfl->exit_icon, nullptr, sfScreen, &at);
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
        draw_line(sfScreen, font, &rcString, i, pfl->runData[i].szFileName);
        rcString.y = static_cast<Sint16>(rcString.y + ROW_H);
    }
    if (pfl->nCurPos < end)
        TTF_SetFontStyle(font, TTF_STYLE_NORMAL);  // as rendering the lines leaves it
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
