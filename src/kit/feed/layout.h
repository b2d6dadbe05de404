// The schematic layout of a network: stations on an octilinear grid, every hop a path of
// horizontal, vertical and 45-degree pieces, as a person lays out a metro map. Free of SDL.
#pragma once

#include <string>
#include <vector>

struct plane_point {
    double x = 0, y = 0;                // metres east and south of some origin
};

struct unit_point {
    int x = 0, y = 0;
};

inline bool operator==(const unit_point &a, const unit_point &b)
{
    return a.x == b.x && a.y == b.y;
}

struct layout_input {
    std::vector<plane_point> stations;
    std::vector<std::pair<int, int>> hops;  // neighbouring stations, each pair once
    std::vector<bool> keep;                 // stations that stay grid nodes (termini); may be empty
};

struct layout_options {
    double cell = 1.0;                      // grid cell as a share of the mean hop length
    int spacing = 2;                        // least units between two stations on a path
    double radius = 2.5;                    // cells a station may move from where it lies
};

struct layout_result {
    bool ok = false;
    std::string failure;                    // why not, when not
    int failed_from = -1, failed_to = -1;   // the stations of the hops that found no path
    std::vector<unit_point> at;             // each station's position in units
    // bends[h]: the points between hop h's first and second station, in that order.
    std::vector<std::vector<unit_point>> bends;
    int unit = 0;                           // units in one grid cell
    // Stations around which the hops leave in another circular order than in geography: only
    // when no layout kept it everywhere.
    std::vector<int> reordered;
};

// Lays the network out: degree-2 stations contracted, each remaining edge routed as a
// shortest path on an octilinear grid graph over the geography (densest part first, with
// costs for bends, for leaving the geographic course and for turning from a hop's bearing),
// the contracted stations put back along it at equal spacing.
layout_result lay_out(const layout_input &in, const layout_options &options = {});

// Where the stations of a chain go along its routed path, given as its unit steps from the
// first station to the last: the step of each station (the first at 0, the last at the end),
// consecutive ones at least spacing units apart, each hop as near its bearing in geo as the
// path allows and the hops about equally long.
std::vector<std::size_t> stations_along(const std::vector<unit_point> &steps,
                                        const std::vector<plane_point> &geo, int spacing);

// Metres east and south of the stations' middle, at their mean latitude.
std::vector<plane_point> project(const std::vector<double> &lat, const std::vector<double> &lon);

// How far a layout keeps to the geography: of the neighbour pairs, those drawn within one and
// within two octants (45 and 90 degrees) of their bearing, from station to station; of the
// stations of three hops or more, those whose hops leave in their geographic circular order.
struct layout_figures {
    int pairs = 0, within_one = 0, within_two = 0;
    int junctions = 0, order_kept = 0;
};
layout_figures figures_of(const layout_input &in, const layout_result &r);
