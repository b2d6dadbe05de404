// The one map model of check and preview, on the viewer's readers and tap tests.
#include "kit/map_model.h"

#include "base/config.h"

namespace {

tap_kind kind_of(const map_station &s)
{
    const station_reach &r = s.reach;
    if (r.taken == r.points || (r.tappable == 0 && !s.inside))
        return tap_kind::never;
    if (r.tappable == 0)
        return tap_kind::corner;
    return r.taken > 0 ? tap_kind::in_part : tap_kind::tappable;
}

}  // namespace

map_model read_map_model(const std::string &root, const catalogue_map &m, TTF_Font *font,
                         scratch_surface *keep)
{
    map_model model;
    model.map = &m;
    model.picture_file = map_file(m, map_picture_name);
    model.picture = probe_picture(root, model.picture_file.local, MAP_WIDTH_MAX, MAP_SIDE_MAX, keep);
    model.have_map = model.picture.loaded;
    model.map_w = model.have_map ? model.picture.w : SCREEN_W;
    model.map_h = model.have_map ? model.picture.h : SCREEN_H;
    model.thumb_file = map_file(m, thumb_name);
    model.thumb = probe_picture(root, model.thumb_file.local, MAP_SIDE_MAX, MAP_SIDE_MAX);
    model.view = view_areas_of(m.name, model.map_w, model.map_h, model.thumb, font);
    model.list = read_stations_of(root, m);
    for (const station_entry &e : model.list.records)
        if (e.kept) {
            map_station s;
            s.entry = &e;
            s.inside = e.x >= 0 && e.y >= 0 && e.x < model.map_w && e.y < model.map_h;
            model.stations.push_back(s);
        }
    if (!model.have_map || model.stations.empty())
        return model;
    std::vector<int> xs, ys;
    station_positions(model, &xs, &ys);
    std::vector<station_reach> reach =
        station_reaches(xs.data(), ys.data(), static_cast<int>(xs.size()), model.map_w,
                        model.map_h, model.view.thumb, model.view.title);
    for (std::size_t k = 0; k < model.stations.size(); k++) {
        model.stations[k].reach = reach[k];
        model.stations[k].kind = kind_of(model.stations[k]);
    }
    return model;
}

void station_positions(const map_model &model, std::vector<int> *xs, std::vector<int> *ys)
{
    xs->clear();
    ys->clear();
    for (const map_station &s : model.stations) {
        xs->push_back(s.entry->x);
        ys->push_back(s.entry->y);
    }
}
