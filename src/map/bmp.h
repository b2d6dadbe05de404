// The size fields of a Windows bitmap's header, read before SDL's reader sees the file.
#pragma once

#include <cstddef>

struct bmp_header {
    int width;       // as stored
    int height;      // negative for a top-down picture
    int bits;        // bits per pixel
};

// Reads the header from the first bytes of a file; false when they are no bitmap header.
bool parse_bmp_header(const unsigned char *bytes, std::size_t n, bmp_header *out);

// Whether SDL 1.2 can hold the picture: every row addressable by a 16-bit pitch at the
// depth SDL loads it in, the width within 1 to max_w and the height within 1 to max_h.
bool bmp_fits(const bmp_header &h, int max_w, int max_h);
