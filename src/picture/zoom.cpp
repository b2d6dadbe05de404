// The smoothing scaler of SDL_gfx 2.0's zoomSurface, one region of the scaled picture at a time.
#include "picture/zoom.h"

#include "picture/blit.h"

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

namespace {

// Where a scaled column reads: its first pixel's byte, the step to the next pixel, the fraction.
struct column {
    int offset;
    int next;
    int ex;
};

constexpr int CHUNK = 256;  // columns made per pass: the window is at most a screen wide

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

template <int BYTES>
void rows_to_565(const pixel_rows &src, const zoom_axis &ax, const zoom_axis &ay, int x0, int y0,
                 int w, int h, std::uint16_t *dst, std::ptrdiff_t dst_stride)
{
    column cols[CHUNK];
    for (int done = 0; done < w; done += CHUNK) {
        int n = w - done < CHUNK ? w - done : CHUNK;
        columns(ax, BYTES, x0 + done, n, cols);
        for (int y = 0; y < h; y++) {
            row r = row_of(src, ay, y0 + y);
            std::uint16_t *t = dst + y * dst_stride + done;
            for (int i = 0; i < n; i++) {
                const std::uint8_t *c00 = r.top + cols[i].offset;
                unsigned red = static_cast<unsigned>(mixed(c00, cols[i], r.next, src.r, r.ey));
                unsigned green = static_cast<unsigned>(mixed(c00, cols[i], r.next, src.g, r.ey));
                unsigned blue = static_cast<unsigned>(mixed(c00, cols[i], r.next, src.b, r.ey));
                t[i] = rgb_to_565(red, green, blue);
            }
        }
    }
}

}  // namespace

void zoom_to_565(const pixel_rows &src, const zoom_axis &ax, const zoom_axis &ay, int x0, int y0,
                 int w, int h, std::uint16_t *dst, std::ptrdiff_t dst_stride)
{
    if (src.bytes == 3)
        rows_to_565<3>(src, ax, ay, x0, y0, w, h, dst, dst_stride);
    else
        rows_to_565<4>(src, ax, ay, x0, y0, w, h, dst, dst_stride);
}

void zoom_to_rgba(const pixel_rows &src, const zoom_axis &ax, const zoom_axis &ay, int w, int h,
                  std::uint8_t *dst, std::ptrdiff_t dst_stride)
{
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
