// A network over one map's limits cut into maps of connected regions, and the overview map of
// the whole: passes over a feed_network, free of SDL.
#pragma once

#include <string>
#include <vector>

#include "kit/feed/layout.h"
#include "kit/feed/network.h"
#include "kit/feed/sources.h"

// One map of a split network: its own network, as lay_out() and make_sources() take one.
struct region_map {
    feed_network net;
    std::vector<int> origin;        // net.stations[i] is the whole network's station origin[i]
    std::vector<int> owned;         // the whole network's stations this region stands for
    std::string id;                 // folder name, a-z 0-9 _ -
    std::string name;               // in Korean: "전체", "북부", "남서부 2", ...
    bool overview = false;
};

// The stations of a region together with those one hop past its cuts, where its lines stop
// drawn; sorted.
std::vector<int> region_stations(const feed_network &net, const std::vector<int> &owned);

// The network's stations cut into regions, each at most most_stations with the stations past
// its cuts, each station in exactly one region. A region is connected by hops, or by a walk
// shorter than half the median hop between stations a feed keeps apart; parts of the network
// further apart than that are cut apart.
std::vector<std::vector<int>> split_regions(const feed_network &net, int most_stations);

// One region cut in two connected halves across its longer side, as even as its links allow;
// a region of one station is returned whole as the first, the second empty.
void halve_region(const feed_network &net, const std::vector<int> &owned, std::vector<int> *first,
                  std::vector<int> *second);

// The map of one region: its stations and those one hop past its cuts, each line's paths cut
// to the hops that have a station of the region, ending `more` (feed_line::beyond) where the
// line goes on into another region. Stations keep their pages.
region_map region_of(const feed_network &net, const std::vector<int> &owned);

// The overview: the network's transfer stations and termini, each line's paths through those
// of them it passes. coarse 1 keeps of the transfer stations only those where tracks branch,
// 2 also leaves out where short turns end.
region_map overview_of(const feed_network &net, int coarse = 0);

// Names and folder ids for the regions, after where each lies from the middle of the whole
// network (중부, 북부, 북동부, ...; numbered north to south where several share one); returned,
// the regions in the catalogue's order, north to south.
std::vector<std::size_t> name_regions(const feed_network &net, std::vector<region_map> *regions);

// lay_out() of a network whose hops may cross with no station between them, as the long hops
// of an overview do: each crossing laid out as a point of both hops, and drawn as a bend of each,
// so that they cross there as in geography.
layout_result lay_out_crossing(const layout_input &in);

// A map laid out and written: what make_sources() made of it.
struct laid_map {
    region_map map;
    layout_result layout;
    map_text text;
};

struct map_plan {
    std::vector<laid_map> maps;     // in the catalogue's order: the overview first when split
    std::string failure;            // empty, or why the network makes no maps under the limits
    std::string no_overview;        // empty, or why the maps of regions go without the overview
};

// The network as one map when it fits one (and its labels are clear, or regions would crowd no
// fewer of them), else as the overview and maps of regions: each
// region under most_stations, cut in two again while its layout finds no path or its picture
// is over the budget, then while labels are crowded and maps are left; at most most_maps in
// all. base gives the map names' first part (the agency) and the budget.
map_plan plan_maps(const feed_network &net, const text_measure &measure, const feed_map_options &base,
                   int most_stations, int most_maps);
