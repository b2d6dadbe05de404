// One record of a station list as the viewer reads it, free of SDL, so that the data kit
// learns what the viewer does with each record.
#pragma once

#include <cstddef>
#include <cstdio>

#include "base/config.h"

enum class record_fate {
    stored,          // name, x, y and file are set
    no_position,     // x or y is not a number; the rest of its line is skipped
    field_too_long,  // the name or the file field is longer than PATH_SIZE - 1 bytes
    path_too_long,   // the folder prefix and the file field make a longer path
    cut_short,       // the file ends inside the record; nothing more is read
    end,             // no record left
};

struct station_record {
    char name[PATH_SIZE];
    int x, y;
    char file[PATH_SIZE];           // the file field alone, without the prefix
};

// Reads the next record of f for a map whose folder prefix is prefix_length bytes long.
record_fate read_station_record(std::FILE *f, std::size_t prefix_length, station_record *r);
