// Reading a data folder through the viewer's own readers, with where each thing was found.
#include "kit/folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <SDL_rotozoom.h>

#include "base/state.h"
#include "chooser/chooser.h"
#include "kit/base/catalogue.h"
#include "kit/glyphs.h"
#include "catalogue/files.h"
#include "picture/picture.h"
#include "text/scan.h"
#include "text/text.h"

namespace {

std::string joined(const std::string &root, const std::string &under)
{
    std::string r = root;
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r + "/" + under;
}

}  // namespace

std::string state_text(const file_bytes &state, std::size_t limit)
{
    if (state.state == file_state::too_large)
        return "is larger than the " + std::to_string(limit) + " bytes the kit reads of it";
    return file_state_text(state, limit);
}

line_index::line_index(const std::string &bytes) : bytes_(bytes)
{
    for (std::size_t i = 0; i < bytes.size(); i++)
        if (bytes[i] == '\n')
            ends_.push_back(i);
}

int line_index::line_at(long offset) const
{
    std::size_t p = static_cast<std::size_t>(offset < 0 ? 0 : offset);
    while (p < bytes_.size() && is_blank(static_cast<unsigned char>(bytes_[p])))
        p++;
    return 1 + static_cast<int>(std::lower_bound(ends_.begin(), ends_.end(), p) - ends_.begin());
}

namespace {

// A path as reports show it: without the "./" segments that change nothing.
std::string without_dot_segments(std::string path)
{
    while (path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    for (std::size_t at = path.find("/./"); at != std::string::npos; at = path.find("/./", at))
        path.erase(at, 2);
    return path;
}

}  // namespace

bool map_path(const std::string &path, const std::string &root, const std::string &device_root,
              bool only_under, kit_file *out)
{
    bool relative = path.empty() || path[0] != '/';
    if (!device_root.empty() && path.compare(0, device_root.size(), device_root) == 0) {
        out->shown = path.substr(device_root.size());
    } else if (relative && (!only_under || device_root == "./")) {
        out->shown = path;
    } else {
        out->local.clear();
        out->shown = path;
        return false;
    }
    out->shown = without_dot_segments(out->shown);
    out->local = joined(root, out->shown);
    return true;
}

kit_file root_file(const std::string &root, const std::string &under_root)
{
    return {joined(root, under_root), under_root};
}

kit_file map_file(const catalogue_map &m, const std::string &name)
{
    if (!m.mapped)
        return {"", m.prefix + name};
    return {m.folder.local + name, m.folder.shown + name};
}

catalogue read_catalogue_of(const std::string &root, const std::string &device_root,
                            bool only_under)
{
    catalogue c;
    c.file = root_file(root, "subway/maps.txt");
    c.state = read_within(root, c.file.local, CATALOGUE_BOUND);
    const std::string &bytes = c.state.data;
    file_ptr f = memory_stream(bytes);
    if (c.state.state != file_state::regular || (!bytes.empty() && !f))
        return c;
    c.found = true;
    if (bytes.empty())
        return c;
    line_index lines(bytes);
    catalogue_record r;
    for (;;) {
        catalogue_fate fate = read_catalogue_record(f.get(), &r);
        if (fate == catalogue_fate::end)
            break;
        if (c.maps.size() == static_cast<std::size_t>(MAP_CAPACITY)) {
            // The viewer stops reading here.
            if (c.ignored++ == 0) {
                c.ignored_line = lines.line_at(r.name_at);
                c.ignored_first = token_at(bytes, r.name_at, r.name_length);
            }
            continue;
        }
        catalogue_map m;
        m.index = static_cast<int>(c.maps.size());
        m.token = token_at(bytes, r.name_at, r.name_length);
        m.name_line = lines.line_at(r.name_at);
        if (fate != catalogue_fate::no_prefix) {
            m.prefix = token_at(bytes, r.prefix_at, r.prefix_length);
            m.prefix_line = lines.line_at(r.prefix_at);
        }
        m.name = r.name;
        m.unusable = fate == catalogue_fate::prefix_too_long;
        m.stored = r.prefix;
        m.mapped = !m.unusable && map_path(m.stored, root, device_root, only_under, &m.folder);
        if (m.mapped) {
            // Without its final "/", so that a file or a FIFO there is told as such.
            std::string place = m.folder.local;
            while (place.size() > 1 && place.back() == '/')
                place.pop_back();
            m.place = look_within(root, place);
        }
        c.maps.push_back(m);
    }
    return c;
}

station_list read_stations_of(const std::string &root, const catalogue_map &m)
{
    station_list list;
    list.file = map_file(m, station_list_name);
    if (!m.mapped)
        return list;
    list.state = read_within(root, list.file.local, STATIONS_BOUND);
    const std::string &bytes = list.state.data;
    if (list.state.state != file_state::regular)
        return list;
    list.found = true;
    file_ptr f = memory_stream(bytes);
    if (!f)
        return list;
    line_index lines(bytes);
    std::size_t prefix_length = m.stored.size();
    station_record r;
    int record = 0, kept = 0;
    for (;;) {
        long pos = std::ftell(f.get());
        record_fate fate = read_station_record(f.get(), prefix_length, &r);
        if (fate == record_fate::end)
            break;
        if (kept == STATION_CAPACITY) {
            // The viewer stops reading here.
            if (list.ignored++ == 0)
                list.ignored_line = lines.line_at(pos);
            continue;
        }
        station_entry e;
        e.line = lines.line_at(pos);
        e.fate = fate;
        e.name = r.name;
        if (fate != record_fate::cut_short) {
            e.record = ++record;
            e.x = r.x;
            e.y = r.y;
            e.file = r.file;
        }
        e.kept = fate == record_fate::stored;
        kept += e.kept ? 1 : 0;
        list.records.push_back(e);
        if (fate == record_fate::cut_short)
            break;
    }
    return list;
}

picture_probe probe_picture(const std::string &root, const std::string &local, int max_w,
                            int max_h, scratch_surface *keep, bool load)
{
    picture_probe p;
    if (local.empty())
        return p;
    int fd = open_within(root, local, &p.state);
    if (fd < 0)
        return p;
    std::FILE *f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        p.state.state = file_state::unreadable;
        return p;
    }
    p.found = true;
    // What the viewer's load_picture does with the file, on this descriptor: SDL's reader then
    // reads no further than the rows the checked header promises.
    p.verdict = check_bmp_file(f, max_w, max_h, &p.header);
    if (p.verdict != bmp_verdict::ok || !load) {
        std::fclose(f);
        return p;
    }
    SDL_ClearError();
    SDL_RWops *rw = SDL_RWFromFP(f, 1);
    if (!rw)
        std::fclose(f);
    SDL_Surface *s = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
    if (!s) {
        p.sdl_error = SDL_GetError();
        if (p.sdl_error.empty())
            p.sdl_error = "SDL's reader refused it";
        return p;
    }
    p.loaded = true;
    p.w = s->w;
    p.h = s->h;
    p.bytes = static_cast<long long>(s->pitch) * s->h;
    if (keep)
        keep->reset(s);
    else
        SDL_FreeSurface(s);
    return p;
}

TTF_Font *open_font(const std::string &root, const kit_file &file, file_bytes *state)
{
    int fd = open_within(root, file.local, state);
    if (fd < 0)
        return nullptr;
    if (state->size > static_cast<long long>(FONT_FILE_BYTES)) {
        ::close(fd);
        state->state = file_state::too_large;
        return nullptr;
    }
    std::FILE *f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        state->state = file_state::unreadable;
        return nullptr;
    }
    SDL_RWops *rw = SDL_RWFromFP(f, 1);
    if (!rw) {
        std::fclose(f);
        return nullptr;
    }
    return TTF_OpenFontRW(rw, 1, FONT_POINTS);
}

namespace {

area screen_cut(int x, int y, int w, int h)
{
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, SCREEN_W), y1 = std::min(y + h, SCREEN_H);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

view_areas view_areas_of(const std::string &name, int map_w, int map_h,
                         const picture_probe &thumb_probe, TTF_Font *font)
{
    view_areas v;
    if (thumb_probe.loaded) {
        v.thumb_w = thumb_probe.w;
        v.thumb_h = thumb_probe.h;
        v.thumb_bytes = thumb_probe.bytes;
    } else {
        double f = static_cast<double>(thumb_factor(map_w, map_h));
        zoomSurfaceSize(map_w, map_h, f, f, &v.thumb_w, &v.thumb_h);
        v.thumb_bytes = 4LL * v.thumb_w * v.thumb_h;
    }
    // The blits of the first drawMap cut both rectangles to the screen and keep them so.
    v.thumb = screen_cut(SCREEN_W - v.thumb_w, 0, v.thumb_w, v.thumb_h);
    if (font) {
        int w, h;
        rendered_size(font, viewer_utf8(name), TTF_STYLE_BOLD, &w, &h);
        v.title = screen_cut(0, 0, w, h);
    }
    return v;
}

int menu_column_width(const catalogue &cat, TTF_Font *font)
{
    // The viewer's own measure, on a table shaped as its own.
    static char names[MAP_CAPACITY][MAPNAME_SIZE];
    std::memset(names, 0, sizeof names);
    int n = 0;
    for (const catalogue_map &m : cat.maps) {
        if (n == MAP_CAPACITY)
            break;
        std::snprintf(names[n++], MAPNAME_SIZE, "%s", m.name.c_str());
    }
    TTF_Font *saved = defaultFont;
    defaultFont = font;
    TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    int w = menu_column_w_of(names, n);
    defaultFont = saved;
    return w;
}

page_name page_file_of(const catalogue_map &m, const station_entry &e, const std::string &root,
                       const std::string &device_root, kit_file *page, std::string *utf8)
{
    std::string path = m.stored + e.file;
    if (euckr_valid_prefix(path.c_str(), path.size()) != path.size())
        return page_name::not_euckr;
    *utf8 = viewer_utf8(path);
    if (converted_prefix(path) != path.size())
        return page_name::cut;
    return map_path(*utf8, root, device_root, false, page) ? page_name::ok : page_name::unmapped;
}

const catalogue_map *find_map(const catalogue &cat, const std::string &wanted)
{
    if (!wanted.empty() && std::all_of(wanted.begin(), wanted.end(), ::isdigit)) {
        std::size_t i = static_cast<std::size_t>(std::strtoul(wanted.c_str(), nullptr, 10));
        return i < cat.maps.size() ? &cat.maps[i] : nullptr;
    }
    for (const catalogue_map &m : cat.maps) {
        std::string folder = m.prefix;
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        std::string last = folder.substr(folder.find_last_of('/') + 1);
        if (display_text(m.name) == wanted || display_text(m.token) == wanted ||
            m.prefix == wanted || folder == wanted || last == wanted)
            return &m;
    }
    return nullptr;
}

std::string no_such_map(const catalogue &cat, const std::string &wanted)
{
    std::string maps;
    for (const catalogue_map &m : cat.maps)
        maps += "\n  " + std::to_string(m.index) + " " + display_text(m.name) + " " +
                display_text(m.prefix);
    return "no map '" + wanted + "' in " + cat.file.local + "; it has:" + maps;
}
