// Palette pictures' indices: the palette check of SDL's reader and the conversion to 5-6-5.
#include "picture/indexed.h"

namespace {

// The largest value of the bytes of row[0..n) after the byte's own index bits are picked out:
// loops of one operation a byte, which compilers make vector instructions.
int top_of(const std::uint8_t *__restrict row, std::size_t n, int shift, int mask)
{
    unsigned top = 0;
    for (std::size_t i = 0; i < n; i++) {
        unsigned v = static_cast<unsigned>(row[i] >> shift & mask);
        top = v > top ? v : top;
    }
    return static_cast<int>(top);
}

}  // namespace

bool indices_within(const std::uint8_t *row, int bits, int w, int colours)
{
    if (colours >= 1 << bits)
        return true;
    int per_byte = 8 / bits;
    std::size_t whole = static_cast<std::size_t>(w / per_byte);
    int mask = (1 << bits) - 1;
    int top = 0;
    for (int shift = 0; shift < 8; shift += bits) {
        int t = top_of(row, whole, shift, mask);
        top = t > top ? t : top;
    }
    for (int x = static_cast<int>(whole) * per_byte; x < w; x++) {
        int t = index_at(row, bits, x);
        top = t > top ? t : top;
    }
    return top < colours;
}

channel_field field_of(std::uint32_t mask)
{
    channel_field f = {mask, 0, 8};
    if (!mask)
        return f;
    while (!(mask >> f.shift & 1))
        f.shift++;
    int width = 0;
    while (f.shift + width < 32 && (mask >> (f.shift + width) & 1))
        width++;
    f.loss = width >= 8 ? 0 : 8 - width;
    return f;
}

void indexed_rows_to_565(const std::uint8_t *src, std::ptrdiff_t src_stride, int bits, int x0,
                         const std::uint16_t *table, std::uint16_t *dst,
                         std::ptrdiff_t dst_stride, int w, int h)
{
    for (int y = 0; y < h; y++, src += src_stride, dst += dst_stride) {
        if (bits == 8) {
            const std::uint8_t *s = src + x0;
            for (int x = 0; x < w; x++)
                dst[x] = table[s[x]];
        } else if (bits == 16) {
            for (int x = 0; x < w; x++)
                dst[x] = table[index_at(src, 16, x0 + x)];
        } else {
            // The pixels up to a whole byte one at a time, then a byte's pixels at once.
            int per_byte = 8 / bits, x = 0;
            for (; x < w && (x0 + x) % per_byte; x++)
                dst[x] = table[index_at(src, bits, x0 + x)];
            const std::uint8_t *s = src + (x0 + x) / per_byte;
            std::uint16_t *d = dst + x;
            int bytes = (w - x) / per_byte;
            if (bits == 4) {
                for (int i = 0; i < bytes; i++, d += 2) {
                    d[0] = table[s[i] >> 4];
                    d[1] = table[s[i] & 0x0F];
                }
            } else {
                for (int i = 0; i < bytes; i++, d += 8)
                    for (int k = 0; k < 8; k++)
                        d[k] = table[s[i] >> (7 - k) & 1];
            }
            for (x += bytes * per_byte; x < w; x++)
                dst[x] = table[index_at(src, bits, x0 + x)];
        }
    }
}
