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

struct bmp_header;

// Loads a bitmap whose header fits max_w x max_h; nullptr when missing, unreadable, too
// large or shorter than its header says. *seen gets the header when there is one, else zeros.
SDL_Surface *load_picture(const char *path, int max_w, int max_h, bmp_header *seen);

// Scales the 100 % map by ratio on both axes, with smoothing; nullptr when out of memory.
SDL_Surface *scale_map(float ratio);

enum class pixel_layout;

// The viewer's own conversion from picture's pixels to a 5-6-5 target (blit.h), or
// pixel_layout::other where SDL must blit: alpha, a colour key, other layouts and targets.
pixel_layout own_conversion(const SDL_Surface *picture, const SDL_Surface *target);

// SDL_UpperBlit(picture, source, screen, target), pixel for pixel, with the layouts for which
// SDL 1.2 has no fast path converted by the viewer.
void blit_to_screen(SDL_Surface *picture, SDL_Rect *source, SDL_Rect *target);

// Paints the map view and presents it.
void drawMap();

// One-pixel outline just outside rect's last row and column, cut at the screen's edges.
void DrawRect(SDL_Rect rect, Uint16 color);
