// The checks of a feed as read: references, order of times, places of stops, routes unused.
#pragma once

#include <vector>

#include "kit/check.h"
#include "kit/feed/gtfs.h"

// The stop times of each trip in stop_sequence order: indices into feed.stop_times, trip by
// trip (trips in index order), unknown trips left out.
struct trip_order {
    std::vector<int> first;  // first[t] .. first[t + 1] are trip t's
    std::vector<int> rows;
};
trip_order order_trips(const gtfs_feed &feed);

// Every fault of the feed's content, one finding each, at its file and line.
void check_feed(const gtfs_feed &feed, const trip_order &order, std::vector<finding> &out);

// Great-circle distance in metres.
double distance_m(double lat1, double lon1, double lat2, double lon2);
