// Reading an import's SOURCE folder into what the device folder will hold: the catalogue in
// EUC-KR, each map's pictures, station records and laid-out pages, and the page pictures.
// Nothing is written here and no picture is decoded; every fault is collected.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/import/page.h"
#include "kit/import/picture_header.h"

// A picture's place on the device, and the largest size the viewer can show there.
struct picture_role {
    const char *stem;                   // the source file's name without its extension
    const char *device_name;            // the bitmap written
    int max_w, max_h;
    const char *why;                    // what limits it, for the message
};

extern const picture_role MAP_PICTURE, THUMB_PICTURE;
extern const picture_role PAGE_PICTURES[4];  // background, exit icon, arrows up and down

// Extensions of the pictures SDL_image reads, lower case without the dot.
extern const char *const PICTURE_EXTENSIONS[];

struct import_error {
    std::string file;                   // as a path under the SOURCE given
    int line = 0;                       // 0: the whole file
    std::string message;
};

struct import_station {
    std::string name;                   // EUC-KR, blanks made '_'
    int x = 0, y = 0;
    std::string file;                   // EUC-KR, as the station list names it
};

struct import_page {
    std::string disk_name;              // the UTF-8 form of the EUC-KR name, as the viewer opens it
    std::string bytes;
};

struct import_map {
    std::string folder;                 // ASCII: the same bytes in EUC-KR and in UTF-8
    std::string name;                   // EUC-KR
    std::filesystem::path picture;
    std::filesystem::path thumb;        // empty: the kit makes one
    std::vector<import_station> stations;
    std::vector<import_page> pages;
};

struct import_source {
    std::vector<import_map> maps;
    std::filesystem::path page_pictures[4];  // empty: the kit's own
    std::vector<import_error> errors;
    int stations = 0;
    int wrapped = 0;                    // page lines cut to fit the column
};

// The width and height of a picture whose header read_picture_header does not know (by
// decoding it); false with *why when it cannot be read.
using size_probe = std::function<bool(const std::filesystem::path &file, long long *w,
                                      long long *h, std::string *why)>;

struct source_options {
    std::filesystem::path source;
    std::string prefix_root;            // put in front of subway/<folder>/ in the catalogue
    page_layout layout;
    size_probe probe;
};

import_source read_source(const source_options &options);

// Whether root can begin the catalogue's prefixes: empty, or printable ASCII without blanks
// ending in "/".
bool valid_prefix_root(const std::string &root, std::string *why);
