// Palette pictures as a bitmap stores them, free of SDL: indices of 1, 4 or 8 bits, each row's
// first pixel in the top bits of its first byte, read where they are shown. A 16-bit pixel is
// read the same way, as the index of its colour in a table of every 16-bit value.
#pragma once

#include <cstddef>
#include <cstdint>

// The index of pixel x of a row of `bits`-bit indices: what SDL's reader makes of it when it
// spreads the row to a byte a pixel.
inline int index_at(const std::uint8_t *row, int bits, int x)
{
    if (bits == 8)
        return row[x];
    if (bits == 16)  // a 16-bit pixel, little-endian, as its own index
        return row[2 * x] | row[2 * x + 1] << 8;
    if (bits == 4)
        return row[x >> 1] >> (x & 1 ? 0 : 4) & 0x0F;
    return row[x >> 3] >> (7 - (x & 7)) & 0x01;
}

// Whether every index of the row's first w pixels is below colours. SDL's reader refuses a
// picture with any index at or past the colours of its palette; the padding bits of the last
// byte are not pixels.
bool indices_within(const std::uint8_t *row, int bits, int w, int colours);

// The 8-bit channels SDL's blit gives a pixel of a 16-bit layout: each field moved down to
// bit 0 and up by what it lacks of 8 bits, no more than 8 bits kept.
struct channel_field {
    std::uint32_t mask;
    int shift;  // of its lowest bit
    int loss;   // 8 less its width, 0 for one of 8 bits or more
};
channel_field field_of(std::uint32_t mask);
inline int channel_of(std::uint32_t pixel, const channel_field &f)
{
    return static_cast<int>(((pixel & f.mask) >> f.shift) << f.loss & 0xFF);
}

// Converts h rows of w pixels, from pixel x0 of each row of indices, through a table of the
// palette's 5-6-5 values; the source stride is in bytes, the destination's in pixels.
void indexed_rows_to_565(const std::uint8_t *src, std::ptrdiff_t src_stride, int bits, int x0,
                         const std::uint16_t *table, std::uint16_t *dst,
                         std::ptrdiff_t dst_stride, int w, int h);
