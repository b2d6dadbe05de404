// Pixel arithmetic of the map view, free of SDL so that tests can drive it with tables.
#pragma once

#include "picture/area.h"

// Viewport offset that centres a picture on the screen; negative when it is smaller.
int centre_offset(int picture_size, int screen_size);

// Smallest zoom factor at which a w x h picture still covers the screen.
float ratio_limit(int w, int h, int screen_w, int screen_h);

// Factor that fits a w x h picture into the 120 x 65 thumbnail box.
float thumb_factor(int w, int h);

// An arrow key: delta < 0 stops at 0, delta > 0 at picture_size - screen_size.
int pan(int offset, int delta, int picture_size, int screen_size);

// The thumbnail touches the top and right edges, so only its left and bottom are tested.
bool on_thumbnail(int x, int y, const area &thumb);

// Viewport offset that centres the view on a thumbnail tap, clamped low then high.
int thumb_centre(int tap, int thumb_origin, int thumb_size, int picture_size, int screen_size);

// The factor after one Return: 0.1 less, back to 1.0 below the limit or below 0.1.
float zoom_next(float ratio, float limit);

// Keeps the picture point at the screen's centre there when the picture changes from
// width w0 to a new_w x new_h picture; clamped to the new picture.
void zoom_recentre(area *view, int w0, int new_w, int new_h);

// The viewport marker over the thumbnail for a view of a picture_w x picture_h picture.
area marker(const area &view, const area &thumb, int picture_w, int picture_h, int screen_w,
            int screen_h);

// The title label's tap area: its top pixel row does not count.
bool on_title(int x, int y, const area &title);

// The pixel of the 100 % picture under a screen tap, on a view at (view_x, view_y) of the
// picture scaled by ratio.
void tap_point(int tap_x, int tap_y, int view_x, int view_y, float ratio, int *x, int *y);

// Index of the first station within reach of a screen tap, or -1.
int station_at(int tap_x, int tap_y, int view_x, int view_y, float ratio, const int *xs,
               const int *ys, int count);
