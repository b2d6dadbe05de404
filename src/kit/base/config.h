// Every bound of the data kit and the device's memory budget, beside the viewer's constants
// (base/config.h), whose tables the bounds are made from.
#pragma once

#include <climits>
#include <cstddef>

#include "base/config.h"

constexpr std::size_t KIB = 1024;
constexpr std::size_t MIB = 1024 * KIB;

// The device memory one map's pictures may take, by default and at the most asked for.
constexpr int BUDGET_MIB = 32;
constexpr const char BUDGET_MIB_TEXT[] = "32";  // the same, as the command line's default
constexpr long long BUDGET_BYTES = static_cast<long long>(BUDGET_MIB) * static_cast<long long>(MIB);
constexpr double BUDGET_MIB_MAX = 1048576;

// The value of a decimal text, for checking the default above against its number.
constexpr int digits_value(const char *s, int so_far = 0)
{
    return *s ? digits_value(s + 1, so_far * 10 + (*s - '0')) : so_far;
}
static_assert(digits_value(BUDGET_MIB_TEXT) == BUDGET_MIB, "the budget's default text");

// A device folder as check and preview read it: generous over what the viewer uses. Past the
// whole-file bounds a file is a finding; the prefix bounds are all the viewer reads.
constexpr std::size_t CATALOGUE_BOUND = 64 * MAP_CAPACITY * 2 * PATH_SIZE;   // catalogue, whole
constexpr std::size_t STATIONS_BOUND = 16 * STATION_CAPACITY * 3 * PATH_SIZE; // station list, whole
constexpr std::size_t SETTINGS_BOUND = SETTINGS_SIZE - 1;                    // settings, prefix
constexpr std::size_t PAGE_BOUND = 2 * INFO_LINES * INFO_LINE_SIZE;          // page, prefix
// A TrueType font is read whole, to be opened or copied; no Korean font comes near this.
constexpr std::size_t FONT_FILE_BYTES = 64 * MIB;
// The old catalogue of a folder being replaced, read for its folders.
constexpr std::size_t OLD_CATALOGUE_BYTES = 64 * KIB;
// A kept file is copied a block at a time where links fail.
constexpr std::size_t COPY_BLOCK = 1 * MIB;
// The longest name a file system takes: a sibling of DEST's is kept within it.
constexpr std::size_t NAME_BYTES = 255;
// Pictures are bounded by their headers: SDL reads no more than the rows a header promises.

// Sources: the text files a front end reads (a draw source, a station page).
constexpr const char *source_catalogue_name = "catalogue.txt";  // draw's list of map folders
constexpr std::size_t SOURCE_FILE_BYTES = 1 * MIB;
// A source picture may take its pixels uncompressed at 32 bits and this much more, room for
// what it holds besides pixels.
constexpr std::size_t PICTURE_EXTRA_BYTES = 16 * MIB;
// Where a picture's format and size are looked for: any PNG, GIF or BMP header, a palette too.
constexpr std::size_t PICTURE_HEAD_BYTES = 2048;
constexpr int PAGE_SOURCE_LINES = 8192;               // lines of a page file read
constexpr std::size_t SOURCE_TABLE_BYTES = 4 * MIB;   // longest table file read
constexpr std::size_t CSV_FIELD_BYTES = 1024;         // longest field
constexpr std::size_t CSV_FIELDS = 16;                // fields in one row
constexpr std::size_t SOURCE_ERRORS = 50;             // faults reported per file
constexpr int COORDINATE_MAX = 1000000;               // positions beyond any picture are refused as read
constexpr std::size_t AREA_NUMBERS = 2048;            // numbers in one image map area's coordinates
constexpr std::size_t ATTRIBUTES = 32;                // attributes of one image map tag
constexpr std::size_t MAP_LINE_BYTES = 64 * KIB;      // one line of an image map

// Folders and links: how deep a working copy goes, and how many links one path may pass, as
// the kernel's own walk allows.
constexpr int MOST_FOLDER_DEPTH = 64;
constexpr int MAX_LINKS = 40;

// A JPEG's metadata segments before its frame header, stepped over when its size is looked for.
constexpr int JPEG_SEGMENTS = 1 << 16;

// A GTFS feed: the most one file may hold (the stop times of a large city's week take a few
// hundred MiB), its longest field and the fields of one row.
constexpr std::size_t GTFS_FILE_BYTES = 512 * MIB;
constexpr std::size_t GTFS_FIELD_BYTES = 4096;
constexpr std::size_t GTFS_FIELDS = 64;

// The viewer's lines as view passes them on: the bytes of one (the rest is dropped), and how
// many are shown without --verbose when the viewer fails.
constexpr std::size_t VIEWER_LINE_BYTES = 4096;
constexpr std::size_t VIEWER_LINES_KEPT = 20;

// A screen the viewer saved, read to be written across file systems: 480 x 272 as a PNG.
constexpr std::size_t SCREEN_FILE_BYTES = 4 * MIB;

// SDL 1.2 counts a surface's bytes in an int.
constexpr long long SURFACE_BYTES_MAX = INT_MAX;
