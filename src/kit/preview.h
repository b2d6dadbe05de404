// preview: one map of a data folder as the viewer will treat it, for the picture of preview.cpp
// and the viewer's own screens of screens.cpp.
#pragma once

#include <string>
#include <vector>

#include <SDL_ttf.h>

#include "kit/folder.h"
#include "kit/map_model.h"

struct map_preview {
    std::string root, device_root;
    catalogue cat;
    const catalogue_map *map = nullptr;
    map_model model;                           // of map
    TTF_Font *font = nullptr;                  // the folder's font
};

// Runs the viewer under the harness on a copy of the folder and saves its screens for the map
// in dir: map-view.png, then station-page.png and menu.png when they can be reached. Prints
// what it saved; false with *error set when the viewer cannot be run.
bool save_viewer_screens(const map_preview &p, const std::string &dir, const std::string &viewer,
                         const std::string &harness_library, std::string *error);
