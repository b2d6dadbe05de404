// Reading CSV text (quoted fields, doubled quotes; LF, CR LF or CR line ends) into bounded rows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kit/base/config.h"

// A fault in a source file: its 1-based line (0 for the whole file) and what is wrong.
struct source_error {
    int line = 0;
    std::string message;
    int column = 0;                     // 1-based character of the line; 0 when none is told
};

struct csv_row {
    int line = 0;                       // where the row starts
    std::vector<std::string> fields;
};

struct csv_table {
    std::vector<csv_row> rows;          // the header row first; rows of empty fields left out
    std::vector<source_error> errors;
    bool more = false;                  // rows past max_rows were left unread
};

// Splits text into rows of fields; a row with a fault is reported and left out. Stops after
// max_rows rows.
csv_table read_csv(const std::string &text, std::size_t max_rows);

// Adds a fault unless the file has SOURCE_ERRORS already; false once it has.
bool add_error(std::vector<source_error> &errors, int line, const std::string &message,
               int column = 0);
