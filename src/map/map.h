// Loading a map and compositing the map view.
#pragma once

#include <cstdio>

#include <SDL.h>

// Makes the catalogue entry map_selector the current map at map_ratio.
void load_map();

// Frees the three pictures of the current map.
void free_map();

// Reads the station records of f into the station tables; file names get prefix in front.
void read_station_list(std::FILE *f, const char *prefix);

// Readies the view for subway_map_original scaled by ratio on both axes, with smoothing: sets
// subway_map_w and subway_map_h and gives the view's part for subway_map, emptied: the one
// subway_map holds, or a new one when it holds none (nullptr when out of memory). The view makes
// the scaled pixels as it shows them (drawMap).
SDL_Surface *scale_map(float ratio);

// Paints the map view and presents it.
void drawMap();

// One-pixel outline just outside rect's last row and column, cut at the screen's edges.
void DrawRect(SDL_Rect rect, Uint16 color);
