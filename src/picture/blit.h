// SDL 1.2's blit rules for the viewer's pictures, free of SDL: the clipping and the conversions to
// 5-6-5 that SDL makes with its slow generic converter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/area.h"

// The source layouts the viewer converts to 5-6-5 itself: the map's 32-bit pixels with red in
// the low byte, and 24-bit pixels stored blue, green, red; 5-6-5 itself it copies. SDL converts
// every other.
enum class pixel_layout { other, rgba, bgr, same };

// What one blit copies; w and h are both 0 when it copies nothing.
struct blit_span {
    int src_x, src_y;  // first pixel of the source that is copied
    int dst_x, dst_y;  // where it lands; SDL writes these, w and h back into the destination rect
    int w, h;
};

// SDL_UpperBlit's clipping: the source rectangle (nullptr: the whole picture) is cut to the
// picture, moving the destination corner by what was cut on the left or top, then the result is
// cut to the destination's clip rectangle. The destination corner is kept in 16 bits, as SDL does.
blit_span clip_blit(int picture_w, int picture_h, const area *source, int dst_x, int dst_y,
                    const area &clip);

// One pixel of 8-bit channels in 5-6-5: each channel keeps its top bits, the rule of SDL 1.2's
// own conversion.
inline std::uint16_t rgb_to_565(unsigned r, unsigned g, unsigned b)
{
    return static_cast<std::uint16_t>((r & 0xF8u) << 8 | (g & 0xFCu) << 3 | b >> 3);
}

// One pixel with red in the low byte, green in the next and blue in the third, in 5-6-5: each
// channel keeps its top bits, the rule of SDL 1.2's own conversion.
inline std::uint16_t rgba_to_565(std::uint32_t p)
{
    return static_cast<std::uint16_t>((p & 0xF8u) << 8 | (p >> 5 & 0x07E0u) | (p >> 19 & 0x1Fu));
}

// Converts h rows of w such pixels; the strides are in pixels. The two areas must not overlap.
void rgba_rows_to_565(const std::uint32_t *src, std::ptrdiff_t src_stride, std::uint16_t *dst,
                      std::ptrdiff_t dst_stride, int w, int h);

// The same for 32-bit pixels with blue in the low byte, green and red above it (a 32-bit bitmap
// as SDL loads it).
void bgrx_rows_to_565(const std::uint32_t *src, std::ptrdiff_t src_stride, std::uint16_t *dst,
                      std::ptrdiff_t dst_stride, int w, int h);

// The same for 24-bit pixels stored blue, green, red (a bitmap's rows as SDL loads them); the
// source stride is in bytes.
void bgr_rows_to_565(const std::uint8_t *src, std::ptrdiff_t src_stride, std::uint16_t *dst,
                     std::ptrdiff_t dst_stride, int w, int h);
