// The import's fuzz targets; SDL-free, like the readers they drive.
#include "import_targets.h"

#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "kit/import/csv.h"
#include "kit/import/image_map.h"
#include "kit/import/page.h"
#include "kit/import/orientation.h"
#include "kit/import/picture_header.h"
#include "kit/import/tables.h"
#include "kit/base/text.h"
#include "text/text.h"

namespace fuzz {

namespace {

// Lines of text; with lone_returns a carriage return alone ends one too, as CSV, pages and
// image maps read it.
int lines_in(const std::string &text, bool lone_returns = false)
{
    int n = 1;
    for (std::size_t i = 0; i < text.size(); i++)
        n += text[i] == '\n' ||
             (lone_returns && text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    return n;
}

bool errors_bounded(const std::vector<source_error> &errors, int lines)
{
    if (errors.size() > SOURCE_ERRORS + 1)
        return false;
    for (const source_error &e : errors)
        if (e.line < 0 || e.line > lines + 1 || e.message.empty())
            return false;
    return true;
}

// What every reader of a station table promises the import; an image map's page files are
// plain names already, a CSV's are checked by the import.
const char *check_stations(const station_table &t, int lines, bool plain_files)
{
    // A front end keeps one record past the viewer's capacity, for the rule pass to tell.
    if (t.stations.size() > static_cast<std::size_t>(STATION_CAPACITY) + 1)
        return "more stations than one past those the viewer reads";
    if (!errors_bounded(t.errors, lines))
        return "a fault without its line or message, or too many faults";
    int last = 0;
    for (const station_row &s : t.stations) {
        if (s.name.empty() || s.name != trimmed(s.name) || s.name.size() > 4 * CSV_FIELD_BYTES)
            return "a station name empty, untrimmed or unbounded";
        if (s.x < -COORDINATE_MAX || s.x > COORDINATE_MAX || s.y < -COORDINATE_MAX ||
            s.y > COORDINATE_MAX)
            return "a position beyond the coordinate bound";
        if (s.line < 1 || s.line > lines || s.line < last)
            return "a station's line outside the file or out of order";
        last = s.line;
        if (plain_files && s.file.find_first_of("/\\: ") != std::string::npos)
            return "a page file name with a folder in it";
    }
    return nullptr;
}

// Widths of a made-up face: every character its own width, so that wrapping can be checked
// without a font; a blank is narrow, as in the real one.
int fake_width(const std::string &s)
{
    int w = 0;
    for (std::size_t i = 0; i < s.size();) {
        unsigned long code = 0;
        std::size_t n = utf8_decode(s, i, &code);
        if (n == 0)
            return 1 << 20;
        w += code == ' ' ? 3 : static_cast<int>(code % 13) + 4;
        i += n;
    }
    return w;
}

std::string without_blanks(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (c != ' ')
            out += c;
    return out;
}

}  // namespace

const char *import_csv(const std::uint8_t *data, std::size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    int lines = lines_in(text, true);
    csv_table csv = read_csv(text, 40);
    if (csv.rows.size() > 40 || !errors_bounded(csv.errors, lines))
        return "read_csv beyond its row bound, or a fault without its line";
    int last = 0;
    for (const csv_row &r : csv.rows) {
        if (r.fields.empty() || r.fields.size() > CSV_FIELDS)
            return "a row with no fields or too many";
        for (const std::string &f : r.fields)
            if (f.size() > CSV_FIELD_BYTES)
                return "a field beyond its bound";
        if (r.line <= last || r.line > lines)
            return "rows out of order or beyond the file";
        last = r.line;
    }
    catalogue_table maps = read_catalogue_csv(text);
    if (maps.maps.size() > static_cast<std::size_t>(MAP_CAPACITY) + 1 ||
        !errors_bounded(maps.errors, lines))
        return "more maps than one past those the viewer reads, or a fault without its line";
    for (const catalogue_row &m : maps.maps)
        if (m.name.empty() || m.folder.empty() || m.line < 1 || m.line > lines)
            return "a map without a name, a folder or its line";
    return check_stations(read_station_csv(text), lines, false);
}

const char *import_image_map(const std::uint8_t *data, std::size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    int lines = lines_in(text, true);
    for (station_table (*reader)(const std::string &) : {read_csim, read_area_map, read_image_map})
        if (const char *broken = check_stations(reader(text), lines, true))
            return broken;
    return nullptr;
}

const char *import_page(const std::uint8_t *data, std::size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    page_source src = read_page_source(text);
    int lines = lines_in(text, true);
    if (!errors_bounded(src.errors, lines))
        return "a page fault without its line";
    for (const page_line &l : src.lines) {
        std::size_t bad = 0;
        if (!utf8_valid(l.text, &bad))
            return "a page line that is not UTF-8";
        for (std::size_t i = 0; i < l.text.size();) {
            unsigned long code = 0;
            std::size_t n = utf8_decode(l.text, i, &code);
            if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
                return "a control character kept in a page line";
            i += n;
        }
    }
    page_layout layout;
    layout.body = fake_width;
    layout.title = fake_width;
    page_text page = lay_out_page(src, layout);
    if (!errors_bounded(page.errors, lines))
        return "a layout fault without its line";
    if (!page.errors.empty() && !page.bytes.empty())
        return "a page with faults still has bytes";
    int count = 0;
    for (std::size_t at = 0; at < page.bytes.size(); count++) {
        std::size_t end = page.bytes.find('\n', at);
        if (end == std::string::npos)
            return "a page line without its line feed";
        std::string line = page.bytes.substr(at, end - at);
        at = end + 1;
        if (line.size() > layout.line_bytes)
            return "a page line over an entry's bytes";
        if (euckr_valid_prefix(line.data(), line.size()) != line.size())
            return "a page line that is not EUC-KR";
        std::string back;
        if (!utf8_of(line, &back) || fake_width(back) > layout.width)
            return "a line wider than the text column";
    }
    if (count != page.lines || count > layout.lines)
        return "a page longer than the viewer shows";

    // Wrapping keeps every character but the blanks at its cuts, and makes no heading.
    for (const page_line &l : src.lines) {
        std::string e, back;
        euckr_fault fault;
        if (!euckr_of(l.text, &e, &fault) || !utf8_of(e, &back))
            continue;
        std::vector<std::string> pieces = wrap_line(back, fake_width, 120, 40);
        std::string joined;
        for (std::size_t k = 0; k < pieces.size(); k++) {
            if (euckr_bytes(pieces[k]) > 40 || fake_width(pieces[k]) > 120)
                return "a wrapped piece over its bounds";
            if (k > 0 && !pieces[k].empty() && pieces[k][0] == '[')
                return "a wrapped piece that turned into a heading";
            joined += pieces[k];
        }
        if (without_blanks(joined) != without_blanks(back))
            return "wrapping lost or changed characters";
    }
    return nullptr;
}

const char *import_picture_header(const std::uint8_t *data, std::size_t size)
{
    picture_header h = read_picture_header(data, size);
    if (h.format == picture_format::unknown) {
        if (h.width != 0 || h.height != 0)
            return "a size for an unknown format";
        return nullptr;
    }
    if (h.format == picture_format::bmp) {
        long long rows = h.bmp.height < 0 ? -static_cast<long long>(h.bmp.height) : h.bmp.height;
        if (h.width != h.bmp.width || h.height != rows)
            return "a bitmap size that is not its header's";
        return nullptr;
    }
    if (h.width < 0 || h.height < 0 || h.width > 0xFFFFFFFFLL || h.height > 0xFFFFFFFFLL)
        return "a size beyond what the header can hold";
    return nullptr;
}

const char *import_orientation(const std::uint8_t *data, std::size_t size)
{
    // The input as a JPEG or PNG file, through the file's own walk, and as EXIF data itself.
    int fd = memfd_create("orientation", 0);
    if (fd < 0)
        return nullptr;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    int o = file_orientation(fd);
    close(fd);
    if (o < 1 || o > 8)
        return "an orientation outside 1 to 8 from a file";
    o = exif_orientation(data, size);
    if (o < 1 || o > 8)
        return "an orientation outside 1 to 8 from EXIF data";
    long long w, h;
    oriented_size(o, 3, 2, &w, &h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int sx, sy;
            stored_pixel(o, 3, 2, x, y, &sx, &sy);
            if (sx < 0 || sx >= 3 || sy < 0 || sy >= 2)
                return "an upright pixel from outside the stored picture";
        }
    return nullptr;
}

}  // namespace fuzz
