// Lines of text from glyphs kept in fixed tables: SDL_ttf's blended line made without reloading.
#include "text/glyph_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/surface.h"

// SDL_ttf's settings of hinting, outline and kerning came with its version 2.0.10; the device's
// own SDL_ttf may be older, without them, and then a font has none of them. So they are called
// only where the library has them.
#pragma weak TTF_GetFontHinting
#pragma weak TTF_GetFontOutline
#pragma weak TTF_GetFontKerning
#pragma weak TTF_GetFontKerningSize
#pragma weak TTF_GlyphIsProvided

// The test harness's log of rendered texts, when it is loaded; a line made here is logged as
// TTF_RenderUTF8_Blended would have logged it.
extern "C" void subway_text_rendered(const char *utf8) __attribute__((weak));

line_size measure_line(const glyph_shape *const *glyphs, const int *kerning, int n, int overhang,
                       int ascent, int font_height)
{
    int x = 0, minx = 0, maxx = 0, miny = 0;
    for (int i = 0; i < n; i++) {
        const glyph_shape &g = *glyphs[i];
        x += kerning[i];
        if (x + g.minx < minx)
            minx = x + g.minx;
        x += overhang;
        int right = x + (g.advance > g.maxx ? g.advance : g.maxx);
        if (right > maxx)
            maxx = right;
        x += g.advance;
        if (g.miny < miny)
            miny = g.miny;
    }
    // Glyphs reaching below the font's descent make the picture taller, never shorter.
    int h = ascent - miny;
    return {maxx - minx, h < font_height ? font_height : h};
}

void compose_line(unsigned char *alpha, int stride, line_size size,
                  const glyph_shape *const *glyphs, const int *kerning, int n, int overhang,
                  int ascent)
{
    const long end = static_cast<long>(stride) * size.h;
    std::memset(alpha, 0, static_cast<std::size_t>(end));
    int xstart = 0;
    for (int i = 0; i < n; i++) {
        const glyph_shape &g = *glyphs[i];
        // A picture wider than its box is cut to the box.
        int width = g.width > g.maxx - g.minx ? g.maxx - g.minx : g.width;
        xstart += kerning[i];
        if (i == 0 && g.minx < 0)
            xstart -= g.minx;  // a first glyph reaching left of its origin starts the picture
        const int yoffset = ascent - g.maxy;
        for (int row = 0; row < g.rows; row++) {
            int y = row + yoffset;
            if (y < 0 || y >= size.h)
                continue;
            // A row reaching left of the picture's start goes into the row before, as SDL_ttf
            // writes it, and stops at the picture's end; nothing is written outside the picture.
            const long at = static_cast<long>(y) * stride + xstart + g.minx;
            const long first = at < 0 ? -at : 0;
            const long last = at + width > end ? end - at : width;
            const unsigned char *__restrict from = g.alpha + static_cast<long>(row) * g.width;
            unsigned char *__restrict to = alpha + at;
            for (long col = first; col < last; col++)
                to[col] |= from[col];
        }
        xstart += g.advance + overhang;
    }
}

namespace {

// Room for the glyphs of many pages at the viewer's size; a line that finds no room empties the
// tables and is made again, and one that does not fit in them at all is left to SDL_ttf.
constexpr int GLYPHS_MAX = 1024;
constexpr int SLOTS = 2048;  // a power of two, twice GLYPHS_MAX
constexpr long ALPHA_BYTES = 256 * 1024;
constexpr int LINE_MAX = 1024;  // characters of a line made here
constexpr int NAME_SIZE = 64;

struct held_glyph {
    glyph_shape shape;
    Uint16 ch;
    int style;
};

held_glyph held[GLYPHS_MAX];
int held_count;
long loads;  // glyphs loaded from fonts, ever
short slot_glyph[SLOTS];  // held index + 1; 0 is free
unsigned char alpha_bytes[ALPHA_BYTES];
long alpha_used;

// What the glyphs were loaded under: a change of font, size or setting empties the tables.
struct font_key {
    TTF_Font *font;
    int height, ascent, descent, lineskip, hinting, kerning;
    char family[NAME_SIZE], style_name[NAME_SIZE];
    int overhang;  // bold's widening; -1 until a bold line asks for it
};
font_key key;

void empty_tables()
{
    held_count = 0;
    alpha_used = 0;
    std::memset(slot_glyph, 0, sizeof slot_glyph);
}

bool same_name(const char (&held_name)[NAME_SIZE], const char *name)
{
    return std::strncmp(held_name, name ? name : "", NAME_SIZE - 1) == 0;
}

void copy_name(char (&to)[NAME_SIZE], const char *name)
{
    std::snprintf(to, sizeof to, "%.*s", NAME_SIZE - 1, name ? name : "");
}

void check_font(TTF_Font *font)
{
    const int height = TTF_FontHeight(font), ascent = TTF_FontAscent(font),
              descent = TTF_FontDescent(font), lineskip = TTF_FontLineSkip(font),
              hinting = TTF_GetFontHinting ? TTF_GetFontHinting(font) : 0,
              kerning = TTF_GetFontKerning && TTF_GetFontKerningSize && TTF_GlyphIsProvided
                            ? TTF_GetFontKerning(font)
                            : 0;
    const char *family = TTF_FontFaceFamilyName(font), *style_name = TTF_FontFaceStyleName(font);
    if (key.font == font && key.height == height && key.ascent == ascent &&
        key.descent == descent && key.lineskip == lineskip && key.hinting == hinting &&
        key.kerning == kerning && same_name(key.family, family) &&
        same_name(key.style_name, style_name))
        return;
    key = {font, height, ascent, descent, lineskip, hinting, kerning, {}, {}, -1};
    copy_name(key.family, family);
    copy_name(key.style_name, style_name);
    empty_tables();
}

// Bold widens each glyph's box and advance by the font's overhang, and TTF_GlyphMetrics reports
// a bold glyph's maxx and advance with one more overhang: the difference of a glyph's advance in
// both styles. -1 when the font cannot tell.
int bold_overhang(TTF_Font *font, int style)
{
    if (key.overhang >= 0)
        return key.overhang;
    int normal = 0, bold = 0;
    TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    int failed = TTF_GlyphMetrics(font, ' ', nullptr, nullptr, nullptr, nullptr, &normal);
    TTF_SetFontStyle(font, style);
    failed |= TTF_GlyphMetrics(font, ' ', nullptr, nullptr, nullptr, nullptr, &bold);
    if (failed || bold < normal)
        return -1;
    key.overhang = bold - normal;
    return key.overhang;
}

unsigned slot_of(Uint16 ch, int style)
{
    std::uint32_t k = static_cast<std::uint32_t>(ch) | static_cast<std::uint32_t>(style) << 16;
    return (k * 2654435761u) >> 21;  // the top 11 bits: SLOTS
}

enum class fetched { ok, failed, no_room };

// The glyph from the tables, or loaded once by SDL_ttf: its picture and box in the font's style.
fetched glyph_of(TTF_Font *font, Uint16 ch, int style, int overhang, const glyph_shape **out)
{
    unsigned s = slot_of(ch, style);
    while (slot_glyph[s]) {
        held_glyph &h = held[slot_glyph[s] - 1];
        if (h.ch == ch && h.style == style) {
            *out = &h.shape;
            return fetched::ok;
        }
        s = (s + 1) & (SLOTS - 1);
    }
    if (held_count == GLYPHS_MAX)
        return fetched::no_room;
    const SDL_Color white = {255, 255, 255, 0};
    loads++;
    scratch_surface picture(TTF_RenderGlyph_Blended(font, ch, white));
    glyph_shape g{};
    if (!picture ||
        TTF_GlyphMetrics(font, ch, &g.minx, &g.maxx, &g.miny, &g.maxy, &g.advance) != 0)
        return fetched::failed;
    g.maxx -= overhang;
    g.advance -= overhang;
    g.index = key.kerning ? TTF_GlyphIsProvided(font, ch) : 0;
    g.width = picture->w;
    g.rows = picture->h;
    long bytes = static_cast<long>(g.width) * g.rows;
    if (bytes > ALPHA_BYTES - alpha_used)
        return fetched::no_room;
    unsigned char *alpha = alpha_bytes + alpha_used;
    for (int y = 0; y < g.rows; y++) {
        const auto *row = reinterpret_cast<const std::uint32_t *>(
            static_cast<const Uint8 *>(picture->pixels) + y * picture->pitch);
        for (int x = 0; x < g.width; x++)
            alpha[y * g.width + x] = static_cast<unsigned char>(row[x] >> 24);
    }
    alpha_used += bytes;
    g.alpha = alpha;
    held[held_count] = {g, ch, style};
    slot_glyph[s] = static_cast<short>(++held_count);
    *out = &held[held_count - 1].shape;
    return fetched::ok;
}

// The characters of utf8 as SDL_ttf reads them; false for a line left to SDL_ttf: one too long,
// cut inside a character, or holding a byte-order mark, which changes how SDL_ttf reads the rest.
bool characters_of(const char *utf8, Uint16 *chars, int *n)
{
    const auto *u = reinterpret_cast<const unsigned char *>(utf8);
    int count = 0;
    while (*u) {
        if (count == LINE_MAX)
            return false;
        unsigned c = *u++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0xFF;
        for (int k = 0; k < more; k++) {
            if (!*u)
                return false;
            c = c << 6 | (*u++ & 0x3F);
        }
        auto ch = static_cast<Uint16>(c);
        if (ch == UNICODE_BOM_NATIVE || ch == UNICODE_BOM_SWAPPED)
            return false;
        chars[count++] = ch;
    }
    *n = count;
    return true;
}

// Lines whose pictures SDL_ttf makes by rules kept here: normal or bold, no outline, a scalable
// font (a bitmap font's ascent is its height and its descent 0, and it places glyphs otherwise).
bool made_here(TTF_Font *font, int style)
{
    return (style & ~TTF_STYLE_BOLD) == 0 && (TTF_GetFontStyle(font) & ~TTF_STYLE_BOLD) == 0 &&
           (!TTF_GetFontOutline || TTF_GetFontOutline(font) == 0) &&
           !(TTF_FontDescent(font) == 0 && TTF_FontHeight(font) == TTF_FontAscent(font));
}

Uint16 line_chars[LINE_MAX];
unsigned char line_alpha[64 * 1024];  // a line's coverage; larger lines get their own
const glyph_shape *line_glyphs[LINE_MAX];
int line_kerning[LINE_MAX];

fetched gather(TTF_Font *font, int n, int style, int overhang)
{
    int prev = 0;
    for (int i = 0; i < n; i++) {
        fetched f = glyph_of(font, line_chars[i], style, overhang, &line_glyphs[i]);
        if (f != fetched::ok)
            return f;
        int index = line_glyphs[i]->index;
        line_kerning[i] = key.kerning && prev && index ? TTF_GetFontKerningSize(font, prev, index) : 0;
        prev = index;
    }
    return fetched::ok;
}

}  // namespace

SDL_Surface *render_line(TTF_Font *font, const char *utf8, SDL_Color fg, int style)
{
    TTF_SetFontStyle(font, style);
    int n = 0;
    if (!made_here(font, style) || !characters_of(utf8, line_chars, &n))
        return TTF_RenderUTF8_Blended(font, utf8, fg);
    check_font(font);
    int overhang = 0;
    if ((TTF_GetFontStyle(font) & TTF_STYLE_BOLD) && (overhang = bold_overhang(font, style)) < 0)
        return TTF_RenderUTF8_Blended(font, utf8, fg);
    fetched f = gather(font, n, style, overhang);
    if (f == fetched::no_room) {
        empty_tables();
        f = gather(font, n, style, overhang);
        if (f == fetched::no_room)
            return TTF_RenderUTF8_Blended(font, utf8, fg);
    }
    if (subway_text_rendered)
        subway_text_rendered(utf8);
    line_size size = {0, 0};
    if (f == fetched::ok)
        size = measure_line(line_glyphs, line_kerning, n, overhang, TTF_FontAscent(font),
                            TTF_FontHeight(font));
    if (size.w <= 0) {
        TTF_SetError("Text has zero width");
        return nullptr;
    }
    SDL_Surface *line = SDL_CreateRGBSurface(SDL_SWSURFACE, size.w, size.h, 32, 0x00FF0000,
                                             0x0000FF00, 0x000000FF, 0xFF000000);
    if (!line)
        return nullptr;
    // The coverage is ORed a byte a pixel and then spread once into the picture's pixels: a
    // quarter of the bytes SDL_ttf's filling and ORing of whole pixels touches.
    const int stride = line->pitch / 4;
    const long pixels = static_cast<long>(stride) * size.h;
    std::unique_ptr<unsigned char[]> large;
    unsigned char *alpha = line_alpha;
    if (pixels > static_cast<long>(sizeof line_alpha)) {
        large.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(pixels)]);
        if (!large) {
            SDL_FreeSurface(line);
            return nullptr;
        }
        alpha = large.get();
    }
    compose_line(alpha, stride, size, line_glyphs, line_kerning, n, overhang, TTF_FontAscent(font));
    const std::uint32_t pixel = static_cast<std::uint32_t>(fg.r) << 16 |
                                static_cast<std::uint32_t>(fg.g) << 8 | fg.b;
    auto *to = static_cast<std::uint32_t *>(line->pixels);
    for (long i = 0; i < pixels; i++)
        to[i] = pixel | static_cast<std::uint32_t>(alpha[i]) << 24;
    return line;
}

void load_glyphs(TTF_Font *font, const char *utf8, int style)
{
    TTF_SetFontStyle(font, style);
    int n = 0;
    if (!made_here(font, style) || !characters_of(utf8, line_chars, &n))
        return;
    check_font(font);
    int overhang = 0;
    if ((TTF_GetFontStyle(font) & TTF_STYLE_BOLD) && (overhang = bold_overhang(font, style)) < 0)
        return;
    if (gather(font, n, style, overhang) == fetched::no_room) {
        empty_tables();
        gather(font, n, style, overhang);
    }
}

long glyphs_loaded()
{
    return loads;
}
