// Text as the kit shows it and as the font draws it: EUC-KR for messages, code points,
// glyphs the font lacks, rendered sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL_ttf.h>

// Leading bytes of euckr that the viewer converts: whole characters of KS X 1001.
std::size_t converted_prefix(const std::string &euckr);

// UTF-8 for a message: the whole EUC-KR characters converted, any other byte as \xNN.
std::string display_text(const std::string &euckr);

// The code points of UTF-8 text (which the viewer's conversion always gives whole).
std::vector<std::uint32_t> code_points(const std::string &utf8);

// "U+AC00 '가'" for a message.
std::string describe_character(std::uint32_t c);

// Whether the font draws c with a glyph of its own rather than a box.
bool font_has_glyph(TTF_Font *font, std::uint32_t c);

// The size of utf8 rendered as the viewer renders it (blended, in style); 0 x 0 when it
// renders to nothing.
void rendered_size(TTF_Font *font, const std::string &utf8, int style, int *w, int *h);

// UTF-8 of an EUC-KR string through the viewer's own conversion.
std::string viewer_utf8(const std::string &euckr);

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
