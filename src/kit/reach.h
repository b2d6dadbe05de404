// Which stations a tap can reach, free of SDL: the viewer's own tap tests (thumbnail, title,
// station_at) asked for every point of every hit area, over every pan the view allows.
#pragma once

#include <vector>

#include "map/geometry.h"

// The screen pixels whose taps reach the station test: not the thumbnail, not the title.
class tap_screen {
public:
    tap_screen(const area &thumb, const area &title);
    // Whether some pixel of [x0, x1] x [y0, y1] (cut to the screen) is such a pixel.
    bool any_free(int x0, int y0, int x1, int y1) const;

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

struct station_reach {
    int points = 0;            // points of the map within its reach
    int taken = 0;             // of those, the ones an earlier station owns
    std::vector<int> takers;   // those earlier stations, in order
    int tappable = 0;          // points it owns that a tap reaches at 100 %
};

// For each station of xs/ys (count of them), what the viewer makes of taps near it at 100 %
// on a map of map_w x map_h. Zoomed out, the map's corners only move further under the
// thumbnail and the title, so 100 % is where a tap reaches most.
std::vector<station_reach> station_reaches(const int *xs, const int *ys, int count, int map_w,
                                           int map_h, const area &thumb, const area &title);
