// Counting a picture's colours up to a palette's worth, and each pixel's index in it.
#include "kit/device/palette.h"

#include <algorithm>
#include <cstddef>

namespace {

// An open-addressed set of colours, four times a palette's size, so that a probe is short.
constexpr std::size_t SLOTS = 4 * PALETTE_COLOURS;
constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;  // no colour: colours have a clear top byte

std::size_t slot_of(std::uint32_t colour) { return (colour * 2654435761u) >> 22; }  // 10 bits

struct colour_table {
    std::uint32_t colour[SLOTS];
    std::uint8_t index[SLOTS];
    int count = 0;

    colour_table() { std::fill(colour, colour + SLOTS, EMPTY); }

    // The slot holding colour, or the empty slot where it goes.
    std::size_t find(std::uint32_t c) const
    {
        std::size_t s = slot_of(c);
        while (colour[s] != EMPTY && colour[s] != c)
            s = (s + 1) % SLOTS;
        return s;
    }
};

static_assert(SLOTS == 1024, "slot_of gives 10 bits");

}  // namespace

bool palette_of(const std::uint32_t *pixels, int w, int h, int pitch,
                std::vector<std::uint32_t> *palette, std::vector<std::uint8_t> *indices)
{
    palette->clear();
    if (w <= 0 || h <= 0)
        return true;
    colour_table t;
    // Runs of one colour are common on maps: a pixel like the last one is no new colour.
    std::uint32_t last = EMPTY;
    for (int y = 0; y < h; y++) {
        const std::uint32_t *row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < w; x++) {
            std::uint32_t c = row[x] & 0xFFFFFFu;
            if (c == last)
                continue;
            last = c;
            std::size_t s = t.find(c);
            if (t.colour[s] == EMPTY) {
                if (t.count == PALETTE_COLOURS) {
                    palette->clear();
                    return false;
                }
                t.colour[s] = c;
                t.count++;
                palette->push_back(c);
            }
        }
    }
    std::sort(palette->begin(), palette->end());
    for (std::size_t i = 0; i < palette->size(); i++)
        t.index[t.find((*palette)[i])] = static_cast<std::uint8_t>(i);
    indices->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; y++) {
        const std::uint32_t *row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        std::uint8_t *out = indices->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; x++)
            out[x] = t.index[t.find(row[x] & 0xFFFFFFu)];
    }
    return true;
}
