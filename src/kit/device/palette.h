// A map picture's colours as a palette: the indices an 8-bit bitmap holds them by, when it can.
#pragma once

#include <cstdint>
#include <vector>

// The most colours an 8-bit bitmap's palette holds.
constexpr int PALETTE_COLOURS = 256;

// The distinct colours of w x h pixels (0xRRGGBB in the low 24 bits; the top byte is no part
// of the colour), rows pitch pixels apart, in ascending order, and for each pixel its colour's
// index in that order, in rows of w bytes. false, and the indices unset, when the pixels have
// more than PALETTE_COLOURS colours.
bool palette_of(const std::uint32_t *pixels, int w, int h, int pitch,
                std::vector<std::uint32_t> *palette, std::vector<std::uint8_t> *indices);
