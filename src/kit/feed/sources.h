// draw's sources for a laid-out network: catalogue.txt and <id>/map.txt, labels placed clear.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kit/feed/layout.h"
#include "kit/feed/network.h"

// The faces draw sets text in, for measuring it here.
enum class face { label, label_bold, title, legend };

struct text_measure {
    std::function<int(face f, const std::string &utf8)> width;  // pixels
    std::function<int(face f)> skip;                            // pixels between rows
};

struct feed_map_options {
    std::string id = "feed";            // the map's folder, a-z 0-9 _ -
    std::string name;                   // menu name; blanks become none
    std::string title;                  // legend title
    int max_side = 8000;                // the longest side of the picture, pixels
    long long budget = 32LL << 20;      // the device memory the viewer may take with the map
};

struct map_text {
    std::string catalogue;              // catalogue.txt
    std::string map;                    // <id>/map.txt
    int grid = 0;                       // pixels per unit chosen
    int width = 0, height = 0;          // the picture
    std::vector<std::string> crowded;   // stations whose label found no clear place
    bool too_large = false;             // even the finest grid is over max_side or budget
    int crossings = 0;                  // where two lines on shared hops swap sides
    int shared_stretches = 0;           // pairs of lines along stretches they share
};

// The hops the layout lays out for a network: each pair of neighbouring stations once.
std::vector<std::pair<int, int>> network_hops(const feed_network &net);

// What lay_out() takes for a network: its stations projected, network_hops(net), and each
// path's ends kept where they are.
layout_input layout_input_of(const feed_network &net);

// Writes the sources; layout is lay_out() of network_hops(net) over the stations.
map_text make_sources(const feed_network &net, const layout_result &layout,
                      const std::vector<std::pair<int, int>> &hops, const text_measure &measure,
                      const feed_map_options &options);

// The menu name make_sources() writes for options: one word.
std::string menu_name_of(const feed_map_options &options);

// How near segment a-b comes to the box of corner x, y and size w x h, in pixels; 0 through it.
double segment_box_distance(double ax, double ay, double bx, double by, double x, double y,
                            double w, double h);

// The colour a line is drawn in and its name in Korean: its own, else the palette's k-th.
struct named_colour {
    std::string hex;                    // RRGGBB
    std::string name;
};
named_colour colour_of(const std::string &hex, int k);
// Each line's colour in a network: its own, else the next of the palette no other line has.
std::vector<named_colour> line_colours(const feed_network &net);
