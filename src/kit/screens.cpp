// preview --screens: the viewer itself, run headless under the test harness on a copy of the
// folder, shows the map at start, the first station's page it can open and the map menu.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "base/config.h"
#include "chooser/chooser.h"
#include "kit/base/config.h"
#include "kit/base/whole_file.h"
#include "kit/bounded.h"
#include "kit/glyphs.h"
#include "kit/preview.h"
#include "kit/working_copy.h"
#include "map/geometry.h"

#ifdef KIT_WITH_HARNESS
#include "client.h"
#endif

namespace fs = std::filesystem;

#ifdef KIT_WITH_HARNESS
namespace {

struct station_tap {
    int station = -1;                // index among the kept stations
    std::vector<const char *> keys;  // pans from the view at start
    int x = 0, y = 0;                // then the tap
};

// Puts a saved screen at to, whatever stood there (a link is replaced, not followed): renamed
// there, or across file systems written there whole.
bool move_into(const fs::path &from, const fs::path &to, std::string *error)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    file_bytes saved = read_within("", from.string(), SCREEN_FILE_BYTES);
    std::string why = saved.state == file_state::regular ? "" : file_state_text(saved, SCREEN_FILE_BYTES);
    if (why.empty() && write_whole_file(to.string(), saved.data, &why))
        return true;
    *error = "cannot write " + to.string() + ": " + why;
    return false;
}

// Offsets after n presses of an arrow along one axis, from the view at start.
int panned(int start, int n, int picture, int screen)
{
    int v = start;
    for (int i = 0; i < (n < 0 ? -n : n); i++)
        v = pan(v, n < 0 ? -PAN_STEP : PAN_STEP, picture, screen);
    return v;
}

bool page_opens(const map_preview &p, const station_entry &e)
{
    kit_file page;
    std::string utf8;
    if (page_file_of(*p.map, e, p.root, p.device_root, &page, &utf8) != page_name::ok)
        return false;
    return look_within(p.root, page.local).state == file_state::regular;
}

// The fewest pans, then a tap nearest the station's position, that open its page.
station_tap plan_station_tap(const map_preview &p)
{
    const map_model &model = p.model;
    std::vector<int> xs, ys;
    station_positions(model, &xs, &ys);
    int n = static_cast<int>(xs.size());
    int vx0 = centre_offset(model.map_w, SCREEN_W), vy0 = centre_offset(model.map_h, SCREEN_H);
    const int r = STATION_REACH - 1;
    for (int k = 0; k < n; k++) {
        if (model.stations[static_cast<std::size_t>(k)].reach.tappable == 0 ||
            !page_opens(p, *model.stations[static_cast<std::size_t>(k)].entry))
            continue;
        // Presses along each axis that bring the station onto the screen.
        auto onto = [](int pos, int start, int picture, int screen) {
            const int reach = STATION_REACH - 1;
            std::vector<int> presses;
            int limit = picture / PAN_STEP + 2;
            for (int m = 0; m <= limit; m++)
                for (int sign : {1, -1}) {
                    if (m == 0 && sign < 0)
                        continue;
                    int s = pos - panned(start, sign * m, picture, screen);
                    if (s + reach >= 0 && s - reach < screen)
                        presses.push_back(sign * m);
                }
            return presses;
        };
        std::vector<int> along_x = onto(xs[static_cast<std::size_t>(k)], vx0, model.map_w, SCREEN_W);
        std::vector<int> along_y = onto(ys[static_cast<std::size_t>(k)], vy0, model.map_h, SCREEN_H);
        // Rings around the position, nearest first, for a pixel whose tap opens station k.
        auto tap_point = [&](int vx, int vy, int rings, int margin, int *tx, int *ty) {
            for (int ring = 0; ring <= rings; ring++)
                for (int dy = -ring; dy <= ring; dy++)
                    for (int dx = -ring; dx <= ring; dx++) {
                        if (std::abs(dx) != ring && std::abs(dy) != ring)
                            continue;
                        int x = xs[static_cast<std::size_t>(k)] + dx - vx;
                        int y = ys[static_cast<std::size_t>(k)] + dy - vy;
                        if (x < margin || y < margin || x >= SCREEN_W - margin ||
                            y >= SCREEN_H - margin ||
                            on_thumbnail(x, y, model.view.thumb) || on_title(x, y, model.view.title) ||
                            station_at(x, y, vx, vy, 1.0f, xs.data(), ys.data(), n) != k)
                            continue;
                        *tx = x;
                        *ty = y;
                        return true;
                    }
            return false;
        };
        station_tap best;
        int best_cost = 0;
        // The position itself, away from the screen's edges, if pans can bring it there; else
        // any pixel in reach.
        for (int rings : {0, r})
            for (int nx : along_x)
                for (int ny : along_y) {
                int cost = std::abs(nx) + std::abs(ny);
                int tx, ty;
                if (best.station >= 0 && (cost >= best_cost || rings > 0))
                    continue;
                if (!tap_point(panned(vx0, nx, model.map_w, SCREEN_W), panned(vy0, ny, model.map_h, SCREEN_H),
                               rings, rings ? 0 : 2 * STATION_REACH, &tx, &ty))
                    continue;
                best.station = k;
                best.x = tx;
                best.y = ty;
                best.keys.assign(static_cast<std::size_t>(std::abs(nx)), nx < 0 ? "left" : "right");
                best.keys.insert(best.keys.end(), static_cast<std::size_t>(std::abs(ny)),
                                 ny < 0 ? "up" : "down");
                best_cost = cost;
            }
        if (best.station >= 0)
            return best;
    }
    return {};
}

// A pixel of the title label whose tap opens the menu, or false.
bool title_tap(const map_preview &p, int *x, int *y)
{
    const view_areas &view = p.model.view;
    for (int ty = view.title.h / 2; ty < view.title.h; ty++)
        for (int tx = 0; tx < view.title.w; tx++)
            if (on_title(tx, ty, view.title) && !on_thumbnail(tx, ty, view.thumb)) {
                *x = tx;
                *y = ty;
                return true;
            }
    return false;
}

// A tap in the menu's column on the row of map index, or of the first row that can be chosen;
// the row, or -1 when the menu could not be left.
int row_tap(const map_preview &p, int index, int *x, int *y)
{
    int column = menu_column_width(p.cat, p.font);
    int row_h = p.model.view.title.h;
    int n = static_cast<int>(p.cat.maps.size());
    int tx = column + (column / 2 > 1 ? column / 2 : 1);
    if (tx >= SCREEN_W)
        tx = column + 1;
    for (int row : {index, 0}) {
        int ty = row * row_h + row_h / 2;
        if (tx < SCREEN_W && ty < SCREEN_H && in_menu_column(tx, ty, column, row_h, n)) {
            *x = tx;
            *y = ty;
            return row;
        }
    }
    return -1;
}

}  // namespace
#endif

bool save_viewer_screens(const map_preview &p, const std::string &dir, const std::string &viewer,
                         const std::string &harness_library, std::string *error)
{
#ifndef KIT_WITH_HARNESS
    (void)p;
    (void)dir;
    (void)viewer;
    (void)harness_library;
    *error = "this build of the kit has no harness to run the viewer with";
    return false;
#else
    fs::path out = fs::absolute(dir);
    if (out.string().find_first_of("#\n") != std::string::npos) {
        *error = dir + ": the screens' folder may not hold '#' or a line end";
        return false;
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    if (!fs::is_directory(out)) {
        *error = dir + ": cannot make the folder";
        return false;
    }
    // The viewer saves its screens beside the copy; only a run that shows them all puts them in
    // DIR, so that no screen of an earlier run stands for one this run did not show.
    working_copy copy;
    bool made = make_working_copy(p.root, p.cat, p.device_root, p.map->index, &copy, error);
    for (const std::string &n : copy.notes)
        std::fprintf(stderr, "%s\n", n.c_str());
    if (!made)
        return false;
    fs::path shots = fs::path(copy.home) / "screens";
    fs::create_directory(shots, ec);
    if (ec || shots.string().find_first_of("#\n") != std::string::npos) {
        *error = shots.string() + ": cannot hold the screens (TMPDIR may not hold '#' or a line end)";
        return false;
    }

    std::string script = "frame 1\nsave " + (shots / "map-view.png").string() + "\n";
    int frame = 1;
    std::vector<std::string> saved = {"map-view.png: the map view at start"};
    int tx = 0, ty = 0, rx = 0, ry = 0;
    bool title = title_tap(p, &tx, &ty);
    int row = title ? row_tap(p, p.map->index, &rx, &ry) : -1;
    if (row < 0)
        std::fprintf(stderr, "%s: note: not taken: %s\n", (out / "menu.png").string().c_str(),
                     title ? ("no tap can choose a map in the menu, whose column is as wide as the "
                              "first map's name (" + std::to_string(menu_column_width(p.cat, p.font)) +
                              " pixels), so the menu could not be left").c_str()
                           : "no tap on the map's name reaches it to open the menu");
    // The menu over the view at start; choosing the map again brings that view back.
    auto menu = [&]() {
        script += "frame " + std::to_string(frame) + "\ntap " + std::to_string(tx) + " " +
                  std::to_string(ty) + "\n";
        script += "frame " + std::to_string(++frame) + "\nsave " + (shots / "menu.png").string() +
                  "\ntap " + std::to_string(rx) + " " + std::to_string(ry) + "\n";
        frame += 2;  // the chosen map, then the map view's own redraw
        saved.push_back("menu.png: the map menu");
    };
    if (row == p.map->index)
        menu();
    station_tap tap = plan_station_tap(p);
    if (tap.station >= 0) {
        for (const char *key : tap.keys)
            script += "frame " + std::to_string(frame++) + std::string("\nkey ") + key + "\n";
        script += "frame " + std::to_string(frame) + "\ntap " + std::to_string(tap.x) + " " +
                  std::to_string(tap.y) + "\n";
        script += "frame " + std::to_string(++frame) + "\nsave " + (shots / "station-page.png").string() +
                  "\ntap " + std::to_string(SCREEN_W - 1) + " 0\n";
        frame++;
        saved.push_back("station-page.png: the page of " +
                        display_text(p.model.stations[static_cast<std::size_t>(tap.station)].entry->name) + ", after " +
                        count_of(static_cast<long long>(tap.keys.size()), "pan", "pans") +
                        " and a tap at " + point_of(tap.x, tap.y));
    }
    // Another map's row leaves the menu last, when nothing more is to be shown.
    if (row >= 0 && row != p.map->index)
        menu();
    script += "frame " + std::to_string(frame) + "\nkey tab\n";

    harness::run_options options;
    options.program = viewer;
    options.dir = copy.dir;
    options.script = script;
    options.timeout_seconds = 120;
    options.extra_env = {"SUBWAY_HARNESS_TIMEOUT=60"};
    if (!harness_library.empty())
        options.extra_env.push_back("LD_PRELOAD=" + harness_library);
    try {
        harness::run_result r = harness::run(options);
        if (r.status != 64) {
            *error = "the viewer " + viewer +
                     (r.status < 0 ? " did not end within " + std::to_string(static_cast<int>(options.timeout_seconds)) + " s"
                                   : " ended with status " + std::to_string(r.status) + " instead of 64") +
                     (r.err.empty() ? "" : ": " + r.err);
            return false;
        }
    } catch (const std::exception &e) {
        *error = std::string("cannot run the viewer: ") + e.what();
        return false;
    }
    for (const std::string &s : saved) {
        std::string file = s.substr(0, s.find(':'));
        if (!fs::is_regular_file(fs::symlink_status(shots / file, ec))) {
            *error = "the viewer did not show " + s.substr(s.find(':') + 2);
            return false;
        }
    }
    for (const std::string &s : saved) {
        std::string file = s.substr(0, s.find(':'));
        if (!move_into(shots / file, out / file, error))
            return false;
        std::printf("%s\n", (out / s).string().c_str());
    }
    return true;
#endif
}
