// Image map readers: HTML attributes with their entities, and the two map file formats.
#include "kit/import/image_map.h"

#include <cmath>

#include "kit/base/config.h"
#include "kit/base/text.h"

namespace {


char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool starts_with_nocase(const std::string &s, std::size_t at, const char *word)
{
    for (std::size_t k = 0; word[k]; k++)
        if (at + k >= s.size() || lower(s[at + k]) != word[k])
            return false;
    return true;
}

// A number as image maps write them: optional sign, digits, optional fraction.
bool read_number(const std::string &s, std::size_t &i, double *v)
{
    std::size_t j = i;
    bool negative = false;
    if (j < s.size() && (s[j] == '-' || s[j] == '+'))
        negative = s[j++] == '-';
    double value = 0;
    int digits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
        value = value * 10 + (s[j++] - '0');
        if (++digits > 9)
            return false;
    }
    if (j < s.size() && s[j] == '.') {
        j++;
        double scale = 0.1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            value += (s[j++] - '0') * scale;
            scale /= 10;
            digits++;
        }
    }
    if (digits == 0 || value > COORDINATE_MAX)
        return false;
    *v = negative ? -value : value;
    i = j;
    return true;
}

// Every number of text, separated by commas and blanks; false on anything else.
bool read_numbers(const std::string &text, std::vector<double> *out)
{
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && (is_space(text[i]) || text[i] == ','))
            i++;
        if (i == text.size())
            return true;
        double v = 0;
        if (out->size() == AREA_NUMBERS || !read_number(text, i, &v))
            return false;
        out->push_back(v);
        if (i < text.size() && !is_space(text[i]) && text[i] != ',')
            return false;
    }
}

void put_utf8(unsigned long code, std::string &out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// An attribute value with its character references replaced; unknown ones stay as written.
std::string decode_entities(const std::string &s)
{
    static const struct {
        const char *name;
        char c;
    } named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    for (std::size_t i = 0; i < s.size(); i++) {
        std::size_t semi = s[i] == '&' ? s.find(';', i) : std::string::npos;
        if (semi == std::string::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        std::string ref = s.substr(i + 1, semi - i - 1);
        bool done = false;
        if (ref.size() > 1 && ref[0] == '#') {
            bool hex = ref[1] == 'x' || ref[1] == 'X';
            unsigned long code = 0;
            std::size_t k = hex ? 2 : 1;
            bool ok = k < ref.size();
            for (; k < ref.size() && ok; k++) {
                char c = lower(ref[k]);
                int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                ok = d >= 0;
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(d < 0 ? 0 : d);
            }
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                put_utf8(code, out);
                done = true;
            }
        } else {
            for (const auto &e : named)
                if (ref == e.name) {
                    out += e.c;
                    done = true;
                }
        }
        if (done)
            i = semi;
        else
            out += s[i];
    }
    return out;
}

bool plain_file_name(const std::string &link)
{
    if (link.empty() || link[0] == '#' || link[0] == '.')
        return false;
    for (char c : link)
        if (c == '/' || c == '\\' || c == ':' || c == '?' || is_space(c))
            return false;
    return true;
}

// The station an area stands for, or false with a fault.
bool station_of(int line, const std::string &alt, const std::string &link, area_shape shape,
                const std::vector<double> &numbers, station_row *out,
                std::vector<source_error> &errors)
{
    out->line = line;
    if (!area_centre(shape, numbers, &out->x, &out->y)) {
        add_error(errors, line, "the area's coordinates do not make its shape");
        return false;
    }
    std::string l = trimmed(link);
    out->name = trimmed(alt);
    if (out->name.empty()) {
        out->name = l == "#" ? "" : l;
        std::size_t n = out->name.size();
        if (n > 4 && lower_ascii(out->name.substr(n - 4)) == ".txt")
            out->name = trimmed(out->name.substr(0, n - 4));
    }
    if (out->name.empty()) {
        add_error(errors, line, "the area has neither alt text nor a link to name its station");
        return false;
    }
    out->file = plain_file_name(l) ? l : "";
    return true;
}

int line_at(const std::string &text, std::size_t at, std::size_t &counted_to, int &line)
{
    for (; counted_to < at && counted_to < text.size(); counted_to++)
        if (text[counted_to] == '\n')
            line++;
    return line;
}

bool shape_of(const std::string &word, area_shape *shape)
{
    static const struct {
        const char *name;
        area_shape shape;
    } shapes[] = {{"rect", area_shape::rect},     {"rectangle", area_shape::rect},
                  {"circle", area_shape::circle}, {"circ", area_shape::circle},
                  {"poly", area_shape::poly},     {"polygon", area_shape::poly},
                  {"point", area_shape::point}};
    for (const auto &s : shapes)
        if (word == s.name) {
            *shape = s.shape;
            return true;
        }
    return false;
}

}  // namespace

bool area_centre(area_shape shape, const std::vector<double> &n, int *x, int *y)
{
    double cx = 0, cy = 0;
    switch (shape) {
    case area_shape::rect:
        if (n.size() != 4)
            return false;
        cx = (n[0] + n[2]) / 2;
        cy = (n[1] + n[3]) / 2;
        break;
    case area_shape::circle:
        // CSIM and CERN give a radius, NCSA a point on the edge
        if (n.size() != 3 && n.size() != 4)
            return false;
        cx = n[0];
        cy = n[1];
        break;
    case area_shape::point:
        if (n.size() != 2)
            return false;
        cx = n[0];
        cy = n[1];
        break;
    case area_shape::poly: {
        if (n.size() < 2 || n.size() % 2 != 0)
            return false;
        std::size_t k = n.size() / 2;
        double a = 0, sx = 0, sy = 0, mx = 0, my = 0;
        for (std::size_t i = 0; i < k; i++) {
            double x0 = n[2 * i], y0 = n[2 * i + 1];
            double x1 = n[2 * ((i + 1) % k)], y1 = n[2 * ((i + 1) % k) + 1];
            double cross = x0 * y1 - x1 * y0;
            a += cross;
            sx += (x0 + x1) * cross;
            sy += (y0 + y1) * cross;
            mx += x0;
            my += y0;
        }
        if (std::fabs(a) < 1e-6) {
            cx = mx / static_cast<double>(k);
            cy = my / static_cast<double>(k);
        } else {
            cx = sx / (3 * a);
            cy = sy / (3 * a);
        }
        break;
    }
    }
    if (!(std::fabs(cx) <= COORDINATE_MAX) || !(std::fabs(cy) <= COORDINATE_MAX))
        return false;
    *x = static_cast<int>(std::floor(cx + 0.5));
    *y = static_cast<int>(std::floor(cy + 0.5));
    return true;
}

station_table read_csim(const std::string &text)
{
    station_table out;
    if (text.size() > SOURCE_TABLE_BYTES) {
        add_error(out.errors, 0, "larger than " + std::to_string(SOURCE_TABLE_BYTES >> 20) +
                                     " MiB; this is no image map");
        return out;
    }
    std::size_t i = 0, counted = 0;
    int line = 1;
    bool any = false;
    while (i < text.size() && out.errors.size() < SOURCE_ERRORS) {
        std::size_t lt = text.find('<', i);
        if (lt == std::string::npos)
            break;
        if (text.compare(lt, 4, "<!--") == 0) {
            std::size_t end = text.find("-->", lt + 4);
            i = end == std::string::npos ? text.size() : end + 3;
            continue;
        }
        i = lt + 1;
        if (!starts_with_nocase(text, i, "area") ||
            (i + 4 < text.size() && !is_space(text[i + 4]) && text[i + 4] != '/' &&
             text[i + 4] != '>'))
            continue;
        int at = line_at(text, lt, counted, line);
        any = true;
        i += 4;
        std::string shape = "rect", coords, alt, href;
        bool have_coords = false, closed = false, too_many = false;
        std::size_t count = 0;
        while (i < text.size()) {
            while (i < text.size() && (is_space(text[i]) || text[i] == '/'))
                i++;
            if (i >= text.size())
                break;
            if (text[i] == '>') {
                i++;
                closed = true;
                break;
            }
            std::size_t name_start = i;
            while (i < text.size() && !is_space(text[i]) && text[i] != '=' && text[i] != '>' &&
                   text[i] != '/')
                i++;
            std::string name = lower_ascii(text.substr(name_start, i - name_start));
            if (name.empty()) {
                i++;
                continue;
            }
            while (i < text.size() && is_space(text[i]))
                i++;
            std::string value;
            if (i < text.size() && text[i] == '=') {
                i++;
                while (i < text.size() && is_space(text[i]))
                    i++;
                if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                    char q = text[i++];
                    std::size_t end = text.find(q, i);
                    if (end == std::string::npos)
                        break;
                    value = text.substr(i, end - i);
                    i = end + 1;
                } else {
                    std::size_t start = i;
                    while (i < text.size() && !is_space(text[i]) && text[i] != '>')
                        i++;
                    value = text.substr(start, i - start);
                }
            }
            if (++count > ATTRIBUTES || value.size() > CSV_FIELD_BYTES * 4) {
                too_many = true;
                continue;
            }
            value = decode_entities(value);
            if (name == "shape")
                shape = lower_ascii(trimmed(value));
            else if (name == "coords") {
                coords = value;
                have_coords = true;
            } else if (name == "alt")
                alt = value;
            else if (name == "href")
                href = value;
        }
        if (!closed) {
            add_error(out.errors, at, "the <area> tag is not closed with >");
            break;
        }
        if (too_many) {
            add_error(out.errors, at, "the <area> tag has too many or too long attributes");
            continue;
        }
        if (shape == "default")
            continue;
        area_shape s = area_shape::rect;
        if (!shape_of(shape, &s) || s == area_shape::point) {
            add_error(out.errors, at, "unknown shape \"" + shape + "\"");
            continue;
        }
        std::vector<double> numbers;
        if (!have_coords || !read_numbers(coords, &numbers)) {
            add_error(out.errors, at, have_coords ? "coords=\"" + coords + "\" are no numbers"
                                                  : "the area has no coords");
            continue;
        }
        station_row row;
        if (station_of(at, alt, href, s, numbers, &row, out.errors))
            add_station(out, row);
    }
    if (!any && out.errors.empty())
        add_error(out.errors, 0, "no <area> tag");
    return out;
}

station_table read_area_map(const std::string &text)
{
    station_table out;
    if (text.size() > SOURCE_TABLE_BYTES) {
        add_error(out.errors, 0, "larger than " + std::to_string(SOURCE_TABLE_BYTES >> 20) +
                                     " MiB; this is no image map");
        return out;
    }
    std::string alt;  // the comment line before an area: its alt text in GIMP's NCSA files
    bool any = false;
    for (const text_line &at : split_lines(text)) {
        if (out.errors.size() >= SOURCE_ERRORS)
            break;
        int line = at.number;
        std::string raw = text.substr(at.start, std::min(at.length, MAP_LINE_BYTES + 1));
        bool too_long = at.length > MAP_LINE_BYTES;
        std::string l = trimmed(raw);
        if (l.empty())
            continue;
        if (too_long) {
            add_error(out.errors, line, "a line longer than " + std::to_string(MAP_LINE_BYTES) +
                                            " bytes");
            continue;
        }
        if (l[0] == '#') {
            // "#$" lines carry GIMP's own settings
            if (l.size() < 2 || l[1] != '$')
                alt = trimmed(l.substr(1));
            continue;
        }
        std::size_t k = 0;
        while (k < l.size() && !is_space(l[k]) && l[k] != '(')
            k++;
        std::string word = lower_ascii(l.substr(0, k));
        std::string rest = trimmed(l.substr(k));
        if (word == "default" || word == "base_url") {
            alt.clear();
            continue;
        }
        area_shape shape = area_shape::rect;
        if (!shape_of(word, &shape)) {
            add_error(out.errors, line, "unknown area kind \"" + l.substr(0, k) + "\"");
            alt.clear();
            continue;
        }
        std::vector<double> numbers;
        std::string link;
        bool ok = true;
        if (!rest.empty() && rest[0] == '(') {
            // CERN: (x,y) points and a circle's radius, then the link
            std::size_t i = 0;
            for (;;) {
                while (i < rest.size() && is_space(rest[i]))
                    i++;
                if (i < rest.size() && rest[i] == '(') {
                    std::size_t close = rest.find(')', i);
                    std::vector<double> pair;
                    if (close == std::string::npos ||
                        !read_numbers(rest.substr(i + 1, close - i - 1), &pair) ||
                        pair.size() != 2 || numbers.size() + 2 > AREA_NUMBERS) {
                        ok = false;
                        break;
                    }
                    numbers.insert(numbers.end(), pair.begin(), pair.end());
                    i = close + 1;
                    continue;
                }
                std::size_t j = i;
                double v = 0;
                if (shape == area_shape::circle && numbers.size() == 2 &&
                    read_number(rest, j, &v) && (j == rest.size() || is_space(rest[j]))) {
                    numbers.push_back(v);
                    i = j;
                    continue;
                }
                break;
            }
            link = trimmed(rest.substr(std::min(i, rest.size())));
            // GIMP hides its settings in CERN files as areas linking to "#$..."
            if (link.compare(0, 2, "#$") == 0)
                continue;
        } else {
            // NCSA: the link, then x,y points; GIMP leaves an empty link out
            std::size_t i = 0;
            while (i < rest.size() && !is_space(rest[i]))
                i++;
            std::string first = rest.substr(0, i);
            std::vector<double> probe;
            if (first.find(',') != std::string::npos && read_numbers(first, &probe)) {
                i = 0;
            } else {
                link = first;
            }
            ok = read_numbers(rest.substr(i), &numbers);
        }
        any = true;
        if (!ok) {
            add_error(out.errors, line, "the area's points are not numbers in the "
                                        "map file's form");
            alt.clear();
            continue;
        }
        station_row row;
        if (station_of(line, alt, link, shape, numbers, &row, out.errors))
            add_station(out, row);
        alt.clear();
    }
    if (!any && out.errors.empty())
        add_error(out.errors, 0, "no area");
    return out;
}

station_table read_image_map(const std::string &text)
{
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
        if (starts_with_nocase(text, at + 1, "area"))
            return read_csim(text);
    return read_area_map(text);
}
