// A CSV reader that never holds more than its bounds allow and reports every row it drops.
#include "kit/import/csv.h"

namespace {

bool all_empty(const std::vector<std::string> &fields)
{
    for (const std::string &f : fields)
        if (!f.empty())
            return false;
    return true;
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

csv_table read_csv(const std::string &text, std::size_t max_rows)
{
    csv_table t;
    if (text.size() > SOURCE_TABLE_BYTES) {
        add_error(t.errors, 0, "larger than " + std::to_string(SOURCE_TABLE_BYTES >> 20) +
                                   " MiB; this is no station table");
        return t;
    }
    std::size_t i = 0, n = text.size();
    // A byte order mark, as spreadsheets write it, is no part of the first field.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3;
    int line = 1;
    while (i < n && t.errors.size() < SOURCE_ERRORS) {
        csv_row row;
        row.line = line;
        std::string field, fault;
        bool quoted = false;      // inside a quoted field
        bool was_quoted = false;  // the field began with a quote
        auto fail = [&](const std::string &what) {
            if (fault.empty())
                fault = what;
        };
        auto put = [&](char c) {
            if (c == '\0')
                fail("a NUL byte");
            if (field.size() < CSV_FIELD_BYTES)
                field += c;
            else
                fail("a field longer than " + std::to_string(CSV_FIELD_BYTES) + " bytes");
        };
        auto next_field = [&] {
            if (row.fields.size() < CSV_FIELDS)
                row.fields.push_back(field);
            else
                fail("more than " + std::to_string(CSV_FIELDS) + " fields");
            field.clear();
            was_quoted = false;
        };
        for (;;) {
            if (i >= n) {
                if (quoted)
                    fail("a quoted field is not closed");
                break;
            }
            char c = text[i++];
            if (quoted) {
                if (c == '"' && i < n && text[i] == '"') {
                    i++;
                    put('"');
                } else if (c == '"') {
                    quoted = false;
                } else {
                    if (c == '\n' || (c == '\r' && (i == n || text[i] != '\n')))
                        line++;
                    put(c);
                }
            } else if (c == '"') {
                if (!field.empty() || was_quoted)
                    fail("a quote inside a field that does not begin with one");
                else
                    quoted = was_quoted = true;
            } else if (c == ',') {
                next_field();
            } else if (c == '\n' || c == '\r') {
                if (c == '\r' && i < n && text[i] == '\n')
                    i++;
                line++;
                break;
            } else {
                if (was_quoted)
                    fail("text after the closing quote of a field");
                put(c);
            }
        }
        next_field();
        if (!fault.empty()) {
            add_error(t.errors, row.line, fault);
            continue;
        }
        if (all_empty(row.fields))
            continue;
        if (t.rows.size() == max_rows) {
            t.more = true;
            break;
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}
