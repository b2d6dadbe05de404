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

// What drawing a map found unreadable: a label that meets something, a line over a station it
// does not stop at, the legend over the network; at the line of the record it is about.
struct drawn_warning {
    int line = 0;                           // in the map's file; 0: the map as a whole
    std::string message;
};

struct drawn_map {
    scratch_surface picture;                // 32 bits, width x height of the source
    std::vector<drawn_warning> warnings;
};

drawn_map draw_map(const map_source &m, const fonts &f);

// A rectangle of the picture, in pixels.
struct picture_box {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where draw_map puts the legend and its parts.
struct legend_places {
    picture_box at;                 // the box, its edge included
    int title_y = 0;
    std::vector<int> note_y;
    std::vector<int> line_y;        // centre row of each line's swatch and label
    int swatch_x = 0, swatch_w = 0; // the swatches' left end and length
    int text_x = 0;                 // left edge of the line labels
    int sample_y = 0;               // centre row of the two sample symbols
    int sample_x[2] = {0, 0};       // centres of the one-line and the transfer sample
    int sample_r[2] = {0, 0};       // their outer radii
    picture_box sample_label[2];    // their labels
};

legend_places legend_places_of(const map_source &m, const fonts &f);

// Pixel of a station's symbol centre in the picture.
inline int station_px(const map_source &m, const station &s) { return pixel(s.at.x, m.grid); }
inline int station_py(const map_source &m, const station &s) { return pixel(s.at.y, m.grid); }
