// subway-data import: a device data folder from UTF-8 text and ordinary pictures, then checked.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "kit/kit.h"

#ifndef KIT_IMPORT

int kit_import(const verb_args &)
{
    std::fprintf(stderr, "subway-data import: this build has no SDL_image, so no import\n");
    return 2;
}

#else

#include <SDL.h>
#include <SDL_ttf.h>

#include "base/paths.h"
#include "kit/bounded.h"
#include "kit/check.h"
#include "kit/device/writer.h"
#include "kit/draw/pictures.h"
#include "kit/draw/render.h"
#include "kit/facts.h"
#include "kit/import/pictures.h"
#include "kit/import/source.h"

namespace {

namespace fs = std::filesystem;


struct import_options {
    fs::path source, dest;
    std::string data_root;
    std::string font;
};

// The device folder the source makes: pictures are decoded only as the writer needs them.
device_folder model_of(const import_source &src, const import_options &o)
{
    device_folder d;
    d.catalogue_file = under_root(catalogue_path);
    d.font_file = under_root(font_path);
    file_bytes font = read_within("", o.font, FONT_FILE_BYTES);
    if (font.state != file_state::regular)
        throw std::runtime_error(o.font + ": the font " + file_state_text(font, FONT_FILE_BYTES));
    d.font_bytes = std::move(font.data);
    fs::path source = o.source;
    for (int k = 0; k < 4; k++) {
        d.page_pictures[k].file = under_root(page_pictures[k].path);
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
        dm.picture = [source, picture] { return load_flat_picture(source, picture, MAP_PICTURE); };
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

int run(const import_options &o)
{
    font_ptr body(TTF_OpenFont(o.font.c_str(), FONT_POINTS));
    font_ptr title(TTF_OpenFont(o.font.c_str(), FONT_POINTS));
    if (!body || !title) {
        std::fprintf(stderr, "subway-data import: error: %s: cannot open the font: %s\n",
                     o.font.c_str(), TTF_GetError());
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
    for (const import_error &e : src.errors) {
        if (e.line > 0)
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
    write_report written;
    try {
        written = write_device_folder(model_of(src, o), o.dest);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "subway-data import: error: %s\n", e.what());
        std::fprintf(stderr, "subway-data import: nothing written; %s is left as it was\n",
                     o.dest.c_str());
        return 1;
    }
    for (const std::string &n : written.notes)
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
    check_report report = check_folder(co);
    print_report(report, stdout);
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
