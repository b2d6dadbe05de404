// The sample networks as a device folder's model: drawn pictures, station lists and pages,
// each with the line of the sources it came from.
#include "kit/draw/writer.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "base/config.h"
#include "kit/base/config.h"
#include "kit/device/rules.h"
#include "kit/device/writer.h"
#include "kit/draw/pages.h"
#include "kit/draw/pictures.h"
#include "kit/draw/render.h"
#include "kit/draw/source.h"
#include "kit/import/page.h"

namespace {

// text in EUC-KR, or a finding at from for each fault of it.
std::string euckr_of_text(const std::string &utf8, const std::string &what, const origin &from,
                          run_report &report)
{
    std::string out;
    euckr_fault first;
    if (device_text(utf8, &out, &first))
        return out;
    for (const euckr_fault &fault : device_text_faults(utf8)) {
        finding f;
        f.path = from.file;
        f.line = from.line;
        f.message = text_fault_message(what, utf8, fault);
        report.findings.push_back(f);
    }
    return utf8;
}

// The page's lines laid out as import lays them out: wrapped by the font to the column.
std::string page_bytes(const map_source &m, int station, const page_layout &layout,
                       run_report &report)
{
    page_source source;
    int n = 0;
    for (const std::string &row : station_page(m, station))
        source.lines.push_back({++n, row});
    page_text page = lay_out_page(source, layout);
    for (const source_error &e : page.errors) {
        finding f = e;
        f.path = m.file.string();
        f.line = m.stations[static_cast<std::size_t>(station)].source_line;
        f.column = 0;
        f.message = "page of " + m.stations[static_cast<std::size_t>(station)].name + ": line " +
                    std::to_string(e.line) + ": " + e.message;
        report.findings.push_back(f);
    }
    report.wrapped += page.wrapped;
    return page.bytes;
}

device_map map_of(const map_source &m, const std::string &prefix_root,
                  const std::shared_ptr<fonts> &f, const page_layout &layout, run_report &report)
{
    device_map d;
    d.folder = m.id;
    d.from = {m.catalogue.string(), m.catalogue_line, 0};
    d.name_shown = m.name;
    d.name_from = {m.file.string(), m.name_line, 0};
    d.name = euckr_of_text(m.name, "map name", d.name_from, report);
    d.prefix = prefix_root + "subway/" + m.id + "/";
    d.with_thumb = m.thumb;
    d.w = m.width;
    d.h = m.height;
    d.picture_from = {m.file.string(), 0, 0};
    d.table_from = {m.file.string(), 0, 0};
    d.told = std::make_shared<std::vector<finding>>();
    d.picture = [&m, f, told = d.told] {
        drawn_map drawn = draw_map(m, *f);
        told->clear();
        for (const drawn_warning &w : drawn.warnings) {
            finding g;
            g.path = m.file.string();
            g.line = w.line;
            g.severity = level::warning;
            g.message = w.message;
            told->push_back(g);
        }
        return std::move(drawn.picture);
    };
    for (std::size_t i = 0; i < m.stations.size(); i++) {
        const station &s = m.stations[i];
        origin at = {m.file.string(), s.source_line, 0};
        std::string file = page_name_fault(s.file).empty()
                               ? euckr_of_text(s.file, "file name of " + s.name, at, report)
                               : s.file;
        d.stations.push_back({euckr_of_text(s.name, "station name", at, report),
                              station_px(m, s), station_py(m, s), file, at});
        d.pages.push_back({s.file, page_bytes(m, static_cast<int>(i), layout, report),
                           m.file.string(), {s.source_line}});
    }
    report.stations += static_cast<int>(m.stations.size());
    return d;
}

}  // namespace

device_folder draw_model(const run_options &options, run_report &report)
{
    std::vector<map_source> maps = read_sources(options.source, &report.findings);

    device_folder d = device_folder_for(options.font);
    d.catalogue_from = {(options.source / source_catalogue_name).string(), 0, 0};
    auto f = std::make_shared<fonts>(open_fonts(options.font));
    font_ptr bold = open_font_file(options.font, FONT_POINTS);
    TTF_SetFontStyle(bold.get(), TTF_STYLE_BOLD);
    auto measure = [](TTF_Font *face) {
        return [face](const std::string &utf8) {
            int w = 0, h = 0;
            // text the font cannot set never fits the column
            return TTF_SizeUTF8(face, utf8.c_str(), &w, &h) == 0 ? w : TEXT_W + 1;
        };
    };
    page_layout layout;
    layout.body = measure(f->page.get());
    layout.title = measure(bold.get());

    for (int k = 0; k < 4; k++)
        d.page_pictures[k].make = kit_page_picture(k);
    // the maps' pictures are drawn from the sources as the writer makes them
    auto held = std::make_shared<std::vector<map_source>>(std::move(maps));
    for (const map_source &m : *held) {
        device_map dm = map_of(m, options.prefix_root, f, layout, report);
        picture_maker draw = std::move(dm.picture);
        dm.picture = [held, draw] { return draw(); };
        d.maps.push_back(std::move(dm));
    }
    report.maps = static_cast<int>(held->size());
    return d;
}
