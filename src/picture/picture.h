// Pictures: a bitmap's load, the viewer's own conversions to the screen, and the scaler on them.
#pragma once

#include <SDL.h>

#include "picture/blit.h"
#include "picture/zoom.h"

struct bmp_header;

// Loads a bitmap whose header fits max_w x max_h; nullptr when missing, unreadable, too
// large or shorter than its header says. *seen gets the header when there is one, else zeros.
// The picture is the one SDL's reader makes, except that 1- and 4-bit pictures keep their
// depth (SDL spreads them to 8 bits): the same indices and colours.
SDL_Surface *load_picture(const char *path, int max_w, int max_h, bmp_header *seen);

// The viewer's own conversion from picture's pixels to a 5-6-5 target (blit.h), or
// pixel_layout::other where SDL must blit: alpha, a colour key, other layouts and targets.
pixel_layout own_conversion(const SDL_Surface *picture, const SDL_Surface *target);

// SDL_UpperBlit(picture, source, to, at), pixel for pixel, with the layouts for which SDL 1.2 has
// no fast path converted by the viewer, and 5-6-5 onto 5-6-5 copied with memcpy.
void blit_picture(SDL_Surface *picture, SDL_Rect *source, SDL_Surface *to, SDL_Rect *at);

// blit_picture onto the screen.
void blit_to_screen(SDL_Surface *picture, SDL_Rect *source, SDL_Rect *target);

// The scaler's view of a picture whose pixels it reads itself: 24 bits as SDL loads a bitmap
// (blue first), 32 with each channel a whole byte, 16 bits with fields of up to 8 bits (as
// indices into a table of every value), or 1-, 4- or 8-bit indices with their palette, none
// with a colour key; false for any other.
bool pixel_rows_of(const SDL_Surface *picture, pixel_rows *out);

// The 5-6-5 value of each index of a palette picture (written into palette_table) or of each
// value of a 16-bit one (a table kept for its layout), for pictures pixel_rows_of reads as indices.
const Uint16 *screen_table(const SDL_Surface *picture, Uint16 palette_table[256]);

// zoomSurface(picture, factor, factor, SMOOTHING_ON) with the alpha flag cleared, pixel for pixel:
// a 32-bit picture with red in the low byte, made from only the pixels the scaling reads. SDL_gfx
// itself scales the pictures pixel_rows_of refuses. nullptr when out of memory.
SDL_Surface *zoom_picture(SDL_Surface *picture, float factor);
