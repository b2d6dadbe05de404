// The mark that view --pick draws over the viewer's frame at a picked point: which pixels, free
// of SDL.
#pragma once

#include "picture/area.h"

constexpr int MARK_ARM = 6;  // the cross reaches as far as a station's hit area
constexpr int MARK_GAP = 1;  // the picked pixel and those around it keep showing the map
constexpr int MARK_SIDE = 2 * MARK_ARM + 3;  // the square the mark and its outline fit in
constexpr int MOST_MARK_PIXELS = MARK_SIDE * MARK_SIDE;

struct mark_pixel {
    int x, y;
    bool outline;  // the dark edge around the bright cross
};

// The pixels of the mark at (x, y) on a screen of screen_w x screen_h: a bright cross from
// MARK_GAP + 1 to MARK_ARM pixels out along each axis, outlined in dark, cut to the screen and
// leaving out the rectangles of the thumbnail and the title, which the viewer draws over
// the map. out has
// room for MOST_MARK_PIXELS; returns how many it holds.
int pick_mark(int x, int y, int screen_w, int screen_h, const area &thumb, const area &title,
              mark_pixel *out);

// The square of the mark at (x, y) cut to the screen; empty (w or h 0) when none of it is on it.
area mark_bounds(int x, int y, int screen_w, int screen_h);
