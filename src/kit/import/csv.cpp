// A CSV reader on libcsv that never holds more than its bounds allow and reports every row it drops.
#include "kit/import/csv.h"

#include <cstring>

#include <csv.h>

namespace {

bool all_empty(const std::vector<std::string> &fields)
{
    for (const std::string &f : fields)
        if (!f.empty())
            return false;
    return true;
}

// Blanks belong to the field: what a cell holds is kept as it is.
int no_space(unsigned char) { return 0; }
int line_end(unsigned char c) { return c == CSV_CR || c == CSV_LF; }

// The state the callbacks share while one text is split.
struct splitter {
    const csv_bounds *bounds = nullptr;
    csv_row row;
    std::string fault;       // the first fault of the row being read
    bool row_ended = false;  // a row ended in the bytes fed last
    bool stop = false;       // take said enough
    std::vector<source_error> *errors = nullptr;
    const std::function<bool(const csv_row &)> *take = nullptr;

    void fail(const std::string &what)
    {
        if (fault.empty())
            fault = what;
    }
};

void end_field(void *bytes, std::size_t size, void *data)
{
    splitter &s = *static_cast<splitter *>(data);
    if (!s.fault.empty())
        return;
    if (s.row.fields.size() >= s.bounds->fields) {
        s.fail("more than " + std::to_string(s.bounds->fields) + " fields");
        return;
    }
    if (size > s.bounds->field_bytes) {
        s.fail("a field longer than " + std::to_string(s.bounds->field_bytes) + " bytes");
        return;
    }
    const char *b = static_cast<const char *>(bytes);
    if (size && std::memchr(b, '\0', size)) {
        s.fail("a NUL byte");
        return;
    }
    s.row.fields.emplace_back(b, size);
}

void end_row(int, void *data)
{
    splitter &s = *static_cast<splitter *>(data);
    s.row_ended = true;
    if (!s.fault.empty()) {
        if (!add_error(*s.errors, s.row.line, s.fault))
            s.stop = true;
    } else if (!all_empty(s.row.fields) && !(*s.take)(s.row)) {
        s.stop = true;
    }
    s.row.fields.clear();
    s.fault.clear();
}

// The length of the line at text[i], its line end included.
std::size_t line_length(const char *text, std::size_t i, std::size_t n)
{
    std::size_t j = i;
    while (j < n && text[j] != '\n' && text[j] != '\r')
        j++;
    if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n')
        j++;
    return j < n ? j + 1 - i : j - i;
}

}  // namespace

bool add_error(std::vector<source_error> &errors, int line, const std::string &message,
               int column)
{
    if (errors.size() >= SOURCE_ERRORS)
        return false;
    source_error e;
    e.line = line;
    e.message = message;
    e.column = column;
    errors.push_back(e);
    if (errors.size() == SOURCE_ERRORS) {
        e.message = "too many faults; the rest of the file is not looked at";
        e.column = 0;
        errors.push_back(e);
    }
    return errors.size() < SOURCE_ERRORS;
}

void csv_each_row(const char *text, std::size_t size, const csv_bounds &bounds,
                  std::vector<source_error> &errors,
                  const std::function<bool(const csv_row &row)> &take)
{
    if (errors.size() >= SOURCE_ERRORS)
        return;
    csv_parser p;
    if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        add_error(errors, 0, "no memory to read it");
        return;
    }
    csv_set_space_func(&p, no_space);
    csv_set_term_func(&p, line_end);
    splitter s;
    s.bounds = &bounds;
    s.errors = &errors;
    s.take = &take;
    std::size_t i = 0;
    // A byte order mark, as spreadsheets write it, is no part of the first field.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        i = 3;
    // Fed a line at a time, so that each row knows the line it starts on: libcsv counts none,
    // and passes over blank lines without a word.
    int line = 1;
    bool in_row = false;
    while (i < size && !s.stop) {
        std::size_t len = line_length(text, i, size);
        if (!in_row)
            s.row.line = line;
        s.row_ended = false;
        std::size_t used = csv_parse(&p, text + i, len, end_field, end_row, &s);
        if (used < len) {
            // Strict mode stopped at the byte that breaks the row; what follows on its line
            // is no row of its own.
            char c = text[i + used];
            std::string what = csv_error(&p) != CSV_EPARSE ? "no memory to read it"
                               : c == '"' ? "a quote inside a field that does not begin with one"
                                          : "text after the closing quote of a field";
            csv_fini(&p, nullptr, nullptr, nullptr);
            s.row.fields.clear();
            s.fault.clear();
            if (!add_error(errors, s.row.line, what))
                s.stop = true;
            in_row = false;
        } else {
            in_row = !s.row_ended && (in_row || (text[i] != '\n' && text[i] != '\r'));
        }
        i += len;
        line++;
    }
    if (!s.stop && csv_fini(&p, end_field, end_row, &s) != 0 && csv_error(&p) == CSV_EPARSE)
        add_error(errors, s.row.line, "a quoted field is not closed");
    csv_free(&p);
}

csv_table read_csv(const std::string &text, std::size_t max_rows)
{
    csv_table t;
    if (text.size() > SOURCE_TABLE_BYTES) {
        add_error(t.errors, 0, "larger than " + std::to_string(SOURCE_TABLE_BYTES >> 20) +
                                   " MiB; this is no station table");
        return t;
    }
    csv_each_row(text.data(), text.size(), csv_bounds{}, t.errors, [&](const csv_row &row) {
        if (t.rows.size() == max_rows) {
            t.more = true;
            return false;
        }
        t.rows.push_back(row);
        return true;
    });
    return t;
}
