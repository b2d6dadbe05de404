// The blit rules of SDL 1.2 that the viewer follows where it converts pictures itself.
#include "picture/blit.h"


blit_span clip_blit(int picture_w, int picture_h, const area *source, int dst_x, int dst_y,
                    const area &clip)
{
    // The destination corner lives in an SDL_Rect: every change to it is stored in 16 bits.
    auto store = [](int v) { return static_cast<int>(static_cast<std::int16_t>(v)); };
    int x = store(dst_x), y = store(dst_y);
    int sx = 0, sy = 0, w = picture_w, h = picture_h;
    if (source) {
        sx = source->x;
        w = source->w;
        if (sx < 0) {
            w += sx;
            x = store(x - sx);
            sx = 0;
        }
        if (picture_w - sx < w)
            w = picture_w - sx;
        sy = source->y;
        h = source->h;
        if (sy < 0) {
            h += sy;
            y = store(y - sy);
            sy = 0;
        }
        if (picture_h - sy < h)
            h = picture_h - sy;
    }
    int d = clip.x - x;
    if (d > 0) {
        w -= d;
        x = store(x + d);
        sx += d;
    }
    d = x + w - clip.x - clip.w;
    if (d > 0)
        w -= d;
    d = clip.y - y;
    if (d > 0) {
        h -= d;
        y = store(y + d);
        sy += d;
    }
    d = y + h - clip.y - clip.h;
    if (d > 0)
        h -= d;
    if (w <= 0 || h <= 0)
        return {sx, sy, x, y, 0, 0};
    return {sx, sy, x, y, w, h};
}

void rgba_rows_to_565(const std::uint32_t *src, std::ptrdiff_t src_stride, std::uint16_t *dst,
                      std::ptrdiff_t dst_stride, int w, int h)
{
    for (int y = 0; y < h; y++, src += src_stride, dst += dst_stride) {
        // Blocks of 8 with rows that do not overlap let the compiler use vector instructions
        // at -O2 (about 5 instructions a pixel on x86-64 against 15 one at a time); where there
        // are none, as on the device's ARMv5, the block is 8 plain conversions.
        const std::uint32_t *__restrict s = src;
        std::uint16_t *__restrict t = dst;
        int x = 0;
        for (; x + 8 <= w; x += 8)
            for (int i = 0; i < 8; i++)
                t[x + i] = rgba_to_565(s[x + i]);
        for (; x < w; x++)
            t[x] = rgba_to_565(s[x]);
    }
}

namespace {

// Blue, green, red and a fourth byte a pixel, in blocks of 8 as above (15 instructions a pixel
// one at a time, 5.3 so); x86-64's SSSE3 version narrows the 32-bit lanes to 16 bits with a byte
// shuffle (3.8), as the loader picks it for bgr_row_to_565 below.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("ssse3", "default")))
#endif
void bgrx_row_to_565(const std::uint32_t *__restrict s, std::uint16_t *__restrict t, int w)
{
    auto to_565 = [](std::uint32_t p) {
        return static_cast<std::uint16_t>((p >> 8 & 0xF800u) | (p >> 5 & 0x07E0u) |
                                          (p >> 3 & 0x001Fu));
    };
    int x = 0;
    for (; x + 8 <= w; x += 8)
        for (int i = 0; i < 8; i++)
            t[x + i] = to_565(s[x + i]);
    for (; x < w; x++)
        t[x] = to_565(s[x]);
}

}  // namespace

void bgrx_rows_to_565(const std::uint32_t *src, std::ptrdiff_t src_stride, std::uint16_t *dst,
                      std::ptrdiff_t dst_stride, int w, int h)
{
    for (int y = 0; y < h; y++, src += src_stride, dst += dst_stride)
        bgrx_row_to_565(src, dst, w);
}

namespace {

// Three bytes a pixel are a pattern compilers vectorize only with a byte shuffle, which x86-64
// has from SSSE3 on: there the loader picks a second version of the loop made for it (about 3.5
// instructions a pixel against 15). Elsewhere, as on the device's ARMv5, it is the plain loop.
// SSSE3 alone: a version for each later CPU would move the counts of the CI budget from one
// machine to the next.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("ssse3", "default")))
#endif
void bgr_row_to_565(const std::uint8_t *__restrict s, std::uint16_t *__restrict t, int w)
{
    int x = 0;
    // Each byte of the 5-6-5 value made in bytes, then the two put together: 3.5 instructions a
    // pixel against 3.56 for the value made in 16 bits.
    for (; x + 16 <= w; x += 16) {
        std::uint8_t low[16], high[16];
        for (int i = 0; i < 16; i++) {
            const std::uint8_t *p = s + 3 * (x + i);
            low[i] = static_cast<std::uint8_t>((p[1] & 0x1Cu) << 3 | p[0] >> 3);
            high[i] = static_cast<std::uint8_t>((p[2] & 0xF8u) | p[1] >> 5);
        }
        for (int i = 0; i < 16; i++)
            t[x + i] = static_cast<std::uint16_t>(high[i] << 8 | low[i]);
    }
    for (; x < w; x++)
        t[x] = rgb_to_565(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
}

}  // namespace

void bgr_rows_to_565(const std::uint8_t *src, std::ptrdiff_t src_stride, std::uint16_t *dst,
                     std::ptrdiff_t dst_stride, int w, int h)
{
    for (int y = 0; y < h; y++, src += src_stride, dst += dst_stride)
        bgr_row_to_565(src, dst, w);
}
