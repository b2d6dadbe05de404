// Malformed Windows bitmaps for the viewer's picture readers: crafted cases and seeded mutants.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace badbmp {

// What the viewer must make of a picture.
enum class verdict {
    loads,    // a well-formed picture: shown as it is
    refused,  // refused with its line, the placeholder or the fallback in its place
    either,   // a mutant: either outcome, never a crash
};

struct picture {
    std::string name;   // file name without ".bmp", unique, [a-z0-9-]
    std::string what;   // one line saying what is wrong with it
    std::string bytes;
    verdict expect;
};

// The fields of a bitmap header and its pixel data; defaults give a valid 4 x 4 24-bit picture.
struct bmp_fields {
    std::uint32_t info_size = 40;       // 12 for the old OS/2 header
    std::int64_t width = 4;
    std::int64_t height = 4;
    std::uint32_t planes = 1;
    std::uint32_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;     // as stored in the header
    std::uint32_t image_size = 0;       // the header's size of the pixel rows, as stored
    int palette_entries = -1;           // written after the header; -1: what the header implies
    std::int64_t data_offset = -1;      // -1: right after header, masks and palette
    std::uint32_t masks[3] = {0, 0, 0}; // written after the header when any is set
    int pixel_byte = 0x5A;              // every byte of the pixel rows
    // Bytes written right after header, masks and palette instead of the rows, as many as
    // given and wherever data_offset points: cut masks, short or misplaced rows.
    std::optional<std::string> rows;
    std::int64_t length = -1;           // cut or padded to this many bytes; -1: complete
};

// The bytes that bmp_fields describes.
std::string build(const bmp_fields &s);

// Every crafted case: controls that load, then each kind of damage.
std::vector<picture> crafted();

// count mutants of the well-formed controls: header bytes overwritten, files cut, from seed.
std::vector<picture> mutants(unsigned seed, int count);

}  // namespace badbmp
