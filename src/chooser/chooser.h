// The title and zoom labels and the map menu they open.
#pragma once

#include <SDL.h>

#include "base/config.h"

// Draws the title and zoom labels at the top-left corner and sets mapNameRect.
void mapname_draw(SDL_Surface *surface);

// Loads the glyphs of every catalogue name as the menu draws them, so that opening the menu
// renders no glyph: each would cost more than the rest of the menu.
void load_menu_glyphs();

// The modal map menu; returns once a map has been chosen, loaded and drawn.
void mapname_selection(SDL_Surface *surface);

// The menu's column width for the catalogue in mapname, in defaultFont's current style: the
// first name's rendered width, or the widest when that renders to nothing.
int menu_column_w();
// The same for the n names of a catalogue held elsewhere; names has a first row even when n is 0.
int menu_column_w_of(const char (*names)[MAPNAME_SIZE], int n);

// The zoom label's number: ratio x 100 in single precision, + 0.1, truncated.
int zoom_percent(float ratio);

// The menu's tap area: the column W < x < 2W, 0 < y < H x n, all strict.
bool in_menu_column(int x, int y, int column_w, int row_h, int rows);
