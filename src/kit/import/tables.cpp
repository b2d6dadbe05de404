// The CSV tables: columns found by their header, every value checked as it is read.
#include "kit/import/tables.h"

#include "base/config.h"
#include "kit/base/text.h"

namespace {

// A CSV field's padding: spaces and tabs only.
bool is_padding(char c) { return c == ' ' || c == '\t'; }

// The column of each name in the header row; -1 for a name it lacks.
struct columns {
    std::vector<std::string> names;
    std::vector<int> at;
    std::size_t count = 0;              // fields of the header
};

bool read_header(const csv_row &header, const std::vector<std::string> &wanted,
                 const std::vector<bool> &needed, columns *out,
                 std::vector<source_error> &errors)
{
    out->names = wanted;
    out->at.assign(wanted.size(), -1);
    out->count = header.fields.size();
    bool ok = true;
    for (std::size_t f = 0; f < header.fields.size(); f++) {
        std::string name = lower_ascii(trimmed(header.fields[f]));
        std::size_t k = 0;
        while (k < wanted.size() && wanted[k] != name)
            k++;
        if (k == wanted.size()) {
            std::string known;
            for (const std::string &w : wanted)
                known += (known.empty() ? "" : ", ") + w;
            add_error(errors, header.line,
                      "unknown column \"" + header.fields[f] + "\" (the columns are " + known +
                          ")");
            ok = false;
        } else if (out->at[k] >= 0) {
            add_error(errors, header.line, "the column " + name + " is named twice");
            ok = false;
        } else {
            out->at[k] = static_cast<int>(f);
        }
    }
    for (std::size_t k = 0; k < wanted.size(); k++)
        if (needed[k] && out->at[k] < 0) {
            add_error(errors, header.line, "the header row has no column " + wanted[k]);
            ok = false;
        }
    return ok;
}

// The row's fields by column; false, with a fault, when it has too few or too many.
bool fields_of(const csv_row &row, const columns &c, std::vector<std::string> *out,
               std::vector<source_error> &errors)
{
    std::size_t used = row.fields.size();
    while (used > c.count && trimmed(row.fields[used - 1]).empty())
        used--;
    if (used > c.count) {
        add_error(errors, row.line,
                  std::to_string(used) + " fields, but the header names " +
                      std::to_string(c.count) + " columns");
        return false;
    }
    out->assign(c.names.size(), "");
    for (std::size_t k = 0; k < c.names.size(); k++)
        if (c.at[k] >= 0 && static_cast<std::size_t>(c.at[k]) < row.fields.size())
            (*out)[k] = trimmed(row.fields[static_cast<std::size_t>(c.at[k])]);
    return true;
}

}  // namespace

std::string trimmed(const std::string &s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && is_padding(s[a]))
        a++;
    while (b > a && is_padding(s[b - 1]))
        b--;
    return s.substr(a, b - a);
}

bool parse_coordinate(const std::string &text, int *value)
{
    std::string t = trimmed(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    if (i == t.size())
        return false;
    long v = 0;
    for (; i < t.size(); i++) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        v = v * 10 + (t[i] - '0');
        if (v > COORDINATE_MAX)
            return false;
    }
    *value = static_cast<int>(negative ? -v : v);
    return true;
}

void add_station(station_table &table, const station_row &row)
{
    // one past the viewer's stations is kept, for the rule pass to tell; no more
    if (table.stations.size() <= static_cast<std::size_t>(STATION_CAPACITY)) {
        table.stations.push_back(row);
        return;
    }
    table.overflow = true;
}

catalogue_table read_catalogue_csv(const std::string &text)
{
    catalogue_table out;
    csv_table csv = read_csv(text, MAP_CAPACITY + 2);
    out.errors = csv.errors;
    if (csv.rows.empty()) {
        if (out.errors.empty())
            add_error(out.errors, 0, "no header row and no map");
        return out;
    }
    columns c;
    if (!read_header(csv.rows[0], {"name", "folder"}, {true, true}, &c, out.errors))
        return out;
    for (std::size_t r = 1; r < csv.rows.size(); r++) {
        const csv_row &row = csv.rows[r];
        std::vector<std::string> f;
        if (!fields_of(row, c, &f, out.errors))
            continue;
        if (f[0].empty() || f[1].empty()) {
            add_error(out.errors, row.line, f[0].empty() ? "the map has no name"
                                                         : "the map has no folder");
            continue;
        }
        // one past the viewer's maps is kept, for the rule pass to tell; no more
        if (out.maps.size() > static_cast<std::size_t>(MAP_CAPACITY))
            break;
        out.maps.push_back({row.line, f[0], f[1]});
    }
    return out;
}

station_table read_station_csv(const std::string &text)
{
    station_table out;
    csv_table csv = read_csv(text, STATION_CAPACITY + 2);
    out.errors = csv.errors;
    if (csv.rows.empty()) {
        if (out.errors.empty())
            add_error(out.errors, 0, "no header row");
        return out;
    }
    columns c;
    if (!read_header(csv.rows[0], {"name", "x", "y", "file"}, {true, true, true, false}, &c,
                     out.errors))
        return out;
    for (std::size_t r = 1; r < csv.rows.size(); r++) {
        const csv_row &row = csv.rows[r];
        std::vector<std::string> f;
        if (!fields_of(row, c, &f, out.errors))
            continue;
        station_row s;
        s.line = row.line;
        s.name = f[0];
        s.file = f[3];
        if (s.name.empty()) {
            add_error(out.errors, row.line, "the station has no name");
            continue;
        }
        if (!parse_coordinate(f[1], &s.x) || !parse_coordinate(f[2], &s.y)) {
            add_error(out.errors, row.line,
                      "x and y must be whole numbers of pixels, not \"" + f[1] + "\" and \"" +
                          f[2] + "\"");
            continue;
        }
        add_station(out, s);
    }
    // rows past the bound hold no station the table told of already
    if (csv.more && !out.overflow && out.stations.size() <= static_cast<std::size_t>(STATION_CAPACITY)) {
        add_error(out.errors, csv.rows.back().line + 1,
                  "more rows than the viewer's " + std::to_string(STATION_CAPACITY) +
                      " stations; the rest is not read");
        out.overflow = true;
    }
    return out;
}
