// What the viewer holds in memory with one map shown, free of SDL: the kit's check, its budget
// and import's --fit count a map by this one function.
#pragma once

// The viewer's own resident memory with no map held: code and libraries, the font, the screen,
// the menu and the labels. Measured on the desktop build (VmHWM at start-up on a 1000 x 1000 to
// 4000 x 3000 map, less the pictures counted below: 9.7 to 9.8 MiB); the device's libraries are
// smaller, so the figure errs on the safe side there.
constexpr long long VIEWER_OWN_BYTES = 9950LL * 1024;

// Bytes of the pixels of a w x h surface as the viewer loads a bitmap of `bits` per pixel: 1- and
// 4-bit pictures keep their depth, and every row is padded to four bytes.
long long loaded_bytes(int w, int h, int bits);

// Whether the view reads a map of this depth as loaded, with no 32-bit copy: every depth SDL
// reads. (A 32-bit bitmap whose channels are not whole bytes still gets the copy; so rare a
// layout is left out of the figure.)
bool kept_as_loaded(int bits);

// A 16-bit map is read through tables of all 65536 values: 4 bytes of channels and 2 of 5-6-5.
constexpr long long TABLES_16_BYTES = 65536LL * 6;

struct map_memory {
    long long picture = 0;  // the map picture as loaded, while it is held
    long long copy = 0;     // its 32-bit copy, for the depths the view does not read as loaded
    long long view = 0;     // the screen-sized 5-6-5 part of the map the view makes and keeps
    long long thumb = 0;    // the thumbnail: the file's as loaded, or the 32-bit one made
    long long own = VIEWER_OWN_BYTES;
    long long peak = 0;     // the most held at once, own included
};

// The viewer's memory for a map picture of w x h at `bits` per pixel (as its header says) and a
// thumbnail of thumb_w x thumb_h: thumb_bits is the thumbnail file's depth, or 0 for the one the
// viewer makes from the map.
//
// What load_map holds, in its order: the picture as loaded, which the view reads (a 16-bit one
// with its tables); then the view's part; then the thumbnail, loaded or made from what the view
// reads.
// The peak is the larger of the picture with its copy and all that is kept at the end. A change
// to what load.cpp or view.cpp hold belongs here too.
map_memory map_memory_of(int w, int h, int bits, int thumb_w, int thumb_h, int thumb_bits);
