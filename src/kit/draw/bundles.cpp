// Bundles of lines on shared legs: their members, order and the shifted course of each line.
#include "kit/draw/bundles.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A leg as seen from its station of lower index: the two stations and the bends between.
struct leg_key {
    int low = 0, high = 0;
    std::vector<grid_point> bends;
    bool operator<(const leg_key &o) const
    {
        if (low != o.low || high != o.high)
            return low != o.low ? low < o.low : high < o.high;
        return std::lexicographical_compare(
            bends.begin(), bends.end(), o.bends.begin(), o.bends.end(),
            [](const grid_point &a, const grid_point &b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    }
};

leg_key key_of(const line &l, std::size_t leg)
{
    int a = l.stops[leg], b = l.stops[(leg + 1) % l.stops.size()];
    leg_key k{std::min(a, b), std::max(a, b), l.legs[leg]};
    if (a > b)
        std::reverse(k.bends.begin(), k.bends.end());
    return k;
}

}  // namespace

std::vector<std::vector<leg_place>> bundle_places(const map_source &m)
{
    std::map<leg_key, std::vector<int>> members;  // lines, by index
    std::vector<std::vector<leg_place>> places(m.lines.size());
    for (std::size_t li = 0; li < m.lines.size(); li++) {
        const line &l = m.lines[li];
        places[li].assign(l.legs.size(), {});
        for (std::size_t i = 0; i < l.legs.size(); i++)
            members[key_of(l, i)].push_back(static_cast<int>(li));
    }
    // A record's order comes first, looking from its first station; the bundle's other lines
    // follow by index.
    std::map<std::pair<int, int>, std::vector<int>> ordered;
    for (const bundle_order &o : m.bundles) {
        std::vector<int> lines = o.lines;
        if (o.from > o.to)
            std::reverse(lines.begin(), lines.end());
        ordered[{std::min(o.from, o.to), std::max(o.from, o.to)}] = lines;
    }
    for (auto &[key, lines] : members) {
        if (lines.size() < 2)
            continue;
        auto o = ordered.find({key.low, key.high});
        if (o != ordered.end()) {
            std::vector<int> in_order;
            for (int li : o->second)
                if (std::find(lines.begin(), lines.end(), li) != lines.end())
                    in_order.push_back(li);
            for (int li : lines)
                if (std::find(in_order.begin(), in_order.end(), li) == in_order.end())
                    in_order.push_back(li);
            lines = in_order;
        }
        for (std::size_t k = 0; k < lines.size(); k++) {
            const line &l = m.lines[static_cast<std::size_t>(lines[k])];
            for (std::size_t i = 0; i < l.legs.size(); i++)
                if (!(key_of(l, i) < key) && !(key < key_of(l, i)))
                    places[static_cast<std::size_t>(lines[k])][i] = {static_cast<int>(k),
                                                                      static_cast<int>(lines.size())};
        }
    }
    return places;
}

std::vector<int> widest_bundle_at(const map_source &m,
                                  const std::vector<std::vector<leg_place>> &places)
{
    std::vector<int> widest(m.stations.size(), 1);
    for (std::size_t li = 0; li < m.lines.size(); li++) {
        const line &l = m.lines[li];
        for (std::size_t i = 0; i < l.legs.size() && i < places[li].size(); i++)
            for (int s : {l.stops[i], l.stops[(i + 1) % l.stops.size()]})
                widest[static_cast<std::size_t>(s)] =
                    std::max(widest[static_cast<std::size_t>(s)], places[li][i].size);
    }
    return widest;
}

std::vector<shift_point> shifted_polyline(const std::vector<shift_point> &pts, double shift)
{
    std::vector<shift_point> out = pts;
    if (pts.size() < 2 || shift == 0)
        return out;
    // The unit normal to the right of each piece; a piece of no length takes its neighbour's.
    std::vector<shift_point> normal(pts.size() - 1);
    for (std::size_t i = 0; i + 1 < pts.size(); i++) {
        double dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
        double len = std::sqrt(dx * dx + dy * dy);
        normal[i] = len > 0 ? shift_point{-dy / len, dx / len} : shift_point{0, 0};
    }
    for (std::size_t i = 1; i < normal.size(); i++)
        if (normal[i].x == 0 && normal[i].y == 0)
            normal[i] = normal[i - 1];
    for (std::size_t i = normal.size() - 1; i-- > 0;)
        if (normal[i].x == 0 && normal[i].y == 0)
            normal[i] = normal[i + 1];
    out[0].x += normal[0].x * shift;
    out[0].y += normal[0].y * shift;
    out.back().x += normal.back().x * shift;
    out.back().y += normal.back().y * shift;
    for (std::size_t i = 1; i + 1 < pts.size(); i++) {
        const shift_point &a = normal[i - 1], &b = normal[i];
        double along = 1 + a.x * b.x + a.y * b.y;  // 1 + cos of the turn: never 0 but turning back
        if (along < 1e-6) {
            out[i].x += a.x * shift;
            out[i].y += a.y * shift;
            continue;
        }
        out[i].x += (a.x + b.x) / along * shift;
        out[i].y += (a.y + b.y) / along * shift;
    }
    return out;
}
