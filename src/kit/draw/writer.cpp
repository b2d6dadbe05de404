// The sample networks as a device folder: drawn pictures, station lists and pages, made under
// the rules every device folder of the kit obeys, then written by the one writer.
#include "kit/draw/writer.h"

#include <map>
#include <memory>
#include <stdexcept>

#include "base/config.h"
#include "kit/device/rules.h"
#include "kit/device/writer.h"
#include "kit/draw/pages.h"
#include "kit/draw/pictures.h"
#include "kit/draw/render.h"
#include "kit/draw/source.h"
#include "kit/import/page.h"

namespace {


std::string euckr_or_fail(const std::string &utf8, const std::string &what)
{
    std::string out;
    euckr_fault fault;
    if (!device_text(utf8, &out, &fault))
        throw std::runtime_error(text_fault_message(what, utf8, fault));
    return out;
}

// The page's lines laid out as import lays them out: wrapped by the font to the column.
std::string page_bytes(const map_source &m, int station, const page_layout &layout,
                       int *wrapped)
{
    page_source source;
    int n = 0;
    for (const std::string &row : station_page(m, station))
        source.lines.push_back({++n, row});
    page_text page = lay_out_page(source, layout);
    if (!page.errors.empty())
        throw std::runtime_error(m.id + ": page of " + m.stations[station].name + ": line " +
                                 std::to_string(page.errors[0].line) + ": " +
                                 page.errors[0].message);
    *wrapped += page.wrapped;
    return page.bytes;
}

device_map map_of(const map_source &m, const std::string &prefix_root,
                  const std::shared_ptr<fonts> &f, const page_layout &layout, run_report &report)
{
    device_map d;
    d.folder = m.id;
    d.name = euckr_or_fail(m.name, m.id + ": map name");
    d.prefix = prefix_root + "subway/" + m.id + "/";
    if (d.prefix.size() > static_cast<std::size_t>(PREFIX_MAX))
        throw std::runtime_error("prefix " + d.prefix + " is longer than " +
                                 std::to_string(PREFIX_MAX) + " bytes");
    d.with_thumb = m.thumb;
    run_report *r = &report;
    d.picture = [&m, f, r] {
        drawn_map drawn = draw_map(m, *f);
        r->warnings.insert(r->warnings.end(), drawn.warnings.begin(), drawn.warnings.end());
        return std::move(drawn.picture);
    };
    std::map<std::string, std::string> page_of;  // the device's form of a name -> its station
    for (std::size_t i = 0; i < m.stations.size(); i++) {
        const station &s = m.stations[i];
        std::string fault = page_name_fault(s.file);
        if (!fault.empty())
            throw std::runtime_error(m.file.string() + ":" + std::to_string(s.source_line) +
                                     ": station " + s.name + ": page file name \"" + s.file +
                                     "\" " + fault);
        std::string file = euckr_or_fail(s.file, m.id + ": file name of " + s.name);
        if (d.prefix.size() + file.size() > static_cast<std::size_t>(PATH_SIZE - 1))
            throw std::runtime_error(m.id + ": " + d.prefix + s.file + " is longer than " +
                                     std::to_string(PATH_SIZE - 1) + " bytes");
        auto seen = page_of.emplace(name_key(s.file), s.name);
        if (!seen.second)
            throw std::runtime_error(m.file.string() + ":" + std::to_string(s.source_line) +
                                     ": the pages of " + seen.first->second + " and " + s.name +
                                     " have one name on the device");
        d.stations.push_back({euckr_or_fail(s.name, m.id + ": station name"),
                              station_px(m, s), station_py(m, s), file});
        d.pages.push_back({s.file, page_bytes(m, static_cast<int>(i), layout, &report.wrapped)});
    }
    report.stations += static_cast<int>(m.stations.size());
    return d;
}

}  // namespace

run_report make_data(const run_options &options)
{
    std::string overlap = overlap_fault(options.source, options.output);
    if (!overlap.empty())
        throw std::runtime_error(overlap);
    std::vector<map_source> maps = read_sources(options.source);

    device_folder d = device_folder_for(options.font);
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

    run_report report;
    for (int k = 0; k < 4; k++)
        d.page_pictures[k].make = kit_page_picture(k);
    for (const map_source &m : maps)
        d.maps.push_back(map_of(m, options.prefix_root, f, layout, report));
    report.maps = static_cast<int>(maps.size());
    staged_folder staged = stage_device_folder(d, options.output);
    report.notes = staged.notes;
    for (const std::string &n : swap_in(staged))
        report.notes.push_back(n);
    for (const std::string &w : staged.warnings)
        report.warnings.push_back(w);
    return report;
}
