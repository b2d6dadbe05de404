// The fuzz target of the data kit's feed: a GTFS feed's files read, checked and made a network.
#pragma once

#include "targets.h"

namespace fuzz {

// The input is the feed's agency.txt, stops.txt, routes.txt, trips.txt and stop_times.txt in
// that order, each ended by the byte 0x1E; a file short of its 0x1E is the last one given.
const char *feed(const std::uint8_t *data, std::size_t size);

inline constexpr target feed_targets[] = {
    {"feed", feed},
};

}  // namespace fuzz
