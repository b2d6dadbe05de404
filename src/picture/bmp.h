// The header fields of a Windows bitmap, read and checked before SDL's reader sees the file.
#pragma once

#include <cstddef>
#include <cstdio>

struct bmp_header {
    int width;                      // as stored
    int height;                     // negative for a top-down picture
    int bits;                       // bits per pixel
    unsigned long info_size = 0;    // bytes of the information header, 12 for the OS/2 one
    unsigned long compression = 0;  // 0 none, 3 bit fields; SDL refuses the others itself
    unsigned long data_offset = 0;  // where the rows start
    unsigned long colours = 0;      // palette entries, 0 for all that the depth allows
};

// Reads the header from the first bytes of a file; false when they are no bitmap header or
// end inside the information header that SDL reads.
bool parse_bmp_header(const unsigned char *bytes, std::size_t n, bmp_header *out);

// Whether SDL 1.2 can hold the picture: every row addressable by a 16-bit pitch at the
// depth SDL loads it in, the width within 1 to max_w and the height within 1 to max_h.
bool bmp_fits(const bmp_header &h, int max_w, int max_h);

// The file size below which SDL's reader would run out of file: headers, masks, palette and
// every row the header promises. Only for a header that bmp_fits.
long long bmp_bytes_needed(const bmp_header &h);

enum class bmp_verdict {
    ok,              // SDL's reader may have the file
    not_a_bitmap,    // no bitmap header, or one cut short
    wrong_size,      // fails bmp_fits
    too_short,       // the file ends before the rows its header promises
};

// The checks made before SDL reads a file of file_size bytes that begins with bytes[0..n);
// *seen gets the header when there is one, else zeros.
bmp_verdict check_bmp_bytes(const unsigned char *bytes, std::size_t n, long long file_size,
                            int max_w, int max_h, bmp_header *seen);

// The same checks on an open file, whose size is that of its descriptor (0 for no regular file).
// Leaves f at its start when the verdict is ok.
bmp_verdict check_bmp_file(std::FILE *f, int max_w, int max_h, bmp_header *seen);
