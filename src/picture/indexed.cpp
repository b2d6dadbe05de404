// Palette pictures' indices: the palette check of SDL's reader and the conversion to 5-6-5.
#include "picture/indexed.h"

#include <cstring>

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

namespace {

// The 5-6-5 pixels of every byte of 1- or 4-bit indices, 16 or 4 bytes a byte, first pixel
// first, kept while the palette's colours are those it was made for: made anew on each call,
// its 256 entries would cost a pan at 100 % a tenth more.
template <int BITS>
struct byte_pixels {
    static constexpr int per_byte = 8 / BITS;
    std::uint16_t colours[1 << BITS] = {};
    bool made = false;
    std::uint16_t pixels[256][per_byte];
};
byte_pixels<1> bits_1;
byte_pixels<4> bits_4;

template <int BITS>
const byte_pixels<BITS> &pixels_of_bytes(const std::uint16_t *table, byte_pixels<BITS> *b)
{
    constexpr int colours = 1 << BITS;
    if (b->made && std::memcmp(b->colours, table, sizeof b->colours) == 0)
        return *b;
    std::memcpy(b->colours, table, sizeof b->colours);
    for (int v = 0; v < 256; v++)
        for (int k = 0; k < b->per_byte; k++)
            b->pixels[v][k] = table[v >> (8 - BITS * (k + 1)) & (colours - 1)];
    b->made = true;
    return *b;
}

}  // namespace

void indexed_rows_to_565(const std::uint8_t *src, std::ptrdiff_t src_stride, int bits, int x0,
                         const std::uint16_t *table, std::uint16_t *dst,
                         std::ptrdiff_t dst_stride, int w, int h)
{
    // Sixteen pixels a pass: the loop's own counting would be as much again as a pixel's lookup.
    for (int y = 0; y < h; y++, src += src_stride, dst += dst_stride) {
        if (bits == 8) {
            const std::uint8_t *s = src + x0;
#pragma GCC unroll 16
            for (int x = 0; x < w; x++)
                dst[x] = table[s[x]];
        } else if (bits == 16) {
            const std::uint8_t *s = src + 2 * static_cast<std::ptrdiff_t>(x0);
#pragma GCC unroll 16
            for (int x = 0; x < w; x++) {
                std::uint16_t v;  // little-endian, as the device and SDL's reader have it
                std::memcpy(&v, s + 2 * x, 2);
                dst[x] = table[v];
            }
        } else {
            // The pixels up to a whole byte one at a time, then a byte's pixels at once.
            int per_byte = 8 / bits, x = 0;
            for (; x < w && (x0 + x) % per_byte; x++)
                dst[x] = table[index_at(src, bits, x0 + x)];
            const std::uint8_t *s = src + (x0 + x) / per_byte;
            std::uint16_t *d = dst + x;
            int bytes = (w - x) / per_byte;
            if (bits == 4) {
                const byte_pixels<4> &b = pixels_of_bytes<4>(table, &bits_4);
#pragma GCC unroll 8
                for (int i = 0; i < bytes; i++)
                    std::memcpy(d + 2 * i, b.pixels[s[i]], sizeof b.pixels[0]);
            } else {
                const byte_pixels<1> &b = pixels_of_bytes<1>(table, &bits_1);
#pragma GCC unroll 4
                for (int i = 0; i < bytes; i++)
                    std::memcpy(d + 8 * i, b.pixels[s[i]], sizeof b.pixels[0]);
            }
            for (x += bytes * per_byte; x < w; x++)
                dst[x] = table[index_at(src, bits, x0 + x)];
        }
    }
}
