// The pixels of view --pick's mark at a picked point.
#include "mark.h"

#include <cstdlib>

namespace {

bool on_cross(int dx, int dy)
{
    int d = dx == 0 ? std::abs(dy) : dy == 0 ? std::abs(dx) : 0;
    return d > MARK_GAP && d <= MARK_ARM;
}

bool inside(int x, int y, const area &a)
{
    return x >= a.x && y >= a.y && x < a.x + a.w && y < a.y + a.h;
}

bool in_gap(int dx, int dy)
{
    return std::abs(dx) <= MARK_GAP && std::abs(dy) <= MARK_GAP;
}

}  // namespace

int pick_mark(int x, int y, int screen_w, int screen_h, const area &thumb, const area &title,
              mark_pixel *out)
{
    const int reach = MARK_ARM + 1;
    int n = 0;
    for (int dy = -reach; dy <= reach; dy++)
        for (int dx = -reach; dx <= reach; dx++) {
            bool cross = on_cross(dx, dy), edge = false;
            for (int ny = -1; !cross && !edge && ny <= 1; ny++)
                for (int nx = -1; nx <= 1; nx++)
                    edge = edge || on_cross(dx + nx, dy + ny);
            if ((!cross && !edge) || in_gap(dx, dy))
                continue;
            int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= screen_w || py >= screen_h || inside(px, py, thumb) ||
                inside(px, py, title))
                continue;
            out[n++] = {px, py, !cross};
        }
    return n;
}

area mark_bounds(int x, int y, int screen_w, int screen_h)
{
    const int reach = MARK_ARM + 1;
    int left = x - reach < 0 ? 0 : x - reach, top = y - reach < 0 ? 0 : y - reach;
    int right = x + reach + 1 > screen_w ? screen_w : x + reach + 1;
    int bottom = y + reach + 1 > screen_h ? screen_h : y + reach + 1;
    if (right <= left || bottom <= top)
        return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}
