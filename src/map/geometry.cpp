// Map view arithmetic: integer products before their divisions, single-precision zoom.
#include "map/geometry.h"

#include "base/config.h"

int centre_offset(int picture_size, int screen_size) { return (picture_size - screen_size) / 2; }

float ratio_limit(int w, int h, int screen_w, int screen_h)
{
    float by_width = static_cast<float>(screen_w) / static_cast<float>(w);
    float by_height = static_cast<float>(screen_h) / static_cast<float>(h);
    return by_width > by_height ? by_width : by_height;
}

float thumb_factor(int w, int h)
{
    float r1 = static_cast<float>(THUMB_BOX_W) / static_cast<float>(w);
    float r2 = static_cast<float>(THUMB_BOX_H) / static_cast<float>(h);
    return r1 < r2 ? r1 : r2;
}

int pan(int offset, int delta, int picture_size, int screen_size)
{
    int v = offset + delta;
    if (delta < 0 && v < 0)
        v = 0;
    if (delta > 0 && v > picture_size - screen_size)
        v = picture_size - screen_size;
    return v;
}

bool on_thumbnail(int x, int y, const area &thumb) { return x > thumb.x && y < thumb.h; }

int thumb_centre(int tap, int thumb_origin, int thumb_size, int picture_size, int screen_size)
{
    if (thumb_size <= 0)
        return 0;
    long long v = static_cast<long long>(tap - thumb_origin) * picture_size / thumb_size -
                  screen_size / 2;
    if (v < 0)
        v = 0;
    if (v + screen_size > picture_size)
        v = picture_size - screen_size;
    return static_cast<int>(v);
}

float zoom_next(float ratio, float limit)
{
    float next = static_cast<float>(static_cast<double>(ratio) - ZOOM_STEP);
    if (next < limit || static_cast<double>(next) < ZOOM_LOWEST)
        next = 1.0f;
    return next;
}

void zoom_recentre(area *view, int w0, int new_w, int new_h)
{
    int cx = view->x + view->w / 2;
    int cy = view->y + view->h / 2;
    float f = static_cast<float>(new_w) / static_cast<float>(w0);
    // The offsets live in signed 16-bit fields.
    int x = static_cast<short>(static_cast<int>(static_cast<float>(cx) * f) - view->w / 2);
    int y = static_cast<short>(static_cast<int>(static_cast<float>(cy) * f) - view->h / 2);
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (x + view->w > new_w)
        x = new_w - view->w;
    if (y + view->h > new_h)
        y = new_h - view->h;
    view->x = x;
    view->y = y;
}

area marker(const area &view, const area &thumb, int picture_w, int picture_h, int screen_w,
            int screen_h)
{
    area m = {0, 0, 0, 0};
    if (picture_w <= 0 || picture_h <= 0)
        return m;
    m.x = static_cast<int>(static_cast<long long>(view.x) * thumb.w / picture_w) + thumb.x;
    m.y = static_cast<int>(static_cast<long long>(view.y) * thumb.h / picture_h) + thumb.y;
    m.w = static_cast<int>(static_cast<long long>(screen_w) * thumb.w / picture_w);
    m.h = static_cast<int>(static_cast<long long>(screen_h) * thumb.h / picture_h);
    return m;
}

bool on_title(int x, int y, const area &title) { return x < title.w && y != 0 && y < title.h; }

void tap_point(int tap_x, int tap_y, int view_x, int view_y, float ratio, int *x, int *y)
{
    *x = view_x + tap_x;
    *y = view_y + tap_y;
    if (ratio != 1.0f) {
        *x = static_cast<int>(static_cast<float>(*x) / ratio);
        *y = static_cast<int>(static_cast<float>(*y) / ratio);
    }
}

int station_at(int tap_x, int tap_y, int view_x, int view_y, float ratio, const int *xs,
               const int *ys, int count)
{
    int x, y;
    tap_point(tap_x, tap_y, view_x, view_y, ratio, &x, &y);
    for (int k = 0; k < count; k++) {
        long long dx = static_cast<long long>(x) - xs[k];
        long long dy = static_cast<long long>(y) - ys[k];
        if (dx < 0)
            dx = -dx;
        if (dy < 0)
            dy = -dy;
        if (dx < STATION_REACH && dy < STATION_REACH)
            return k;
    }
    return -1;
}
