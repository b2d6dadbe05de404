// Picture headers: the PNG IHDR chunk, the JPEG frame header, the GIF screen, the BMP header.
#include "kit/import/picture_header.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "kit/base/config.h"

namespace {

unsigned long be(const unsigned char *p, int n)
{
    unsigned long v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | p[i];
    return v;
}

bool jpeg_frame_marker(unsigned char m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

picture_header read_picture_header(const header_reader &read)
{
    picture_header h;
    // Every format but JPEG gives its size within its first bytes.
    unsigned char b[PICTURE_HEAD_BYTES];
    std::size_t n = read(0, b, sizeof b);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 24 && std::memcmp(b, png, 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
        h.format = picture_format::png;
        h.width = static_cast<long long>(be(b + 16, 4));
        h.height = static_cast<long long>(be(b + 20, 4));
        return h;
    }
    if (n >= 10 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
        h.format = picture_format::gif;
        h.width = b[6] | b[7] << 8;
        h.height = b[8] | b[9] << 8;
        return h;
    }
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        // Marker by marker: each step reads the few bytes of one marker and its length, and
        // steps over the segment's body without reading it.
        unsigned long long i = 2;
        for (int step = 0; step < JPEG_SEGMENTS; step++) {
            unsigned char m9[9];
            std::size_t got = read(i, m9, sizeof m9);
            if (got < 4 || m9[0] != 0xFF)
                break;
            unsigned char m = m9[1];
            if (m == 0xFF) {  // fill byte
                i++;
                continue;
            }
            if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
                i += 2;
                continue;
            }
            if (m == 0xD9 || m == 0xDA)
                break;
            std::size_t len = be(m9 + 2, 2);
            if (len < 2)
                break;
            if (jpeg_frame_marker(m)) {
                if (got < 9)
                    break;
                h.format = picture_format::jpeg;
                h.height = static_cast<long long>(be(m9 + 5, 2));
                h.width = static_cast<long long>(be(m9 + 7, 2));
                return h;
            }
            i += 2 + len;
        }
        return h;
    }
    if (parse_bmp_header(b, n, &h.bmp)) {
        h.format = picture_format::bmp;
        h.width = h.bmp.width;
        h.height = h.bmp.height < 0 ? -static_cast<long long>(h.bmp.height) : h.bmp.height;
        return h;
    }
    return h;
}

picture_header read_picture_header(const unsigned char *bytes, std::size_t n)
{
    return read_picture_header([&](unsigned long long at, unsigned char *into, std::size_t want) {
        if (at >= n)
            return std::size_t(0);
        std::size_t k = std::min<std::size_t>(want, n - static_cast<std::size_t>(at));
        std::memcpy(into, bytes + at, k);
        return k;
    });
}

picture_header read_picture_header_of(int fd)
{
    return read_picture_header([fd](unsigned long long at, unsigned char *into, std::size_t want) {
        std::size_t done = 0;
        while (done < want) {
            ssize_t got = ::pread(fd, into + done, want - done, static_cast<off_t>(at + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    });
}

const char *format_name(picture_format f)
{
    switch (f) {
    case picture_format::png: return "PNG";
    case picture_format::jpeg: return "JPEG";
    case picture_format::gif: return "GIF";
    case picture_format::bmp: return "BMP";
    case picture_format::unknown: break;
    }
    return "picture";
}
