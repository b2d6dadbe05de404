// The network a feed runs: the chosen routes, their stations and the paths their trips take.
#pragma once

#include <string>
#include <vector>

#include "kit/check.h"
#include "kit/feed/checks.h"
#include "kit/feed/gtfs.h"
#include "kit/base/text.h"

struct feed_station {
    std::string name;                   // UTF-8, every character with an EUC-KR form
    double lat = 0, lon = 0;
    int stop = -1;                      // the stop or parent station it stands for
    std::vector<std::string> page;      // lines its page adds to draw's, UTF-8 with EUC-KR forms
    // Rows of page that tell a change to another station, with that station: a map without it
    // names the map it is on.
    std::vector<std::pair<std::string, int>> changes_to;
};

struct feed_pattern {
    std::vector<int> stations;          // station indices in the order trips run them
    int trips = 0;                      // trips that run it, either way
};

struct feed_line {
    int route = -1;
    std::string label;                  // UTF-8, with an EUC-KR form
    std::string colour;                 // RRGGBB from the feed, or empty
    std::vector<feed_pattern> patterns; // distinct, the two directions as one, most run first
    // Paths that cover every hop a trip makes, an express hop over stations that another
    // pattern of the line stops at left out: each a run of stations, drawn as one piece.
    std::vector<std::vector<int>> paths;
    // Path ends where the line goes on past this map into another: drawn `more`.
    std::vector<int> beyond;
};

struct feed_network {
    std::vector<feed_station> stations;
    std::vector<feed_line> lines;
    // Pairs of stations, the lower first, that transfers.txt lets one change between.
    std::vector<std::pair<int, int>> changes;
};

struct network_options {
    std::vector<int> types = {1, 400, 401, 402, 403, 404, 405};  // metro and subway
    std::vector<std::string> routes;    // ids or short names; empty: every route of types
};

// The network of the chosen routes; what cannot be made of the feed goes to out.
feed_network build_network(const gtfs_feed &feed, const trip_order &order,
                           const network_options &options, std::vector<finding> &out);

// A text as the device can show it: its own characters where they have an EUC-KR form, a
// Latin letter with an accent as the plain letter. False, with fault, when some other
// character has none; *plain tells that letters were changed.
bool euckr_form(const std::string &utf8, std::string *out, bool *plain, euckr_fault *fault);

// The paths that cover a line's patterns (see feed_line::paths).
std::vector<std::vector<int>> covering_paths(const std::vector<feed_pattern> &patterns);
