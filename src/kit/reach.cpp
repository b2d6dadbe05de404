// Tap reach: prefix sums over the screen's free pixels, asked once per point of a hit area.
#include "kit/reach.h"

#include <algorithm>
#include <climits>

#include "base/config.h"

tap_screen::tap_screen(const area &thumb, const area &title)
    : sum_(static_cast<std::size_t>((SCREEN_W + 1) * (SCREEN_H + 1)), 0)
{
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            int free = !on_thumbnail(x, y, thumb) && !on_title(x, y, title) ? 1 : 0;
            auto at = [](int cx, int cy) { return static_cast<std::size_t>(cy * (SCREEN_W + 1) + cx); };
            sum_[at(x + 1, y + 1)] = free + sum_[at(x, y + 1)] + sum_[at(x + 1, y)] - sum_[at(x, y)];
        }
}

bool tap_screen::any_free(int x0, int y0, int x1, int y1) const
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, SCREEN_W - 1);
    y1 = std::min(y1, SCREEN_H - 1);
    if (x0 > x1 || y0 > y1)
        return false;
    auto at = [](int cx, int cy) { return static_cast<std::size_t>(cy * (SCREEN_W + 1) + cx); };
    return sum_[at(x1 + 1, y1 + 1)] - sum_[at(x0, y1 + 1)] - sum_[at(x1 + 1, y0)] + sum_[at(x0, y0)] > 0;
}

view_range view_offsets(int picture, int screen)
{
    int d = picture - screen;
    return {std::min(0, d), std::max(0, d)};
}

bool reachable(const tap_screen &screen, int sx, int sy, view_range vx, view_range vy)
{
    // In 64 bits, then cut to just around the screen: a point may lie at either end of int.
    auto screen_at = [](int p, int offset, int size) {
        long long v = static_cast<long long>(p) - offset;
        return static_cast<int>(std::min<long long>(std::max<long long>(v, -1), size));
    };
    return screen.any_free(screen_at(sx, vx.hi, SCREEN_W), screen_at(sy, vy.hi, SCREEN_H),
                           screen_at(sx, vx.lo, SCREEN_W), screen_at(sy, vy.lo, SCREEN_H));
}

std::vector<station_reach> station_reaches(const int *xs, const int *ys, int count, int map_w,
                                           int map_h, const area &thumb, const area &title)
{
    tap_screen screen(thumb, title);
    view_range vx = view_offsets(map_w, SCREEN_W), vy = view_offsets(map_h, SCREEN_H);
    const int r = STATION_REACH - 1;
    std::vector<station_reach> out(static_cast<std::size_t>(count));
    for (int k = 0; k < count; k++) {
        station_reach &s = out[static_cast<std::size_t>(k)];
        for (int dy = -r; dy <= r; dy++)
            for (int dx = -r; dx <= r; dx++) {
                // A station at the ends of int: points past them are no tap's, and its own.
                long long lx = static_cast<long long>(xs[k]) + dx;
                long long ly = static_cast<long long>(ys[k]) + dy;
                s.points++;
                if (lx < INT_MIN || lx > INT_MAX || ly < INT_MIN || ly > INT_MAX)
                    continue;
                int px = static_cast<int>(lx), py = static_cast<int>(ly);
                int owner = station_at(px, py, 0, 0, 1.0f, xs, ys, count);
                if (owner != k) {
                    s.taken++;
                    if (std::find(s.takers.begin(), s.takers.end(), owner) == s.takers.end())
                        s.takers.push_back(owner);
                } else if (reachable(screen, px, py, vx, vy)) {
                    s.tappable++;
                }
            }
        std::sort(s.takers.begin(), s.takers.end());
    }
    return out;
}
