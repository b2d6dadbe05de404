// The order of lines side by side where they share hops, as in geography and with the fewest
// crossings: one order per pair of lines along the whole stretch they share. Free of SDL.
#pragma once

#include <utility>
#include <vector>

#include "kit/feed/layout.h"

struct order_input {
    std::vector<unit_point> at;                       // each station as drawn
    std::vector<std::pair<int, int>> hops;
    std::vector<std::vector<unit_point>> bends;       // per hop, from its first station
    std::vector<std::vector<int>> lines;              // the hops each line runs
};

struct line_order {
    // on[h]: the lines that run hop h, left to right looking from its first station to its
    // second.
    std::vector<std::vector<int>> on;
    int crossings = 0;          // where two lines swap sides, at a station
    int shared_stretches = 0;   // pairs of lines along a stretch of hops they share
};

line_order order_lines(const order_input &in);
