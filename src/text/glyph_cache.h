// Lines of text made from glyphs rendered once: the same picture TTF_RenderUTF8_Blended makes.
#pragma once

#include <cstdint>

#include <SDL.h>
#include <SDL_ttf.h>

// One glyph as SDL_ttf holds it in a style: its box and advance (bold's widening included in
// maxx, not in advance), its glyph index for kerning, and its coverage picture of rows x width.
struct glyph_shape {
    int minx, maxx, miny, maxy, advance;
    int index;
    int width, rows;
    const unsigned char *alpha;
};

struct line_size {
    int w, h;
};

// The line's picture size as SDL_ttf measures it: glyphs[i] placed after kerning[i] more pixels,
// each followed by overhang pixels in bold; ascent and font_height are the font's.
line_size measure_line(const glyph_shape *const *glyphs, const int *kerning, int n, int overhang,
                       int ascent, int font_height);

// The line's coverage (size.h rows of stride bytes): each glyph's ORed in where SDL_ttf's blended
// rendering ORs it into the line's pixels, which end as its colour | coverage << 24.
void compose_line(unsigned char *alpha, int stride, line_size size,
                  const glyph_shape *const *glyphs, const int *kerning, int n, int overhang,
                  int ascent);

// TTF_SetFontStyle(font, style) and then TTF_RenderUTF8_Blended(font, utf8, fg), the same
// picture, with each glyph of a normal or bold line loaded from the font once for as long as the
// font, its size and settings stay: SDL_ttf keeps no glyph above 255 and loads each one twice a
// line. Other styles and settings are left to SDL_ttf.
SDL_Surface *render_line(TTF_Font *font, const char *utf8, SDL_Color fg, int style);

// Loads the glyphs of utf8 in style into the tables, as render_line would, without making the
// line; leaves the font in style.
void load_glyphs(TTF_Font *font, const char *utf8, int style);

// How many glyphs have been loaded from fonts so far.
long glyphs_loaded();
