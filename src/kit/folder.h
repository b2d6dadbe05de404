// A data folder read the way the viewer reads it, for check and preview: the catalogue, the
// files a map's folder prefix names, the pictures and the station list.
#pragma once

#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "base/config.h"
#include "base/surface.h"
#include "kit/base/config.h"
#include "kit/bounded.h"
#include "map/geometry.h"
#include "picture/bmp.h"
#include "map/stations.h"

struct kit_file {
    std::string local;  // where it is on this machine; empty when the viewer's path names none
    std::string shown;  // its path under the root, for reports
};

// Where a file's reading stopped short of its bytes, as the end of a finding: "is a FIFO, not
// a file", "is larger than N bytes".
std::string state_text(const file_bytes &state, std::size_t limit);

struct catalogue_map {
    int index = 0;
    std::string token;       // the name as written, EUC-KR
    std::string name;        // the name as the viewer keeps it
    int name_line = 0;
    std::string prefix;      // the folder prefix as written; empty when the file ends first
    int prefix_line = 0;     // 0 without a prefix
    std::string stored;      // the prefix as the viewer keeps it, which ends at a NUL it holds
    bool unusable = false;   // too long for the viewer to build a path from
    bool mapped = false;     // the prefix names a folder of this machine
    kit_file folder;         // that folder, both paths ending in "/" (or empty for "")
    file_bytes place;        // what stands there, when mapped
};

struct catalogue {
    kit_file file;
    file_bytes state;                 // how reading it went
    bool found = false;
    std::vector<catalogue_map> maps;  // the entries the viewer reads
    int ignored = 0;                  // further entries the viewer ignores
    int ignored_line = 0;             // where the first of them starts
    std::string ignored_first;        // its name
};

// Reads ROOT/subway/maps.txt as the viewer does, leaving the viewer's own tables alone. Every file of the folder is read through
// kit/bounded.h within root. With only_under, a prefix outside device_root names no folder of
// root, a relative one included unless device_root is "./".
catalogue read_catalogue_of(const std::string &root, const std::string &device_root,
                            bool only_under = false);

// A map of the catalogue as a command line names it: its index (from 0), its name, its folder
// prefix or the last folder of that; nullptr when none is.
const catalogue_map *find_map(const catalogue &cat, const std::string &wanted);

// Why find_map found none: "no map 'x' in F; it has:" and a line for each map.
std::string no_such_map(const catalogue &cat, const std::string &wanted);

// The file the viewer opens for name (EUC-KR bytes or UTF-8, as the viewer builds the path)
// in the map's folder.
kit_file map_file(const catalogue_map &m, const std::string &name);

// A path the viewer opens, mapped onto root: under the device root, or relative to root (with
// only_under, relative ones only for the device root "./"). Its shown path leaves out "./".
bool map_path(const std::string &path, const std::string &root, const std::string &device_root,
              bool only_under, kit_file *out);

// A file of the data folder at a fixed place, such as "subway/exit.bmp".
kit_file root_file(const std::string &root, const std::string &under_root);

struct station_entry {
    int record = 0;          // as the viewer counts them, from 1
    int line = 0;            // where its name starts
    record_fate fate = record_fate::end;
    std::string name, file;  // EUC-KR; file without the prefix
    int x = 0, y = 0;
    bool kept = false;       // one of the viewer's st_number stations
};

struct station_list {
    kit_file file;
    file_bytes state;                    // how reading it went
    bool found = false;
    std::vector<station_entry> records;  // every record the viewer reads, kept or skipped
    int ignored = 0;                     // complete records past the capacity
    int ignored_line = 0;
};

// The map's station list as read_station_list reads it.
station_list read_stations_of(const std::string &root, const catalogue_map &m);

struct picture_probe {
    file_bytes state;           // what stands at its path
    bool found = false;         // a regular file within the folder
    bmp_verdict verdict = bmp_verdict::not_a_bitmap;
    bmp_header header = {};
    bool loaded = false;        // the viewer's load_picture gave a surface
    std::string sdl_error;      // why SDL refused it, when the header check passed
    int w = 0, h = 0;           // the loaded surface
    long long bytes = 0;        // its pixel memory
};

// Loads a picture as the viewer's load_picture does (its header checked, then SDL's reader),
// from a descriptor of open_within, and says how it went; keeps the surface in *keep when
// asked; with load false, only the header is read.
picture_probe probe_picture(const std::string &root, const std::string &local, int max_w,
                            int max_h, scratch_surface *keep = nullptr, bool load = true);

// The folder's font as the viewer opens it, from a descriptor of open_within; null with
// *state telling why (too_large past FONT_FILE_BYTES, regular when SDL_ttf refuses it).
TTF_Font *open_font(const std::string &root, const kit_file &file, file_bytes *state);

// Lines of a file's bytes, for the line a reader's position is on.
class line_index {
public:
    explicit line_index(const std::string &bytes);
    // 1-based line of the first byte at or after offset that is not white space.
    int line_at(long offset) const;

private:
    const std::string &bytes_;
    std::vector<std::size_t> ends_;  // offsets of the line feeds
};

// The two areas of the map view whose taps never reach a station, as the first drawMap leaves
// them: the thumbnail (the file's, or the one the viewer makes) and the title label.
struct view_areas {
    int thumb_w = 0, thumb_h = 0;   // the thumbnail's own size
    long long thumb_bytes = 0;      // its pixel memory
    area thumb = {0, 0, 0, 0};      // where it is, cut to the screen
    area title = {0, 0, 0, 0};      // the title label, cut to the screen; empty without a font
};

// For a map of map_w x map_h with its name and thumbnail probe; font may be null.
view_areas view_areas_of(const std::string &name, int map_w, int map_h,
                         const picture_probe &thumb_probe, TTF_Font *font);

// The menu's column as the chooser makes it for the catalogue cat, in font.
int menu_column_width(const catalogue &cat, TTF_Font *font);

enum class page_name {
    ok,         // *page is the file the viewer opens
    not_euckr,  // the viewer never opens it
    cut,        // its conversion stops early: the viewer opens *utf8, a cut name
    unmapped,   // the path lies outside the device root
};

// The information file the viewer opens for a station: the folder prefix and the file field,
// converted to UTF-8.
page_name page_file_of(const catalogue_map &m, const station_entry &e, const std::string &root,
                       const std::string &device_root, kit_file *page, std::string *utf8);
