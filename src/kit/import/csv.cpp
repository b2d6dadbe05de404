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

// Line ends in bytes: LF, CR LF, or CR alone.
int line_ends_in(const char *b, std::size_t n)
{
    int count = 0;
    for (std::size_t i = 0; i < n; i++)
        count += b[i] == '\n' || (b[i] == '\r' && (i + 1 == n || b[i + 1] != '\n'));
    return count;
}

// The state the callbacks share while one text is split. libcsv counts no lines: each row's
// line comes from the line ends it reports (every one outside a field, as CSV_REPALL_NL
// asks) and those inside quoted fields.
struct splitter {
    const csv_bounds *bounds = nullptr;
    csv_row row;
    std::string fault;       // the first fault of the row being read
    int line = 1;            // where the row being read starts
    int inner = 0;           // line ends inside the row's fields so far
    bool fields = false;     // the row has a field
    bool after_cr = false;   // the last thing reported was a CR ending a row or a blank line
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
    if (s.stop)
        return;  // libcsv goes on to the end of what it was given
    s.fields = true;
    s.after_cr = false;
    const char *b = static_cast<const char *>(bytes);
    // One look at each byte for the line ends a quoted field holds and for a NUL.
    bool nul = false;
    for (std::size_t i = 0; i < size; i++) {
        char c = b[i];
        if (c == '\n' || (c == '\r' && (i + 1 == size || b[i + 1] != '\n')))
            s.inner++;
        nul |= c == '\0';
    }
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
    if (nul) {
        s.fail("a NUL byte");
        return;
    }
    s.row.fields.emplace_back(b, size);
}

void end_row(int c, void *data)
{
    splitter &s = *static_cast<splitter *>(data);
    if (s.stop)
        return;
    if (!s.fields) {
        // A line end outside any row: the LF of a CR LF, or a blank line.
        if (!(c == CSV_LF && s.after_cr) && c != -1)
            s.line++;
        s.after_cr = c == CSV_CR;
        return;
    }
    s.row.line = s.line;
    if (!s.fault.empty()) {
        if (!add_error(*s.errors, s.row.line, s.fault))
            s.stop = true;
    } else if (!all_empty(s.row.fields) && !(*s.take)(s.row)) {
        s.stop = true;
    }
    s.line += s.inner + (c == -1 ? 0 : 1);
    s.inner = 0;
    s.fields = false;
    s.after_cr = c == CSV_CR;
    s.row.fields.clear();
    s.fault.clear();
}

}  // namespace

void csv_each_row(const char *text, std::size_t size, const csv_bounds &bounds,
                  std::vector<source_error> &errors,
                  const std::function<bool(const csv_row &row)> &take)
{
    if (errors.size() >= SOURCE_ERRORS)
        return;
    csv_parser p;
    if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
        add_error(errors, 0, "no memory to read it");
        return;
    }
    if (bounds.keep_blanks)
        csv_set_space_func(&p, no_space);
    splitter s;
    s.bounds = &bounds;
    s.errors = &errors;
    s.take = &take;
    std::size_t at = 0;
    // A byte order mark, as spreadsheets write it, is no part of the first field.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        at = 3;
    // Where the parse last began, and the line there: a row broken in strict mode is left
    // out to the end of its line, and the count of lines goes on from what lies between.
    std::size_t resumed = at;
    int resumed_line = 1;
    while (at < size && !s.stop) {
        std::size_t used = csv_parse(&p, text + at, size - at, end_field, end_row, &s);
        if (used == size - at)
            break;
        std::size_t bad = at + used;
        char c = text[bad];
        std::string what = csv_error(&p) != CSV_EPARSE ? "no memory to read it"
                           : c == '"' ? "a quote inside a field that does not begin with one"
                                      : "text after the closing quote of a field";
        csv_fini(&p, nullptr, nullptr, nullptr);
        if (!add_error(errors, s.line, what))
            break;
        std::size_t end = bad;
        while (end < size && text[end] != '\n' && text[end] != '\r')
            end++;
        if (end < size)
            end += text[end] == '\r' && end + 1 < size && text[end + 1] == '\n' ? 2 : 1;
        resumed_line += line_ends_in(text + resumed, end - resumed);
        resumed = at = end;
        s.line = resumed_line;
        s.inner = 0;
        s.fields = false;
        s.after_cr = false;
        s.row.fields.clear();
        s.fault.clear();
    }
    if (!s.stop && csv_fini(&p, end_field, end_row, &s) != 0 && csv_error(&p) == CSV_EPARSE)
        add_error(errors, s.line, "a quoted field is not closed");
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
