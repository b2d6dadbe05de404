// check: a map's pictures, its station list and what taps can reach on it.
#include <algorithm>

#include "base/state.h"
#include "kit/check_map.h"
#include "kit/check_pages.h"
#include "kit/glyphs.h"
#include "kit/map_model.h"
#include "kit/reach.h"
#include "map/geometry.h"
#include "map/memory.h"

namespace {

// Why the viewer's header check refuses a picture.
std::string refusal(const picture_probe &p, int max_w, int max_h)
{
    const bmp_header &h = p.header;
    switch (p.verdict) {
    case bmp_verdict::not_a_bitmap:
        return "is not a Windows bitmap, or its header is cut short";
    case bmp_verdict::too_short:
        return "ends before the rows its header promises";
    case bmp_verdict::wrong_size:
        if (h.width < 1 || h.height == 0)
            return "has no pixels (" + size_of(h.width, h.height) + ")";
        if (h.width > max_w)
            return "is " + std::to_string(h.width) + " pixels wide, over " +
                   std::to_string(max_w) +
                   (max_w == MAP_WIDTH_MAX ? ", as wide as the 32-bit copy's 16-bit row length allows"
                                           : ", as far as the view can address");
        if (h.height > max_h || h.height < -max_h)
            return "is " + std::to_string(h.height < 0 ? -static_cast<long long>(h.height) : h.height) +
                   " pixels tall, over " + std::to_string(max_h) + ", as far as the view can address";
        return "has rows longer than the " + std::to_string(PITCH_MAX) +
               " bytes a 16-bit pitch holds";
    case bmp_verdict::ok:
        break;
    }
    return "cannot be loaded by SDL (" + p.sdl_error + ")";
}

// Where to move a station that taps reach too little of, or nothing.
std::string move_text(const station_entry &e, const station_reach &s)
{
    if (!s.moved)
        return "";
    long long dx = static_cast<long long>(s.move_x) - e.x, dy = static_cast<long long>(s.move_y) - e.y;
    std::string way;
    if (dx != 0)
        way = count_of(dx < 0 ? -dx : dx, "pixel", "pixels") + (dx < 0 ? " left" : " right");
    if (dy != 0)
        way += (way.empty() ? "" : " and ") + count_of(dy < 0 ? -dy : dy, "pixel", "pixels") +
               (dy < 0 ? " up" : " down");
    return "; move it to " + point_of(s.move_x, s.move_y) + ", " + way +
           ": the nearest position where a tap reaches all of its hit area";
}

// The causes of a best pan's missing points: "90 in earlier stations' hit areas, 40 under the
// thumbnail".
std::string missing_text(const station_reach &s)
{
    std::string text;
    auto part = [&text](int n, const std::string &where) {
        if (n > 0)
            text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + where;
    };
    part(s.taken, "in earlier stations' hit areas");
    part(s.best.under_thumb, "under the thumbnail");
    part(s.best.under_title, "under the title label");
    part(s.best.off_screen, "past the screen's edge");
    return text;
}

}  // namespace

void check_map(checker &c, const catalogue_map &m)
{
    const std::string grey = "the viewer shows a plain grey picture instead";
    const std::string placeholder = ": " + grey;
    map_model model = read_map_model(c.options.root, m, c.font);
    const kit_file &picture_file = model.picture_file;
    const picture_probe &picture = model.picture;
    bool have_map = model.have_map;
    if (!unread(c, picture_file, 0, picture_file, picture.state, 0, level::error, "the map picture",
                grey)) {
        if (!picture.found)
            add(c, picture_file, 0, level::error, "the map picture is missing" + placeholder);
        else if (!picture.loaded)
            add(c, picture_file, 0, level::error,
                "the map picture " + refusal(picture, MAP_WIDTH_MAX, MAP_SIDE_MAX) + placeholder);
        else if (picture.w < SCREEN_W || picture.h < SCREEN_H)
            add(c, picture_file, 0, level::warning,
                "the map picture is " + size_of(picture.w, picture.h) + ", smaller than the " +
                    size_of(SCREEN_W, SCREEN_H) + " screen: the view shows black borders");
    }
    int map_w = model.map_w;
    int map_h = model.map_h;

    const kit_file &thumb_file = model.thumb_file;
    const picture_probe &thumb_probe = model.thumb;
    const view_areas &view = model.view;
    std::string thumb_size = size_of(view.thumb_w, view.thumb_h);
    if (!thumb_probe.loaded) {
        std::string made = "the viewer makes one of " + thumb_size + " from " +
                           (have_map ? "the map" : "its grey picture");
        if (unread(c, thumb_file, 0, thumb_file, thumb_probe.state, 0, level::warning,
                   "the thumbnail", made)) {
            // told
        } else if (!thumb_probe.found) {
            add(c, thumb_file, 0, level::note, "no thumbnail: " + made);
        } else {
            add(c, thumb_file, 0, level::warning,
                "the thumbnail " + refusal(thumb_probe, MAP_SIDE_MAX, MAP_SIDE_MAX) + ": " + made);
        }
    } else if (thumb_probe.h > SCREEN_H) {
        add(c, thumb_file, 0, level::warning,
            "the thumbnail is " + std::to_string(thumb_probe.h) + " pixels tall, taller than the " +
                std::to_string(SCREEN_H) +
                "-pixel screen: it is cut off, and every tap in its column moves the view");
    }

    if (have_map) {
        map_memory need = map_memory_of(map_w, map_h, picture.header.bits, view.thumb_w,
                                        view.thumb_h, thumb_probe.loaded ? thumb_probe.header.bits : 0);
        if (need.peak > c.options.budget)
            add(c, picture_file, 0, level::error,
                memory_text(need) + ", over the budget of " + mib(c.options.budget));
    }

    // Taps on the map view: the thumbnail is tested first, then the title, then stations.
    const area &title = view.title;
    const area &thumb_area = view.thumb;
    if (title.w > 0) {
        // Columns of the title label where a tap still opens the menu.
        int free_columns = 0, under = 0;
        for (int x = 0; x < title.w; x++) {
            bool free = false;
            for (int y = 0; y < title.h; y++)
                if (on_title(x, y, title)) {
                    bool covered = on_thumbnail(x, y, thumb_area);
                    under += covered ? 1 : 0;
                    free |= !covered;
                }
            free_columns += free ? 1 : 0;
        }
        // A thumbnail of the file's is the file's fault; the made one, the long name's.
        std::string what = "the thumbnail (" + thumb_size + ")";
        kit_file where = thumb_probe.loaded ? thumb_file : root_file(c.options.root, "subway/maps.txt");
        int line = thumb_probe.loaded ? 0 : m.name_line;
        // A target narrower than a station's reach is no target for a finger.
        if (under > 0 && free_columns < STATION_REACH)
            add(c, where, line, level::error,
                what + " leaves " + count_of(free_columns, "pixel column", "pixel columns") +
                    " of the title label of " + quoted(m.name) +
                    " to tap: the menu can hardly be opened on this map");
        else if (under > 0)
            add(c, where, line, level::warning,
                what + " covers part of the title label of " + quoted(m.name) +
                    ": taps there move the view instead of opening the menu");
    }

    const station_list &list = model.list;
    if (!list.found) {
        if (!unread(c, list.file, 0, list.file, list.state, STATIONS_BOUND, level::warning,
                    "the station list", "the map has no stations"))
            add(c, list.file, 0, level::warning, "there is no station list: the map has no stations");
        return;
    }
    for (const station_entry &e : list.records) {
        std::string record = "record " + std::to_string(e.record) + " (" + quoted(e.name) + ")";
        switch (e.fate) {
        case record_fate::stored:
            break;
        case record_fate::no_position:
            add(c, list.file, e.line, level::error,
                record + " has no position, x or y is not a number: the viewer skips it to the "
                         "end of its line");
            break;
        case record_fate::field_too_long:
            add(c, list.file, e.line, level::error,
                record + " has a field longer than " + std::to_string(PATH_SIZE - 1) +
                    " bytes: the viewer skips it");
            break;
        case record_fate::path_too_long:
            add(c, list.file, e.line, level::error,
                record + ": the folder prefix and the file name make a path longer than " +
                    std::to_string(PATH_SIZE - 1) + " bytes: the viewer skips it");
            break;
        case record_fate::cut_short:
            add(c, list.file, e.line, level::warning,
                "the file ends inside the record " + quoted(e.name) + ": the viewer drops it");
            break;
        case record_fate::end:
            break;
        }
    }
    if (list.ignored > 0)
        add(c, list.file, list.ignored_line, level::error,
            "more than " + std::to_string(STATION_CAPACITY) + " stations: the viewer ignores " +
                count_of(list.ignored, "record", "records") + " from here on");
    c.report.stations += static_cast<int>(model.stations.size());

    if (have_map) {
        for (const map_station &st : model.stations) {
            const station_entry &e = *st.entry;
            const station_reach &s = st.reach;
            std::string name = quoted(e.name);
            bool inside = st.inside;
            bool tapped = s.tappable > 0;
            if (!inside)
                add(c, list.file, e.line, tapped ? level::warning : level::error,
                    name + " is at " + point_of(e.x, e.y) + ", outside the " +
                        size_of(map_w, map_h) + " picture" + (tapped ? "" : ": no tap reaches it"));
            if (s.taken > 0) {
                std::string takers;
                std::vector<place> rows;     // the takers' rows, told as places of their own
                for (std::size_t t = 0; t < s.takers.size(); t++) {
                    const station_entry &o = *model.stations[static_cast<std::size_t>(s.takers[t])].entry;
                    takers += (t ? ", " : "") + quoted(o.name);
                    rows.push_back({list.file.shown, o.line, 0});
                }
                if (s.taken == s.points)
                    add(c, list.file, e.line, level::error,
                        name + " can never be tapped: the hit area of " + takers +
                            ", earlier in the list, covers all of its own");
                else
                    add(c, list.file, e.line, level::warning,
                        name + " is reachable only in part: " + std::to_string(s.taken) + " of the " +
                            std::to_string(s.points) + " points of its hit area open " + takers +
                            " instead");
                c.report.findings.back().related = rows;
            }
            if (st.kind == tap_kind::corner) {
                std::string corner = 2LL * e.x >= map_w ? "the thumbnail" : "the title label";
                add(c, list.file, e.line, level::error,
                    "at 100 % " + name + " can only be under " + corner +
                        ", whatever the pan, and zoomed out further into its corner: a tap "
                        "never reaches it" + move_text(e, s));
            } else if (st.kind != tap_kind::never && s.best.count < FEW_POINTS) {
                add(c, list.file, e.line, level::warning,
                    name + " is hard to tap: at any one pan a tap reaches only " +
                        std::to_string(s.best.count) + " of the " + std::to_string(s.points) +
                        " points of its hit area, fewer than " + std::to_string(FEW_POINTS) +
                        " (the rest: " + missing_text(s) + ")" + move_text(e, s));
            }
        }
    }
    for (const map_station &st : model.stations)
        check_page(c, m, list, *st.entry);
}
