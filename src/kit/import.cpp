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
#include "kit/device/pipeline.h"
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
    d.catalogue_from = {src.catalogue.string(), 0, 0};
    d.catalogue_read = src.catalogue_read;
    d.font_from = {o.font, 0, 0};
    fs::path source = o.source;
    for (int k = 0; k < 4; k++) {
        fs::path p = src.page_pictures[k];
        if (!p.empty()) {
            d.page_pictures[k].from = {p.string(), 0, 0};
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
        dm.from = {src.catalogue.string(), m.line, 0};
        dm.name_shown = m.name_utf8;
        dm.w = m.fit_w > 0 ? m.fit_w : m.w;
        dm.h = m.fit_h > 0 ? m.fit_h : m.h;
        dm.picture_from = {m.picture.string(), 0, 0};
        dm.thumb_from = {m.thumb.string(), 0, 0};
        dm.table_from = {m.table.string(), 0, 0};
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
            dm.stations.push_back({s.name, s.x, s.y, s.file, {m.table.string(), s.line, 0}});
        for (const import_page &p : m.pages)
            dm.pages.push_back({p.disk_name, p.bytes, p.source.string(), p.origins});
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


// Whether the map picture has at most 256 colours, so that the writer puts it in 8 bits; a
// picture that cannot be decoded is the writer's to tell, and counts as more.
bool few_colours(const fs::path &source, const fs::path &picture)
{
    try {
        scratch_surface p = load_flat_picture(source, picture, MAP_PICTURE);
        int bits = 24, colours = 0;
        map_bmp_bytes(p.get(), &bits, &colours);
        return bits == 8;
    } catch (const std::exception &) {
        return false;
    }
}

// A map over the budget gets a note of the largest size that fits (the check of the staged
// folder tells the map over the budget), or with --fit is scaled to it, its stations with it.
void fit_to_budget(import_map &m, const import_options &o, import_source *src)
{
    if (m.w <= 0 || (!m.thumb.empty() && m.thumb_w <= 0))
        return;
    int w = static_cast<int>(m.w), h = static_cast<int>(m.h);
    map_memory need = memory_of(m, w, h);
    if (need.peak <= o.budget)
        return;
    // Of at most 256 colours it is written in 8 bits, where the viewer holds a third of it; a
    // map scaled down is smoothed into more colours, so a size to scale to is one at 24 bits.
    int tw, th;
    thumb_size(m, w, h, &tw, &th);
    if (map_memory_of(w, h, 8, tw, th, 24).peak <= o.budget && few_colours(o.source, m.picture))
        return;
    int fw = 0, fh = 0;
    bool fits = largest_fit(w, h, o.budget,
                            [&m](int cw, int ch) { return memory_of(m, cw, ch).peak; }, &fw, &fh);
    if (!fits)
        return;
    if (!o.fit) {
        finding f;
        f.path = m.picture.string();
        f.severity = level::note;
        f.message = "the largest size of its shape within the budget of " + mib(o.budget) +
                    " is " + size_of(fw, fh) + " (--fit scales the map and its stations down to it)";
        src->findings.push_back(f);
        return;
    }
    m.fit_w = fw;
    m.fit_h = fh;
    for (import_station &st : m.stations) {
        st.x = scaled_coordinate(st.x, w, fw);
        st.y = scaled_coordinate(st.y, h, fh);
    }
    finding f;
    f.path = m.picture.string();
    f.severity = level::note;
    f.message = "scaled from " + size_of(w, h) + " to " + size_of(fw, fh) +
                " pixels to fit the budget of " + mib(o.budget) + ", and " +
                count_of(static_cast<long long>(m.stations.size()), "station", "stations") +
                " with it";
    src->findings.push_back(f);
}

int run(const import_options &o)
{
    font_ptr body, title;
    try {
        body = open_font_file(o.font, FONT_POINTS);
        title = open_font_file(o.font, FONT_POINTS);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "subway-data import: error: %s\n", shown_safely(e.what()).c_str());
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

    pipeline_options po;
    po.verb = "import";
    po.source = o.source;
    po.dest = o.dest;
    if (!o.data_root.empty() && o.data_root[0] == '/')
        po.device_root = o.data_root;
    po.budget = o.budget;
    std::string written = "subway-data import: " +
                          count_of(static_cast<long long>(src.maps.size()), "map", "maps") + ", " +
                          count_of(src.stations, "station", "stations") + " written to " +
                          o.dest.string();
    if (src.wrapped)
        written += " (" + count_of(src.wrapped, "page line", "page lines") +
                   " wrapped to the text column)";
    return write_through_pipeline(model_of(src, o), src.findings, po, written);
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
        std::fprintf(stderr, "subway-data import: error: %s\n", shown_safely(e.what()).c_str());
        status = 1;
    }
    TTF_Quit();
    SDL_Quit();
    return status;
}

#endif
