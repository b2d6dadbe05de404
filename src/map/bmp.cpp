// Bitmap header checks. SDL 1.2 keeps a surface's row length in 16 bits, so a picture whose
// rows are longer wraps it and its reader writes past the pixels it allocated.
#include "map/bmp.h"

#include "main/config.h"

namespace {

long le(const unsigned char *p, int bytes)
{
    unsigned long v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    if (bytes == 4 && v >= 0x80000000UL)
        return static_cast<long>(v) - 0x100000000L;
    return static_cast<long>(v);
}

}  // namespace

bool parse_bmp_header(const unsigned char *bytes, std::size_t n, bmp_header *out)
{
    if (n < 18 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    long info_size = le(bytes + 14, 4);
    if (info_size == 12) {
        if (n < 26)
            return false;
        out->width = static_cast<int>(le(bytes + 18, 2));
        out->height = static_cast<int>(le(bytes + 20, 2));
        out->bits = static_cast<int>(le(bytes + 24, 2));
        return true;
    }
    if (n < 30)
        return false;
    out->width = static_cast<int>(le(bytes + 18, 4));
    out->height = static_cast<int>(le(bytes + 22, 4));
    out->bits = static_cast<int>(le(bytes + 28, 2));
    return true;
}

bool bmp_fits(const bmp_header &h, int max_w, int max_h)
{
    if (h.width < 1 || h.width > max_w || h.height == 0 || h.height < -max_h || h.height > max_h)
        return false;
    int bytes = h.bits <= 8 ? 1 : (h.bits + 7) / 8;
    long row = (static_cast<long>(h.width) * bytes + 3) / 4 * 4;
    return row <= PITCH_MAX;
}
