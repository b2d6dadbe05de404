// Screen pattern the harness probe paints, shared with the tests that check saved frames.
#pragma once

#include <cstdint>

namespace probe {

constexpr int width = 480;
constexpr int height = 272;

// Every pixel differs from its neighbours in both directions, so a wrong pitch or row order shows.
inline std::uint16_t pattern(int x, int y, int key) {
  return static_cast<std::uint16_t>((x * 37 + y * 1031 + key * 7919) & 0xffff);
}

}  // namespace probe
