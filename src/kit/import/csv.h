// Reading CSV text (quoted fields, doubled quotes; LF, CR LF or CR line ends) into bounded rows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kit/device/finding.h"

// A fault in a source file: its 1-based line (0 for the whole file) and what is wrong.
// A reader's fault; the reader's caller gives it the path of what was read.
using source_error = finding;

constexpr std::size_t SOURCE_TABLE_BYTES = 4u << 20;  // longest table file read
constexpr std::size_t CSV_FIELD_BYTES = 1024;         // longest field
constexpr std::size_t CSV_FIELDS = 16;                // fields in one row
constexpr std::size_t SOURCE_ERRORS = 50;             // faults reported per file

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
