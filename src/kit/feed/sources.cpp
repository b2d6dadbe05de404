// Writing draw's source text for a laid-out network, and placing each station's label clear of
// the others, the stations, the lines and the legend, with draw's own geometry.
#include "kit/feed/sources.h"
#include "kit/base/text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "base/config.h"
#include "kit/feed/order.h"
#include "map/memory.h"

namespace {

// draw's geometry (draw/render.cpp): what a station, a line and the legend take.
constexpr int station_r = 7, transfer_r = 9, label_gap = 4, line_width = 7;
constexpr int legend_pad = 14, swatch_w = 44;
constexpr int MARGIN_PX = 40;           // around the network
// Above it, room for the viewer's thumbnail and title, which keep the picture's top corners
// from every tap: a station there could never be opened.
constexpr int TOP_PX = THUMB_BOX_H + 24;

const named_colour palette[] = {
    {"E4002B", "빨간색"}, {"0052A4", "파란색"}, {"00A84D", "초록색"}, {"EF7C1C", "주황색"},
    {"996CAC", "보라색"}, {"8B5E3C", "갈색"},   {"00A5DE", "하늘색"}, {"E6186C", "분홍색"},
    {"747F00", "올리브색"}, {"F5A200", "노란색"}, {"3B3B98", "남색"},   {"7A7A7A", "회색"},
};

int hex_value(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

struct box {
    double x = 0, y = 0, w = 0, h = 0;
};

bool boxes_meet(const box &a, const box &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Does segment a-b come within pad of the box? Measured round the box's corners too, not
// across a square grown by pad, which would take a label beside a transfer for one on its
// lines.
bool segment_meets(double ax, double ay, double bx, double by, const box &r, double pad)
{
    return segment_box_distance(ax, ay, bx, by, r.x, r.y, r.w, r.h) < pad;
}

// A form of text for one word of draw's records: no blanks, no slash, no leading @.
std::string word_of(const std::string &text)
{
    std::string w;
    for (char c : text)
        w += c == ' ' || c == '\t' ? '_' : c == '/' ? '-' : c;
    if (!w.empty() && w[0] == '@')
        w[0] = '_';
    return w.empty() ? "_" : w;
}

std::vector<std::string> words_of(const std::string &text)
{
    std::vector<std::string> out;
    std::string w;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!w.empty())
                out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty())
        out.push_back(w);
    return out;
}

// The ways to set a name in one to three rows, each row whole words; more than three words
// share rows, joined by an underscore, which draw shows as the blank a record cannot hold.
std::vector<std::vector<std::string>> row_choices(const std::string &name)
{
    std::vector<std::string> w = words_of(name);
    std::vector<std::vector<std::string>> out;
    if (w.empty())
        return {{"_"}};
    auto join = [&](std::size_t a, std::size_t b) {
        std::string s;
        for (std::size_t i = a; i < b; i++)
            s += (i > a ? "_" : "") + w[i];
        return s;
    };
    out.push_back({join(0, w.size())});
    for (std::size_t i = 1; i < w.size(); i++)
        out.push_back({join(0, i), join(i, w.size())});
    for (std::size_t i = 1; i < w.size(); i++)
        for (std::size_t j = i + 1; j < w.size(); j++)
            out.push_back({join(0, i), join(i, j), join(j, w.size())});
    return out;
}

const char *const side_names[8] = {"e", "ne", "n", "nw", "w", "sw", "s", "se"};

}  // namespace

double segment_box_distance(double ax, double ay, double bx, double by, double x, double y,
                            double w, double h)
{
    // Through the box (Liang-Barsky): no distance at all.
    double t0 = 0, t1 = 1, dxl = bx - ax, dyl = by - ay;
    double p[4] = {-dxl, dxl, -dyl, dyl}, q[4] = {ax - x, x + w - ax, ay - y, y + h - ay};
    bool through = true;
    for (int i = 0; i < 4 && through; i++) {
        if (p[i] == 0) {
            through = q[i] >= 0;
        } else {
            double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
    }
    if (through && t0 <= t1)
        return 0;
    // Else the nearest of the segment's ends to the box and of the box's corners to the segment.
    auto point_box = [&](double px, double py) {
        double ex = std::max({x - px, 0.0, px - (x + w)}), ey = std::max({y - py, 0.0, py - (y + h)});
        return std::hypot(ex, ey);
    };
    auto point_segment = [&](double px, double py) {
        double l = dxl * dxl + dyl * dyl;
        double t = l > 0 ? std::clamp(((px - ax) * dxl + (py - ay) * dyl) / l, 0.0, 1.0) : 0;
        return std::hypot(ax + t * dxl - px, ay + t * dyl - py);
    };
    double best = std::min(point_box(ax, ay), point_box(bx, by));
    for (double cx : {x, x + w})
        for (double cy : {y, y + h})
            best = std::min(best, point_segment(cx, cy));
    return best;
}

named_colour colour_of(const std::string &hex, int k)
{
    const std::size_t n = sizeof palette / sizeof palette[0];
    if (hex.size() != 6)
        return palette[static_cast<std::size_t>(k) % n];
    // Named after the nearest colour of the palette.
    int r = hex_value(hex[0]) * 16 + hex_value(hex[1]), g = hex_value(hex[2]) * 16 + hex_value(hex[3]),
        b = hex_value(hex[4]) * 16 + hex_value(hex[5]);
    std::size_t best = 0;
    long best_d = -1;
    for (std::size_t i = 0; i < n; i++) {
        const std::string &p = palette[i].hex;
        int pr = hex_value(p[0]) * 16 + hex_value(p[1]), pg = hex_value(p[2]) * 16 + hex_value(p[3]),
            pb = hex_value(p[4]) * 16 + hex_value(p[5]);
        long d = (r - pr) * (r - pr) + (g - pg) * (g - pg) + (b - pb) * (b - pb);
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    std::string up = hex;
    for (char &c : up)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {up, palette[best].name};
}

std::vector<named_colour> line_colours(const feed_network &net)
{
    std::vector<named_colour> out;
    for (std::size_t li = 0; li < net.lines.size(); li++) {
        const feed_line &l = net.lines[li];
        named_colour colour = colour_of(l.colour, static_cast<int>(li));
        // A line without a colour of its own takes the next of the palette that no other line has.
        if (l.colour.size() != 6) {
            std::set<std::string> taken;
            for (std::size_t o = 0; o < net.lines.size(); o++)
                if (o != li && net.lines[o].colour.size() == 6)
                    taken.insert(colour_of(net.lines[o].colour, 0).hex);
            for (std::size_t o = 0; o < li; o++)
                taken.insert(out[o].hex);
            for (int k = 0; k < 12 && taken.count(colour.hex); k++)
                colour = colour_of("", static_cast<int>(li) + k + 1);
        }
        out.push_back(colour);
    }
    return out;
}

std::vector<std::pair<int, int>> network_hops(const feed_network &net)
{
    std::set<std::pair<int, int>> seen;
    std::vector<std::pair<int, int>> hops;
    for (const feed_line &l : net.lines)
        for (const std::vector<int> &p : l.paths)
            for (std::size_t i = 0; i + 1 < p.size(); i++) {
                std::pair<int, int> h{std::min(p[i], p[i + 1]), std::max(p[i], p[i + 1])};
                if (h.first != h.second && seen.insert(h).second)
                    hops.push_back(h);
            }
    return hops;
}

layout_input layout_input_of(const feed_network &net)
{
    std::vector<double> lat, lon;
    for (const feed_station &s : net.stations) {
        lat.push_back(s.lat);
        lon.push_back(s.lon);
    }
    layout_input in;
    in.stations = project(lat, lon);
    in.hops = network_hops(net);
    in.keep.assign(net.stations.size(), false);
    for (const feed_line &l : net.lines)
        for (const std::vector<int> &p : l.paths) {
            in.keep[static_cast<std::size_t>(p.front())] = true;
            in.keep[static_cast<std::size_t>(p.back())] = true;
        }
    return in;
}

map_text make_sources(const feed_network &net, const layout_result &layout,
                      const std::vector<std::pair<int, int>> &hops, const text_measure &measure,
                      const feed_map_options &options)
{
    map_text out;
    std::size_t n = net.stations.size();

    // draw's lines: each path of each route one line, sharing the route's label and colour.
    struct draw_line {
        std::string id, label;
        named_colour colour;
        std::vector<int> stops;
        bool loop = false, first_more = false, last_more = false;
    };
    std::vector<draw_line> lines;
    std::vector<named_colour> colours = line_colours(net);
    for (std::size_t li = 0; li < net.lines.size(); li++) {
        const feed_line &l = net.lines[li];
        std::set<int> termini;
        for (const feed_pattern &p : l.patterns) {
            termini.insert(p.stations.front());
            termini.insert(p.stations.back());
        }
        std::set<int> beyond(l.beyond.begin(), l.beyond.end());
        for (std::size_t k = 0; k < l.paths.size(); k++) {
            draw_line d;
            d.id = "L" + std::to_string(li + 1) + (k ? std::string(1, static_cast<char>('a' + (k - 1) % 26)) +
                                                           (k > 26 ? std::to_string(k) : "")
                                                     : "");
            d.label = word_of(l.label);
            d.colour = colours[li];
            d.stops = l.paths[k];
            if (d.stops.size() > 3 && d.stops.front() == d.stops.back()) {
                d.loop = true;
                d.stops.pop_back();
            }
            d.first_more = !termini.count(d.stops.front()) || beyond.count(d.stops.front());
            d.last_more = !termini.count(d.stops.back()) || beyond.count(d.stops.back());
            lines.push_back(d);
        }
    }
    std::vector<int> lines_at(n, 0);
    for (const draw_line &d : lines)
        for (int s : d.stops)
            lines_at[static_cast<std::size_t>(s)]++;
    // Legs shared by several lines are drawn side by side: each leg's bundle width.
    std::map<std::pair<int, int>, int> sharing;
    for (const draw_line &d : lines)
        for (std::size_t i = 0; i < d.stops.size(); i++) {
            std::size_t j = (i + 1) % d.stops.size();
            if (j == 0 && !d.loop)
                break;
            sharing[{std::min(d.stops[i], d.stops[j]), std::max(d.stops[i], d.stops[j])}]++;
        }
    std::map<std::pair<int, int>, std::size_t> hop_index;
    for (std::size_t h = 0; h < hops.size(); h++)
        hop_index[{std::min(hops[h].first, hops[h].second), std::max(hops[h].first, hops[h].second)}] = h;
    // The widest bundle at each station, which draw sets its label beyond.
    std::vector<int> widest(n, 1);
    for (const auto &[key, k] : sharing)
        for (int s : {key.first, key.second})
            widest[static_cast<std::size_t>(s)] = std::max(widest[static_cast<std::size_t>(s)], k);

    // The order of the lines on each shared hop: by route, as every path of a route runs
    // other hops.
    order_input oin;
    oin.at = layout.at;
    oin.hops = hops;
    oin.bends = layout.bends;
    oin.bends.resize(hops.size());
    oin.lines.assign(net.lines.size(), {});
    std::vector<std::map<int, std::string>> line_on_hop(hops.size());  // route -> draw line id
    {
        std::size_t d = 0;
        for (std::size_t li = 0; li < net.lines.size(); li++)
            for (std::size_t k = 0; k < net.lines[li].paths.size(); k++, d++) {
                const draw_line &dl = lines[d];
                std::size_t legs = dl.loop ? dl.stops.size() : dl.stops.size() - 1;
                for (std::size_t i = 0; i < legs; i++) {
                    int a = dl.stops[i], b = dl.stops[(i + 1) % dl.stops.size()];
                    auto hi = hop_index.find({std::min(a, b), std::max(a, b)});
                    if (hi == hop_index.end())
                        continue;
                    oin.lines[li].push_back(static_cast<int>(hi->second));
                    line_on_hop[hi->second][static_cast<int>(li)] = dl.id;
                }
            }
    }
    line_order sides = order_lines(oin);
    out.crossings = sides.crossings;
    out.shared_stretches = sides.shared_stretches;

    // Names: unique, one word each.
    std::vector<std::string> names(n);
    std::map<std::string, int> used_names;
    for (std::size_t s = 0; s < n; s++) {
        std::string w = word_of(net.stations[s].name);
        int k = ++used_names[w];
        names[s] = k == 1 ? w : w + "_" + std::to_string(k);
    }

    // The network's extent in units, its bends too: a path may bend out past every station.
    int minx = 0, miny = 0, maxx = 0, maxy = 0;
    bool first = true;
    auto extend = [&](const unit_point &p) {
        if (first || p.x < minx) minx = p.x;
        if (first || p.y < miny) miny = p.y;
        if (first || p.x > maxx) maxx = p.x;
        if (first || p.y > maxy) maxy = p.y;
        first = false;
    };
    for (std::size_t s = 0; s < n; s++)
        extend(layout.at[s]);
    for (std::size_t h = 0; h < hops.size() && h < layout.bends.size(); h++)
        for (const unit_point &p : layout.bends[h])
            extend(p);

    std::string title = options.title.empty() ? options.name : options.title;
    std::string menu = menu_name_of(options);

    // The legend's size, as draw lays it out.
    int legend_w = measure.width(face::title, title), legend_h = measure.skip(face::title) + 4 + 8;
    int row = std::max(measure.skip(face::legend), 2 * transfer_r + 6);
    std::set<std::string> legend_rows;
    for (const draw_line &d : lines) {
        legend_w = std::max(legend_w, swatch_w + 10 + measure.width(face::legend, d.label + " (" + d.colour.name + ")"));
        legend_h += row;
    }
    legend_h += 4 + row + legend_pad - 4 + legend_pad;
    legend_w += 2 * legend_pad;

    // Grids from fine to coarse until every label finds a clear place.
    std::vector<int> side_of(n, 0);
    std::vector<std::vector<std::string>> rows_of(n);
    // Stations are at least two units apart: at this grid their hit areas do not overlap.
    int grid = std::max(6, (2 * STATION_REACH - 1 + 1) / 2), fitted = -1, over = -1;
    bool last_pass = false;
    // Over the budget at this grid: a grid between the largest that fits and this one next,
    // else that largest one, crowded labels and all, rather than a picture that does not fit.
    auto smaller_grid = [&]() {
        over = grid;
        int next = (fitted + over) / 2;
        if (next <= fitted) {
            next = fitted;
            last_pass = true;
        }
        grid = next;
    };
    for (;;) {
        int ox = (MARGIN_PX + grid - 1) / grid - minx, oy = (TOP_PX + grid - 1) / grid - miny;
        int net_w = (maxx - minx) * grid + 2 * MARGIN_PX + grid;
        int net_h = ((TOP_PX + grid - 1) / grid + maxy - miny) * grid + MARGIN_PX;
        int legend_ux = (MARGIN_PX + grid - 1) / grid, legend_uy = (net_h + grid - 1) / grid;
        int width = std::max({net_w, legend_ux * grid + legend_w + MARGIN_PX, 481});
        int height = std::max(legend_uy * grid + legend_h + MARGIN_PX, 273);
        auto px = [&](int s) { return static_cast<double>((layout.at[static_cast<std::size_t>(s)].x + ox) * grid); };
        auto py = [&](int s) { return static_cast<double>((layout.at[static_cast<std::size_t>(s)].y + oy) * grid); };
        box legend{static_cast<double>(legend_ux * grid), static_cast<double>(legend_uy * grid),
                   static_cast<double>(legend_w), static_cast<double>(legend_h)};
        // Every piece of every hop, with the half-width of its bundle.
        struct seg {
            double ax, ay, bx, by, half;
        };
        std::vector<seg> segs;
        for (std::size_t h = 0; h < hops.size(); h++) {
            std::vector<std::pair<double, double>> pts{{px(hops[h].first), py(hops[h].first)}};
            for (const unit_point &b : layout.bends[h])
                pts.push_back({static_cast<double>((b.x + ox) * grid), static_cast<double>((b.y + oy) * grid)});
            pts.push_back({px(hops[h].second), py(hops[h].second)});
            auto key = std::make_pair(std::min(hops[h].first, hops[h].second), std::max(hops[h].first, hops[h].second));
            int k = sharing.count(key) ? sharing[key] : 1;
            double half = (k * (line_width + 1)) / 2.0;
            for (std::size_t i = 0; i + 1 < pts.size(); i++)
                segs.push_back({pts[i].first, pts[i].second, pts[i + 1].first, pts[i + 1].second, half});
        }
        std::vector<box> symbols(n);
        for (std::size_t s = 0; s < n; s++) {
            double r = lines_at[s] > 1 ? transfer_r : station_r;
            symbols[s] = {px(static_cast<int>(s)) - r, py(static_cast<int>(s)) - r, 2 * r + 1, 2 * r + 1};
        }
        // The most crowded stations choose first.
        std::vector<int> order(n);
        for (std::size_t s = 0; s < n; s++)
            order[s] = static_cast<int>(s);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lines_at[static_cast<std::size_t>(a)] > lines_at[static_cast<std::size_t>(b)]; });
        out.crowded.clear();
        map_memory memory = map_memory_of(width, height, 24, THUMB_BOX_W, THUMB_BOX_H, 0);
        bool too_large = width > options.max_side || height > options.max_side ||
                         memory.peak > options.budget;
        if (too_large && fitted > 0 && !last_pass) {
            smaller_grid();
            continue;
        }
        // Each station's places: every way to set its rows on every side, as draw sets them.
        struct label_place {
            box at;
            int side = 0;
            std::vector<std::string> rows;
        };
        auto places_of = [&](int s) {
            std::size_t su = static_cast<std::size_t>(s);
            bool transfer = lines_at[su] > 1;
            face f = transfer ? face::label_bold : face::label;
            // As draw sets it: past the symbol, and past a bundle of more than two lines.
            double g = transfer ? transfer_r : station_r;
            if (widest[su] > 2)
                g = std::max(g, std::ceil(((widest[su] - 1) * (line_width + 1) + line_width) / 2.0) + 2);
            g += label_gap;
            double d = widest[su] > 2 ? g - label_gap / 2.0 : g * 0.75;
            double cx = px(s), cy = py(s);
            std::vector<label_place> out_places;
            for (const std::vector<std::string> &rows : row_choices(net.stations[su].name)) {
                double w = 0, h = 0;
                for (const std::string &r : rows) {
                    w = std::max(w, static_cast<double>(measure.width(f, word_shown(r))));
                    h += measure.skip(f);
                }
                for (int side : {0, 4, 2, 6, 1, 3, 5, 7}) {
                    box bx;
                    bx.w = w;
                    bx.h = h;
                    switch (side) {
                    case 0: bx.x = cx + g; bx.y = cy - h / 2; break;
                    case 4: bx.x = cx - g - w; bx.y = cy - h / 2; break;
                    case 2: bx.x = cx - w / 2; bx.y = cy - g - h; break;
                    case 6: bx.x = cx - w / 2; bx.y = cy + g; break;
                    case 1: bx.x = cx + d; bx.y = cy - d - h; break;
                    case 3: bx.x = cx - d - w; bx.y = cy - d - h; break;
                    case 5: bx.x = cx - d - w; bx.y = cy + d; break;
                    default: bx.x = cx + d; bx.y = cy + d; break;
                    }
                    // Rounded as draw rounds, with a pixel to spare.
                    out_places.push_back({{std::round(bx.x) - 1, std::round(bx.y) - 1, bx.w + 2, bx.h + 2}, side, rows});
                }
            }
            return out_places;
        };
        // Clear of all but the other labels: the top of the picture (the left, right and
        // bottom grow to take a label), the legend, the stations and the lines.
        auto clear_of_all_but_labels = [&](const box &r) {
            if (r.y < 0 || boxes_meet(r, legend))
                return false;
            for (std::size_t i = 0; i < n; i++)
                if (boxes_meet(r, symbols[i]))
                    return false;
            // A bundle's outer edge is half a pixel inside sg.half; with the box's spare pixel
            // this keeps two pixels more than draw's own measure, and no more, so that the
            // corner between a bundle and a diagonal stays a place.
            for (const seg &sg : segs)
                if (segment_meets(sg.ax, sg.ay, sg.bx, sg.by, r, sg.half + 0.5))
                    return false;
            return true;
        };
        std::vector<int> label_of(n, -1);      // the place each station's label takes
        std::vector<std::vector<label_place>> places(n);
        auto meets_labels = [&](const box &r, int but, int also_but) {
            std::vector<int> met;
            for (std::size_t t = 0; t < n; t++)
                if (static_cast<int>(t) != but && static_cast<int>(t) != also_but && label_of[t] >= 0 &&
                    boxes_meet(r, places[t][static_cast<std::size_t>(label_of[t])].at))
                    met.push_back(static_cast<int>(t));
            return met;
        };
        for (int s : order) {
            std::size_t su = static_cast<std::size_t>(s);
            places[su] = places_of(s);
            for (std::size_t k = 0; k < places[su].size() && label_of[su] < 0; k++)
                if (clear_of_all_but_labels(places[su][k].at) && meets_labels(places[su][k].at, s, -1).empty())
                    label_of[su] = static_cast<int>(k);
            // Else a place that meets one label only, whose station can take another place.
            for (std::size_t k = 0; k < places[su].size() && label_of[su] < 0; k++) {
                const box &mine = places[su][k].at;
                if (!clear_of_all_but_labels(mine))
                    continue;
                std::vector<int> met = meets_labels(mine, s, -1);
                if (met.size() != 1)
                    continue;
                std::size_t tu = static_cast<std::size_t>(met[0]);
                for (std::size_t j = 0; j < places[tu].size(); j++) {
                    const box &other = places[tu][j].at;
                    if (static_cast<int>(j) == label_of[tu] || boxes_meet(other, mine) ||
                        !clear_of_all_but_labels(other) || !meets_labels(other, met[0], s).empty())
                        continue;
                    label_of[tu] = static_cast<int>(j);
                    label_of[su] = static_cast<int>(k);
                    break;
                }
            }
            if (label_of[su] < 0)
                out.crowded.push_back(net.stations[su].name);
        }
        // A label without a clear place takes the one that meets the fewest things, each of
        // which draw tells.
        for (int s : order) {
            std::size_t su = static_cast<std::size_t>(s);
            if (label_of[su] >= 0)
                continue;
            int best = -1, best_faults = 0;
            for (std::size_t k = 0; k < places[su].size(); k++) {
                const box &r = places[su][k].at;
                int faults = static_cast<int>(meets_labels(r, s, -1).size()) + (r.y < 0) + boxes_meet(r, legend);
                for (std::size_t i = 0; i < n; i++)
                    faults += boxes_meet(r, symbols[i]);
                for (const seg &sg : segs)
                    if (segment_meets(sg.ax, sg.ay, sg.bx, sg.by, r, sg.half + 0.5)) {
                        faults++;
                        break;
                    }
                if (best < 0 || faults < best_faults) {
                    best = static_cast<int>(k);
                    best_faults = faults;
                }
            }
            label_of[su] = best;
        }
        // A label past the left, right or bottom: the picture grows to hold it, by whole units
        // on the left, where every place moves with the network.
        double left = 0, right = 0, bottom = 0;
        for (std::size_t su = 0; su < n; su++) {
            if (label_of[su] < 0 || places[su].empty()) {
                side_of[su] = 0;
                rows_of[su] = row_choices(net.stations[su].name).back();
                continue;
            }
            const label_place &pl = places[su][static_cast<std::size_t>(label_of[su])];
            side_of[su] = pl.side;
            rows_of[su] = pl.rows;
            left = std::max(left, 4 - pl.at.x);
            right = std::max(right, pl.at.x + pl.at.w + 4 - width);
            bottom = std::max(bottom, pl.at.y + pl.at.h + 4 - height);
        }
        if (left > 0) {
            int units = static_cast<int>(std::ceil(left / grid));
            ox += units;
            legend_ux += units;
            width += units * grid;
        }
        width += static_cast<int>(std::ceil(right));
        height += static_cast<int>(std::ceil(bottom));
        memory = map_memory_of(width, height, 24, THUMB_BOX_W, THUMB_BOX_H, 0);
        too_large = too_large || width > options.max_side || height > options.max_side ||
                    memory.peak > options.budget;
        if (too_large && fitted > 0 && !last_pass) {
            smaller_grid();
            continue;
        }
        // Crowded labels: a coarser grid, short of one found over the budget.
        if (!out.crowded.empty() && !too_large && !last_pass && grid < 60) {
            int next = grid * 5 / 4 + 1;
            if (over > 0)
                next = std::min(next, (grid + over) / 2);
            if (next > grid) {
                fitted = grid;
                grid = next;
                continue;
            }
        }
        out.too_large = too_large;
        // Written down.
        out.grid = grid;
        out.width = width;
        out.height = height;
        std::string m;
        m += "# Written by subway-data feed from a GTFS feed; edit and draw again.\n";
        m += "name " + menu + "\n";
        m += "title " + title + "\n";
        m += "size " + std::to_string(width) + " " + std::to_string(height) + "\n";
        m += "grid " + std::to_string(grid) + "\n";
        m += "thumb yes\nfiles ascii\n";
        m += "legend " + std::to_string(legend_ux) + " " + std::to_string(legend_uy) + "\n\n";
        for (const draw_line &d : lines)
            m += "line " + d.id + " " + d.label + " #" + d.colour.hex + " " + d.colour.name + " " +
                 (d.loop ? std::string("loop") : std::string(d.first_more ? "more" : "end") + " " + (d.last_more ? "more" : "end")) +
                 "\n";
        m += "\n";
        for (std::size_t s = 0; s < n; s++) {
            m += "station " + names[s] + " " + std::to_string(layout.at[s].x + ox) + " " +
                 std::to_string(layout.at[s].y + oy) + " " + side_names[side_of[s]];
            for (const std::string &r : rows_of[s])
                m += " " + r;
            m += "\n";
        }
        m += "\n";
        for (std::size_t s = 0; s < n; s++)
            for (const std::string &page_row : net.stations[s].page) {
                // One record a row: a line end or a control character in it would break it.
                std::string text;
                for (char c : page_row)
                    text += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
                m += "page " + names[s] + " " + text + "\n";
            }
        m += "\n";
        for (const draw_line &d : lines) {
            std::string p = "path " + d.id;
            std::size_t legs = d.loop ? d.stops.size() : d.stops.size() - 1;
            p += " " + names[static_cast<std::size_t>(d.stops[0])];
            for (std::size_t i = 0; i < legs; i++) {
                int a = d.stops[i], b = d.stops[(i + 1) % d.stops.size()];
                auto key = std::make_pair(std::min(a, b), std::max(a, b));
                auto hi = hop_index.find(key);
                if (hi != hop_index.end()) {
                    std::vector<unit_point> bends = layout.bends[hi->second];
                    if (hops[hi->second].first != a)
                        std::reverse(bends.begin(), bends.end());
                    for (const unit_point &bp : bends)
                        p += " @" + std::to_string(bp.x + ox) + "," + std::to_string(bp.y + oy);
                }
                if (!(d.loop && i + 1 == legs))
                    p += " " + names[static_cast<std::size_t>(b)];
            }
            m += p + "\n";
        }
        // Lines on a shared hop, left to right looking from its first station to its second.
        std::string bundles;
        for (std::size_t h = 0; h < hops.size(); h++) {
            if (sides.on[h].size() < 2)
                continue;
            bundles += "bundle " + names[static_cast<std::size_t>(hops[h].first)] + " " +
                       names[static_cast<std::size_t>(hops[h].second)];
            for (int li : sides.on[h])
                bundles += " " + line_on_hop[h][li];
            bundles += "\n";
        }
        if (!bundles.empty())
            m += "\n" + bundles;
        out.map = m;
        out.catalogue = "# Written by subway-data feed.\n" + options.id + "\n";
        return out;
    }
}

std::string menu_name_of(const feed_map_options &options)
{
    return word_of(options.name.empty() ? options.id : options.name);
}
