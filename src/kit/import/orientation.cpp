// EXIF orientation: found by walking the file's own structure within bounds, read by libexif,
// applied by index arithmetic.
#include "kit/import/orientation.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <libexif/exif-data.h>
#include <png.h>
#include <unistd.h>

#include "kit/import/picture_header.h"

namespace {

constexpr unsigned char EXIF_HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};

// The first APP1 segment of a JPEG that holds EXIF, header included; empty when there is none
// before the frame header.
std::vector<unsigned char> jpeg_exif(int fd)
{
    std::vector<unsigned char> none;
    unsigned char b[4];
    if (pread(fd, b, 2, 0) != 2 || b[0] != 0xFF || b[1] != 0xD8)
        return none;
    off_t at = 2;
    for (int k = 0; k < JPEG_SEGMENTS; k++) {
        if (pread(fd, b, 4, at) != 4 || b[0] != 0xFF)
            return none;
        int marker = b[1];
        if (marker == 0xFF) {  // fill bytes before a marker
            at++;
            continue;
        }
        // The scan or a frame header: EXIF comes before both.
        if (marker == 0xDA || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                               marker != 0xC8 && marker != 0xCC))
            return none;
        std::size_t length = static_cast<std::size_t>(b[2] << 8 | b[3]);
        if (length < 2)
            return none;
        if (marker == 0xE1 && length - 2 >= sizeof EXIF_HEADER) {
            std::vector<unsigned char> payload(length - 2);
            if (pread(fd, payload.data(), payload.size(), at + 4) !=
                static_cast<ssize_t>(payload.size()))
                return none;
            if (std::memcmp(payload.data(), EXIF_HEADER, sizeof EXIF_HEADER) == 0)
                return payload;
        }
        at += static_cast<off_t>(2 + length);
    }
    return none;
}

[[noreturn]] void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet_warning(png_structp, png_const_charp) {}

// The eXIf chunk of a PNG before its image data, behind the header libexif looks for.
std::vector<unsigned char> png_exif(int fd)
{
    std::vector<unsigned char> exif;
    int copy = dup(fd);
    std::FILE *f = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (!f) {
        if (copy >= 0)
            close(copy);
        return exif;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_uint_32 n = 0;
        png_bytep data = nullptr;
        if (png_get_eXIf_1(png, info, &n, &data) != 0 && data && n > 0) {
            exif.assign(EXIF_HEADER, EXIF_HEADER + sizeof EXIF_HEADER);
            exif.insert(exif.end(), data, data + n);
        }
    }
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(f);
    return exif;
}

}  // namespace

int exif_orientation(const unsigned char *exif, std::size_t n)
{
    if (n < sizeof EXIF_HEADER || n > 0xFFFFFFFFu)
        return 1;
    ExifData *d = exif_data_new();
    if (!d)
        return 1;
    // Only what the file holds: no entries made up to follow the standard.
    exif_data_unset_option(d, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(d, exif, static_cast<unsigned int>(n));
    int orientation = 1;
    ExifEntry *e = exif_content_get_entry(d->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2) {
        int v = exif_get_short(e->data, exif_data_get_byte_order(d));
        if (v >= 1 && v <= 8)
            orientation = v;
    }
    exif_data_unref(d);
    return orientation;
}

int file_orientation(int fd)
{
    picture_format format = read_picture_header_of(fd).format;
    std::vector<unsigned char> exif;
    if (format == picture_format::jpeg)
        exif = jpeg_exif(fd);
    else if (format == picture_format::png)
        exif = png_exif(fd);
    return exif.empty() ? 1 : exif_orientation(exif.data(), exif.size());
}

void oriented_size(int orientation, long long w, long long h, long long *ow, long long *oh)
{
    bool across = orientation >= 5 && orientation <= 8;
    *ow = across ? h : w;
    *oh = across ? w : h;
}

void stored_pixel(int orientation, int w, int h, int x, int y, int *sx, int *sy)
{
    switch (orientation) {
    case 2: *sx = w - 1 - x; *sy = y; break;
    case 3: *sx = w - 1 - x; *sy = h - 1 - y; break;
    case 4: *sx = x; *sy = h - 1 - y; break;
    case 5: *sx = y; *sy = x; break;
    case 6: *sx = y; *sy = h - 1 - x; break;
    case 7: *sx = w - 1 - y; *sy = h - 1 - x; break;
    case 8: *sx = w - 1 - y; *sy = x; break;
    default: *sx = x; *sy = y; break;
    }
}

std::string orientation_text(int orientation)
{
    switch (orientation) {
    case 2: return "mirrored left to right";
    case 3: return "turned half a turn";
    case 4: return "mirrored top to bottom";
    case 5: return "mirrored across its top-left to bottom-right diagonal";
    case 6: return "turned a quarter turn clockwise";
    case 7: return "mirrored across its top-right to bottom-left diagonal";
    case 8: return "turned a quarter turn anticlockwise";
    default: return "";
    }
}
