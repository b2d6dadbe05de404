// The smoothing scaler of SDL_gfx 2.0's zoomSurface, one region of the scaled picture at a time.
#include "picture/zoom.h"

#include "picture/blit.h"
#include "picture/indexed.h"

zoom_axis zoom_axis_of(int from, int to)
{
    zoom_axis a;
    a.limit = static_cast<int>((static_cast<long long>(from) << 16) - 1);
    a.last = from - 1;
    // zoomSurface divides by to - 1 in double precision; with one scaled pixel only its position
    // 0 is read, and the step (a division by zero there) does not matter.
    a.step = to > 1 ? static_cast<long long>(65536.0 * static_cast<float>(from - 1) /
                                             static_cast<float>(to - 1))
                    : 0;
    return a;
}

const std::uint8_t *palette_entry(const pixel_rows &src, const std::uint8_t *row, int x)
{
    return src.palette + 4 * index_at(row, src.index_bits, x);
}

namespace {

// The plain form, for whole small pictures (the thumbnail): each pixel mixed by zoom_mix.

// Where a scaled column reads: its first pixel's byte, the step to the next pixel, the fraction.
struct column {
    int offset;
    int next;
    int ex;
};

constexpr int CHUNK = 256;  // columns made per pass, their tables on the stack

void columns(const zoom_axis &ax, int bytes, int x0, int n, column *out)
{
    for (int i = 0; i < n; i++) {
        int p = zoom_position(ax, x0 + i);
        int cx = p >> 16;
        out[i] = {cx * bytes, cx < ax.last ? bytes : 0, p & 0xffff};
    }
}

// The two rows a scaled row reads and its fraction.
struct row {
    const std::uint8_t *top;
    std::ptrdiff_t next;
    int ey;
};

row row_of(const pixel_rows &src, const zoom_axis &ay, int y)
{
    int p = zoom_position(ay, y);
    int cy = p >> 16;
    return {src.pixels + cy * src.pitch, cy < ay.last ? src.pitch : 0, p & 0xffff};
}

int mixed(const std::uint8_t *c00, const column &c, std::ptrdiff_t down, int channel, int ey)
{
    const std::uint8_t *c10 = c00 + down;
    return zoom_mix(c00[channel], c00[c.next + channel], c10[channel], c10[c.next + channel], c.ex,
                    ey);
}

// The form for parts of the view, the same values. The fractions of zoomSurface's mixing are
// 16-bit and unsigned, the differences 9-bit and signed: (d * e) >> 16 is the high half of the
// product of d and e taken as a signed 16-bit number, plus d where e is 32768 or more, since
// d * e = d * (e - 65536) + d * 65536. The compiler makes that high half in one vector instruction
// for 8 pixels, where a 32-bit product takes six.
struct weight {
    std::int16_t low;   // e as a signed 16-bit number
    std::int16_t high;  // all ones where e is 32768 or more
};

inline weight weight_of(int e)
{
    return {static_cast<std::int16_t>(e >= 32768 ? e - 65536 : e),
            static_cast<std::int16_t>(e >= 32768 ? -1 : 0)};
}

// (d * e) >> 16, rounded down, for d within -255 to 255.
inline std::int16_t weighed(std::int16_t d, std::int16_t low, std::int16_t high)
{
    return static_cast<std::int16_t>(((static_cast<std::int32_t>(d) * low) >> 16) + (d & high));
}

// Where the current columns read, as planes; the offsets are pointer-sized so that the gathering
// loop adds them to a row's address as they are.
struct column_planes {
    std::ptrdiff_t first[CHUNK];   // first pixel's byte in a row, or its index for indices
    std::ptrdiff_t second[CHUNK];  // the second pixel's: the first's at the last column
    std::int16_t low[CHUNK];
    std::int16_t high[CHUNK];
};

void column_planes_of(const zoom_axis &ax, int bytes, int x0, int n, column_planes *out)
{
    for (int i = 0; i < n; i++) {
        int p = zoom_position(ax, x0 + i);
        int cx = p >> 16;
        out->first[i] = static_cast<std::ptrdiff_t>(cx) * bytes;
        out->second[i] = out->first[i] + (cx < ax.last ? bytes : 0);
        weight w = weight_of(p & 0xffff);
        out->low[i] = w.low;
        out->high[i] = w.high;
    }
}

// A picture row mixed across for the current columns, in three planes, and which row it is.
struct mixed_row {
    int row = -1;
    std::int16_t c[3][CHUNK];  // red, green, blue
};

// t = c00 + (c01 - c00) * ex / 65536 rounded down over n values of planes that do not overlap;
// t stays between c00 and c01, so zoomSurface's mask to 8 bits changes nothing.
inline void mix_planes(const std::int16_t *__restrict c00, const std::int16_t *__restrict c01,
                       const std::int16_t *__restrict low, const std::int16_t *__restrict high,
                       int i, int n, std::int16_t *__restrict out)
{
    for (int k = i; k < i + n; k++)
        out[k] = static_cast<std::int16_t>(
            c00[k] + weighed(static_cast<std::int16_t>(c01[k] - c00[k]), low[k], high[k]));
}

// Blocks of 16 let the compiler use vector instructions at -O2; where there are none, as on the
// device's ARMv5, they are 16 plain mixings.
void mix_all(const std::int16_t *c00, const std::int16_t *c01, const std::int16_t *low,
             const std::int16_t *high, int n, std::int16_t *out)
{
    int i = 0;
    for (; i + 16 <= n; i += 16)
        mix_planes(c00, c01, low, high, i, 16, out);
    mix_planes(c00, c01, low, high, i, n - i, out);
}

// The palette entry of pixel x of a row of indices; index_at's arithmetic on unsigned
// pointer-sized values, which the gathering loop uses as addresses without widening them.
template <int BITS>
inline const std::uint8_t *entry_at(const std::uint8_t *palette, const std::uint8_t *row,
                                    std::ptrdiff_t x)
{
    std::size_t u = static_cast<std::size_t>(x), i;
    if (BITS == 8)
        i = row[u];
    else if (BITS == 16)
        i = row[2 * u] | static_cast<std::size_t>(row[2 * u + 1]) << 8;
    else if (BITS == 4)
        i = row[u >> 1] >> (u & 1 ? 0 : 4) & 0x0F;
    else
        i = row[u >> 3] >> (7 - (u & 7)) & 0x01;
    return palette + 4 * i;
}

// zoomSurface's first step for one picture row: its two neighbours of each column gathered into
// planes, then mixed across.
template <int BYTES, int BITS>
void mix_across(const pixel_rows &src, const column_planes &cols, int n, int y, mixed_row *m)
{
    const std::uint8_t *row = src.pixels + y * src.pitch;
    const std::uint8_t *palette = src.palette;
    const std::ptrdiff_t r = src.r, g = src.g, b = src.b;
    std::int16_t first[3][CHUNK], second[3][CHUNK];
    for (int i = 0; i < n; i++) {
        // Indices (BYTES 0 at 1, 4, 8 or 16 bits) read their palette entries.
        const std::uint8_t *c = BYTES ? row + cols.first[i] : entry_at<BITS>(palette, row, cols.first[i]);
        const std::uint8_t *d = BYTES ? row + cols.second[i] : entry_at<BITS>(palette, row, cols.second[i]);
        first[0][i] = c[r];
        first[1][i] = c[g];
        first[2][i] = c[b];
        second[0][i] = d[r];
        second[1][i] = d[g];
        second[2][i] = d[b];
    }
    for (int k = 0; k < 3; k++)
        mix_all(first[k], second[k], cols.low, cols.high, n, m->c[k]);
    m->row = y;
}

template <int BYTES, int BITS>
const mixed_row &mixed_across(const pixel_rows &src, const column_planes &cols, int n, int y,
                              mixed_row *slots, int keep)
{
    for (int k = 0; k < 2; k++)
        if (slots[k].row == y)
            return slots[k];
    mixed_row &m = slots[keep == 0 ? 1 : 0];
    mix_across<BYTES, BITS>(src, cols, n, y, &m);
    return m;
}

// The step down, likewise, and the result in 5-6-5.
inline void mix_down_from(const mixed_row &top, const mixed_row &bottom, std::int16_t low,
                          std::int16_t high, int i, int n, std::uint16_t *__restrict out)
{
    const std::int16_t *__restrict tr = top.c[0], *__restrict tg = top.c[1],
                                   *__restrict tb = top.c[2];
    const std::int16_t *__restrict br = bottom.c[0], *__restrict bg = bottom.c[1],
                                   *__restrict bb = bottom.c[2];
    for (int k = i; k < i + n; k++) {
        int r = tr[k] + weighed(static_cast<std::int16_t>(br[k] - tr[k]), low, high);
        int g = tg[k] + weighed(static_cast<std::int16_t>(bg[k] - tg[k]), low, high);
        int b = tb[k] + weighed(static_cast<std::int16_t>(bb[k] - tb[k]), low, high);
        out[k] = rgb_to_565(static_cast<unsigned>(r), static_cast<unsigned>(g),
                            static_cast<unsigned>(b));
    }
}

void mix_down(const mixed_row &top, const mixed_row &bottom, int ey, int n, std::uint16_t *out)
{
    weight w = weight_of(ey);
    int i = 0;
    for (; i + 16 <= n; i += 16)
        mix_down_from(top, bottom, w.low, w.high, i, 16, out);
    mix_down_from(top, bottom, w.low, w.high, i, n - i, out);
}

// zoomSurface mixes each scaled pixel across two picture rows, then down. Both rows' mixing
// across depends only on the row and the columns, so it is made once per picture row and kept
// while consecutive scaled rows read that row: at 90 % most picture rows serve two scaled rows.
template <int BYTES, int BITS>
void rows_to_565(const pixel_rows &src, const zoom_axis &ax, const zoom_axis &ay, int x0, int y0,
                 int w, int h, std::uint16_t *dst, std::ptrdiff_t dst_stride)
{
    column_planes cols;
    mixed_row slots[2];
    for (int done = 0; done < w; done += CHUNK) {
        int n = w - done < CHUNK ? w - done : CHUNK;
        column_planes_of(ax, BYTES ? BYTES : 1, x0 + done, n, &cols);
        slots[0].row = slots[1].row = -1;
        for (int y = 0; y < h; y++) {
            int p = zoom_position(ay, y0 + y);
            int cy = p >> 16;
            int below = cy < ay.last ? cy + 1 : cy;
            const mixed_row &top = mixed_across<BYTES, BITS>(src, cols, n, cy, slots, -1);
            int kept = &top == &slots[0] ? 0 : 1;
            const mixed_row &bottom = mixed_across<BYTES, BITS>(src, cols, n, below, slots, kept);
            mix_down(top, bottom, p & 0xffff, n, dst + y * dst_stride + done);
        }
    }
}

}  // namespace

void zoom_to_565(const pixel_rows &src, const zoom_axis &ax, const zoom_axis &ay, int x0, int y0,
                 int w, int h, std::uint16_t *dst, std::ptrdiff_t dst_stride)
{
    if (src.bytes == 3)
        rows_to_565<3, 0>(src, ax, ay, x0, y0, w, h, dst, dst_stride);
    else if (src.bytes == 4)
        rows_to_565<4, 0>(src, ax, ay, x0, y0, w, h, dst, dst_stride);
    else if (src.index_bits == 16)
        rows_to_565<0, 16>(src, ax, ay, x0, y0, w, h, dst, dst_stride);
    else if (src.index_bits == 8)
        rows_to_565<0, 8>(src, ax, ay, x0, y0, w, h, dst, dst_stride);
    else if (src.index_bits == 4)
        rows_to_565<0, 4>(src, ax, ay, x0, y0, w, h, dst, dst_stride);
    else
        rows_to_565<0, 1>(src, ax, ay, x0, y0, w, h, dst, dst_stride);
}

void zoom_to_rgba(const pixel_rows &src, const zoom_axis &ax, const zoom_axis &ay, int w, int h,
                  std::uint8_t *dst, std::ptrdiff_t dst_stride)
{
    if (src.bytes == 0) {
        // Indices: each of the four neighbours is its palette entry.
        for (int y = 0; y < h; y++) {
            row r = row_of(src, ay, y);
            std::uint8_t *t = dst + y * dst_stride;
            for (int i = 0; i < w; i++, t += 4) {
                int p = zoom_position(ax, i);
                int cx = p >> 16, ex = p & 0xffff;
                int dx = cx < ax.last ? cx + 1 : cx;
                const std::uint8_t *c00 = palette_entry(src, r.top, cx);
                const std::uint8_t *c01 = palette_entry(src, r.top, dx);
                const std::uint8_t *c10 = palette_entry(src, r.top + r.next, cx);
                const std::uint8_t *c11 = palette_entry(src, r.top + r.next, dx);
                auto mix = [&](int k) {
                    return static_cast<std::uint8_t>(
                        zoom_mix(c00[k], c01[k], c10[k], c11[k], ex, r.ey));
                };
                t[0] = mix(src.r);
                t[1] = mix(src.g);
                t[2] = mix(src.b);
                t[3] = 0xff;
            }
        }
        return;
    }
    column cols[CHUNK];
    for (int done = 0; done < w; done += CHUNK) {
        int n = w - done < CHUNK ? w - done : CHUNK;
        columns(ax, src.bytes, done, n, cols);
        for (int y = 0; y < h; y++) {
            row r = row_of(src, ay, y);
            std::uint8_t *t = dst + y * dst_stride + done * 4;
            for (int i = 0; i < n; i++, t += 4) {
                const std::uint8_t *c00 = r.top + cols[i].offset;
                t[0] = static_cast<std::uint8_t>(mixed(c00, cols[i], r.next, src.r, r.ey));
                t[1] = static_cast<std::uint8_t>(mixed(c00, cols[i], r.next, src.g, r.ey));
                t[2] = static_cast<std::uint8_t>(mixed(c00, cols[i], r.next, src.b, r.ey));
                t[3] = static_cast<std::uint8_t>(
                    src.a < 0 ? 0xff : mixed(c00, cols[i], r.next, src.a, r.ey));
            }
        }
    }
}
