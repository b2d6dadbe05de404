// Fitting a map to the device's memory: the largest size of its shape within a budget, and
// where its stations land on the picture scaled to it.
#pragma once

#include <functional>

// What the viewer holds in memory for a w x h map, in bytes; grows with w and with h.
using map_need = std::function<long long(int w, int h)>;

// The height of a w x h picture scaled to width to, rounded to the nearest pixel, at least 1.
int scaled_height(int w, int h, int to);

// The largest width (and its scaled_height) of a w x h picture whose need is at most budget;
// false when not even a width of 1 fits.
bool largest_fit(int w, int h, long long budget, const map_need &need, int *fit_w, int *fit_h);

// Position p of an axis of from pixels on the same axis scaled to to pixels: the pixel whose
// span holds p's centre, so that a station keeps to the point it marks.
int scaled_coordinate(int p, int from, int to);
