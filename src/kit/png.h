// Writing a surface as a PNG picture, through libpng.
#pragma once

#include <string>

#include <SDL.h>

// What the kit writes into each of its pictures, a tEXt chunk "Software" right after the
// header, so that a picture of its own making is told from any other file.
constexpr char PNG_MARK[] = "subway-data";

// The PNG bytes of surface: 8-bit RGB, marked. False with *error set when it cannot be made.
bool png_bytes(SDL_Surface *surface, std::string *bytes, std::string *error);

// Whether the first bytes of a file are those of a PNG the kit made.
bool made_here(const std::string &start);

// 8-bit RGB, written all or nothing: into a new file beside path, flushed, then renamed over
// it. False with *error set when it cannot be written; path is then as it was.
bool write_png(const std::string &path, SDL_Surface *surface, std::string *error);

// The same bytes written to path as a stream (a device, a pipe, standard output), which is
// never replaced; refused at once where nothing reads from a FIFO.
bool stream_png(const std::string &path, SDL_Surface *surface, std::string *error);
