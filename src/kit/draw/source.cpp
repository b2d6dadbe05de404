// Parser and checker of the line-oriented network sources.
#include "kit/draw/source.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "base/config.h"
#include "kit/base/config.h"
#include "kit/base/text.h"
#include "kit/bounded.h"
#include "kit/device/rules.h"

namespace {

// One source line split up: words and columns run in parallel, and words[0] is the record's key,
// so arguments start at index 1. rest keeps the spacing inside free text, which words loses;
// rest_column stays 0 when nothing follows the key.
struct record {
    std::vector<std::string> words;
    std::vector<int> columns;           // where each word starts: 1-based character of its line
    std::string rest;                   // everything after the first word, trimmed
    int rest_column = 0;
    int number = 0;
};

// Does not return, and callers lean on that: to_side dereferences its iterator right after a
// failed lookup has gone through here. A column of 0 means the fault concerns the record as a
// whole, and the message then leaves the column out.
[[noreturn]] void fail_at(const std::filesystem::path &file, int number, const std::string &why,
                          int column = 0)
{
    throw source_fault(file, number, why, column);
}

// The 1-based character of line at which its byte at starts: UTF-8 continuation bytes are
// parts of the character before them.
int column_of(const std::string &line, std::size_t at)
{
    // Counts the bytes before at that begin a character. With a three-byte Hangul syllable and a
    // space in front, at is 4 and the result is 3, where a byte count would give 5.
    int column = 1;
    for (std::size_t i = 0; i < at && i < line.size(); i++)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80)
            column++;
    return column;
}

// Strips spaces and tabs only; a carriage return at the end of the text stays. Text made of
// nothing but blanks gives an empty string, as the npos test comes before the substr arithmetic.
std::string trim(const std::string &s)
{
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}


// The records of a source file of folder: blank lines and lines starting with # are left out.
std::vector<record> read_records(const std::filesystem::path &folder,
                                 const std::filesystem::path &file)
{
    file_bytes bytes = read_within(folder.string(), file.string(), SOURCE_FILE_BYTES);
    if (bytes.state != file_state::regular)
        throw source_fault(file, 0, file_state_text(bytes, SOURCE_FILE_BYTES));
    std::vector<record> records;
    static const char blanks[] = " \t\n\v\f\r";  // what separates words, as for >>
    for (const text_line &at : split_lines(bytes.data)) {
        std::string raw = bytes.data.substr(at.start, at.length);
        std::string t = trim(raw);
        if (t.empty() || t[0] == '#')
            continue;
        record r;
        r.number = at.number;
        // Words are cut from raw, not from the trimmed copy, so that the columns count the
        // indentation as well. For "title  Night map" the words start at columns 1, 8 and 14, rest
        // is "Night map" and rest_column is 8.
        for (std::size_t k = raw.find_first_not_of(blanks); k != std::string::npos;) {
            std::size_t end = raw.find_first_of(blanks, k);
            r.words.push_back(raw.substr(k, end == std::string::npos ? std::string::npos : end - k));
            r.columns.push_back(column_of(raw, k));
            k = end == std::string::npos ? end : raw.find_first_not_of(blanks, end);
        }
        std::size_t first = raw.find_first_not_of(" \t");
        std::size_t space = raw.find_first_of(" \t", first);
        r.rest = space == std::string::npos ? std::string() : trim(raw.substr(space));
        if (!r.rest.empty())
            r.rest_column = column_of(raw, raw.find_first_not_of(" \t", space));
        // A line holding just a carriage return or form feed passes the empty test above, since
        // trim leaves these characters, yet gives no words. Dropping it here lets the callers read
        // words[0] without a check.
        if (!r.words.empty())
            records.push_back(r);
    }
    return records;
}

// Reads a whole decimal number from -100000 to 100000. stol stops at the first character it cannot
// use, so used is compared with the full length: "12px" gives used 2 against size 4 and is
// refused. Its exceptions, for no digits or for a value beyond long, end in the same message by
// setting used to 0.
int to_int(const std::string &s, const std::filesystem::path &file, int number, int column,
           const char *what)
{
    std::size_t used = 0;
    long v = 0;
    try {
        v = std::stol(s, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used != s.size() || s.empty() || v < -100000 || v > 100000)
        fail_at(file, number, std::string(what) + " \"" + s + "\" is not a whole number", column);
    return static_cast<int>(v);
}

// "x,y" (a river point) or "@x,y" (a bend in a path).
grid_point to_point(const std::string &s, const std::filesystem::path &file, int number,
                    int column)
{
    std::size_t comma = s.find(',');
    if (comma == std::string::npos)
        fail_at(file, number, "\"" + s + "\" is not a point x,y", column);
    // The y part's column is worked out from the whole word. For "12,5" starting at column 7, the
    // comma is at byte 2, column_of gives 4 for the byte after it, and 4 - 1 + 7 puts the fault at
    // column 10, where the 5 stands. A second comma ends up in the y part and to_int refuses it.
    return {to_int(s.substr(0, comma), file, number, column, "x"),
            to_int(s.substr(comma + 1), file, number, column_of(s, comma + 1) - 1 + column, "y")};
}

rgb to_colour(const std::string &s, const std::filesystem::path &file, int number, int column)
{
    const std::string digits = "0123456789abcdefABCDEF";
    // The length and digit tests come first, so stoul below has six hex digits to work on and
    // cannot throw. The casts then keep the low byte of each shift: "#1e90ff" gives 0x1e, 0x90 and
    // 0xff, which is 30, 144 and 255.
    if (s.size() != 7 || s[0] != '#' || s.find_first_not_of(digits, 1) != std::string::npos)
        fail_at(file, number, "colour \"" + s + "\" is not #rrggbb", column);
    unsigned long v = std::stoul(s.substr(1), nullptr, 16);
    return {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v)};
}

side to_side(const std::string &s, const std::filesystem::path &file, int number, int column)
{
    static const std::map<std::string, side> sides = {
        {"n", side::n},  {"ne", side::ne}, {"e", side::e},  {"se", side::se},
        {"s", side::s},  {"sw", side::sw}, {"w", side::w},  {"nw", side::nw}};
    auto it = sides.find(s);
    if (it == sides.end())
        fail_at(file, number, "label side \"" + s + "\" is not one of n ne e se s sw w nw", column);
    return it->second;
}

// Checks that text has an EUC-KR form of at most limit bytes (no limit when 0).
void check_euckr(const std::string &text, std::size_t limit, const std::filesystem::path &file,
                 int number, int column, const std::string &what)
{
    std::string e;
    euckr_fault fault;
    if (!device_text(text, &e, &fault))
        fail_at(file, number, text_fault_message(what, text, fault), column);
    // The limit is held against the encoded form e, not against text, because the UTF-8 source has
    // another length: a Hangul syllable takes three bytes there and two in EUC-KR.
    if (limit != 0 && e.size() > limit)
        fail_at(file, number, what + " \"" + text + "\" is " + std::to_string(e.size()) +
                                  " bytes in EUC-KR, more than " + std::to_string(limit), column);
}

// least and most count the key too, so "name NAME" is 2 and 2. Callers index words and columns
// right after this call, which makes it the bounds check for them.
void need_words(const record &r, std::size_t least, std::size_t most,
                const std::filesystem::path &file, const char *form)
{
    if (r.words.size() < least || r.words.size() > most)
        fail_at(file, r.number, std::string("expected: ") + form);
}

// True for a piece along an axis or a diagonal, and for two equal points. From (2,3) to (5,0) the
// differences are 3 and -3, which passes; from (2,3) to (4,4) they are 2 and 1, which does not.
bool octilinear(grid_point a, grid_point b)
{
    int dx = b.x - a.x, dy = b.y - a.y;
    return dx == 0 || dy == 0 || dx == dy || dx == -dy;
}

// Judges the point in pixels, so m.grid, m.width and m.height must have been read before. A point
// exactly on the right or bottom edge is accepted.
void check_inside(const map_source &m, grid_point p, const std::filesystem::path &file,
                  int number, int column, const std::string &what)
{
    int x = pixel(p.x, m.grid), y = pixel(p.y, m.grid);
    if (x < 0 || y < 0 || x > m.width || y > m.height)
        fail_at(file, number, what + " (" + std::to_string(p.x) + "," + std::to_string(p.y) +
                                  ") lies outside the " + std::to_string(m.width) + " x " +
                                  std::to_string(m.height) + " picture", column);
}

// Appends one path record to its line. The started flag and the open bends live with the caller,
// per line, so a further path record for the same line goes on where the last one stopped. A fault
// thrown halfway leaves the stops read so far on the line; read_map then marks that line as not to
// be judged.
void read_path(map_source &m, const record &r, const std::map<std::string, int> &station_index,
               const std::map<std::string, int> &line_index, std::vector<bool> &path_started,
               std::vector<std::vector<grid_point>> &pending_bends,
               const std::filesystem::path &file)
{
    need_words(r, 3, 100000, file, "path LINE STATION|@x,y ...");
    auto li = line_index.find(r.words[1]);
    if (li == line_index.end())
        fail_at(file, r.number, "path of unknown line \"" + r.words[1] + "\"", r.columns[1]);
    line &l = m.lines[li->second];
    std::vector<grid_point> &bends = pending_bends[li->second];
    for (std::size_t i = 2; i < r.words.size(); i++) {
        const std::string &w = r.words[i];
        const int column = r.columns[i];
        if (w[0] == '@') {
            if (!path_started[li->second])
                fail_at(file, r.number, "line " + l.id + " starts with a bend, not a station", column);
            // The @ is cut off before parsing, so the column moves on by one to keep pointing at
            // the number in the source.
            grid_point p = to_point(w.substr(1), file, r.number, column + 1);
            check_inside(m, p, file, r.number, column, "bend");
            bends.push_back(p);
            continue;
        }
        auto si = station_index.find(w);
        if (si == station_index.end())
            fail_at(file, r.number, "line " + l.id + " passes unknown station \"" + w + "\"", column);
        for (int s : l.stops)
            if (s == si->second)
                fail_at(file, r.number, "line " + l.id + " passes " + w + " twice", column);
        // A leg closes when the next station arrives: legs[k] holds the bends between stops[k] and
        // stops[k + 1]. "A @3,4 B C" gives three stops and two legs, the first with the bend
        // (3,4), the second empty. Bends after the last station stay in pending_bends, and
        // read_map decides what becomes of them once the paths are read.
        if (path_started[li->second]) {
            l.legs.push_back(bends);
            bends.clear();
        }
        path_started[li->second] = true;
        l.stops.push_back(si->second);
    }
}

// bundle FROM TO LINE LINE ...: the lines side by side on the leg from FROM to TO, left to
// right; each must run that leg along the same bends as the others.
void read_bundle(map_source &m, const record &r, const std::map<std::string, int> &station_index,
                 const std::map<std::string, int> &line_index, const std::filesystem::path &file)
{
    // The least of five words is the key, two stations and two lines.
    need_words(r, 5, 100000, file, "bundle STATION STATION LINE LINE ...");
    bundle_order o;
    o.source_line = r.number;
    int ends[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
        auto si = station_index.find(r.words[static_cast<std::size_t>(k) + 1]);
        if (si == station_index.end())
            fail_at(file, r.number, "bundle at unknown station \"" + r.words[static_cast<std::size_t>(k) + 1] + "\"");
        ends[k] = si->second;
    }
    o.from = ends[0];
    o.to = ends[1];
    // The leg is compared in both directions, so "A B" and "B A" count as the same leg and cannot
    // carry two orders.
    for (const bundle_order &b : m.bundles)
        if ((b.from == o.from && b.to == o.to) || (b.from == o.to && b.to == o.from))
            fail_at(file, r.number, "a second bundle record for the leg, after the one at line " +
                                        std::to_string(b.source_line));
    const std::string leg = m.stations[static_cast<std::size_t>(o.from)].name + " and " +
                            m.stations[static_cast<std::size_t>(o.to)].name;
    bool have_course = false;
    std::vector<grid_point> course;     // the bends of the leg from FROM to TO
    for (std::size_t i = 3; i < r.words.size(); i++) {
        auto li = line_index.find(r.words[i]);
        if (li == line_index.end())
            fail_at(file, r.number, "bundle of unknown line \"" + r.words[i] + "\"");
        if (std::find(o.lines.begin(), o.lines.end(), li->second) != o.lines.end())
            fail_at(file, r.number, "bundle names line " + r.words[i] + " twice");
        const line &l = m.lines[static_cast<std::size_t>(li->second)];
        bool runs = false;
        for (std::size_t k = 0; k < l.legs.size() && !runs; k++) {
            int a = l.stops[k], b = l.stops[(k + 1) % l.stops.size()];
            if ((a != o.from || b != o.to) && (a != o.to || b != o.from))
                continue;
            // A line may run the leg the other way round, so its bends are copied and turned into
            // the FROM to TO direction before being compared. A line going from TO to FROM by
            // (5,5) and (3,3) has the course (3,3), (5,5). The copy keeps the line's own leg as it
            // was.
            std::vector<grid_point> bends = l.legs[k];
            if (a != o.from)
                std::reverse(bends.begin(), bends.end());
            if (have_course && bends != course)
                fail_at(file, r.number, "line " + l.id + " runs between " + leg +
                                            " by other bends than the bundle's other lines");
            course = bends;
            have_course = runs = true;
        }
        if (!runs)
            fail_at(file, r.number, "bundle: line " + l.id + " does not run between " + leg);
        // Stored in the order of the record, which is the side-by-side order from left to right.
        // The bundle itself joins the map after its last line has passed, so a record at fault
        // adds nothing.
        o.lines.push_back(li->second);
    }
    m.bundles.push_back(o);
}

// Every leg must be drawable with horizontal, vertical and 45-degree pieces only.
void check_legs(const map_source &m, const line &l, const std::filesystem::path &file)
{
    // The leg after the last stop wraps round to the first, which is how a loop's closing leg
    // finds its end; an open line has one leg fewer than stops and does not reach the wrap. Call
    // this once the legs are complete.
    for (std::size_t i = 0; i < l.legs.size(); i++) {
        const station &a = m.stations[l.stops[i]];
        const station &b = m.stations[l.stops[(i + 1) % l.stops.size()]];
        grid_point from = a.at;
        // A copy, so that the end station can be added as the last point without becoming a bend
        // of the line. From (2,2) to (6,4) the direct piece differs by 4 and 2 and fails; with a
        // bend at (4,2) the pieces differ by 2,0 and 2,2 and both pass.
        std::vector<grid_point> pts = l.legs[i];
        pts.push_back(b.at);
        for (grid_point p : pts) {
            if (!octilinear(from, p))
                fail_at(file, l.source_line,
                        "line " + l.id + " between " + a.name + " and " + b.name +
                            ": the piece from (" + std::to_string(from.x) + "," +
                            std::to_string(from.y) + ") to (" + std::to_string(p.x) + "," +
                            std::to_string(p.y) +
                            ") is neither horizontal, vertical nor at 45 degrees");
            from = p;
        }
    }
}

}  // namespace

// Works in passes, as later records lean on earlier ones: first the records, with paths and
// bundles set aside, then paths, bundles, and the checks of whole lines and stations. The map
// comes back even when faults grew, and may then be partial, so the caller has to compare the
// number of faults. A file that cannot be read is thrown instead of being added to faults.
map_source read_map(const std::filesystem::path &file, const std::string &id,
                    std::vector<finding> *faults)
{
    // Each record at fault is a finding and the reading goes on with the next one; what a
    // spoilt record would have defined is remembered, so that it is told once, not again at
    // every record that names it.
    auto told = [&](const source_fault &e) { faults->push_back(finding_of(e)); };
    std::set<std::string> spoilt_stations, spoilt_lines;
    bool size_spoilt = false, grid_spoilt = false;  // a record at fault: no place is judged
    map_source m;
    m.id = id;
    m.file = file;
    std::vector<record> records = read_records(file.parent_path().parent_path(), file);
    std::map<std::string, int> station_index;
    std::map<std::string, int> line_index;
    std::vector<bool> path_started;
    std::vector<std::vector<grid_point>> pending_bends;
    bool have_name = false, have_size = false, have_grid = false, have_legend = false;
    // Pointers into records, which must not grow or be reordered after this point.
    std::vector<const record *> paths, bundles;

    for (const record &r : records) {
        const std::string &key = r.words[0];
        try {
        if (key == "name") {
            need_words(r, 2, 2, file, "name NAME (no white space)");
            // its length is the rule pass's, as for every front end
            check_euckr(r.words[1], 0, file, r.number, r.columns[1], "map name");
            m.name = r.words[1];
            m.name_line = r.number;
            have_name = true;
        } else if (key == "title") {
            if (r.rest.empty())
                fail_at(file, r.number, "expected: title TEXT");
            check_euckr(r.rest, 0, file, r.number, r.rest_column, "title");
            m.title = r.rest;
        } else if (key == "note") {
            if (r.rest.empty())
                fail_at(file, r.number, "expected: note TEXT");
            check_euckr(r.rest, 0, file, r.number, r.rest_column, "note");
            m.notes.push_back(r.rest);
        } else if (key == "size") {
            // Raised before the checks and lowered after them, so a throw in between leaves it up.
            // Stations and rivers further down are then passed over silently, since their places
            // cannot be judged without a size. The grid record does the same.
            size_spoilt = true;
            need_words(r, 3, 3, file, "size WIDTH HEIGHT");
            m.width = to_int(r.words[1], file, r.number, r.columns[1], "width");
            m.height = to_int(r.words[2], file, r.number, r.columns[2], "height");
            if (m.width <= SCREEN_W || m.height <= SCREEN_H || m.width > 8000 || m.height > 8000)
                fail_at(file, r.number, "the picture must be larger than " + std::to_string(SCREEN_W) +
                                            " x " + std::to_string(SCREEN_H) + " and at most "
                                            "8000 x 8000");
            have_size = true;
            size_spoilt = false;
        } else if (key == "grid") {
            grid_spoilt = true;
            need_words(r, 2, 2, file, "grid PIXELS");
            m.grid = to_int(r.words[1], file, r.number, r.columns[1], "grid");
            if (m.grid < 4 || m.grid > 200)
                fail_at(file, r.number, "grid must be 4 to 200 pixels", r.columns[1]);
            have_grid = true;
            grid_spoilt = false;
        } else if (key == "thumb") {
            need_words(r, 2, 2, file, "thumb yes|no");
            if (r.words[1] != "yes" && r.words[1] != "no")
                fail_at(file, r.number, "expected: thumb yes|no", r.columns[1]);
            m.thumb = r.words[1] == "yes";
        } else if (key == "files") {
            need_words(r, 2, 2, file, "files korean|ascii");
            if (r.words[1] != "korean" && r.words[1] != "ascii")
                fail_at(file, r.number, "expected: files korean|ascii", r.columns[1]);
            m.korean_files = r.words[1] == "korean";
        } else if (key == "legend") {
            need_words(r, 3, 3, file, "legend X Y");
            m.legend = {to_int(r.words[1], file, r.number, r.columns[1], "x"),
                        to_int(r.words[2], file, r.number, r.columns[2], "y")};
            have_legend = true;
        } else if (key == "line") {
            need_words(r, 6, 7, file, "line ID LABEL #RRGGBB COLOUR-NAME (loop | end|more end|more)");
            line l;
            l.id = r.words[1];
            // The id counts as spoilt until the whole record has passed, so an early throw leaves
            // it in the set. An id already in line_index is left out: a faulty second definition
            // must not silence the records that use the good first one.
            if (!line_index.count(l.id))
                spoilt_lines.insert(l.id);
            l.label = r.words[2];
            l.colour = to_colour(r.words[3], file, r.number, r.columns[3]);
            l.colour_name = r.words[4];
            l.source_line = r.number;
            auto end_word = [&](std::size_t k) {
                const std::string &w = r.words[k];
                if (w != "end" && w != "more")
                    fail_at(file, r.number, "a line's ends are \"end\" (the real terminus) or "
                                            "\"more\" (the line goes on), not \"" + w + "\"",
                            r.columns[k]);
                return w == "more";
            };
            // The word count tells the two forms apart: six words end in "loop", seven in two end
            // words. With "end more" first_continues is false and last_continues is true.
            if (r.words.size() == 6) {
                if (r.words[5] != "loop")
                    fail_at(file, r.number, "expected: loop, or two ends (end|more)", r.columns[5]);
                l.loop = true;
            } else {
                l.first_continues = end_word(5);
                l.last_continues = end_word(6);
            }
            if (line_index.count(l.id))
                fail_at(file, r.number, "line \"" + l.id + "\" defined twice", r.columns[1]);
            check_euckr(l.label, 40, file, r.number, r.columns[2], "line label");
            check_euckr(l.colour_name, 40, file, r.number, r.columns[4], "colour name");
            spoilt_lines.erase(l.id);
            // The index is taken before the push. path_started and pending_bends grow together
            // with m.lines, because the paths use one index for the three of them.
            line_index[l.id] = static_cast<int>(m.lines.size());
            m.lines.push_back(l);
            path_started.push_back(false);
            pending_bends.emplace_back();
        } else if (key == "station") {
            need_words(r, 5, 8, file, "station NAME X Y SIDE [LABEL-ROW ...]");
            if (!station_index.count(r.words[1]))
                spoilt_stations.insert(r.words[1]);
            // Leaving here keeps the name in spoilt_stations, so pages, paths and bundles that
            // name this station stay quiet too, and the one fault told is that of the size or
            // grid.
            if (size_spoilt || grid_spoilt)
                continue;
            if (!have_grid || !have_size)
                fail_at(file, r.number, "size and grid must come before the stations");
            station s;
            s.name = r.words[1];
            // A word starting with @ is read as a bend in a path, so such a station could not be
            // named there. The name also becomes a file name when korean_files is set, which rules
            // out the slash.
            if (s.name[0] == '@' || s.name.find('/') != std::string::npos)
                fail_at(file, r.number, "a station name may not start with @ nor hold /", r.columns[1]);
            s.at = {to_int(r.words[2], file, r.number, r.columns[2], "x"),
                    to_int(r.words[3], file, r.number, r.columns[3], "y")};
            s.label_side = to_side(r.words[4], file, r.number, r.columns[4]);
            for (std::size_t i = 5; i < r.words.size(); i++)
                s.label.push_back(r.words[i]);
            // Without label rows the name serves as the label, so label has at least one row for
            // every station that is kept.
            if (s.label.empty())
                s.label.push_back(s.name);
            s.source_line = r.number;
            check_euckr(s.name, 0, file, r.number, r.columns[1], "station name");
            for (std::size_t i = 5; i < r.words.size(); i++)
                check_euckr(r.words[i], 0, file, r.number, r.columns[i], "label");
            // a station's place in the picture is the rule pass's, as for every front end
            if (station_index.count(s.name))
                fail_at(file, r.number, "station \"" + s.name + "\" defined twice", r.columns[1]);
            spoilt_stations.erase(s.name);
            station_index[s.name] = static_cast<int>(m.stations.size());
            m.stations.push_back(s);
        } else if (key == "page") {
            // page STATION TEXT: a line of the station's page, after what draw derives.
            need_words(r, 3, 100000, file, "page STATION TEXT");
            auto si = station_index.find(r.words[1]);
            if (si == station_index.end() && spoilt_stations.count(r.words[1]))
                continue;
            if (si == station_index.end())
                fail_at(file, r.number, "page of station \"" + r.words[1] +
                                            "\", which no station record before it defines",
                        r.columns[1]);
            // rest begins with the station's name, so cutting as many bytes as the name has leaves
            // the text with its inner spacing, which joining the words again would lose.
            std::string text = r.rest.substr(r.words[1].size());
            text = trim(text);
            check_euckr(text, 0, file, r.number, r.columns[2], "page text");
            m.stations[static_cast<std::size_t>(si->second)].page.push_back(text);
        } else if (key == "path") {
            paths.push_back(&r);
        } else if (key == "bundle") {
            bundles.push_back(&r);
        } else if (key == "river") {
            need_words(r, 4, 100000, file, "river WIDTH x,y x,y ...");
            if (size_spoilt || grid_spoilt)
                continue;
            if (!have_grid || !have_size)
                fail_at(file, r.number, "size and grid must come before the rivers");
            river v;
            v.width = to_int(r.words[1], file, r.number, r.columns[1], "width");
            if (v.width < 1 || v.width > 200)
                fail_at(file, r.number, "river width must be 1 to 200 pixels", r.columns[1]);
            for (std::size_t i = 2; i < r.words.size(); i++) {
                grid_point p = to_point(r.words[i], file, r.number, r.columns[i]);
                check_inside(m, p, file, r.number, r.columns[i], "river point");
                // The empty test guards back() on the first point. The river is added to the map
                // after its last point, so one bad point drops the whole river, not a part of it.
                if (!v.points.empty() && !octilinear(v.points.back(), p))
                    fail_at(file, r.number, "river pieces must be horizontal, vertical or at 45 "
                                            "degrees", r.columns[i]);
                v.points.push_back(p);
            }
            m.rivers.push_back(v);
        } else {
            fail_at(file, r.number, "unknown record \"" + key + "\"", r.columns[0]);
        }
        } catch (const source_fault &e) {
            // One fault ends its own record and no other: the loop goes on, and a single run can
            // tell of several faults in the file.
            told(e);
        }
    }

    // Paths may name stations defined further down, so they are read last. A path that names
    // a spoilt line or station is told at that record only.
    // A line whose path is spoilt is not judged further, nor the stations it may have passed.
    std::set<std::string> unjudged_lines;
    for (const record *r : paths) {
        // The size test covers a path record made of the key alone, which read_path refuses in its
        // turn.
        bool spoilt = r->words.size() > 1 && spoilt_lines.count(r->words[1]);
        for (std::size_t i = 2; i < r->words.size() && !spoilt; i++)
            spoilt = spoilt_stations.count(r->words[i]) != 0;
        try {
            if (!spoilt)
                read_path(m, *r, station_index, line_index, path_started, pending_bends, file);
        } catch (const source_fault &e) {
            told(e);
            spoilt = true;
        }
        // Covers both the paths passed over and those that failed while being read. The line may
        // lack stops by now, so later checks of it would tell faults that follow from the first.
        if (spoilt && r->words.size() > 1)
            unjudged_lines.insert(r->words[1]);
    }

    // Bundles name legs, so they are read once the paths are.
    for (const record *r : bundles) {
        bool spoilt = false;
        // Words 1 and 2 are stations, those from 3 on are lines. A bundle that names something
        // spoilt is dropped without a message, as its cause has been told already.
        for (std::size_t i = 1; i < r->words.size() && !spoilt; i++)
            spoilt = (i < 3 ? spoilt_stations : spoilt_lines).count(r->words[i]) != 0 ||
                     (i >= 3 && unjudged_lines.count(r->words[i]) != 0);
        if (spoilt)
            continue;
        try {
            read_bundle(m, *r, station_index, line_index, file);
        } catch (const source_fault &e) {
            told(e);
        }
    }

    if (!have_name)
        told(source_fault(file, 0, "no name record"));
    // A size or grid record that is there but at fault has had its own message, so its absence is
    // not told on top of that.
    if ((!have_size || !have_grid) && !size_spoilt && !grid_spoilt)
        told(source_fault(file, 0, "no size or grid record"));
    if (!have_legend)
        told(source_fault(file, 0, "no legend record"));
    if (m.lines.empty() && spoilt_lines.empty())
        told(source_fault(file, 0, "no line"));
    // Goes by index, since pending_bends is matched to the lines by position. A line without a
    // path record has no stops and fails the first test.
    for (std::size_t i = 0; i < m.lines.size(); i++) {
        line &l = m.lines[i];
        if (unjudged_lines.count(l.id))
            continue;
        try {
        if (l.stops.size() < 2)
            fail_at(file, l.source_line, "line " + l.id + " has fewer than two stations");
        if (l.loop) {
            if (l.stops.size() < 3)
                fail_at(file, l.source_line, "loop line " + l.id + " has fewer than three stations");
            // The bends left after the last station are those of the closing leg back to the first
            // stop. For "A B C @1,1" the path gives two empty legs and this adds the third, from C
            // to A by (1,1). It is added even without bends, so that a loop has as many legs as
            // stops, and before check_legs, which has to see it.
            l.legs.push_back(pending_bends[i]);
        } else if (!pending_bends[i].empty()) {
            fail_at(file, l.source_line, "line " + l.id + " ends with a bend, not a station");
        }
        check_legs(m, l, file);
        } catch (const source_fault &e) {
            told(e);
        }
    }
    std::vector<int> lines_at(m.stations.size(), 0);
    for (const line &l : m.lines)
        for (int s : l.stops)
            lines_at[s]++;
    // Told only when no line and no path was at fault; otherwise the station may well belong to a
    // line that could not be read.
    for (std::size_t i = 0; i < m.stations.size(); i++)
        if (lines_at[i] == 0 && spoilt_lines.empty() && unjudged_lines.empty())
            told(source_fault(file, m.stations[i].source_line,
                              "station " + m.stations[i].name + " is on no line"));

    // File names are given once the stations are final. The ASCII form counts from 1 in source
    // order, so the third station gets "s0003.txt", and a station inserted before others shifts
    // the names of those after it. The 32 bytes hold even the longest 64-bit number with its
    // prefix and ending.
    for (std::size_t i = 0; i < m.stations.size(); i++) {
        station &s = m.stations[i];
        if (m.korean_files) {
            s.file = s.name + ".txt";
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "s%04zu.txt", i + 1);
            s.file = buf;
        }
    }
    return m;
}

// Takes the place and the reason from the fault's own fields, not from what(), whose text already
// has the place in front.
finding finding_of(const source_fault &e)
{
    finding f;
    f.path = e.file;
    f.line = e.line;
    f.column = e.column;
    f.message = e.why;
    return f;
}

source_fault::source_fault(const std::filesystem::path &f, int l, const std::string &w, int c)
    : std::runtime_error(f.string() + (l > 0 ? ":" + std::to_string(l) : std::string()) +
                         (l > 0 && c > 0 ? ":" + std::to_string(c) : std::string()) + ": " + w),
      file(f.string()), line(l), column(c), why(w)
{
}

// Returns one map per catalogue record, in catalogue order, including those at fault. A fault in
// the catalogue itself is thrown and ends the reading; a fault inside a map goes to faults and the
// next map is read.
std::vector<map_source> read_sources(const std::filesystem::path &dir,
                                     std::vector<finding> *faults)
{
    std::filesystem::path catalogue = dir / source_catalogue_name;
    std::vector<record> records = read_records(dir, catalogue);
    std::vector<map_source> maps;
    std::set<std::string> ids;
    for (const record &r : records) {
        // A record holds at least one word, so a wrong count means a second one, and columns[1]
        // exists.
        if (r.words.size() != 1)
            fail_at(catalogue, r.number, "expected one map folder name per line", r.columns[1]);
        const std::string &id = r.words[0];
        // The rule pass tells what is wrong with a folder's name, or with one listed twice
        // (in any case); such a map's folder is not looked into.
        map_source m;
        bool read = false;
        // The name is tested before it is inserted, so a faulty name takes no place in ids. insert
        // tells by its second member whether the key is new, which lets the first of two equal
        // names be read and the later one not.
        if (folder_name_fault(id).empty() && ids.insert(name_key(id)).second) {
            try {
                // faults is shared by the whole run, so a map is judged by whether the list grew
                // during its own reading, not by whether it is empty.
                std::size_t before = faults->size();
                m = read_map(dir / id / "map.txt", id, faults);
                read = faults->size() == before;
                if (!read)
                    m = map_source();   // a map at fault is kept without what it defines
            } catch (const source_fault &e) {
                faults->push_back(finding_of(e));
            }
        }
        // Reached after a refused name, a map at fault and an unreadable file alike. The id and
        // path are filled in so that later messages can still name the map, and the folder name
        // stands in for the map name.
        if (!read) {
            m.id = id;
            m.name = id;
            m.file = dir / id / "map.txt";
        }
        m.catalogue = catalogue;
        m.catalogue_line = r.number;
        maps.push_back(std::move(m));
    }
    return maps;
}

// Gives indices into m.lines in ascending order, each line once; station is an index into
// m.stations. A station on no line gives an empty list.
std::vector<int> lines_of(const map_source &m, int station)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < m.lines.size(); i++)
        if (std::find(m.lines[i].stops.begin(), m.lines[i].stops.end(), station) !=
            m.lines[i].stops.end())
            out.push_back(static_cast<int>(i));
    return out;
}

// For callers that want a faultless map or an exception. It throws the first fault found, which
// need not be the one highest up in the file, since paths and whole lines are checked after the
// other records.
map_source read_map(const std::filesystem::path &file, const std::string &id)
{
    std::vector<finding> faults;
    map_source m = read_map(file, id, &faults);
    if (!faults.empty())
        throw source_fault(faults[0].path, faults[0].line, faults[0].message, faults[0].column);
    return m;
}
