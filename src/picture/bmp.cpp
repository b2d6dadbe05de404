// Bitmap header checks. SDL 1.2 keeps a surface's row length in 16 bits, so a picture whose
// rows are longer wraps it and its reader writes past the pixels it allocated. Its reader also
// takes what a file cut inside its header leaves in its variables as header fields, and it
// allocates and clears every row a header promises before it finds the file too short.
#include "picture/bmp.h"

#include <sys/stat.h>

#include "base/config.h"

namespace {

constexpr unsigned long FILE_HEADER = 14;
constexpr unsigned long CORE_HEADER = 12;  // the old OS/2 layout
constexpr unsigned long INFO_HEADER = 40;  // what SDL reads of every other layout
constexpr unsigned long BI_RGB = 0;
constexpr unsigned long BI_BITFIELDS = 3;

unsigned long le(const unsigned char *p, int bytes)
{
    unsigned long v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

int le_signed32(const unsigned char *p)
{
    unsigned long v = le(p, 4);
    return v >= 0x80000000UL ? static_cast<int>(static_cast<long long>(v) - 0x100000000LL)
                             : static_cast<int>(v);
}

}  // namespace

bool parse_bmp_header(const unsigned char *bytes, std::size_t n, bmp_header *out)
{
    if (n < FILE_HEADER + 4 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    unsigned long info_size = le(bytes + 14, 4);
    if (info_size == CORE_HEADER) {
        if (n < FILE_HEADER + CORE_HEADER)
            return false;
        *out = {static_cast<int>(le(bytes + 18, 2)), static_cast<int>(le(bytes + 20, 2)),
                static_cast<int>(le(bytes + 24, 2)), info_size, BI_RGB, le(bytes + 10, 4), 0};
        return true;
    }
    if (n < FILE_HEADER + INFO_HEADER)
        return false;
    *out = {le_signed32(bytes + 18), le_signed32(bytes + 22), static_cast<int>(le(bytes + 28, 2)),
            info_size, le(bytes + 30, 4), le(bytes + 10, 4), le(bytes + 46, 4)};
    return true;
}

bool bmp_fits(const bmp_header &h, int max_w, int max_h)
{
    if (h.width < 1 || h.width > max_w || h.height == 0 || h.height < -max_h || h.height > max_h)
        return false;
    int bytes = h.bits <= 8 ? 1 : (h.bits + 7) / 8;
    long row = (static_cast<long>(h.width) * bytes + 3) / 4 * 4;
    return row <= PITCH_MAX;
}

long long bmp_bytes_needed(const bmp_header &h)
{
    bool core = h.info_size == CORE_HEADER;
    long long end = FILE_HEADER + (core ? CORE_HEADER : INFO_HEADER);
    // SDL reads three masks for these depths unless the rows follow the header directly.
    bool masked = h.bits == 15 || h.bits == 16 || h.bits == 32;
    if (masked && (h.compression == BI_BITFIELDS ||
                   (h.compression == BI_RGB && h.data_offset != FILE_HEADER + h.info_size)))
        end += 12;
    if (h.bits >= 1 && h.bits <= 8) {
        long long entries = h.colours == 0 || h.colours > 256 ? 1LL << h.bits
                                                              : static_cast<long long>(h.colours);
        end += entries * (core ? 3 : 4);
    }
    long long w = h.width;
    long long rows = h.height < 0 ? -static_cast<long long>(h.height) : h.height;
    long long used = h.bits == 1 ? (w + 7) / 8 : h.bits == 4 ? (w + 1) / 2
                                                            : w * (h.bits <= 8 ? 1 : (h.bits + 7) / 8);
    long long stride = (used + 3) / 4 * 4;
    // The padding of 1- and 4-bit rows is skipped unchecked, the last row's too.
    long long last = h.bits == 1 || h.bits == 4 ? used : stride;
    long long data = static_cast<long long>(h.data_offset) + stride * (rows - 1) + last;
    return data > end ? data : end;
}

bmp_verdict check_bmp_bytes(const unsigned char *bytes, std::size_t n, long long file_size,
                            int max_w, int max_h, bmp_header *seen)
{
    *seen = {};
    if (!parse_bmp_header(bytes, n, seen))
        return bmp_verdict::not_a_bitmap;
    if (!bmp_fits(*seen, max_w, max_h))
        return bmp_verdict::wrong_size;
    if (file_size < bmp_bytes_needed(*seen))
        return bmp_verdict::too_short;
    return bmp_verdict::ok;
}

bmp_verdict check_bmp_file(std::FILE *f, int max_w, int max_h, bmp_header *seen)
{
    unsigned char bytes[54];
    std::size_t n = std::fread(bytes, 1, sizeof bytes, f);
    // The size from the descriptor, not by a seek to the end: a seek within stdio's buffer
    // back to the start then reads nothing again.
    struct stat st;
    long long size = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    bmp_verdict v = check_bmp_bytes(bytes, n, size, max_w, max_h, seen);
    if (v == bmp_verdict::ok && std::fseek(f, 0, SEEK_SET) != 0)
        return bmp_verdict::too_short;
    return v;
}
