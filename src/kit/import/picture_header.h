// The size a picture file says it has, read from its first bytes before any decoder sees it,
// so that a picture too large for the viewer is refused without being decoded.
#pragma once

#include <cstddef>
#include <functional>

#include "kit/base/config.h"
#include "picture/bmp.h"

enum class picture_format { unknown, png, jpeg, gif, bmp };

struct picture_header {
    picture_format format = picture_format::unknown;
    long long width = 0, height = 0;    // as the header gives them (a bitmap's width may be
                                        // negative); 0 when it gives none
    bmp_header bmp = {};                // the bitmap's fields, for format bmp
};

// Reads the header of a PNG, JPEG (the first frame header within the bytes), GIF or BMP
// file; format unknown for anything else, and for a header cut off before its size.
picture_header read_picture_header(const unsigned char *bytes, std::size_t n);

// Up to n bytes of a file from offset at into `into`; how many there were.
using header_reader = std::function<std::size_t(unsigned long long at, unsigned char *into,
                                                std::size_t n)>;

// The same from a file read piece by piece: a JPEG's segments are stepped over, however many
// bytes of metadata (EXIF, ICC profiles, an editor's own) lie before its frame header, up to
// JPEG_SEGMENTS of them.
picture_header read_picture_header(const header_reader &read);

// The same from an open file, read with pread.
picture_header read_picture_header_of(int fd);

// "PNG", "JPEG", "GIF", "BMP" or "picture".
const char *format_name(picture_format f);
