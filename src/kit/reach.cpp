// Tap reach: prefix sums over the screen's free pixels, asked once per point of a hit area.
#include "kit/reach.h"

#include <algorithm>
#include <bitset>
#include <climits>

#include "base/config.h"

static_assert(HIT_SIDE <= 16, "a row of a hit area fits 16 bits");

tap_screen::tap_screen(const area &thumb, const area &title, bool top_row)
    : sum_(static_cast<std::size_t>((SCREEN_W + 1) * (SCREEN_H + 1)), 0)
{
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            int free = !on_thumbnail(x, y, thumb) && !on_title(x, y, title) && (top_row || y > 0) ? 1 : 0;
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

bool tap_screen::all_free(int x0, int y0, int x1, int y1) const
{
    if (x0 < 0 || y0 < 0 || x1 >= SCREEN_W || y1 >= SCREEN_H || x0 > x1 || y0 > y1)
        return false;
    auto at = [](int cx, int cy) { return static_cast<std::size_t>(cy * (SCREEN_W + 1) + cx); };
    int free = sum_[at(x1 + 1, y1 + 1)] - sum_[at(x0, y1 + 1)] - sum_[at(x1 + 1, y0)] + sum_[at(x0, y0)];
    return free == (x1 - x0 + 1) * (y1 - y0 + 1);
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

namespace {

constexpr int R = STATION_REACH - 1;                 // a hit area reaches this far each way
constexpr int CORNERS_W = SCREEN_W - HIT_SIDE + 1;   // places of a hit area's corner, on screen
constexpr int CORNERS_H = SCREEN_H - HIT_SIDE + 1;
constexpr int SPANS_W = SCREEN_W + HIT_SIDE - 1;     // from HIT_SIDE - 1 left of the screen

std::size_t corner_at(int cx, int cy) { return static_cast<std::size_t>(cy * (CORNERS_W + 1) + cx); }

// The screen columns or rows where a station's hit area starts over a pan's offsets, cut to lo..hi.
bool starts(int p, view_range v, int lo, int hi, int *from, int *to)
{
    long long a = static_cast<long long>(p) - R - v.hi, b = static_cast<long long>(p) - R - v.lo;
    if (b < lo || a > hi)
        return false;
    *from = static_cast<int>(std::max<long long>(a, lo));
    *to = static_cast<int>(std::min<long long>(b, hi));
    return true;
}

int bits(std::uint16_t v) { return static_cast<int>(std::bitset<16>(v).count()); }

}  // namespace

tap_view::tap_view(int map_w, int map_h, const area &thumb, const area &title)
    : screen_(thumb, title), thumb_(thumb), map_w_(map_w), map_h_(map_h),
      vx_(view_offsets(map_w, SCREEN_W)), vy_(view_offsets(map_h, SCREEN_H))
{
    clear_.assign(static_cast<std::size_t>((CORNERS_W + 1) * (CORNERS_H + 1)), 0);
    for (int y = 0; y < CORNERS_H; y++)
        for (int x = 0; x < CORNERS_W; x++) {
            int clear = screen_.all_free(x, y, x + HIT_SIDE - 1, y + HIT_SIDE - 1) ? 1 : 0;
            clear_[corner_at(x + 1, y + 1)] =
                clear + clear_[corner_at(x, y + 1)] + clear_[corner_at(x + 1, y)] - clear_[corner_at(x, y)];
        }
    any_clear_ = clear_.back() > 0;
    spans_.assign(static_cast<std::size_t>(SPANS_W * SCREEN_H), 0);
    for (int y = 0; y < SCREEN_H; y++) {
        unsigned span = 0;
        for (int s = -(HIT_SIDE - 1); s < SCREEN_W; s++) {
            int enters = s + HIT_SIDE - 1;  // the pixel that comes in as bit HIT_SIDE - 1
            span = span >> 1 | (enters < SCREEN_W && screen_.free_at(enters, y) ? 1u << (HIT_SIDE - 1) : 0u);
            spans_[static_cast<std::size_t>(y * SPANS_W + s + HIT_SIDE - 1)] = static_cast<std::uint16_t>(span);
        }
    }
}

int tap_view::clear_count(int x0, int y0, int x1, int y1) const
{
    return clear_[corner_at(x1 + 1, y1 + 1)] - clear_[corner_at(x0, y1 + 1)] -
           clear_[corner_at(x1 + 1, y0)] + clear_[corner_at(x0, y0)];
}

bool tap_view::whole(int x, int y) const
{
    int x0, x1, y0, y1;
    return starts(x, vx_, 0, CORNERS_W - 1, &x0, &x1) && starts(y, vy_, 0, CORNERS_H - 1, &y0, &y1) &&
           clear_count(x0, y0, x1, y1) > 0;
}

bool tap_view::nearest_whole(int x, int y, int *nx, int *ny) const
{
    if (!any_clear_)
        return false;
    auto try_at = [&](long long cx, long long cy) {
        if (cx < 0 || cy < 0 || cx >= map_w_ || cy >= map_h_ ||
            !whole(static_cast<int>(cx), static_cast<int>(cy)))
            return false;
        *nx = static_cast<int>(cx);
        *ny = static_cast<int>(cy);
        return true;
    };
    // Rings of equal distance; on each, moves across before moves down, down before up.
    for (long long d = 0; d <= SCREEN_W + SCREEN_H; d++)
        for (long long down = 0; down <= d; down++) {
            long long across = d - down;
            for (long long dy : {down, -down})
                for (long long dx : {-across, across})
                    if (try_at(x + dx, y + dy))
                        return true;
        }
    return false;
}

pan_reach tap_view::at_once(int x, int y, const std::uint16_t rows[HIT_SIDE]) const
{
    pan_reach best;
    int own = 0;
    for (int j = 0; j < HIT_SIDE; j++)
        own += bits(rows[j]);
    if (whole(x, y)) {
        best.count = own;
        return best;
    }
    int x0, x1, y0, y1;
    if (!starts(x, vx_, -(HIT_SIDE - 1), SCREEN_W - 1, &x0, &x1) ||
        !starts(y, vy_, -(HIT_SIDE - 1), SCREEN_H - 1, &y0, &y1)) {
        best.off_screen = own;
        return best;
    }
    // Every place the hit area's corner can take on the screen, lowest first; of equal reach,
    // the one with most of the area on the screen, so that what covers the rest is told.
    int best_x = x0, best_y = y1, most = -1, most_shown = -1;
    for (int sy = y1; sy >= y0 && most < own; sy--)
        for (int sx = x0; sx <= x1 && most < own; sx++) {
            unsigned columns = 0;  // the area's columns on the screen
            for (int i = 0; i < HIT_SIDE; i++)
                columns |= sx + i >= 0 && sx + i < SCREEN_W ? 1u << i : 0u;
            int n = 0, shown = 0;
            for (int j = std::max(0, -sy); j < HIT_SIDE && sy + j < SCREEN_H; j++) {
                n += bits(static_cast<std::uint16_t>(
                    rows[j] & spans_[static_cast<std::size_t>((sy + j) * SPANS_W + sx + HIT_SIDE - 1)]));
                shown += bits(static_cast<std::uint16_t>(rows[j] & columns));
            }
            if (n > most || (n == most && shown > most_shown)) {
                most = n;
                most_shown = shown;
                best_x = sx;
                best_y = sy;
            }
        }
    best.count = most;
    for (int j = 0; j < HIT_SIDE; j++)
        for (int i = 0; i < HIT_SIDE; i++) {
            if (!(rows[j] >> i & 1))
                continue;
            int px = best_x + i, py = best_y + j;
            if (px < 0 || py < 0 || px >= SCREEN_W || py >= SCREEN_H)
                best.off_screen++;
            else if (screen_.free_at(px, py))
                continue;
            else if (on_thumbnail(px, py, thumb_))
                best.under_thumb++;
            else
                best.under_title++;
        }
    return best;
}

std::vector<station_reach> station_reaches(const int *xs, const int *ys, int count, int map_w,
                                           int map_h, const area &thumb, const area &title)
{
    tap_view view(map_w, map_h, thumb, title);
    const tap_screen &screen = view.screen();
    view_range vx = view.vx(), vy = view.vy();
    const int r = STATION_REACH - 1;
    std::vector<station_reach> out(static_cast<std::size_t>(count));
    for (int k = 0; k < count; k++) {
        station_reach &s = out[static_cast<std::size_t>(k)];
        std::uint16_t own[HIT_SIDE] = {};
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
                    continue;
                }
                own[dy + r] = static_cast<std::uint16_t>(own[dy + r] | 1u << (dx + r));
                if (reachable(screen, px, py, vx, vy))
                    s.tappable++;
            }
        std::sort(s.takers.begin(), s.takers.end());
        s.best = view.at_once(xs[k], ys[k], own);
        // Only a station whose hit area touches the picture is told where to go.
        long long x = xs[k], y = ys[k];
        if (s.best.count < FEW_POINTS && x >= -r && y >= -r && x < map_w + r && y < map_h + r) {
            int nx, ny;
            s.moved = view.nearest_whole(xs[k], ys[k], &nx, &ny) && (nx != xs[k] || ny != ys[k]);
            s.move_x = s.moved ? nx : 0;
            s.move_y = s.moved ? ny : 0;
        }
    }
    return out;
}
