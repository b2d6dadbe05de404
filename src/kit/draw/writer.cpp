// The data folder: catalogue, per-map pictures, station lists and pages, page pictures, font.
#include "kit/draw/writer.h"

#include <set>
#include <stdexcept>

#include "kit/draw/euckr.h"
#include "kit/draw/files.h"
#include "kit/draw/pages.h"
#include "kit/draw/pictures.h"
#include "kit/draw/render.h"
#include "kit/draw/source.h"

namespace {

void check_prefix_root(const std::string &root)
{
    if (!root.empty() && root.back() != '/')
        throw std::runtime_error("prefix root \"" + root + "\" must end in /");
    for (char c : root)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
            throw std::runtime_error("prefix root \"" + root +
                                     "\" may hold only printable ASCII without spaces");
}

std::string page_bytes(const map_source &m, int station, const fonts &f,
                       std::vector<std::string> &warnings)
{
    std::string bytes;
    const std::string &name = m.stations[station].name;
    for (const std::string &row : station_page(m, station)) {
        if (text_width(f.page.get(), row) > PAGE_TEXT_W)
            warnings.push_back(m.id + ": page of " + name + ": \"" + row +
                               "\" is wider than the page's text column");
        std::string e = to_euckr(row, m.id + ": page of " + name);
        if (e.size() > static_cast<std::size_t>(PAGE_LINE_BYTES))
            throw std::runtime_error(m.id + ": page of " + name + ": line \"" + row + "\" is " +
                                     std::to_string(e.size()) + " bytes in EUC-KR, more than " +
                                     std::to_string(PAGE_LINE_BYTES));
        bytes += e + "\n";
    }
    return bytes;
}

void write_map(const map_source &m, const std::filesystem::path &folder, const std::string &prefix,
               const fonts &f, run_report &report)
{
    make_folder(folder);
    std::set<std::string> written;
    auto put = [&](const std::string &name, const std::string &bytes) {
        write_bytes(folder / name, bytes);
        written.insert(name);
    };

    drawn_map drawn = draw_map(m, f);
    report.warnings.insert(report.warnings.end(), drawn.warnings.begin(), drawn.warnings.end());
    put("subway.bmp", bmp_bytes(drawn.picture.get()));
    if (m.thumb) {
        surface_ptr thumb = make_thumb(drawn.picture.get());
        put("thumb.bmp", bmp_bytes(thumb.get()));
    }

    std::string list;
    for (std::size_t i = 0; i < m.stations.size(); i++) {
        const station &s = m.stations[i];
        std::string file = to_euckr(s.file, m.id + ": file name of " + s.name);
        if (prefix.size() + file.size() > static_cast<std::size_t>(FIELD_BYTES))
            throw std::runtime_error(m.id + ": " + prefix + file + " is longer than " +
                                     std::to_string(FIELD_BYTES) + " bytes");
        list += to_euckr(s.name, m.id + ": station name") + " " +
                std::to_string(station_px(m, s)) + " " + std::to_string(station_py(m, s)) + " " +
                file + "\n";
        put(s.file, page_bytes(m, static_cast<int>(i), f, report.warnings));
    }
    put("stationlist.txt", list);
    remove_others(folder, written);
    report.stations += static_cast<int>(m.stations.size());
}

}  // namespace

run_report make_data(const run_options &options)
{
    check_prefix_root(options.prefix_root);
    std::vector<map_source> maps = read_sources(options.source);
    run_report report;

    std::string catalogue;
    for (const map_source &m : maps) {
        std::string prefix = options.prefix_root + "subway/" + m.id + "/";
        if (prefix.size() > static_cast<std::size_t>(PREFIX_BYTES))
            throw std::runtime_error("prefix " + prefix + " is longer than " +
                                     std::to_string(PREFIX_BYTES) + " bytes");
        catalogue += to_euckr(m.name, m.id + ": map name") + " " + prefix + "\n";
    }

    std::filesystem::path subway = options.output / "subway";
    make_folder(subway);
    std::error_code ec;
    std::filesystem::remove(subway / "maps.txt", ec);
    if (ec)
        throw std::runtime_error((subway / "maps.txt").string() + ": cannot remove: " +
                                 ec.message());

    std::string font_bytes = read_bytes(options.font);
    fonts f = open_fonts(options.font);

    write_bytes(subway / "info_back.bmp", bmp_bytes(info_background().get()));
    write_bytes(subway / "exit.bmp", bmp_bytes(exit_icon().get()));
    write_bytes(subway / "scrolltop.bmp", bmp_bytes(scroll_arrow(true).get()));
    write_bytes(subway / "scrollbtm.bmp", bmp_bytes(scroll_arrow(false).get()));

    for (const map_source &m : maps) {
        write_map(m, subway / m.id, options.prefix_root + "subway/" + m.id + "/", f, report);
        report.maps++;
    }
    write_bytes(options.output / "gulim.ttf", font_bytes);
    write_bytes(subway / "maps.txt", catalogue);
    return report;
}
