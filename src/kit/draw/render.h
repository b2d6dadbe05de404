// Drawing the map pictures: lines, stations, labels and legend, and the thumbnails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "kit/device/model.h"
#include "kit/draw/source.h"

struct font_deleter {
    void operator()(TTF_Font *f) const
    {
        if (f)
            TTF_CloseFont(f);
    }
};
using font_ptr = std::unique_ptr<TTF_Font, font_deleter>;

// A face of the font file at points: the file read once through the bounded reader (a regular
// file within FONT_FILE_BYTES, so that a FIFO or a device never blocks the run) and kept for
// the program's life, as SDL_ttf reads the face from it. Throws naming the file when it
// cannot be read or opened.
font_ptr open_font_file(const std::string &font_file, int points);

// The faces the pictures use, all from one TrueType file.
struct fonts {
    font_ptr label;         // station names
    font_ptr label_bold;    // transfer station names
    font_ptr title;         // map title
    font_ptr legend;        // legend rows and notes
    font_ptr page;          // the viewer's face on the information page
};

// Opens the faces of font_file; throws std::runtime_error when it cannot.
fonts open_fonts(const std::string &font_file);

// Width in pixels of text set in font; throws when the font cannot set it.
int text_width(TTF_Font *font, const std::string &text);

constexpr rgb MAP_BACKGROUND = {250, 249, 244};

struct drawn_map {
    scratch_surface picture;                // 32 bits, width x height of the source
    std::vector<std::string> warnings;  // labels that collide, lines over other stations
};

drawn_map draw_map(const map_source &m, const fonts &f);

// Pixel of a station's symbol centre in the picture.
inline int station_px(const map_source &m, const station &s) { return pixel(s.at.x, m.grid); }
inline int station_py(const map_source &m, const station &s) { return pixel(s.at.y, m.grid); }
