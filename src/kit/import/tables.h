// The source tables of an import: the catalogue and the station tables, in CSV or as image maps.
#pragma once

#include <string>
#include <vector>

#include "kit/base/config.h"
#include "kit/import/csv.h"


struct catalogue_row {
    int line = 0;
    std::string name;                   // UTF-8, as written
    std::string folder;                 // the map's folder in the source and on the device
};

struct catalogue_table {
    std::vector<catalogue_row> maps;    // in menu order
    std::vector<source_error> errors;
};

// maps.csv: a header row naming the columns name and folder, then one map a row.
catalogue_table read_catalogue_csv(const std::string &text);

struct station_row {
    int line = 0;
    std::string name;                   // UTF-8, trimmed, never empty
    int x = 0, y = 0;                   // pixels of the map picture
    std::string file;                   // the page's file name as given; empty for the default
};

struct station_table {
    std::vector<station_row> stations;  // in table order, which is the viewer's tap order
    std::vector<source_error> errors;
    bool overflow = false;              // rows were dropped past one more than the viewer reads
};

// stations.csv: a header row naming the columns name, x, y and optionally file.
station_table read_station_csv(const std::string &text);

// White space trimmed from both ends.
std::string trimmed(const std::string &s);

// A decimal integer within COORDINATE_MAX, with an optional sign and blanks around it.
bool parse_coordinate(const std::string &text, int *value);

// Adds row to table unless it holds one station past the viewer's 256 already, which the rule
// pass tells; the rows after that one are dropped.
void add_station(station_table &table, const station_row &row);
