// Reading a data folder through the viewer's own readers, with where each thing was found.
#include "kit/folder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include <SDL_rotozoom.h>

#include "base/state.h"
#include "kit/glyphs.h"
#include "main/files.h"
#include "picture/picture.h"
#include "text/scan.h"
#include "text/text.h"

namespace {

// The viewer's readers report on standard output, which is the kit's report.
class quiet_stdout {
public:
    quiet_stdout()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~quiet_stdout()
    {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }
    quiet_stdout(const quiet_stdout &) = delete;
    quiet_stdout &operator=(const quiet_stdout &) = delete;

private:
    int saved_;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string joined(const std::string &root, const std::string &under)
{
    std::string r = root;
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r + "/" + under;
}

struct token_at {
    std::string bytes;
    int line;
};

std::vector<token_at> tokens_of(std::FILE *f, const std::string &bytes)
{
    line_index lines(bytes);
    std::vector<token_at> tokens;
    char buf[PATH_SIZE];
    std::size_t length;
    for (;;) {
        long pos = std::ftell(f);
        if (!read_token(f, buf, sizeof buf, &length))
            break;
        std::size_t start = static_cast<std::size_t>(pos < 0 ? 0 : pos);
        while (start < bytes.size() && is_blank(bytes[start]))
            start++;
        tokens.push_back({bytes.substr(start, length), lines.line_at(pos)});
    }
    return tokens;
}

}  // namespace

bool slurp_file(const std::string &path, std::string *bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *bytes = s.str();
    return !in.bad();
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
    while (p < bytes_.size() && is_blank(bytes_[p]))
        p++;
    return 1 + static_cast<int>(std::lower_bound(ends_.begin(), ends_.end(), p) - ends_.begin());
}

bool map_path(const std::string &path, const std::string &root, const std::string &device_root,
              kit_file *out)
{
    if (!device_root.empty() && path.compare(0, device_root.size(), device_root) == 0) {
        out->shown = path.substr(device_root.size());
    } else if (path.empty() || path[0] != '/') {
        out->shown = path;
    } else {
        out->local.clear();
        out->shown = path;
        return false;
    }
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

catalogue read_catalogue_of(const std::string &root, const std::string &device_root)
{
    catalogue c;
    c.file = root_file(root, "subway/maps.txt");
    std::string bytes;
    std::FILE *f = std::fopen(c.file.local.c_str(), "r");
    if (!f || !slurp_file(c.file.local, &bytes)) {
        if (f)
            std::fclose(f);
        map_number = 0;
        return c;
    }
    c.found = true;
    std::vector<token_at> tokens = tokens_of(f, bytes);
    std::rewind(f);
    {
        quiet_stdout quiet;
        read_catalogue(f);
    }
    std::fclose(f);

    c.tokens = static_cast<int>(tokens.size());
    for (int i = 0; i < map_number; i++) {
        catalogue_map m;
        m.index = i;
        std::size_t t = static_cast<std::size_t>(2 * i);
        m.token = tokens[t].bytes;
        m.name_line = tokens[t].line;
        m.name = mapname[i];
        if (t + 1 < tokens.size()) {
            m.prefix = tokens[t + 1].bytes;
            m.prefix_line = tokens[t + 1].line;
        }
        m.unusable = path_unusable[i];
        m.stored = paths[i];
        m.mapped = !m.unusable && map_path(m.stored, root, device_root, &m.folder);
        c.maps.push_back(m);
    }
    std::size_t read = static_cast<std::size_t>(2 * map_number);
    if (map_number == MAP_CAPACITY && tokens.size() > read) {
        c.ignored = static_cast<int>((tokens.size() - read + 1) / 2);
        c.ignored_line = tokens[read].line;
        c.ignored_first = tokens[read].bytes;
    }
    return c;
}

station_list read_stations_of(const catalogue_map &m)
{
    station_list list;
    list.file = map_file(m, "stationlist.txt");
    if (!m.mapped)
        return list;
    std::string bytes;
    std::FILE *f = std::fopen(list.file.local.c_str(), "r");
    if (!f || !slurp_file(list.file.local, &bytes)) {
        if (f)
            std::fclose(f);
        return list;
    }
    list.found = true;
    line_index lines(bytes);
    std::size_t prefix_length = m.stored.size();
    station_record r;
    int record = 0, kept = 0;
    for (;;) {
        long pos = std::ftell(f);
        record_fate fate = read_station_record(f, prefix_length, &r);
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
    std::fclose(f);
    return list;
}

void station_positions(const station_list &list, std::vector<int> *xs, std::vector<int> *ys)
{
    xs->clear();
    ys->clear();
    for (const station_entry &e : list.records)
        if (e.kept) {
            xs->push_back(e.x);
            ys->push_back(e.y);
        }
}

picture_probe probe_picture(const std::string &local, int max_w, int max_h,
                            scratch_surface *keep)
{
    picture_probe p;
    std::FILE *f = local.empty() ? nullptr : std::fopen(local.c_str(), "rb");
    if (!f)
        return p;
    p.found = true;
    p.verdict = check_bmp_file(f, max_w, max_h, &p.header);
    std::fclose(f);
    if (p.verdict != bmp_verdict::ok)
        return p;
    SDL_ClearError();
    bmp_header seen;
    SDL_Surface *s = load_picture(local.c_str(), max_w, max_h, &seen);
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
    int w = 0, h = 0;
    for (std::size_t i = 0; i < cat.maps.size(); i++) {
        int wi;
        rendered_size(font, viewer_utf8(cat.maps[i].name), TTF_STYLE_BOLD, &wi, &h);
        if (i == 0 && wi > 0)
            return wi;
        w = wi > w ? wi : w;
    }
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
    return map_path(*utf8, root, device_root, page) ? page_name::ok : page_name::unmapped;
}
