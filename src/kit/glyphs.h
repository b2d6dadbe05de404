// The font as the kit measures with it (glyphs it lacks, rendered sizes), and the words
// messages give numbers in; the text itself is kit/base/text.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL_ttf.h>

#include "kit/base/text.h"

// Whether the font draws c with a glyph of its own rather than a box.
bool font_has_glyph(TTF_Font *font, std::uint32_t c);

// The size of utf8 rendered as the viewer renders it (blended, in style); 0 x 0 when it
// renders to nothing.
void rendered_size(TTF_Font *font, const std::string &utf8, int style, int *w, int *h);

// "12.3 MiB"
std::string mib(long long bytes);

struct map_memory;
// "the viewer holds 44.3 MiB at its peak with this map (picture 34.3 MiB, ...)"
std::string memory_text(const map_memory &m);

// "1 map", "2 maps"
std::string count_of(long long n, const char *one, const char *many);

// "800 x 600"
std::string size_of(long long w, long long h);

// "(20, 6)"
std::string point_of(long long x, long long y);
