// Source pictures through SDL_image: decoded, checked against their place and flattened.
#pragma once

#include <filesystem>
#include <string>

#include "kit/draw/render.h"
#include "kit/import/source.h"

// The picture as a 32-bit surface without alpha, transparent parts on white; throws
// std::runtime_error naming the file when it cannot be read or is larger than role allows.
surface_ptr load_flat_picture(const std::filesystem::path &file, const picture_role &role);

// The map shrunk to fit the 120 x 65 box, touching it on one side: box-filtered by whole
// factors most of the way, then zoomed with smoothing the rest, so that thin lines become an
// even shade. Any shape of map gets one, a 16383 x 1 map too.
surface_ptr fit_thumbnail(SDL_Surface *map);

// The picture's size by decoding it: the probe for formats whose header the kit does not read.
bool decoded_size(const std::filesystem::path &file, long long *w, long long *h,
                   std::string *why);
