// The device folder as import and draw both make it, in memory, before the one writer writes it.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>

#include "base/surface.h"
#include "kit/device/finding.h"


// A 32-bit software surface without alpha; throws std::runtime_error when out of memory.
scratch_surface new_surface(int w, int h);

// Where a thing of the model came from: a file of the verb's input, and its line and column
// (0 when the file as a whole).
struct origin {
    std::string file;
    int line = 0;
    int column = 0;
};

// What a picture maker throws when its picture cannot be made: why, without the file, which
// the model's origin of the picture names.
struct picture_fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A picture is made only when the writer needs it: a map may take gigabytes decoded, so only
// one is held at a time. It throws picture_fault when its file cannot be made into one.
using picture_maker = std::function<scratch_surface()>;

struct device_station {
    std::string name;                   // EUC-KR, without blanks
    long long x = 0, y = 0;
    std::string file;                   // EUC-KR, as the station list names it
    origin from;                        // its row
};

struct device_page {
    std::string disk_name;              // the UTF-8 form of the EUC-KR name, as the viewer opens it
    std::string bytes;                  // EUC-KR lines, title first, each ended by a line feed
    std::string from;                   // the file it was made of
    std::vector<int> lines;             // per line of bytes, its line there; empty: none told
};

struct device_map {
    std::string folder;                 // ASCII: the same bytes in EUC-KR and in UTF-8
    std::string name;                   // EUC-KR, for the catalogue
    std::string prefix;                 // the catalogue's folder prefix, ending in "/"
    picture_maker picture;              // the map at 100 %
    picture_maker thumb;                // its own overview; empty: made from the picture
    bool with_thumb = true;             // false: no thumb.bmp at all
    // What the picture's maker noticed while making it (draw's unreadable labels), told with
    // the run's other findings once the picture is made; empty: nothing to tell.
    std::shared_ptr<std::vector<finding>> told;
    std::vector<device_station> stations;
    std::vector<device_page> pages;
    origin from;                        // its row of the catalogue
    origin name_from;                   // where its name is written; empty: from
    std::string name_shown;             // the name as its source writes it, for messages
    long long w = 0, h = 0;             // the picture's size, as the maker will make it; 0
                                        // when not known (a picture refused as read)
    origin picture_from, thumb_from, table_from;  // table_from: where its stations are listed
};

struct device_picture {
    std::string file;                   // under the data folder: "subway/exit.bmp"
    picture_maker make;
    origin from;                        // empty: the kit's own picture
};

struct device_folder {
    std::string catalogue_file;         // under the data folder: "subway/maps.txt"; the map
                                        // folders lie beside it
    std::string font_file;              // "gulim.ttf"
    std::vector<device_map> maps;       // in menu order
    device_picture page_pictures[4];    // in the order of facts.h's page_pictures
    std::string font_bytes;
    origin catalogue_from, font_from;
    bool catalogue_read = true;         // false: the front end could not read the catalogue (its
                                        // finding says why), so its maps are unknown, not none
};

// A device folder to fill, as import and draw both begin one: the viewer's own names for its
// catalogue, its font and the page's pictures, and the bytes of font (a file named on its own,
// read within its bound); throws naming the font when it cannot be read. The pictures' makers
// are the verb's to give.
device_folder device_folder_for(const std::string &font);
