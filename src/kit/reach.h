// Which stations a tap can reach, free of SDL: the viewer's own tap tests (thumbnail, title,
// station_at) asked for every point of every hit area, over every pan the view allows, and
// at one pan.
#pragma once

#include <cstdint>
#include <vector>

#include "base/config.h"
#include "map/geometry.h"

// A station whose taps reach fewer of its points than this at any one pan is hard to tap: less
// than the 7 x 7 quarter of its hit area that a station on a corner of the picture keeps.
constexpr int FEW_POINTS = STATION_REACH * STATION_REACH;
// A hit area's side: the points closer than STATION_REACH on either side of a station.
constexpr int HIT_SIDE = 2 * STATION_REACH - 1;

// The screen pixels whose taps reach the station test: not the thumbnail, not the title.
class tap_screen {
public:
    // Without top_row, the screen's top pixel row counts as no such pixel either.
    tap_screen(const area &thumb_area, const area &title_area, bool top_row = true);
    // Whether some pixel of [x0, x1] x [y0, y1] (cut to the screen) is such a pixel.
    bool any_free(int x0, int y0, int x1, int y1) const;
    // Whether [x0, x1] x [y0, y1] lies on the screen and holds only such pixels.
    bool all_free(int x0, int y0, int x1, int y1) const;
    bool free_at(int x, int y) const { return all_free(x, y, x, y); }

private:
    std::vector<int> sum_;  // free pixels above and left of each corner
};

struct view_range {
    int lo, hi;  // the viewport offsets the view can take along one axis
};

// Offsets that pans and thumbnail taps reach for a picture of the given size: from 0 to
// picture - screen, either way round when the picture is the smaller.
view_range view_offsets(int picture, int screen);

// Whether a tap can land on point (sx, sy) of the shown picture, whatever the pan.
bool reachable(const tap_screen &screen, int sx, int sy, view_range vx, view_range vy);

// What one pan of the view, the best for a station, lets taps reach of its own points.
struct pan_reach {
    int count = 0;        // its own points a tap reaches
    int under_thumb = 0;  // its own points under the thumbnail then
    int under_title = 0;  // under the title label
    int off_screen = 0;   // past the screen's edges
};

// A map's view at 100 %: what one pan lets taps reach of a station's hit area.
class tap_view {
public:
    tap_view(int map_w, int map_h, const area &thumb_area, const area &title_area);
    const tap_screen &screen() const { return screen_; }
    view_range vx() const { return vx_; }
    view_range vy() const { return vy_; }

    // Whether one pan lets taps reach every point of the hit area of a station at (x, y).
    bool whole(int x, int y) const;
    // The position in the picture nearest (x, y), by the pixels across plus those down, where
    // whole holds; false when none lies within a screen's width and height of it. The view alone
    // decides: other stations, which the maker may move too, are not asked.
    bool nearest_whole(int x, int y, int *nx, int *ny) const;
    // The best pan for a station at (x, y) whose own points are rows: bit i of rows[j] is the
    // point (x - STATION_REACH + 1 + i, y - STATION_REACH + 1 + j).
    pan_reach at_once(int x, int y, const std::uint16_t rows[HIT_SIDE]) const;

private:
    tap_screen screen_;
    area thumb_;
    int map_w_, map_h_;
    view_range vx_, vy_;
    std::vector<int> clear_;            // prefix sums of the hit areas' corners where one fits clear
    std::vector<std::uint16_t> spans_;  // per row and column, bit i: the pixel i to the right is free
    bool any_clear_ = false;
    int clear_count(int x0, int y0, int x1, int y1) const;
};

struct station_reach {
    int points = 0;            // points of the map within its reach
    int taken = 0;             // of those, the ones an earlier station owns
    std::vector<int> takers;   // those earlier stations, in order
    int tappable = 0;          // points it owns that a tap reaches at 100 %, at some pan
    pan_reach best;            // the most of them that one pan lets a tap reach
    bool moved = false;        // with best.count under FEW_POINTS, a position whole holds at:
    int move_x = 0, move_y = 0;
};

// For each station of xs/ys (count of them), what the viewer makes of taps near it at 100 %
// on a map of map_w x map_h. Zoomed out, the map's corners only move further under the
// thumbnail and the title, so 100 % is where a tap reaches most.
std::vector<station_reach> station_reaches(const int *xs, const int *ys, int count, int map_w,
                                           int map_h, const area &thumb, const area &title);
