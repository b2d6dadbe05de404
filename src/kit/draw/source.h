// The network sources: reading data/catalogue.txt and each data/<id>/map.txt into checked tables.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/device/finding.h"

struct grid_point {
    int x = 0, y = 0;
};

inline bool operator==(const grid_point &a, const grid_point &b)
{
    return a.x == b.x && a.y == b.y;
}

struct rgb {
    unsigned char r = 0, g = 0, b = 0;
};

// Where a station's label sits around its symbol.
enum class side { n, ne, e, se, s, sw, w, nw };

struct station {
    std::string name;                   // UTF-8, unique in its map
    grid_point at;
    side label_side = side::e;
    std::vector<std::string> label;     // the label's rows
    std::string file;                   // information file name, UTF-8
    std::vector<std::string> page;      // lines the sources add to its page, such as a timetable
    int source_line = 0;
};

struct line {
    std::string id;                     // as the path records name it
    std::string label;                  // e.g. 1호선
    rgb colour;
    std::string colour_name;            // e.g. 남색
    bool loop = false;
    bool first_continues = false;       // the real line goes on past the first stop shown
    bool last_continues = false;
    std::vector<int> stops;             // station indices in order
    // legs[i] leads from stops[i] to stops[i + 1] (for a loop the last one closes it): the
    // bends between them.
    std::vector<std::vector<grid_point>> legs;
    int source_line = 0;
};

// The order of the lines side by side on one leg: left to right, looking from station from to
// station to.
struct bundle_order {
    int from = 0, to = 0;
    std::vector<int> lines;             // line indices
    int source_line = 0;
};

struct river {
    int width = 0;                      // pixels
    std::vector<grid_point> points;
};

struct map_source {
    std::string id;                     // folder name, ASCII
    std::string name;                   // catalogue name, UTF-8
    int name_line = 0;                  // its record in file
    std::string title;                  // drawn in the legend box
    std::vector<std::string> notes;     // drawn under the title and closing every page
    int width = 0, height = 0;          // picture size in pixels
    int grid = 0;                       // pixels per coordinate unit
    bool thumb = true;
    bool korean_files = false;          // information files named after the station
    grid_point legend;
    std::vector<station> stations;
    std::vector<line> lines;
    std::vector<river> rivers;
    std::vector<bundle_order> bundles;
    std::filesystem::path file;         // the map.txt read
    std::filesystem::path catalogue;    // the catalogue.txt that lists it
    int catalogue_line = 0;             // and its line there
};

// A fault of a source file: its what() is "FILE[:LINE[:COLUMN]]: why", as a message of its own.
struct source_fault : std::runtime_error {
    source_fault(const std::filesystem::path &file, int line, const std::string &why,
                 int column = 0);
    std::string file;
    int line = 0;
    int column = 0;                     // 1-based character of the line; 0 when not told
    std::string why;
};

// The fault as an error finding at its file, line and column.
finding finding_of(const source_fault &e);

// Reads every map that dir/catalogue.txt lists. Each fault of a map.txt is a finding in
// *faults, such a map kept without stations; the others are read all the same. Throws
// source_fault when the catalogue itself cannot be read.
std::vector<map_source> read_sources(const std::filesystem::path &dir,
                                     std::vector<finding> *faults);

// Reads one map.txt; id is its folder name. Every fault of the file, each at its line, is a
// finding in *faults; throws source_fault when the file cannot be read at all.
map_source read_map(const std::filesystem::path &file, const std::string &id,
                    std::vector<finding> *faults);
// The same, throwing source_fault for the first fault of the file.
map_source read_map(const std::filesystem::path &file, const std::string &id);

// Indices of the lines that stop at a station.
std::vector<int> lines_of(const map_source &m, int station);

// Pixel position of a grid point.
inline int pixel(int units, int grid) { return units * grid; }
