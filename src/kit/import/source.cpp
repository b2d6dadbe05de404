// The SOURCE folder: maps.csv, one folder per map with its picture, optional thumbnail, station
// table and pages, and optional page pictures beside maps.csv.
#include "kit/import/source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/config.h"
#include "kit/base/config.h"
#include "kit/bounded.h"
#include "kit/import/image_map.h"
#include "kit/import/orientation.h"
#include "kit/import/tables.h"
#include "kit/base/text.h"

const picture_role MAP_PICTURE = {"map", map_picture_name, PITCH_MAX / 4, MAP_SIDE_MAX,
                                  "the viewer's 32-bit copy keeps rows of at most 65535 bytes "
                                  "and its view signed 16-bit offsets"};
const picture_role THUMB_PICTURE = {"thumb", thumb_name, SCREEN_W, SCREEN_H,
                                    "it is shown whole at the screen's top-right corner"};
picture_role page_role(const page_picture &p)
{
    return {p.stem, std::string(p.stem) + ".bmp", p.w_max, p.h_max, p.place};
}

const char *const PICTURE_EXTENSIONS[] = {"png", "jpg", "jpeg", "bmp", nullptr};
const char PICTURE_FORMATS[] = "PNG (.png), JPEG (.jpg, .jpeg) and BMP (.bmp)";

namespace fs = std::filesystem;

namespace {

std::string dimensions(long long w, long long h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

class reader {
public:
    explicit reader(const source_options &o) : options(o) {}

    import_source run();

private:
    void fail(const fs::path &file, int line, const std::string &message, int column = 0)
    {
        add(file, line, column, level::error, message);
    }
    void add(const fs::path &file, int line, int column, level l, const std::string &message)
    {
        finding f;
        f.path = file.string();
        f.line = line;
        f.column = column;
        f.severity = l;
        f.message = message;
        out.findings.push_back(std::move(f));
    }
    void fail_all(const fs::path &file, const std::vector<source_error> &errors)
    {
        for (const source_error &e : errors)
            fail(file, e.line, e.message, e.column);
    }
    void remark(const fs::path &file, int line, bool warning, const std::string &message)
    {
        add(file, line, 0, warning ? level::warning : level::note, message);
    }
    // A file the import reads, or looks for: the others of SOURCE are told as unused.
    void use(const fs::path &file) { used.insert(file.lexically_normal()); }
    void note_unused(const fs::path &dir, const std::string &why);

    bool read_text(const fs::path &file, std::size_t limit, std::string *bytes);
    int find_picture(const fs::path &dir, const picture_role &role, fs::path *found);
    bool check_picture(const fs::path &file, const picture_role &role, long long *w,
                       long long *h);
    bool euckr(const fs::path &file, int line, const std::string &what, const std::string &text,
               std::string *out);
    void read_map(const catalogue_row &row, const fs::path &catalogue);
    bool read_folder(import_map &m, const catalogue_row &row, const fs::path &catalogue);
    bool read_stations(const fs::path &dir, fs::path *table_file, station_table *table);

    const source_options &options;
    import_source out;
    std::set<fs::path> used;
};

void reader::note_unused(const fs::path &dir, const std::string &why)
{
    std::vector<folder_entry> listed;
    list_entries_within(options.source.string(), dir.string(), &listed);
    std::vector<std::pair<fs::path, bool>> entries;  // each with whether it is a folder itself
    for (const folder_entry &e : listed)
        entries.push_back({dir / e.name, S_ISDIR(e.mode)});
    std::sort(entries.begin(), entries.end());
    for (const auto &[p, folder] : entries) {
        // hidden files are the file system's or the tools' own, not the maker's
        if (p.filename().string()[0] == '.' || used.count(p.lexically_normal()))
            continue;
        remark(folder ? p.string() + "/" : p.string(), 0, false, "not used: " + why);
    }
}

bool reader::read_text(const fs::path &file, std::size_t limit, std::string *bytes)
{
    file_bytes r = read_within(options.source.string(), file.string(), limit);
    if (r.state != file_state::regular) {
        fail(file, 0, file_state_text(r, limit));
        return false;
    }
    *bytes = std::move(r.data);
    return true;
}

int reader::find_picture(const fs::path &dir, const picture_role &role, fs::path *found)
{
    std::vector<fs::path> hits, others;
    std::vector<std::string> listing;
    list_within(options.source.string(), dir.string(), &listing);
    for (const std::string &n : listing) {
        fs::path p = dir / n;
        if (p.stem() != role.stem)
            continue;
        std::string ext = lower_ascii(p.extension().string());
        bool known = false;
        for (const char *const *e = PICTURE_EXTENSIONS; *e; e++)
            if (ext == std::string(".") + *e)
                known = true;
        if (known)
            hits.push_back(p);
        else if (!ext.empty())
            others.push_back(p);
        use(p);
    }
    std::sort(others.begin(), others.end());
    if (hits.empty() && !others.empty())
        fail(others[0], 0, std::string("is no picture the kit reads: it reads ") +
                               PICTURE_FORMATS + ", each sized from its header before it is "
                               "decoded (convert it, e.g. to PNG)");
    std::sort(hits.begin(), hits.end());
    if (hits.size() > 1) {
        std::string names;
        for (const fs::path &p : hits)
            names += (names.empty() ? "" : ", ") + p.filename().string();
        fail(dir, 0, "more than one " + std::string(role.stem) + " picture (" + names +
                         "): keep one");
    }
    if (hits.size() == 1)
        *found = hits[0];
    return hits.empty() && !others.empty() ? -1 : static_cast<int>(hits.size());
}

bool reader::check_picture(const fs::path &file, const picture_role &role, long long *w,
                           long long *h)
{
    file_bytes state;
    int fd = open_within(options.source.string(), file.string(), &state);
    if (fd < 0) {
        fail(file, 0, file_state_text(state, 0));
        return false;
    }
    picture_header header = read_picture_header_of(fd);
    int orientation = file_orientation(fd);
    ::close(fd);
    long long size = state.size;
    if (header.format == picture_format::bmp) {
        // SDL's bitmap reader has faults the viewer guards against
        bool sized = header.width >= 1 && header.height >= 1;
        bool in_role = sized && header.width <= role.max_w && header.height <= role.max_h;
        bool fits = bmp_fits(header.bmp, role.max_w, role.max_h);
        if (!sized) {
            fail(file, 0, "its bitmap header gives no size (" +
                              dimensions(header.bmp.width, header.bmp.height) + ")");
            return false;
        }
        if (in_role && !fits) {
            fail(file, 0, "its bitmap header is one SDL cannot hold (" +
                              std::to_string(header.bmp.bits) + " bits per pixel)");
            return false;
        }
        bool plain = header.bmp.compression == 0 || header.bmp.compression == 3;
        if (in_role && !plain) {
            fail(file, 0, "is a compressed bitmap, which SDL does not read: save it "
                          "uncompressed or as PNG");
            return false;
        }
        if (fits && size < bmp_bytes_needed(header.bmp)) {
            fail(file, 0, "is cut off: " + std::to_string(size) + " bytes, where its bitmap "
                          "header needs " + std::to_string(bmp_bytes_needed(header.bmp)));
            return false;
        }
    }
    if (header.format == picture_format::gif || header.format == picture_format::unknown ||
        header.width <= 0 || header.height <= 0) {
        fail(file, 0, header.format == picture_format::unknown || header.format == picture_format::gif
                          ? std::string("is no ") + PICTURE_FORMATS + " picture (the kit reads "
                                "only these, each sized from its header before it is decoded)"
                          : std::string("its ") + format_name(header.format) +
                                " header gives no size");
        return false;
    }
    // Stations are placed on the picture as it stands upright, which the kit writes.
    oriented_size(orientation, header.width, header.height, w, h);
    if (orientation != 1)
        remark(file, 0, false,
               "the picture is " + orientation_text(orientation) + " as its EXIF orientation (" +
                   std::to_string(orientation) + ") says, as photo viewers show it: written "
                   "upright, " + dimensions(*w, *h) + " pixels" +
                   (&role == &MAP_PICTURE ? ", its stations placed on that" : ""));
    if (*w > role.max_w || *h > role.max_h) {
        fail(file, 0, "is " + dimensions(*w, *h) + " pixels; as " + role.device_name +
                          " it may be at most " + dimensions(role.max_w, role.max_h) + ", as " +
                          role.why + " (the kit does not shrink it for you)");
        return false;
    }
    return true;
}

bool reader::euckr(const fs::path &file, int line, const std::string &what,
                   const std::string &text, std::string *result)
{
    euckr_fault first;
    if (device_text(text, result, &first))
        return true;
    for (const euckr_fault &fault : device_text_faults(text))
        fail(file, line, text_fault_message(what, text, fault));
    return false;
}

bool reader::read_stations(const fs::path &dir, fs::path *table_file, station_table *table)
{
    static const char *const names[] = {"stations.csv", "stations.html", "stations.htm",
                                        "stations.map"};
    std::vector<fs::path> present;
    std::error_code ec;
    for (const char *n : names)
        use(dir / n);
    for (const char *n : names)
        if (look_within(options.source.string(), (dir / n).string()).state != file_state::missing)
            present.push_back(dir / n);
    if (present.empty()) {
        fail(dir, 0, "no station table: stations.csv, or an image map stations.html or "
                     "stations.map");
        return false;
    }
    if (present.size() > 1) {
        fail(dir, 0, "more than one station table (" + present[0].filename().string() + ", " +
                         present[1].filename().string() + "): keep one");
        return false;
    }
    *table_file = present[0];
    std::string bytes;
    if (!read_text(*table_file, SOURCE_TABLE_BYTES, &bytes))
        return false;
    *table = table_file->extension() == ".csv" ? read_station_csv(bytes) : read_image_map(bytes);
    fail_all(*table_file, table->errors);
    return true;
}

void reader::read_map(const catalogue_row &row, const fs::path &catalogue)
{
    import_map m;
    m.folder = row.folder;
    m.name_utf8 = row.name;
    m.line = row.line;
    // The rule pass tells what is wrong with the folder's name; a folder it refuses, or one
    // named already, is not looked into.
    bool readable = folder_name_fault(row.folder).empty();
    for (const import_map &other : out.maps)
        if (name_key(other.folder) == name_key(row.folder))
            readable = false;
    euckr(catalogue, row.line, "map name", row.name, &m.name);
    // named, so not unused: the rule pass says why it is not read
    use(options.source / row.folder);
    // A fault of the name or the folder's name does not keep the folder from being checked.
    if (!readable) {
        out.maps.push_back(std::move(m));
        return;
    }
    if (read_folder(m, row, catalogue))
        note_unused(options.source / row.folder,
                    "no station of the table names it as its page, and it is no picture or "
                    "table the import reads");
    out.stations += static_cast<int>(m.stations.size());
    out.maps.push_back(std::move(m));
}

bool reader::read_folder(import_map &m, const catalogue_row &row, const fs::path &catalogue)
{
    fs::path dir = options.source / row.folder;
    use(dir);
    file_bytes look = look_within(options.source.string(), dir.string());
    if (look.state == file_state::missing) {
        fail(catalogue, row.line, "the map's folder " + dir.string() + " is missing");
        return false;
    }
    if (look.state != file_state::not_a_file || look.kind != "a folder") {
        fail(catalogue, row.line, "the map's folder " + dir.string() + " " +
                                      (look.state == file_state::regular ? "is a file, not a folder"
                                                                         : file_state_text(look, 0)));
        return false;
    }
    // A folder the user may not list or enter says so, rather than seeming empty; one swapped
    // for a link since the look is refused likewise.
    std::vector<std::string> names;
    file_bytes listed = list_within(options.source.string(), dir.string(), &names);
    if (listed.state == file_state::regular && ::faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) != 0) {
        listed.state = file_state::unreadable;
        listed.error = errno;
    }
    if (listed.state != file_state::regular) {
        fail(dir, 0, file_state_text(listed, 0));
        return false;
    }
    long long w = 0, h = 0, tw = 0, th = 0;
    int pictures = find_picture(dir, MAP_PICTURE, &m.picture);
    if (pictures == 0)
        fail(dir, 0, "no map picture: map.png, map.jpg, map.bmp or another picture named map");
    bool sized = pictures == 1 && check_picture(m.picture, MAP_PICTURE, &w, &h);
    if (sized) {
        m.w = w;
        m.h = h;
    }
    if (find_picture(dir, THUMB_PICTURE, &m.thumb) == 1) {
        if (check_picture(m.thumb, THUMB_PICTURE, &tw, &th)) {
            m.thumb_w = tw;
            m.thumb_h = th;
        }
    } else {
        m.thumb.clear();
    }

    fs::path table_file;
    station_table table;
    if (!read_stations(dir, &table_file, &table))
        return true;
    m.table = table_file;
    std::map<std::string, std::string> page_of;  // disk name -> source file it came from
    for (const station_row &s : table.stations) {
        import_station e;
        e.x = s.x;
        e.y = s.y;
        e.line = s.line;
        // The name is a blank-separated field of the station list; it is only ever printed.
        std::string name = s.name;
        for (char &c : name)
            if (c == ' ' || (c >= '\t' && c <= '\r'))
                c = '_';
        std::string file = s.file.empty() ? name + ".txt" : s.file;
        bool plain = page_name_fault(file).empty();
        // a page the table names is not unused, whether or not the rule pass takes its name
        use(dir / file);
        bool named = euckr(table_file, s.line, "station name", name, &e.name);
        if (!plain)
            e.file = file;
        else if (!euckr(table_file, s.line, "page file name", file, &e.file))
            continue;
        if (!named)
            continue;
        m.stations.push_back(e);
        // The rule pass tells a page name the device cannot hold; no such page is read.
        std::string disk;
        if (!plain || !utf8_of(e.file, &disk) || page_of.count(name_key(disk)))
            continue;
        page_of[name_key(disk)] = file;
        fs::path page_file = dir / file;
        std::string bytes;
        if (look_within(options.source.string(), page_file.string()).state ==
            file_state::missing) {
            fail(table_file, s.line, "station \"" + s.name + "\": its page " +
                                         page_file.string() + " is missing");
            continue;
        }
        if (!read_text(page_file, SOURCE_FILE_BYTES, &bytes))
            continue;
        page_text page = lay_out_page(read_page_source(bytes), options.layout);
        fail_all(page_file, page.errors);
        out.wrapped += page.wrapped;
        for (const wrapped_line &wl : page.wraps) {
            std::string lines = "wrapped to the text column in " + std::to_string(wl.pieces) +
                                " lines";
            if (wl.word_cuts > 0)
                remark(page_file, wl.line, true,
                       lines + ", cut inside a word " + std::to_string(wl.word_cuts) +
                           (wl.word_cuts == 1 ? " time" : " times") +
                           " for want of a blank where it fits");
            else
                remark(page_file, wl.line, false, lines);
        }
        m.pages.push_back({disk, page.bytes, page_file, page.origins});
    }
    return true;
}

import_source reader::run()
{
    std::error_code ec;
    if (!fs::is_directory(options.source, ec)) {
        fail(options.source, 0, "is no folder");
        return out;
    }
    fs::path catalogue = options.source / "maps.csv";
    out.catalogue = catalogue;
    use(catalogue);
    std::string bytes;
    if (!read_text(catalogue, SOURCE_TABLE_BYTES, &bytes))
        return out;
    out.catalogue_read = true;
    catalogue_table maps = read_catalogue_csv(bytes);
    fail_all(catalogue, maps.errors);
    for (const catalogue_row &row : maps.maps)
        read_map(row, catalogue);
    for (int k = 0; k < 4 && options.page_pictures; k++) {
        const page_picture &pp = options.page_pictures[k];
        picture_role role = page_role(pp);
        fs::path p;
        long long w = 0, h = 0;
        if (find_picture(options.source, role, &p) == 1 && check_picture(p, role, &w, &h))
            out.page_pictures[k] = p;
    }
    note_unused(options.source, "the import reads maps.csv, the page pictures beside it and the "
                                "map folders it names");
    return out;
}

}  // namespace

import_source read_source(const source_options &options)
{
    reader r(options);
    return r.run();
}
