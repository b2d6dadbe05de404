// Reading RFC 4180 CSV text (quoted fields, doubled quotes; LF, CR LF or CR line ends) into bounded rows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/config.h"
#include "kit/device/finding.h"

// A fault in a source file: its 1-based line (0 for the whole file) and what is wrong.
// A reader's fault; the reader's caller gives it the path of what was read.
using source_error = finding;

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

// What one row may hold, for readers of other tables than the import's.
struct csv_bounds {
    std::size_t field_bytes = CSV_FIELD_BYTES;
    std::size_t fields = CSV_FIELDS;
    bool keep_blanks = true;            // false: blanks around an unquoted field are no part of it
};

// One row as csv_each_row hands it over: views of its fields in the reader's own buffer,
// good until take returns.
struct csv_fields {
    int line = 0;                       // where the row starts
    std::size_t count = 0;
    const std::string_view *field = nullptr;
};

// The rows of text one at a time, without keeping them: each row that is not all empty goes
// to take, which returns false to stop. Faults go to errors (at most SOURCE_ERRORS, then the
// reading stops); a row with a fault is left out. A byte order mark opens no field.
void csv_each_row(const char *text, std::size_t size, const csv_bounds &bounds,
                  std::vector<source_error> &errors,
                  const std::function<bool(const csv_fields &row)> &take);

// A reader told each field as it ends, for tables too long to copy every field of: field gets
// the k-th field of the row, its bytes good until it returns; end, that the row of so many
// fields is whole and not all empty (false to stop); drop, that the fields told since the last
// end are no row's, for the row has a fault or nothing in it.
struct csv_field_reader {
    void *data = nullptr;
    void (*field)(void *data, std::size_t k, const char *bytes, std::size_t size) = nullptr;
    bool (*end)(void *data, int line, std::size_t fields) = nullptr;
    void (*drop)(void *data) = nullptr;
};

// csv_each_row's reading, with the same faults and lines, told field by field.
void csv_each_field(const char *text, std::size_t size, const csv_bounds &bounds,
                    std::vector<source_error> &errors, const csv_field_reader &reader);
