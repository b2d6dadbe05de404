// SDL_gfx's zoomSurface with smoothing, free of SDL: where each scaled pixel reads its picture and
// how it mixes the four neighbours there, so that any part of a scaled picture can be made alone.
#pragma once

#include <cstddef>
#include <cstdint>

// One axis of a scaling from `from` pixels to `to`: scaled pixel i reads the picture at
// zoom_position(axis, i), a 16.16 position, and at the pixel after it unless that is past the last.
struct zoom_axis {
    long long step;  // 16.16 picture pixels per scaled pixel
    int limit;       // (from << 16) - 1: no position passes it
    int last;        // from - 1
};

zoom_axis zoom_axis_of(int from, int to);

// zoomSurface accumulates the step and stops at the limit; the product is the same sum.
inline int zoom_position(const zoom_axis &a, int i)
{
    long long p = a.step * i;
    return p > a.limit ? a.limit : static_cast<int>(p);
}

// One channel of a smoothed pixel from its four neighbours, weighed by the fractions ex and ey
// of the position (0 to 65535): across each row first, then down, each kept in 8 bits.
inline int zoom_mix(int c00, int c01, int c10, int c11, int ex, int ey)
{
    int t1 = ((((c01 - c00) * ex) >> 16) + c00) & 0xff;
    int t2 = ((((c11 - c10) * ex) >> 16) + c10) & 0xff;
    return ((((t2 - t1) * ey) >> 16) + t1) & 0xff;
}

// A picture's rows as the scaler reads them: pixels of 3 or 4 bytes, or indices of 1, 4 or 8
// bits into a palette of 4 bytes an entry.
struct pixel_rows {
    const std::uint8_t *pixels;
    std::ptrdiff_t pitch;  // bytes from one row to the next
    int bytes;             // per pixel: 3 or 4; 0 for indices
    int r, g, b;           // each channel's byte within a pixel, or within a palette entry
    int a;                 // alpha's byte, or -1 where there is none: then it reads 255
    int index_bits = 0;                   // 1, 4 or 8 for indices (indexed.h)
    const std::uint8_t *palette = nullptr;  // their colours
};

// The four bytes of the colour of pixel x of a row of indices.
const std::uint8_t *palette_entry(const pixel_rows &src, const std::uint8_t *row, int x);

// The scaled pixels x0 to x0 + w - 1 of the rows y0 to y0 + h - 1, in 5-6-5 by SDL's rule
// (blit.h); the destination stride is in pixels.
void zoom_to_565(const pixel_rows &src, const zoom_axis &ax, const zoom_axis &ay, int x0, int y0,
                 int w, int h, std::uint16_t *dst, std::ptrdiff_t dst_stride);

// The whole scaled picture of w x h pixels as zoomSurface writes it: bytes red, green, blue,
// alpha; the destination stride is in bytes.
void zoom_to_rgba(const pixel_rows &src, const zoom_axis &ax, const zoom_axis &ay, int w, int h,
                  std::uint8_t *dst, std::ptrdiff_t dst_stride);
