// Writing a surface as a PNG picture, through libpng.
#pragma once

#include <string>

#include <SDL.h>

// 8-bit RGB; false with *error set when the file cannot be written.
bool write_png(const std::string &path, SDL_Surface *surface, std::string *error);
