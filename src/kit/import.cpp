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
#include <SDL_image.h>
#include <SDL_ttf.h>

#include "kit/check.h"
#include "kit/draw/files.h"
#include "kit/draw/pictures.h"
#include "kit/draw/render.h"
#include "kit/import/pictures.h"
#include "kit/import/source.h"

namespace {

namespace fs = std::filesystem;

struct import_options {
    fs::path source, dest;
    std::string data_root;
    std::string font;
};

std::string station_list(const import_map &m)
{
    std::string list;
    for (const import_station &s : m.stations)
        list += s.name + " " + std::to_string(s.x) + " " + std::to_string(s.y) + " " + s.file +
                "\n";
    return list;
}

// The device folder; the catalogue goes last, so that a run that fails leaves none.
void write_dest(const import_source &src, const import_options &o)
{
    fs::path subway = o.dest / "subway";
    make_folder(subway);
    for (const import_map &m : src.maps)
        if (fs::weakly_canonical(subway / m.folder) == fs::weakly_canonical(o.source / m.folder))
            throw std::runtime_error("DEST/subway/" + m.folder + " is SOURCE/" + m.folder +
                                     " itself: give another DEST");
    std::error_code ec;
    fs::remove(subway / "maps.txt", ec);
    if (ec)
        throw std::runtime_error((subway / "maps.txt").string() + ": cannot remove: " +
                                 ec.message());
    std::string font_bytes = read_bytes(o.font);

    for (int k = 0; k < 4; k++) {
        const picture_role &role = PAGE_PICTURES[k];
        surface_ptr p = !src.page_pictures[k].empty()
                            ? load_flat_picture(src.page_pictures[k], role)
                        : k == 0 ? info_background()
                        : k == 1 ? exit_icon()
                                 : scroll_arrow(k == 2);
        write_bytes(subway / role.device_name, bmp_bytes(p.get()));
    }

    std::string catalogue;
    for (const import_map &m : src.maps) {
        fs::path folder = subway / m.folder;
        make_folder(folder);
        std::set<std::string> written;
        auto put = [&](const std::string &name, const std::string &bytes) {
            write_bytes(folder / name, bytes);
            written.insert(name);
        };
        surface_ptr picture = load_flat_picture(m.picture, MAP_PICTURE);
        put(MAP_PICTURE.device_name, bmp_bytes(picture.get()));
        surface_ptr thumb = m.thumb.empty() ? fit_thumbnail(picture.get())
                                            : load_flat_picture(m.thumb, THUMB_PICTURE);
        picture.reset();
        put(THUMB_PICTURE.device_name, bmp_bytes(thumb.get()));
        put("stationlist.txt", station_list(m));
        for (const import_page &p : m.pages)
            put(p.disk_name, p.bytes);
        remove_others(folder, written);
        catalogue += m.name + " " + o.data_root + "subway/" + m.folder + "/\n";
    }
    write_bytes(o.dest / "gulim.ttf", font_bytes);
    write_bytes(subway / "maps.txt", catalogue);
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

    source_options so;
    so.source = o.source;
    so.prefix_root = o.data_root;
    so.layout.body = measure(body.get());
    so.layout.title = measure(title.get());
    so.probe = decoded_size;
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
    try {
        write_dest(src, o);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "subway-data import: error: %s\n", e.what());
        std::fprintf(stderr, "subway-data import: %s has no catalogue now\n", o.dest.c_str());
        return 1;
    }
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
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF | IMG_INIT_WEBP);
    try {
        status = run(o);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "subway-data import: error: %s\n", e.what());
        status = 1;
    }
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
    return status;
}

#endif
