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
// Without render, only a picture already held is drawn: a line that renders to nothing is tried
// once a redraw, however many clipped passes paint it.
void draw_line(SDL_Surface *sfScreen, TTF_Font *font, SDL_Rect *at, int index, const char *line,
               bool render)
{
    char text[INFO_LINE_SIZE];
    without_line_end(line, text);
    if (!render && (page_lines_font != font || !page_lines[index % PAGE_ROWS] ||
                    std::strcmp(page_lines_text[index % PAGE_ROWS], text) != 0))
        return;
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
    // The blit leaves its clipped rectangle in the one it is given: under a clip rectangle that
    // would move the rows drawn after it.
    SDL_Rect to = *at;
    if (page_lines[slot])
        SDL_UpperBlit(page_lines[slot], nullptr, sfScreen, &to);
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
    SDL_Rect to = *at;
    if (page_title)
        SDL_UpperBlit(page_title, nullptr, sfScreen, &to);
}

// Everything of the page but its presenting, in the order drawing blends it; each step is a
// blit or a fill clipped to the screen's clip rectangle.
void paint_page(SDL_Surface *sfScreen, TTF_Font *font, FILE_LIST *pfl, bool render = true)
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
        draw_line(sfScreen, font, &rcString, i, pfl->runData[i].szFileName, render);
        rcString.y = static_cast<Sint16>(rcString.y + ROW_H);
    }
    if (pfl->nCurPos < end)
        TTF_SetFontStyle(font, TTF_STYLE_NORMAL);  // as rendering the lines leaves it
}


bool overlaps(const SDL_Rect &a, int x, int y, int w, int h)
{
    return a.w > 0 && a.h > 0 && a.x < x + w && x < a.x + a.w && a.y < y + h && y < a.y + a.h;
}

// The body's rows [BODY_Y, BODY_Y + PAGE_ROWS * ROW_H) in the columns [TEXT_X, SCROLL_X) can be
// moved by a row when nothing but the background and the body lines is drawn there, every line
// stays within its own row, and the background repeats itself a row further down there: then a
// line moved with the pixels it was blended onto is that line blended a row higher or lower.
bool body_moves(const SDL_Surface *sfScreen, TTF_Font *font, const FILE_LIST *pfl)
{
    const int moved_w = SCROLL_X - TEXT_X, moved_h = PAGE_ROWS * ROW_H;
    if (sfScreen->w < SCROLL_X || sfScreen->h < BODY_Y + moved_h)
        return false;
    if (TTF_FontHeight(font) > ROW_H || TTF_FontHeight(font) > BODY_Y - TITLE_Y)
        return false;
    if (page_title && page_title->h > BODY_Y - TITLE_Y)
        return false;
    for (SDL_Surface *line : page_lines)
        if (line && line->h > ROW_H)
            return false;
    if (pfl->exit_icon && overlaps(pfl->sfRect, TEXT_X, BODY_Y, moved_w, moved_h))
        return false;
    const SDL_Surface *back = pfl->sfBackImage;
    if (!back)
        return true;  // the page is filled with one colour
    const SDL_PixelFormat *b = back->format, *s = sfScreen->format;
    if (back->w < sfScreen->w || back->h < sfScreen->h ||
        back->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY) || b->BitsPerPixel != s->BitsPerPixel ||
        b->Rmask != s->Rmask || b->Gmask != s->Gmask || b->Bmask != s->Bmask)
        return false;  // blitted as something other than a copy
    const auto *pixels = static_cast<const Uint8 *>(back->pixels);
    const std::size_t bytes = static_cast<std::size_t>(moved_w) * b->BytesPerPixel;
    for (int y = BODY_Y; y + ROW_H < BODY_Y + moved_h; y++) {
        const Uint8 *row = pixels + y * back->pitch + TEXT_X * b->BytesPerPixel;
        if (std::memcmp(row, row + ROW_H * back->pitch, bytes) != 0)
            return false;
    }
    return true;
}

// Moves the body's rows one row up (down false) or down on the screen.
void move_body(SDL_Surface *sfScreen, bool down)
{
    auto *pixels = static_cast<Uint8 *>(sfScreen->pixels);
    const int bpp = sfScreen->format->BytesPerPixel;
    const std::size_t bytes =
        static_cast<std::size_t>(SCROLL_X - TEXT_X) * static_cast<std::size_t>(bpp);
    const int rows = (PAGE_ROWS - 1) * ROW_H;
    for (int i = 0; i < rows; i++) {
        int y = down ? BODY_Y + ROW_H + rows - 1 - i : BODY_Y + i;
        Uint8 *to = pixels + y * sfScreen->pitch + TEXT_X * bpp;
        const Uint8 *from = down ? to - ROW_H * sfScreen->pitch : to + ROW_H * sfScreen->pitch;
        std::memcpy(to, from, bytes);
    }
}

void paint_clipped(SDL_Surface *sfScreen, TTF_Font *font, FILE_LIST *pfl, int x, int y, int w,
                   int h, bool render)
{
    SDL_Rect clip = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                     static_cast<Uint16>(h)};
    SDL_SetClipRect(sfScreen, &clip);
    paint_page(sfScreen, font, pfl, render);
}

}  // namespace

void show_draw_infos(SDL_Surface *sfScreen, TTF_Font *font, FILE_LIST *pfl)
{
    paint_page(sfScreen, font, pfl);
    SDL_UpdateRect(sfScreen, 0, 0, 0, 0);
}

// A step of one line on the screen as the page was drawn at from: the eleven lines that stay are
// moved with what they were blended onto, and only the row that comes into view and the scroll
// bar's column are painted again, each clipped, by the very steps of the whole page.
void scroll_draw_infos(SDL_Surface *sfScreen, TTF_Font *font, FILE_LIST *pfl, int from)
{
    int step = pfl->nCurPos - from;
    if ((step != 1 && step != -1) || pfl->nCount <= PAGE_ROWS || !body_moves(sfScreen, font, pfl)) {
        show_draw_infos(sfScreen, font, pfl);
        return;
    }
    if (SDL_MUSTLOCK(sfScreen) && SDL_LockSurface(sfScreen) < 0) {
        show_draw_infos(sfScreen, font, pfl);
        return;
    }
    move_body(sfScreen, step < 0);
    if (SDL_MUSTLOCK(sfScreen))
        SDL_UnlockSurface(sfScreen);
    SDL_Rect kept = sfScreen->clip_rect;
    int new_row = step > 0 ? BODY_Y + (PAGE_ROWS - 1) * ROW_H : BODY_Y;
    paint_clipped(sfScreen, font, pfl, TEXT_X, new_row, SCROLL_X - TEXT_X, ROW_H, true);
    paint_clipped(sfScreen, font, pfl, SCROLL_X, 0, sfScreen->w - SCROLL_X, sfScreen->h, false);
    SDL_SetClipRect(sfScreen, &kept);
    SDL_UpdateRect(sfScreen, 0, 0, 0, 0);
}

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
