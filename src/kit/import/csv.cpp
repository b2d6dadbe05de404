// A CSV reader on libcsv that never holds more than its bounds allow and reports every row it drops.
#include "kit/import/csv.h"

#include <cstring>
#include <memory>

#include <csv.h>

namespace {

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
    std::size_t field_bytes = 0, most_fields = 0;
    const csv_field_reader *reader = nullptr;
    std::size_t count = 0;           // fields of the row so far
    bool any = false;                // a field of the row holds something
    bool plain = false;              // the text has no quote and no NUL: no field holds a line end
    bool odd = false;                // not plain, a fault in the row or the reader said enough
    std::string fault;               // the first fault of the row being read
    int line = 1;                    // where the row being read starts
    int inner = 0;                   // line ends inside the row's fields so far
    bool fields = false;             // the row has a field
    bool after_cr = false;           // the last row end reported was a CR
    bool stop = false;               // the reader said enough
    std::vector<source_error> *errors = nullptr;

    void fail(const std::string &what)
    {
        if (fault.empty())
            fault = what;
        odd = true;
    }

    void next_row()
    {
        inner = 0;
        fields = false;
        count = 0;
        any = false;
        fault.clear();
        odd = !plain || stop;
    }
};

// The reader is called last, so that the call is a jump.
void tell_field(splitter &s, const char *b, std::size_t size)
{
    std::size_t k = s.count++;
    s.any |= size != 0;
    s.reader->field(s.reader->data, k, b, size);
}

// A field that may hold line ends or a NUL, of a row with a fault, or past a bound: kept out
// of end_field, which is left with the common case only and so with few registers to save.
[[gnu::noinline, gnu::cold]] void odd_field(splitter &s, const char *b, std::size_t size)
{
    if (s.stop)
        return;  // libcsv goes on to the end of what it was given
    bool nul = false;
    if (!s.plain) {
        // One look at each byte for the line ends a quoted field holds and for a NUL.
        for (std::size_t i = 0; i < size; i++) {
            char c = b[i];
            if (static_cast<unsigned char>(c) > '\r')
                continue;
            if (c == '\n' || (c == '\r' && (i + 1 == size || b[i + 1] != '\n')))
                s.inner++;
            nul |= c == '\0';
        }
    }
    if (!s.fault.empty())
        return;
    if (s.count >= s.most_fields)
        s.fail("more than " + std::to_string(s.most_fields) + " fields");
    else if (size > s.field_bytes)
        s.fail("a field longer than " + std::to_string(s.field_bytes) + " bytes");
    else if (nul)
        s.fail("a NUL byte");
    else
        tell_field(s, b, size);
}

void end_field(void *bytes, std::size_t size, void *data)
{
    splitter &s = *static_cast<splitter *>(data);
    s.fields = true;
    if (s.odd || s.count >= s.most_fields || size > s.field_bytes)
        odd_field(s, static_cast<const char *>(bytes), size);
    else
        tell_field(s, static_cast<const char *>(bytes), size);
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
    if (!s.fault.empty()) {
        s.reader->drop(s.reader->data);
        if (!add_error(*s.errors, s.line, s.fault))
            s.stop = true;
    } else if (!s.any) {
        s.reader->drop(s.reader->data);
    } else if (!s.reader->end(s.reader->data, s.line, s.count)) {
        s.stop = true;
    }
    s.line += s.inner + (c == -1 ? 0 : 1);
    s.after_cr = c == CSV_CR;
    s.next_row();
}

// csv_each_row's reader: the fields of a row copied one after another into bytes, which holds
// a row at its bounds, so that a row costs no allocation.
struct row_copier {
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
    std::vector<std::string_view> field;
    const std::function<bool(const csv_fields &)> *take = nullptr;
};

// Copies a field into the row. Most are short: two overlapping moves of a word copy them
// without a call.
void copy_field(char *to, const char *from, std::size_t n)
{
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 16) {
        std::memcpy(to, from, n);
    } else {
        for (std::size_t i = 0; i < n; i++)
            to[i] = from[i];
    }
}

void copy_one(void *data, std::size_t k, const char *b, std::size_t size)
{
    row_copier &r = *static_cast<row_copier *>(data);
    char *to = r.bytes.get() + r.used;
    copy_field(to, b, size);
    r.field[k] = std::string_view(to, size);
    r.used += size;
}

bool take_row(void *data, int line, std::size_t fields)
{
    row_copier &r = *static_cast<row_copier *>(data);
    csv_fields row;
    row.line = line;
    row.count = fields;
    row.field = r.field.data();
    bool more = (*r.take)(row);
    r.used = 0;
    return more;
}

void forget_row(void *data)
{
    row_copier &r = *static_cast<row_copier *>(data);
    r.used = 0;
}

}  // namespace

void csv_each_field(const char *text, std::size_t size, const csv_bounds &bounds,
                    std::vector<source_error> &errors, const csv_field_reader &reader)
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
    s.field_bytes = bounds.field_bytes;
    s.most_fields = bounds.fields;
    s.reader = &reader;
    s.errors = &errors;
    std::size_t at = 0;
    // A byte order mark, as spreadsheets write it, is no part of the first field.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        at = 3;
    s.plain = !std::memchr(text + at, '"', size - at) && !std::memchr(text + at, '\0', size - at);
    s.odd = !s.plain;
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
        reader.drop(reader.data);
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
        s.after_cr = false;
        s.next_row();
    }
    if (!s.stop && csv_fini(&p, end_field, end_row, &s) != 0 && csv_error(&p) == CSV_EPARSE) {
        reader.drop(reader.data);
        add_error(errors, s.line, "a quoted field is not closed");
    }
    csv_free(&p);
}

void csv_each_row(const char *text, std::size_t size, const csv_bounds &bounds,
                  std::vector<source_error> &errors,
                  const std::function<bool(const csv_fields &row)> &take)
{
    row_copier r;
    r.bytes.reset(new char[bounds.fields * bounds.field_bytes]);
    r.field.resize(bounds.fields);
    r.take = &take;
    csv_field_reader reader;
    reader.data = &r;
    reader.field = copy_one;
    reader.end = take_row;
    reader.drop = forget_row;
    csv_each_field(text, size, bounds, errors, reader);
}

csv_table read_csv(const std::string &text, std::size_t max_rows)
{
    csv_table t;
    if (text.size() > SOURCE_TABLE_BYTES) {
        add_error(t.errors, 0, "larger than " + std::to_string(SOURCE_TABLE_BYTES >> 20) +
                                   " MiB; this is no station table");
        return t;
    }
    csv_each_row(text.data(), text.size(), csv_bounds{}, t.errors, [&](const csv_fields &row) {
        if (t.rows.size() == max_rows) {
            t.more = true;
            return false;
        }
        csv_row r;
        r.line = row.line;
        r.fields.assign(row.field, row.field + row.count);
        t.rows.push_back(std::move(r));
        return true;
    });
    return t;
}
