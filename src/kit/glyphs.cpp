// The font as the kit measures with it, and the words messages give numbers in.
#include "kit/glyphs.h"

#include <cstdio>

#include "base/state.h"
#include "map/memory.h"
#include "base/surface.h"

bool font_has_glyph(TTF_Font *font, std::uint32_t c)
{
    return c <= 0xFFFF && TTF_GlyphIsProvided(font, static_cast<Uint16>(c)) != 0;
}

void rendered_size(TTF_Font *font, const std::string &utf8, int style, int *w, int *h)
{
    TTF_SetFontStyle(font, style);
    scratch_surface picture(TTF_RenderUTF8_Blended(font, utf8.c_str(), Black));
    *w = picture ? picture->w : 0;
    *h = picture ? picture->h : 0;
}

std::string mib(long long bytes)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return s;
}

std::string memory_text(const map_memory &m)
{
    return "the viewer holds " + mib(m.peak) + " at its peak with this map (picture " +
           mib(m.picture) + (m.copy ? ", its 32-bit copy " + mib(m.copy) : "") + ", view " +
           mib(m.view) + ", thumbnail " + mib(m.thumb) + ", the viewer itself " + mib(m.own) + ")";
}

std::string count_of(long long n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string size_of(long long w, long long h) { return std::to_string(w) + " x " + std::to_string(h); }

std::string point_of(long long x, long long y)
{
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}
