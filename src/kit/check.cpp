// subway-data check: what the viewer will do with a data folder, told in compiler style.
// This file holds the verb, the report, the catalogue, the settings and the font; the maps
// and the pages are in check_map.cpp and check_pages.cpp.
#include "kit/check.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include "chooser/chooser.h"
#include "kit/base/config.h"
#include "kit/check_map.h"
#include "kit/check_pages.h"
#include "kit/checker.h"
#include "kit/glyphs.h"
#include "kit/kit.h"
#include "catalogue/files.h"
#include "text/text.h"

namespace {

void check_font(checker &c)
{
    kit_file f = root_file(c.options.root, "gulim.ttf");
    file_bytes state;
    c.font = open_font(c.options.root, f, &state);
    if (!c.font) {
        const std::string stop = "the viewer stops at start with \"Font not found !\"";
        if (unread(c, f, 0, f, state, FONT_FILE_BYTES, level::error,
                     "the font", stop))
            return;
        if (state.state == file_state::missing)
            add(c, f, 0, level::error, "the font is missing: " + stop);
        else
            add(c, f, 0, level::error,
                  std::string("SDL_ttf cannot open the font (") + TTF_GetError() + "): " + stop);
        return;
    }
    int w, h;
    rendered_size(c.font, "0", TTF_STYLE_BOLD, &w, &h);
    c.row_h = h;
}

void check_names(checker &c, const catalogue &cat)
{
    glyph_uses glyphs;
    for (const catalogue_map &m : cat.maps) {
        if (m.token.size() >= MAPNAME_SIZE)
            add(c, cat.file, m.name_line, level::warning,
                  "the name is " + std::to_string(m.token.size()) + " bytes, over " +
                      std::to_string(MAPNAME_SIZE - 1) + ": the viewer cuts it to " +
                      quoted(m.name));
        std::size_t good = converted_prefix(m.name);
        if (good < m.name.size()) {
            std::string shown = good == 0 ? "nothing" : quoted(m.name.substr(0, good));
            std::string message = "the name " + quoted(m.name) + " is not valid EUC-KR from byte " +
                                  std::to_string(good + 1) + ": the menu and the title show " +
                                  shown + " for it";
            if (m.index == 0)
                message += "; as the first name it also decides the menu's width";
            if (good == 0)
                message += "; its title cannot be tapped, so the menu never opens on this map";
            add(c, cat.file, m.name_line, level::error, message);
        }
        if (c.font)
            note_glyphs(c, viewer_utf8(m.name), m.name_line, &glyphs);
    }
    report_glyphs(c, cat.file.shown, glyphs);

    if (!c.font || cat.maps.empty() || c.row_h <= 0)
        return;
    int column = menu_column_width(cat, c.font);
    // The menu draws every name from the column's left edge; taps count only inside the column.
    for (const catalogue_map &m : cat.maps) {
        int w, h;
        rendered_size(c.font, viewer_utf8(m.name), TTF_STYLE_BOLD, &w, &h);
        if (w > column)
            add(c, cat.file, m.name_line, level::warning,
                "the name " + quoted(m.name) + " is " + std::to_string(w) +
                    " pixels wide in the menu, wider than its column of " + std::to_string(column) +
                    " pixels (the first name's width): it runs past the column over the map, "
                    "where a tap does nothing; put the widest name first, or shorten this one");
    }
    int n = static_cast<int>(cat.maps.size());
    int tall = c.row_h * n;
    if (tall <= SCREEN_H)
        return;
    int cut = SCREEN_H / c.row_h;  // the first row that does not fit whole
    int lost = cut;                // the first row that no tap reaches
    while (lost < n && in_menu_column(column + 1, lost * c.row_h, column, c.row_h, n) &&
           lost * c.row_h < SCREEN_H)
        lost++;
    std::string message = "the menu is " + std::to_string(tall) + " pixels tall, over the screen's " +
                          std::to_string(SCREEN_H) + ": ";
    if (lost < n)
        add(c, cat.file, cat.maps[static_cast<std::size_t>(lost)].name_line, level::error,
              message + count_of(n - lost, "map", "maps") + " from here on cannot be chosen");
    else
        add(c, cat.file, cat.maps[static_cast<std::size_t>(cut)].name_line, level::warning,
              message + "the row of this map shows only in part");
}

void check_catalogue(checker &c, const catalogue &cat)
{
    if (!cat.found) {
        const std::string stop = "the viewer stops at start with \"maps.txt\"";
        if (!unread(c, cat.file, 0, cat.file, cat.state, CATALOGUE_BOUND, level::error,
                      "the catalogue", "the viewer finds no map in it and stops at start"))
            add(c, cat.file, 0, level::error, "the catalogue is missing: " + stop);
        return;
    }
    if (cat.maps.empty()) {
        add(c, cat.file, 0, level::error, "the catalogue holds no map: the viewer stops at start");
        return;
    }
    if (cat.ignored > 0)
        add(c, cat.file, cat.ignored_line, level::error,
              "more than " + std::to_string(MAP_CAPACITY) + " maps: the viewer ignores " +
                  count_of(cat.ignored, "map", "maps") + " from " + quoted(cat.ignored_first) +
                  " on");
    check_names(c, cat);
    std::map<std::string, int> seen;  // each folder checked, by its path: the entry naming it
    for (const catalogue_map &m : cat.maps) {
        if (m.prefix_line == 0) {
            add(c, cat.file, m.name_line, level::error,
                  "the last name, " + quoted(m.token) +
                      ", has no folder prefix: the viewer reads its files from the folder it "
                      "was started in");
            continue;
        }
        if (m.unusable) {
            add(c, cat.file, m.prefix_line, level::error,
                  "the folder prefix is " + std::to_string(m.prefix.size()) + " bytes, over " +
                      std::to_string(PREFIX_MAX) +
                      ": the viewer cannot use it and shows a plain grey picture for " +
                      quoted(m.name));
            continue;
        }
        if (m.prefix.back() != '/') {
            add(c, cat.file, m.prefix_line, level::error,
                  "the folder prefix " + quoted(m.prefix) +
                      " does not end in \"/\": the viewer looks for " + quoted(m.prefix) +
                      " followed by \"" + map_picture_name + "\"");
            continue;
        }
        if (!m.mapped) {
            const std::string &root = c.options.device_root;
            if (!c.options.device_root_given)
                add(c, cat.file, m.prefix_line, level::error,
                      "the folder " + quoted(m.prefix) + " is not under the device root " + root +
                          " (--device-root names another): its map is not checked");
            else if (m.prefix[0] != '/')
                add(c, cat.file, m.prefix_line, level::error,
                      "the folder prefix " + quoted(m.prefix) +
                          " is relative, not under the device root " + root +
                          ": the viewer there opens it from the folder it is started in, not "
                          "from the data folder (its map is not checked)");
            else
                add(c, cat.file, m.prefix_line, level::error,
                      "the folder " + quoted(m.prefix) + " is not under the device root " + root +
                          ": a viewer reading its data from there cannot open it (its map is "
                          "not checked)");
            continue;
        }
        // The same folder under two names is one map to check.
        auto first = seen.find(m.folder.shown);
        if (first != seen.end()) {
            const catalogue_map &earlier = cat.maps[static_cast<std::size_t>(first->second)];
            add(c, cat.file, m.prefix_line, level::warning,
                  "the folder " + display_text(m.folder.shown) + " is the one of " +
                      quoted(earlier.name) + " too: both names show the same map, checked there");
            c.report.findings.back().related.push_back({cat.file.shown, earlier.prefix_line, 0});
            continue;
        }
        seen[m.folder.shown] = m.index;
        if (m.place.state == file_state::outside) {
            outside(c, cat.file, m.prefix_line, m.folder, m.place);
            continue;
        }
        if (m.place.state == file_state::missing) {
            add(c, cat.file, m.prefix_line, level::error,
                  "the folder " + display_text(m.folder.shown) + " does not exist");
            continue;
        }
        if (m.place.state != file_state::not_a_file || m.place.kind != "a folder") {
            std::string what = m.place.state == file_state::regular ? "a file" : m.place.kind;
            add(c, cat.file, m.prefix_line, level::error,
                  "the folder " + display_text(m.folder.shown) + " is " +
                      (what.empty() ? "not readable" : what) + ", not a folder: its map is not checked");
            continue;
        }
        if (converted_prefix(m.prefix) != m.prefix.size() ||
            viewer_utf8(m.prefix) != m.prefix)
            add(c, cat.file, m.prefix_line, level::warning,
                  "the folder prefix is not plain ASCII: the viewer opens the map's pictures "
                  "and station list under these bytes, but its pages under their UTF-8 form, "
                  "another folder");
        check_map(c, m);
    }
}

void check_settings(checker &c, const catalogue &cat)
{
    kit_file f = root_file(c.options.root, "subway/sub_data.txt");
    if (cat.maps.empty())
        return;
    // The viewer looks at the first SETTINGS_SIZE - 1 bytes only.
    file_bytes settings = read_start_within(c.options.root, f.local, SETTINGS_BOUND);
    if (unread(c, f, 0, f, settings, SETTINGS_BOUND, level::warning, "the settings file",
                 "the viewer starts on map 0 at 100 %") ||
        settings.state != file_state::regular)
        return;
    settings_values v = settings_of(settings.data.c_str(), static_cast<int>(cat.maps.size()));
    if (v.selector_reset)
        add(c, f, 1, level::warning,
            "the map index " + std::to_string(v.stored_selector) +
                " is not one of the catalogue's 0 to " + std::to_string(cat.maps.size() - 1) +
                ": the viewer starts on map 0");
    if (v.ratio_reset) {
        char shown[64];
        std::snprintf(shown, sizeof shown, "%g", static_cast<double>(v.stored_ratio));
        add(c, f, 1, level::warning,
            std::string("the zoom factor ") + shown +
                " is not between 0.1 and 1.0: the viewer starts at 100 %");
    }
}

bool readable_folder(const std::string &root, std::string *why)
{
    struct stat st;
    if (stat(root.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = "not a folder";
        return false;
    }
    DIR *d = opendir(root.c_str());
    if (!d) {
        *why = std::strerror(errno);
        return false;
    }
    closedir(d);
    return true;
}

}  // namespace

check_report check_folder(const check_options &options)
{
    check_report report;
    report.root = options.root;
    std::string why;
    if (!readable_folder(options.root, &why)) {
        report.unreadable = true;
        finding f;
        f.severity = level::error;
        f.message = "cannot read the data folder: " + why;
        report.findings.push_back(f);
        return report;
    }
    bool started_ttf = !TTF_WasInit();
    if (started_ttf && TTF_Init() < 0) {
        report.unreadable = true;
        finding f;
        f.severity = level::error;
        f.message = std::string("SDL_ttf does not start: ") + TTF_GetError();
        report.findings.push_back(f);
        return report;
    }
    checker c{options, report, nullptr, 0, {}};
    check_font(c);
    catalogue cat = read_catalogue_of(options.root, options.device_root, options.device_root_given);
    report.maps = static_cast<int>(cat.maps.size());
    check_catalogue(c, cat);
    check_settings(c, cat);
    check_page_pictures(c);
    if (c.font)
        TTF_CloseFont(c.font);
    if (started_ttf)
        TTF_Quit();
    return report;
}

std::vector<finding> placed_findings(const check_report &report, const place_of_finding &place)
{
    std::string root = report.root;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::vector<finding> out;
    for (const finding &f : report.findings)
        out.push_back(place(f, root));
    return out;
}

std::string summary_line(const check_report &report, const finding_counts &counts)
{
    std::string root = report.root;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (report.unreadable)
        return shown_safely(root) + ": not checked";
    return shown_safely(root) + ": " + count_of(report.maps, "map", "maps") + ", " +
           count_of(report.stations, "station", "stations") + ", " +
           count_of(report.pages, "page", "pages") + " checked: " + counts_text(counts);
}

void print_report(const check_report &report, std::FILE *out)
{
    std::vector<finding> placed = placed_findings(report, [](const finding &f, const std::string &root) {
        auto under_root = [&](const std::string &path) {
            return path.empty() ? root : root == "." ? path : root + "/" + path;
        };
        finding at = f;
        at.path = under_root(f.path);
        for (place &p : at.related)
            p.path = under_root(p.path);
        return at;
    });
    finding_counts counts = print_findings(placed, out);
    std::fprintf(out, "%s\n", summary_line(report, counts).c_str());
}

int report_status(const check_report &report)
{
    if (report.unreadable)
        return 2;
    return has_error(report.findings) ? 1 : 0;
}

int kit_check(const verb_args &args)
{
    check_options options;
    options.root = args.operands[0];
    options.device_root = args.value("device-root");
    options.device_root_given = args.was_given("device-root");
    const std::string &text = args.value("budget");
    double m = 0;
    std::string why;
    if (!decimal_value(text, BUDGET_MIB_MAX, &m, &why))
        return usage_error(*args.verb, "--budget '" + text + "': the budget, a number of MiB, " +
                                           why);
    options.budget = static_cast<long long>(m * static_cast<double>(MIB));
    if (options.budget < 1)
        return usage_error(*args.verb, "--budget '" + text + "': the budget, a number of MiB, "
                                       "must be at least one byte");
    check_report report = check_folder(options);
    print_report(report, stdout);
    return report_status(report);
}
