// What the kit knows of the device folder, taken from the viewer's own paths and constants.
#pragma once

#include <string>

// A path of the viewer's (paths.h) as it lies under a data folder: "subway/exit.bmp".
std::string under_root(const char *viewer_path);

// The information page's four pictures, in the order the page loads them.
struct page_picture {
    const char *path;       // the viewer's path of it (paths.h)
    const char *stem;       // its name without ".bmp", as a SOURCE folder names it
    int w_max, h_max;       // the largest that fits its place
    const char *place;      // why it may be no larger
    const char *without;    // what the page does when it cannot be loaded
};
extern const page_picture page_pictures[4];
