// Reading an import's SOURCE folder into what the device folder will hold: the catalogue in
// EUC-KR, each map's pictures, station records and laid-out pages, and the page pictures.
// Nothing is written here and no picture is decoded; every fault is collected.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/device/finding.h"
#include "kit/device/rules.h"
#include "kit/facts.h"
#include "kit/import/page.h"
#include "kit/import/picture_header.h"

// A picture's place on the device, and the largest size the viewer can show there.
struct picture_role {
    const char *stem;                   // the source file's name without its extension
    std::string device_name;            // the bitmap written
    int max_w, max_h;
    const char *why;                    // what limits it, for the message
};

extern const picture_role MAP_PICTURE, THUMB_PICTURE;

// The place of one of the page's pictures, from facts.h's table.
picture_role page_role(const page_picture &picture);

// Extensions of the pictures the kit reads, lower case without the dot: the formats whose
// size their header gives before anything is decoded, and whose decoder reports a cut file.
extern const char *const PICTURE_EXTENSIONS[];

// "PNG, JPEG (.jpg, .jpeg) and BMP", for messages and the usage.
extern const char PICTURE_FORMATS[];

struct import_station {
    std::string name;                   // EUC-KR, blanks made '_'
    int x = 0, y = 0;
    std::string file;                   // EUC-KR, as the station list names it
    int line = 0;                       // its row in the station table
};

struct import_page {
    std::string disk_name;              // the UTF-8 form of the EUC-KR name, as the viewer opens it
    std::string bytes;
    std::filesystem::path source;       // the page file it came from
    std::vector<int> origins;           // per line of bytes, its line in that file
};

struct import_map {
    std::string folder;                 // ASCII: the same bytes in EUC-KR and in UTF-8
    std::string name;                   // EUC-KR; empty when the name is at fault
    std::string name_utf8;              // as maps.csv writes it
    int line = 0;                       // its row in maps.csv
    std::filesystem::path picture;
    long long w = 0, h = 0;             // the picture's size from its header; 0 when unknown
    std::filesystem::path thumb;        // empty: the kit makes one
    long long thumb_w = 0, thumb_h = 0; // the given thumbnail's size; 0 when unknown
    std::filesystem::path table;        // the station table
    int fit_w = 0, fit_h = 0;           // the size --fit scales the picture to; 0: as it is
    std::vector<import_station> stations;
    std::vector<import_page> pages;
};

struct import_source {
    std::vector<import_map> maps;
    std::filesystem::path page_pictures[4];  // empty: the kit's own; in facts.h's order
    std::vector<finding> findings;      // the faults, warnings and notes of SOURCE
    std::filesystem::path catalogue;    // maps.csv
    bool catalogue_read = false;        // false: maps.csv could not be read (a finding says why)
    int stations = 0;
    int wrapped = 0;                    // page lines cut to fit the column
};

struct source_options {
    std::filesystem::path source;
    std::string prefix_root;            // put in front of subway/<folder>/ in the catalogue
    page_layout layout;
    const page_picture *page_pictures = nullptr;  // the page's four, facts.h's table
};

import_source read_source(const source_options &options);
