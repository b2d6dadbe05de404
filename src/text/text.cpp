// EUC-KR to UTF-8 through iconv, and text drawing with SDL_ttf.
#include "text/text.h"

#include <cstdio>
#include <cstring>

#include <iconv.h>

#include "base/state.h"
#include "base/surface.h"

namespace {

bool is_euckr_byte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

}  // namespace

std::size_t euckr_valid_prefix(const char *s, std::size_t len)
{
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    std::size_t i = 0;
    while (i < len) {
        if (u[i] >= 0x01 && u[i] <= 0x7F)
            i += 1;
        else if (is_euckr_byte(u[i]) && i + 1 < len && is_euckr_byte(u[i + 1]))
            i += 2;
        else
            break;
    }
    return i;
}

std::size_t euckr_cut(const char *s, std::size_t len, std::size_t max)
{
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    std::size_t i = 0;
    while (i < len) {
        std::size_t n = (u[i] >= 0x80 && i + 1 < len && u[i + 1] >= 0x80) ? 2 : 1;
        if (i + n > max)
            break;
        i += n;
    }
    return i;
}

char *euckr_to_utf(const char *str)
{
    std::size_t len = std::strlen(str);
    // Only whole, valid characters go to iconv, so the result is always valid UTF-8.
    std::size_t in_left = euckr_valid_prefix(str, len);
    std::size_t out_left = len * 4 < UTF8_SIZE - 1 ? len * 4 : UTF8_SIZE - 1;
    std::memset(utf8_buffer, 0, sizeof utf8_buffer);
    utf8_whole = false;

    iconv_t cd = iconv_open("UTF-8", "EUC-KR");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::printf("iconv_open failed!\n");
        return utf8_buffer;
    }
    char *in = const_cast<char *>(str);
    char *out = utf8_buffer;
    // Stops by itself before a character that would not fit or that iconv rejects, such as a
    // well-formed pair that KS X 1001 leaves empty; whole only when it got to the end.
    iconv(cd, &in, &in_left, &out, &out_left);
    utf8_whole = in == str + len;
    iconv_close(cd);
    return utf8_buffer;
}

SDL_Surface *RenderText(TTF_Font *font, SDL_Color scColor, const char *acMsgBuf, Uint8 cStyle)
{
    TTF_SetFontStyle(font, cStyle);
    return TTF_RenderUTF8_Blended(font, euckr_to_utf(acMsgBuf), scColor);
}

int DrawText(SDL_Surface *sfScreen, TTF_Font *font, SDL_Rect *srRect, SDL_Color scColor,
             const char *acMsgBuf, Uint8 cStyle)
{
    scratch_surface picture(RenderText(font, scColor, acMsgBuf, cStyle), SDL_FreeSurface);
    if (!picture)
        return 0;
    SDL_UpperBlit(picture.get(), nullptr, sfScreen, srRect);
    return 0;
}
