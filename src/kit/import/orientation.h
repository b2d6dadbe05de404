// A photo's EXIF orientation (JPEG's APP1 segment, PNG's eXIf chunk) and the turn that makes
// the picture stand upright, as photo viewers show it.
#pragma once

#include <cstddef>
#include <string>

// The orientation tag of EXIF data that starts "Exif\0\0" followed by its TIFF header: 1 to 8,
// or 1 (as stored) when there is none or it holds no such value.
int exif_orientation(const unsigned char *exif, std::size_t n);

// The orientation of the JPEG or PNG file at fd; 1 for any other file, or when it says none.
int file_orientation(int fd);

// The upright size of a picture stored as w x h.
void oriented_size(int orientation, long long w, long long h, long long *ow, long long *oh);

// The stored pixel (*sx, *sy) of a w x h stored picture that shows at (x, y) upright.
void stored_pixel(int orientation, int w, int h, int x, int y, int *sx, int *sy);

// "turned a quarter turn clockwise", for a note; empty for 1.
std::string orientation_text(int orientation);
