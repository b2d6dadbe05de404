// One map of a data folder as the viewer will show it, read once for check and preview alike:
// its pictures, the view's untappable areas, its stations, their reach and one verdict each.
#pragma once

#include <string>
#include <vector>

#include <SDL_ttf.h>

#include "base/surface.h"
#include "kit/folder.h"
#include "kit/reach.h"

// What a tap near a station does at 100 %.
enum class tap_kind {
    tappable,  // some tap opens its page, and no earlier station takes part of its area
    in_part,   // some tap opens it; an earlier station takes part of its area
    never,     // no tap opens it: covered by earlier ones, or outside the picture
    corner,    // only under the thumbnail or the title, whatever the pan
};

struct map_station {
    const station_entry *entry = nullptr;
    station_reach reach;      // with a map picture only
    bool inside = false;      // within the picture
    tap_kind kind = tap_kind::never;
};

struct map_model {
    map_model() = default;
    map_model(map_model &&) = default;             // stations point into list: moved, never copied
    map_model &operator=(map_model &&) = default;
    map_model(const map_model &) = delete;
    map_model &operator=(const map_model &) = delete;

    const catalogue_map *map = nullptr;
    kit_file picture_file, thumb_file;
    picture_probe picture, thumb;
    bool have_map = false;    // the viewer loads the picture; else it shows a grey one
    int map_w = 0, map_h = 0; // the picture's size, or the screen's for the grey one
    view_areas view;
    station_list list;
    std::vector<map_station> stations;  // the viewer's stations, in its order
};

// Reads map m of the folder root; keeps the map picture in *keep when asked. Reach and kinds
// need the picture: without it every station stays tap_kind::never with an empty reach.
map_model read_map_model(const std::string &root, const catalogue_map &m, TTF_Font *font,
                         scratch_surface *keep = nullptr);

// The kept stations' positions, in the viewer's order, for its tap tests.
void station_positions(const map_model &model, std::vector<int> *xs, std::vector<int> *ys);
