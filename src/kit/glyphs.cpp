// Text helpers of the kit, on the viewer's conversion and SDL_ttf.
#include "kit/glyphs.h"

#include <cstdio>

#include "base/state.h"
#include "map/memory.h"
#include "base/surface.h"
#include "kit/import/text.h"
#include "text/text.h"

namespace {

// Converts the leading bytes of euckr that iconv takes; *used gets how many.
std::string iconv_prefix(const std::string &euckr, std::size_t *used)
{
    iconv_outcome r = iconv_text(euckr, "UTF-8", "EUC-KR");
    *used = r.stop;
    return r.out;
}

bool high(char c) { return static_cast<unsigned char>(c) >= 0xA1 && static_cast<unsigned char>(c) <= 0xFE; }

}  // namespace

std::size_t converted_prefix(const std::string &euckr)
{
    std::size_t used;
    iconv_prefix(euckr.substr(0, euckr_valid_prefix(euckr.data(), euckr.size())), &used);
    return used;
}

std::string display_text(const std::string &euckr)
{
    std::string out;
    std::size_t i = 0;
    while (i < euckr.size()) {
        std::string rest = euckr.substr(i);
        std::size_t used;
        out += iconv_prefix(rest.substr(0, euckr_valid_prefix(rest.data(), rest.size())), &used);
        i += used;
        // A pair of high bytes that KS X 1001 leaves empty is shown as the pair.
        std::size_t bad = i + 1 < euckr.size() && high(euckr[i]) && high(euckr[i + 1]) ? 2 : 1;
        for (std::size_t k = 0; k < bad && i < euckr.size(); k++, i++) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned char>(euckr[i]));
            out += esc;
        }
    }
    return out;
}

std::vector<std::uint32_t> code_points(const std::string &utf8)
{
    std::vector<std::uint32_t> cps;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned long c = static_cast<unsigned char>(utf8[i]);
        std::size_t n = utf8_decode(utf8, i, &c);
        cps.push_back(static_cast<std::uint32_t>(c));
        i += n ? n : 1;  // a stray byte stands for itself
    }
    return cps;
}

std::string describe_character(std::uint32_t c)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    std::string s = code;
    if (c < 0x20 || c == 0x7F)
        return s + " (a control character)";
    std::string utf8;
    if (c < 0x80) {
        utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s + " '" + utf8 + "'";
}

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

std::string viewer_utf8(const std::string &euckr) { return euckr_to_utf(euckr.c_str()); }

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
