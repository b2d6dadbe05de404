// Lines that share a leg drawn side by side: who shares it, in which order, and how far across.
#pragma once

#include <vector>

#include "kit/draw/source.h"

// A line's place on one of its legs: place 0 is the leftmost, looking from the leg's station
// of lower index to the other; size is how many lines the bundle holds (1: drawn alone).
struct leg_place {
    int place = 0, size = 1;
};

// places[line][leg] for every leg of every line. Lines that run a leg along the same bends
// share a bundle, in the order of the map's bundle record for the leg, else by line index.
std::vector<std::vector<leg_place>> bundle_places(const map_source &m);

// The number of lines of the widest bundle at each station (1 where none is shared).
std::vector<int> widest_bundle_at(const map_source &m,
                                  const std::vector<std::vector<leg_place>> &places);

struct shift_point {
    double x = 0, y = 0;
};

// The polyline pts moved by shift pixels across, to the right looking along it (y grows
// downwards); each corner on the bisector of its two pieces, so that every piece stays
// parallel to its own and the bundle's lines stay the same distance apart round the bend.
std::vector<shift_point> shifted_polyline(const std::vector<shift_point> &pts, double shift);
