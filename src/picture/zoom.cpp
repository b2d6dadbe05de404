// The smoothing scaler of SDL_gfx 2.0's zoomSurface, one region of the scaled picture at a time.
#include "picture/zoom.h"

#include <cstring>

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

constexpr int CHUNK = 512;  // columns made per pass: a screen's width
constexpr int SPREAD_MAX = 16384;  // pixels of a row of 1- or 4-bit indices spread at once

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

// t = c00 + (c01 - c00) * ex / 65536 rounded down; t stays between c00 and c01, so zoomSurface's
// mask to 8 bits changes nothing.
inline std::int16_t mixed_one(int c00, int c01, std::int16_t low, std::int16_t high)
{
    return static_cast<std::int16_t>(c00 + weighed(static_cast<std::int16_t>(c01 - c00), low, high));
}

// Where the columns of a part read, made once for all the picture rows the part reads. A column
// reads two pixels, its own and the next (its own again at the last); each is gathered as four
// bytes, the channels where the pixel or its palette entry has them, and the four are mixed
// across as four 16-bit lanes with the column's weight in each.
struct column_table {
    std::ptrdiff_t at[CHUNK];      // the first pixel's byte in a row (8 bits: in the row spread)
    std::ptrdiff_t second[CHUNK];  // the second's likewise
    std::int16_t low[CHUNK];
    std::int16_t high[CHUNK];
    int near_end;  // the columns from here on read at the row's end, one pixel at a time
};

// BYTES 3 or 4 for pixels, else 0 with BITS 8 or 16 for indices (1- and 4-bit ones are spread
// to 8 bits first, from pixel `from` on).
template <int BYTES, int BITS>
void column_table_of(const zoom_axis &ax, int x0, int n, int from, column_table *t)
{
    t->near_end = n;
    for (int i = 0; i < n; i++) {
        int p = zoom_position(ax, x0 + i);
        int cx = p >> 16;
        int dx = cx < ax.last ? cx + 1 : cx;
        weight w = weight_of(p & 0xffff);
        t->low[i] = w.low;
        t->high[i] = w.high;
        // Eight bytes read at a 24-bit pixel, four past its second, or a pair of indices at
        // the last pixel, would read past the row; such columns are the last ones.
        bool near = BYTES == 3 ? cx + 3 > ax.last + 1 : cx == ax.last;
        if (near && t->near_end == n)
            t->near_end = i;
        constexpr int bytes = BYTES ? BYTES : BITS / 8;
        t->at[i] = static_cast<std::ptrdiff_t>(cx - from) * bytes;
        t->second[i] = static_cast<std::ptrdiff_t>(dx - from) * bytes;
    }
}

// Every byte of 1- or 4-bit indices spread to a byte an index, first pixel first.
template <int BITS>
struct spread_table {
    std::uint8_t index[256][8 / BITS];
    constexpr spread_table() : index()
    {
        for (int v = 0; v < 256; v++)
            for (int k = 0; k < 8 / BITS; k++)
                index[v][k] = static_cast<std::uint8_t>(v >> (8 - BITS * (k + 1)) & ((1 << BITS) - 1));
    }
};
template <int BITS>
constexpr spread_table<BITS> spread_of{};

// Pixels from to to of a row of 1- or 4-bit indices, a byte each: the scaler then reads them as
// 8-bit indices. Gathering a pair of indices from their bits cost 7 instructions a column more
// than from bytes; spreading costs 1.5 instructions a pixel (4 bits) or 0.4 (1 bit), and a step
// reads at most ten pixels a column.
template <int BITS>
void spread(const std::uint8_t *row, int from, int to, std::uint8_t *__restrict out)
{
    constexpr int per_byte = 8 / BITS;
    const spread_table<BITS> &table = spread_of<BITS>;
    int x = from;
    for (; x <= to && x % per_byte; x++)
        *out++ = static_cast<std::uint8_t>(index_at(row, BITS, x));
    const std::uint8_t *__restrict s = row + x / per_byte;
    int bytes = (to + 1 - x) / per_byte;
    // Sixteen bytes a pass: the loop's own counting would be as much again as a byte's spreading.
#pragma GCC unroll 16
    for (int i = 0; i < bytes; i++)
        std::memcpy(out + per_byte * i, table.index[s[i]], per_byte);
    out += bytes * per_byte;
    for (x += bytes * per_byte; x <= to; x++)
        *out++ = static_cast<std::uint8_t>(index_at(row, BITS, x));
}

// One picture row's two pixels of each column, four bytes each: as stored (a 24-bit pixel's
// fourth byte is the next pixel's first, never mixed into a channel) or their palette entries
// (red first). The columns at the row's end take each pixel apart, in the same places.
template <int BYTES, int BITS>
void gather(const pixel_rows &src, const column_table &t, int n, const std::uint8_t *row,
            std::uint8_t *__restrict first, std::uint8_t *__restrict second)
{
    const std::uint8_t *palette = src.palette;
    int i = 0;
    // Sixteen columns a pass: the loop's own counting is as much again as a 24-bit column's
    // gathering (at 4 a pass a 24-bit step took 4.74 M at most, at 8 4.59, at 16 4.53).
#pragma GCC unroll 16
    for (; i < t.near_end; i++) {
        std::uint8_t *a = first + 4 * i, *b = second + 4 * i;
        if constexpr (BYTES == 3) {
            std::uint64_t v;  // both pixels in one read
            std::memcpy(&v, row + t.at[i], 8);
            auto low = static_cast<std::uint32_t>(v), next = static_cast<std::uint32_t>(v >> 24);
            std::memcpy(a, &low, 4);
            std::memcpy(b, &next, 4);
        } else if constexpr (BYTES == 4) {
            std::memcpy(a, row + t.at[i], 4);
            std::memcpy(b, row + t.at[i] + 4, 4);
        } else if constexpr (BITS == 8) {
            // Indices widened as unsigned pointer-sized values, which an address scales as it is.
            std::memcpy(a, palette + 4 * std::size_t{row[t.at[i]]}, 4);
            std::memcpy(b, palette + 4 * std::size_t{row[t.at[i] + 1]}, 4);
        } else {
            std::uint32_t v;
            std::memcpy(&v, row + t.at[i], 4);
            std::memcpy(a, palette + 4 * std::size_t{v & 0xFFFF}, 4);
            std::memcpy(b, palette + 4 * std::size_t{v >> 16}, 4);
        }
    }
    for (; i < n; i++) {
        std::uint8_t *a = first + 4 * i, *b = second + 4 * i;
        if constexpr (BYTES != 0) {
            std::memcpy(a, row + t.at[i], BYTES);
            std::memcpy(b, row + t.second[i], BYTES);
        } else if constexpr (BITS == 8) {
            std::memcpy(a, palette + 4 * std::size_t{row[t.at[i]]}, 4);
            std::memcpy(b, palette + 4 * std::size_t{row[t.second[i]]}, 4);
        } else {
            std::uint16_t u, v;
            std::memcpy(&u, row + t.at[i], 2);
            std::memcpy(&v, row + t.second[i], 2);
            std::memcpy(a, palette + 4 * std::size_t{u}, 4);
            std::memcpy(b, palette + 4 * std::size_t{v}, 4);
        }
    }
}

// A picture row mixed across for the current columns, in three planes, and which row it is.
struct mixed_row {
    int row = -1;
    std::int16_t c[3][CHUNK];  // red, green, blue
};

// The three channels of n columns mixed across from their two pixels' four bytes, R, G and B
// being the channels' bytes, in blocks of 16 that the compiler makes vector instructions at -O2
// (plain mixings where there are none, as on the device's ARMv5).
template <int R, int G, int B>
inline void mix_columns(const std::uint8_t *__restrict a, const std::uint8_t *__restrict b,
                        const std::int16_t *__restrict low, const std::int16_t *__restrict high,
                        int i, int n, std::int16_t *__restrict r, std::int16_t *__restrict g,
                        std::int16_t *__restrict bl)
{
    for (int k = i; k < i + n; k++) {
        r[k] = mixed_one(a[4 * k + R], b[4 * k + R], low[k], high[k]);
        g[k] = mixed_one(a[4 * k + G], b[4 * k + G], low[k], high[k]);
        bl[k] = mixed_one(a[4 * k + B], b[4 * k + B], low[k], high[k]);
    }
}

template <int R, int G, int B>
void mix_across(const std::uint8_t *a, const std::uint8_t *b, const column_table &t, int n,
                mixed_row *m)
{
    int i = 0;
    for (; i + 16 <= n; i += 16)
        mix_columns<R, G, B>(a, b, t.low, t.high, i, 16, m->c[0], m->c[1], m->c[2]);
    mix_columns<R, G, B>(a, b, t.low, t.high, i, n - i, m->c[0], m->c[1], m->c[2]);
}

// The step down, likewise, and the result in 5-6-5, in 16-bit lanes throughout: blue moved
// down in 32 bits would make the compiler widen every lane.
inline void mix_down_from(const mixed_row &top, const mixed_row &bottom, std::int16_t low,
                          std::int16_t high, int i, int n, std::uint16_t *__restrict out)
{
    const std::int16_t *__restrict tr = top.c[0], *__restrict tg = top.c[1],
                                   *__restrict tb = top.c[2];
    const std::int16_t *__restrict br = bottom.c[0], *__restrict bg = bottom.c[1],
                                   *__restrict bb = bottom.c[2];
    for (int k = i; k < i + n; k++) {
        auto r = static_cast<std::uint16_t>(mixed_one(tr[k], br[k], low, high));
        auto g = static_cast<std::uint16_t>(mixed_one(tg[k], bg[k], low, high));
        auto b = static_cast<std::uint16_t>(mixed_one(tb[k], bb[k], low, high));
        out[k] = static_cast<std::uint16_t>((r & 0xF8u) << 8 | (g & 0xFCu) << 3 |
                                            static_cast<std::uint16_t>(b >> 3));
    }
}

// Blocks of 8, one vector of each channel: blocks of 16 cost the compiler's loop over two.
void mix_down(const mixed_row &top, const mixed_row &bottom, int ey, int n, std::uint16_t *out)
{
    weight w = weight_of(ey);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        mix_down_from(top, bottom, w.low, w.high, i, 8, out);
    mix_down_from(top, bottom, w.low, w.high, i, n - i, out);
}

// A pixel's four bytes where the 5-6-5 conversion reads them: the layouts other than the two it
// knows are moved to red first.
enum class word_order { blue_first, red_first, other };

word_order order_of(const pixel_rows &src)
{
    if (src.bytes == 0 || (src.r == 0 && src.g == 1 && src.b == 2))
        return word_order::red_first;
    if (src.r == 2 && src.g == 1 && src.b == 0)
        return word_order::blue_first;
    return word_order::other;
}

// The parts' scratch, kept program-wide: a step's tables are made once for all its rows.
struct part_scratch {
    column_table columns;
    int from, to;                         // the pixels a row of 1- or 4-bit indices is spread for
    std::uint8_t spread[SPREAD_MAX + 8];  // that row spread
    alignas(16) std::uint8_t first[4 * CHUNK];
    alignas(16) std::uint8_t second[4 * CHUNK];
    mixed_row slots[2];
};
part_scratch scratch;

template <int BYTES, int BITS>
const mixed_row &mixed_across(const pixel_rows &src, word_order order, int n, int y, int keep)
{
    for (int k = 0; k < 2; k++)
        if (scratch.slots[k].row == y)
            return scratch.slots[k];
    mixed_row &m = scratch.slots[keep == 0 ? 1 : 0];
    const std::uint8_t *row = src.pixels + y * src.pitch;
    if constexpr (BYTES == 0 && BITS < 8) {
        spread<BITS>(row, scratch.from, scratch.to, scratch.spread);
        gather<0, 8>(src, scratch.columns, n, scratch.spread, scratch.first, scratch.second);
    } else {
        gather<BYTES, BITS>(src, scratch.columns, n, row, scratch.first, scratch.second);
    }
    if (order == word_order::other)
        for (int i = 0; i < 4 * n; i += 4) {
            std::uint8_t *q = scratch.first + i, *u = scratch.second + i;
            std::uint8_t c[4] = {q[src.r], q[src.g], q[src.b], 0},
                         d[4] = {u[src.r], u[src.g], u[src.b], 0};
            std::memcpy(q, c, 4);
            std::memcpy(u, d, 4);
        }
    if (order == word_order::blue_first)
        mix_across<2, 1, 0>(scratch.first, scratch.second, scratch.columns, n, &m);
    else
        mix_across<0, 1, 2>(scratch.first, scratch.second, scratch.columns, n, &m);
    m.row = y;
    return m;
}

// zoomSurface mixes each scaled pixel across two picture rows, then down. Both rows' mixing
// across depends only on the row and the columns, so it is made once per picture row and kept
// while consecutive scaled rows read that row: at 90 % most picture rows serve two scaled rows.
template <int BYTES, int BITS>
void rows_to_565(const pixel_rows &src, const zoom_axis &ax, const zoom_axis &ay, int x0, int y0,
                 int w, int h, std::uint16_t *dst, std::ptrdiff_t dst_stride)
{
    word_order order = order_of(src);
    for (int done = 0, n = 0; done < w; done += n) {
        n = w - done < CHUNK ? w - done : CHUNK;
        int from = 0;
        if constexpr (BYTES == 0 && BITS < 8) {
            // The pixels the columns read, spread to bytes; as many columns as they fit.
            from = zoom_position(ax, x0 + done) >> 16;
            auto to_of = [&](int i) {
                int cx = zoom_position(ax, x0 + done + i) >> 16;
                return cx < ax.last ? cx + 1 : cx;
            };
            while (n > 1 && to_of(n - 1) - from >= SPREAD_MAX)
                n /= 2;
            scratch.from = from;
            scratch.to = to_of(n - 1);
        }
        column_table_of<BYTES, (BITS < 8 ? 8 : BITS)>(ax, x0 + done, n, from, &scratch.columns);
        scratch.slots[0].row = scratch.slots[1].row = -1;
        for (int y = 0; y < h; y++) {
            int p = zoom_position(ay, y0 + y);
            int cy = p >> 16;
            int below = cy < ay.last ? cy + 1 : cy;
            const mixed_row &top = mixed_across<BYTES, BITS>(src, order, n, cy, -1);
            int kept = &top == &scratch.slots[0] ? 0 : 1;
            const mixed_row &bottom = mixed_across<BYTES, BITS>(src, order, n, below, kept);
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
