// A rectangle of pixels, the shape the blits and the view's arithmetic share.
#pragma once

struct area {
    int x, y, w, h;
};
