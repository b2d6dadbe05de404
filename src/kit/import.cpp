// subway-data import: a device data folder from UTF-8 text and ordinary pictures, then checked.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/kit.h"

#ifndef KIT_IMPORT

int kit_import(const verb_args &)
{
    std::fprintf(stderr, "subway-data import: this build has no TurboJPEG, so no import\n");
    return 2;
}

#else

#include <SDL.h>
#include <SDL_rotozoom.h>
#include <SDL_ttf.h>

#include "base/paths.h"
#include "kit/bounded.h"
#include "kit/check.h"
#include "kit/device/writer.h"
#include "kit/draw/pictures.h"
#include "kit/draw/render.h"
#include "kit/facts.h"
#include "kit/folder.h"
#include "kit/glyphs.h"
#include "kit/import/fit.h"
#include "kit/import/pictures.h"
#include "kit/import/source.h"
#include "kit/base/text.h"
#include "kit/reach.h"
#include "map/memory.h"

namespace {

namespace fs = std::filesystem;


struct import_options {
    fs::path source, dest;
    std::string data_root;
    std::string font;
    bool fit = false;                   // scale a map over the budget down to fit
    long long budget = check_options().budget;
};

// The device folder the source makes: pictures are decoded only as the writer needs them.
device_folder model_of(const import_source &src, const import_options &o)
{
    device_folder d = device_folder_for(o.font);
    fs::path source = o.source;
    for (int k = 0; k < 4; k++) {
        fs::path p = src.page_pictures[k];
        if (!p.empty()) {
            d.page_pictures[k].make = [source, p, k] {
                return load_flat_picture(source, p, page_role(page_pictures[k]));
            };
        } else {
            d.page_pictures[k].make = kit_page_picture(k);
        }
    }
    for (const import_map &m : src.maps) {
        device_map dm;
        dm.folder = m.folder;
        dm.name = m.name;
        dm.prefix = o.data_root + "subway/" + m.folder + "/";
        fs::path picture = m.picture, thumb = m.thumb;
        int fit_w = m.fit_w, fit_h = m.fit_h;
        dm.picture = [source, picture, fit_w, fit_h] {
            scratch_surface p = load_flat_picture(source, picture, MAP_PICTURE);
            if (fit_w > 0)
                return scale_picture(p.get(), fit_w, fit_h);
            return p;
        };
        if (!thumb.empty())
            dm.thumb = [source, thumb] { return load_flat_picture(source, thumb, THUMB_PICTURE); };
        for (const import_station &s : m.stations)
            dm.stations.push_back({s.name, s.x, s.y, s.file});
        for (const import_page &p : m.pages)
            dm.pages.push_back({p.disk_name, p.bytes});
        d.maps.push_back(std::move(dm));
    }
    return d;
}

// The thumbnail import writes for a w x h map: the given one, else the one it makes.
void thumb_size(const import_map &m, int w, int h, int *tw, int *th)
{
    if (m.thumb.empty()) {
        thumbnail_size(w, h, tw, th);
    } else {
        *tw = static_cast<int>(m.thumb_w);
        *th = static_cast<int>(m.thumb_h);
    }
}

// What the viewer holds for the map at w x h as import writes it: 24-bit pictures, the
// thumbnail always among them (the given one, or the one import makes).
map_memory memory_of(const import_map &m, int w, int h)
{
    int tw, th;
    thumb_size(m, w, h, &tw, &th);
    return map_memory_of(w, h, 24, tw, th, 24);
}

// A map over the budget is an error naming the largest size that fits, or with --fit is
// scaled to it, its stations with it.
void fit_to_budget(import_map &m, const import_options &o, import_source *src)
{
    if (m.w <= 0 || (!m.thumb.empty() && m.thumb_w <= 0))
        return;
    int w = static_cast<int>(m.w), h = static_cast<int>(m.h);
    map_memory need = memory_of(m, w, h);
    if (need.peak <= o.budget)
        return;
    int fw = 0, fh = 0;
    bool fits = largest_fit(w, h, o.budget,
                            [&m](int cw, int ch) { return memory_of(m, cw, ch).peak; }, &fw, &fh);
    std::string over = "is " + size_of(w, h) + " pixels: " + memory_text(need) +
                       ", over the budget of " + mib(o.budget);
    if (!fits) {
        src->errors.push_back({m.picture.string(), 0, over + "; no size of its shape fits"});
        return;
    }
    if (!o.fit) {
        src->errors.push_back({m.picture.string(), 0,
                               over + "; the largest size of its shape that fits is " +
                                   size_of(fw, fh) +
                                   " (--fit scales the map and its stations down to it)"});
        return;
    }
    m.fit_w = fw;
    m.fit_h = fh;
    for (import_station &st : m.stations) {
        st.x = scaled_coordinate(st.x, w, fw);
        st.y = scaled_coordinate(st.y, h, fh);
    }
    src->remarks.push_back({m.picture.string(), 0, false,
                            "scaled from " + size_of(w, h) + " to " + size_of(fw, fh) +
                                " pixels to fit the budget of " + mib(o.budget) + ", and " +
                                count_of(static_cast<long long>(m.stations.size()), "station",
                                         "stations") + " with it"});
}

std::string shown_name(const import_station &s)
{
    std::string utf8;
    return "\"" + (utf8_of(s.name, &utf8) ? utf8 : s.name) + "\"";
}

// The nearest point of the map to (x, y) where a tap on the point itself reaches the
// station test at 100 %; false when there is none. A free pixel of the screen is a free point
// of the map at pan 0, so one lies within the screen's size of any point on it.
bool nearest_tappable(const tap_screen &screen, view_range vx, view_range vy, int w, int h,
                      int x, int y, int *nx, int *ny)
{
    if (!screen.any_free(0, 0, SCREEN_W - 1, SCREEN_H - 1))
        return false;
    long long best = -1;
    auto consider = [&](int dx, int dy) {
        long long px = static_cast<long long>(x) + dx, py = static_cast<long long>(y) + dy;
        long long dist = 1LL * dx * dx + 1LL * dy * dy;
        if (px < 0 || py < 0 || px >= w || py >= h || (best >= 0 && dist >= best))
            return;
        if (reachable(screen, static_cast<int>(px), static_cast<int>(py), vx, vy)) {
            best = dist;
            *nx = static_cast<int>(px);
            *ny = static_cast<int>(py);
        }
    };
    // rings of growing distance, until no point of the next can be nearer than the best
    for (int d = 1; d <= SCREEN_W + SCREEN_H; d++) {
        if (best >= 0 && static_cast<long long>(d) * d >= best)
            break;
        for (int k = -d; k <= d; k++) {
            consider(k, -d);
            consider(k, d);
            if (k > -d && k < d) {
                consider(-d, k);
                consider(d, k);
            }
        }
    }
    return best >= 0;
}

// A thumbnail that leaves the title label too little to tap, as check finds it: told at the
// given thumbnail, or at the map's row when the name is too long for the made one.
void title_faults(const import_map &m, const view_areas &view, const std::string &title,
                  import_source *src)
{
    int free_columns = 0, under = 0;
    for (int x = 0; x < view.title.w; x++) {
        bool free = false;
        for (int y = 0; y < view.title.h; y++)
            if (on_title(x, y, view.title)) {
                bool covered = on_thumbnail(x, y, view.thumb);
                under += covered ? 1 : 0;
                free |= !covered;
            }
        free_columns += free ? 1 : 0;
    }
    if (under == 0 || free_columns >= STATION_REACH)
        return;
    std::string utf8;
    if (!utf8_of(title, &utf8))
        utf8 = m.name_utf8;
    std::string message = "the thumbnail (" + size_of(view.thumb_w, view.thumb_h) + ") leaves " +
                          count_of(free_columns, "pixel column", "pixel columns") +
                          " of the title label of \"" + utf8 +
                          "\" to tap: the menu can hardly be opened on this map";
    if (m.thumb.empty())
        src->errors.push_back({src->catalogue.string(), m.line, message});
    else
        src->errors.push_back({m.thumb.string(), 0, message});
}

// What check would find of the map's taps, known from SOURCE before anything is written:
// stations a tap never reaches, under the corners or under earlier stations.
void tap_faults(const import_map &m, TTF_Font *title_font, import_source *src)
{
    if (m.w <= 0 || (!m.thumb.empty() && m.thumb_w <= 0))
        return;
    int w = m.fit_w > 0 ? m.fit_w : static_cast<int>(m.w);
    int h = m.fit_h > 0 ? m.fit_h : static_cast<int>(m.h);
    picture_probe thumb;
    thumb.loaded = true;
    thumb_size(m, w, h, &thumb.w, &thumb.h);
    thumb.bytes = 4LL * thumb.w * thumb.h;
    // a name at fault is still the title's best guess: a blank in it draws as one
    std::string title = m.name;
    euckr_fault fault;
    if (title.empty() && !euckr_of(m.name_utf8, &title, &fault))
        title.clear();
    view_areas view = view_areas_of(title, w, h, thumb, title_font);
    title_faults(m, view, title, src);
    if (m.stations.empty())
        return;
    std::vector<int> xs, ys;
    for (const import_station &st : m.stations) {
        xs.push_back(st.x);
        ys.push_back(st.y);
    }
    std::vector<station_reach> reach = station_reaches(xs.data(), ys.data(),
                                                       static_cast<int>(xs.size()), w, h,
                                                       view.thumb, view.title);
    tap_screen screen(view.thumb, view.title);
    view_range vx = view_offsets(w, SCREEN_W), vy = view_offsets(h, SCREEN_H);
    for (std::size_t k = 0; k < reach.size(); k++) {
        const import_station &st = m.stations[k];
        const station_reach &r = reach[k];
        std::string name = "station " + shown_name(st);
        if (r.taken == r.points) {
            std::string takers;
            for (std::size_t t = 0; t < r.takers.size(); t++) {
                const import_station &o = m.stations[static_cast<std::size_t>(r.takers[t])];
                takers += (t ? ", " : "") + shown_name(o) + " (line " + std::to_string(o.line) + ")";
            }
            src->errors.push_back({m.table.string(), st.line,
                                   name + " can never be tapped: the hit area of " + takers +
                                       ", earlier in the table, covers all of its own"});
        } else if (r.tappable == 0) {
            std::string corner = 2LL * st.x >= w ? "the thumbnail" : "the title label";
            std::string message = name + " at " + point_of(st.x, st.y) + " is under " + corner +
                                  " at 100 %, whatever the pan, and zoomed out further into its "
                                  "corner: a tap never reaches it";
            int nx, ny;
            if (nearest_tappable(screen, vx, vy, w, h, st.x, st.y, &nx, &ny))
                message += "; the nearest point a tap reaches is " + point_of(nx, ny);
            if (m.fit_w > 0)
                message += " (on the map as --fit scales it)";
            src->errors.push_back({m.table.string(), st.line, message});
        }
    }
}

// Where each file of DEST came from in SOURCE, line by line where it has lines.
struct origin {
    std::string file;
    std::vector<int> lines;  // per line of the DEST file; empty: the file as a whole
};
using origin_table = std::map<std::string, origin>;

origin_table origins_of(const import_source &src, const import_options &o)
{
    origin_table t;
    origin &catalogue = t[under_root(catalogue_path)];
    catalogue.file = src.catalogue.string();
    for (const import_map &m : src.maps) {
        catalogue.lines.push_back(m.line);
        std::string folder = "subway/" + m.folder + "/";
        t[folder + map_picture_name] = {m.picture.string(), {}};
        if (!m.thumb.empty())
            t[folder + thumb_name] = {m.thumb.string(), {}};
        origin &list = t[folder + station_list_name];
        list.file = m.table.string();
        for (const import_station &st : m.stations)
            list.lines.push_back(st.line);
        for (const import_page &p : m.pages)
            t[folder + p.disk_name] = {p.source.string(), p.origins};
    }
    for (int k = 0; k < 4; k++)
        if (!src.page_pictures[k].empty())
            t[under_root(page_pictures[k].path)] = {src.page_pictures[k].string(), {}};
    t[under_root(font_path)] = {o.font, {}};
    return t;
}

int source_line(const origin &from, int line)
{
    if (line <= 0 || static_cast<std::size_t>(line) > from.lines.size())
        return 0;
    return from.lines[static_cast<std::size_t>(line) - 1];
}

// message with each "(line N)" it holds, a line of the same file, made the SOURCE line.
std::string in_source_lines(const std::string &message, const origin &from)
{
    static const std::string mark = "(line ";
    std::string out;
    std::size_t at = 0;
    for (std::size_t k; (k = message.find(mark, at)) != std::string::npos;) {
        std::size_t digits = k + mark.size(), end = digits;
        while (end < message.size() && end - digits < 9 && message[end] >= '0' && message[end] <= '9')
            end++;
        int there = end > digits && end < message.size() && message[end] == ')'
                        ? source_line(from, std::atoi(message.substr(digits, end - digits).c_str()))
                        : 0;
        out += message.substr(at, k - at);
        if (there > 0) {
            out += mark + std::to_string(there) + ")";
            at = end + 1;
        } else {
            out += mark;
            at = digits;
        }
    }
    return out + message.substr(at);
}

// The check's findings, each about a file that came from SOURCE told at its SOURCE file and
// line, the others at DEST's file; then the check's summary line.
void print_in_source_terms(const check_report &report, const origin_table &origins,
                           const fs::path &dest)
{
    print_report(report, [&](const finding &f, const std::string &) {
        std::string local = fs::path(f.path).lexically_normal().generic_string();
        auto from = origins.find(local);
        if (from == origins.end())
            return finding_place{(dest / f.path).lexically_normal().string(), f.line, f.message};
        return finding_place{from->second.file, source_line(from->second, f.line),
                             in_source_lines(f.message, from->second)};
    }, stdout);
}

int run(const import_options &o)
{
    font_ptr body, title;
    try {
        body = open_font_file(o.font, FONT_POINTS);
        title = open_font_file(o.font, FONT_POINTS);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "subway-data import: error: %s\n", e.what());
        return 1;
    }
    TTF_SetFontStyle(title.get(), TTF_STYLE_BOLD);
    auto measure = [](TTF_Font *font) {
        return [font](const std::string &utf8) {
            int w = 0, h = 0;
            // text the font cannot set is reported by the check; it never fits a column
            return TTF_SizeUTF8(font, utf8.c_str(), &w, &h) == 0 ? w : TEXT_W + 1;
        };
    };

    std::string overlap = overlap_fault(o.source, o.dest);
    if (!overlap.empty()) {
        std::fprintf(stderr, "subway-data import: error: %s; %s is left as it was\n",
                     overlap.c_str(), o.dest.c_str());
        return 1;
    }
    source_options so;
    so.source = o.source;
    so.prefix_root = o.data_root;
    so.layout.body = measure(body.get());
    so.layout.title = measure(title.get());
    so.page_pictures = page_pictures;
    import_source src = read_source(so);
    for (import_map &m : src.maps)
        fit_to_budget(m, o, &src);
    for (const import_map &m : src.maps)
        tap_faults(m, title.get(), &src);
    // A run with faults tells only them: its remarks may be of the faults' making.
    for (const import_remark &r : src.errors.empty() ? src.remarks : std::vector<import_remark>()) {
        const char *kind = r.warning ? "warning" : "note";
        if (r.line > 0)
            std::printf("%s:%d: %s: %s\n", r.file.c_str(), r.line, kind, r.message.c_str());
        else
            std::printf("%s: %s: %s\n", r.file.c_str(), kind, r.message.c_str());
    }
    std::fflush(stdout);
    for (const import_error &e : src.errors) {
        if (e.line > 0 && e.column > 0)
            std::fprintf(stderr, "%s:%d:%d: error: %s\n", e.file.c_str(), e.line, e.column,
                         e.message.c_str());
        else if (e.line > 0)
            std::fprintf(stderr, "%s:%d: error: %s\n", e.file.c_str(), e.line, e.message.c_str());
        else
            std::fprintf(stderr, "%s: error: %s\n", e.file.c_str(), e.message.c_str());
    }
    if (!src.errors.empty()) {
        std::fprintf(stderr, "subway-data import: %zu error%s in %s; %s is left as it was\n",
                     src.errors.size(), src.errors.size() == 1 ? "" : "s", o.source.c_str(),
                     o.dest.c_str());
        return 1;
    }
    std::vector<std::string> written, after_swap;
    try {
        staged_folder staged = stage_device_folder(model_of(src, o), o.dest);
        written = staged.notes;
        for (const std::string &n : swap_in(staged))
            written.push_back(n);
        after_swap = staged.warnings;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "subway-data import: error: %s\n", e.what());
        std::fprintf(stderr, "subway-data import: nothing written; %s is left as it was\n",
                     o.dest.c_str());
        return 1;
    }
    for (const std::string &w : after_swap)
        std::fprintf(stderr, "subway-data import: warning: %s\n", w.c_str());
    for (const std::string &n : written)
        std::printf("subway-data import: note: %s\n", n.c_str());
    std::printf("subway-data import: %zu map%s, %d station%s written to %s", src.maps.size(),
                src.maps.size() == 1 ? "" : "s", src.stations, src.stations == 1 ? "" : "s",
                o.dest.c_str());
    if (src.wrapped)
        std::printf(" (%d page line%s wrapped to the text column)", src.wrapped,
                    src.wrapped == 1 ? "" : "s");
    std::printf("\n");
    std::fflush(stdout);

    // What the viewer will make of it, on the viewer's own readers.
    check_options co;
    co.root = o.dest.string();
    if (!o.data_root.empty() && o.data_root[0] == '/')
        co.device_root = o.data_root;
    co.budget = o.budget;
    check_report report = check_folder(co);
    print_in_source_terms(report, origins_of(src, o), o.dest);
    return report_status(report) == 0 ? 0 : 1;
}

}  // namespace

int kit_import(const verb_args &args)
{
    import_options o;
    o.source = args.operands[0];
    o.dest = args.operands[1];
    o.data_root = args.value("data-root");
    o.font = args.value("font");
    o.fit = !args.value("fit").empty();
    int status;
    // Only software surfaces are made: no video subsystem is needed.
    if (SDL_Init(0) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "subway-data import: error: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    try {
        status = run(o);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "subway-data import: error: %s\n", e.what());
        status = 1;
    }
    TTF_Quit();
    SDL_Quit();
    return status;
}

#endif
