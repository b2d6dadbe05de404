// Writing a surface as a PNG picture, through libpng.
#pragma once

#include <string>

#include <SDL.h>

// 8-bit RGB, written all or nothing: into a new file beside path, flushed, then renamed over
// it. False with *error set when it cannot be written; path is then as it was.
bool write_png(const std::string &path, SDL_Surface *surface, std::string *error);
