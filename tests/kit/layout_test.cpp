// The schematic layout's promises, on generated networks: octilinear pieces, no crossings the
// geography lacks, the order of hops around a station kept, bearings kept.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/feed/layout.h"
#include "kit/feed/order.h"
#include "kit/feed/sources.h"

namespace {

struct network {
    const char *what;
    layout_input in;
};

void hop(layout_input &in, int a, int b) { in.hops.push_back({a, b}); }

int station(layout_input &in, double x, double y)
{
    in.stations.push_back({x, y});
    return static_cast<int>(in.stations.size()) - 1;
}

// A small wobble, the same on every run, so that no network is too regular.
double wobble(int i) { return std::sin(i * 12.9898) * 60; }

network grid_network()
{
    network n{"a 5 x 5 grid", {}};
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 5; x++)
            station(n.in, x * 1000 + wobble(y * 5 + x), y * 1000 + wobble(100 + y * 5 + x));
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 5; x++) {
            if (x < 4)
                hop(n.in, y * 5 + x, y * 5 + x + 1);
            if (y < 4)
                hop(n.in, y * 5 + x, (y + 1) * 5 + x);
        }
    return n;
}

network ring_with_spokes()
{
    network n{"a ring of 16 with 4 spokes of 3", {}};
    int centre = station(n.in, 0, 0);
    std::vector<int> ring;
    for (int k = 0; k < 16; k++) {
        double a = k * 2 * M_PI / 16;
        ring.push_back(station(n.in, 5000 * std::cos(a), 5000 * std::sin(a)));
    }
    for (int k = 0; k < 16; k++)
        hop(n.in, ring[static_cast<std::size_t>(k)], ring[static_cast<std::size_t>((k + 1) % 16)]);
    for (int s = 0; s < 4; s++) {
        double a = s * M_PI / 2 + 0.1;
        int last = centre;
        for (int k = 1; k <= 3; k++) {
            int st = station(n.in, 1250 * k * std::cos(a) + wobble(s * 7 + k), 1250 * k * std::sin(a));
            hop(n.in, last, st);
            last = st;
        }
        hop(n.in, last, ring[static_cast<std::size_t>(s * 4)]);
    }
    return n;
}

network line_with_branches()
{
    network n{"a line of 30 with three branches of 5", {}};
    std::vector<int> main;
    for (int k = 0; k < 30; k++) {
        main.push_back(station(n.in, k * 900, 3000 * std::sin(k / 6.0) + wobble(k)));
        if (k)
            hop(n.in, main[static_cast<std::size_t>(k - 1)], main[static_cast<std::size_t>(k)]);
    }
    for (int b = 0; b < 3; b++) {
        int from = main[static_cast<std::size_t>(6 + b * 9)];
        double fx = n.in.stations[static_cast<std::size_t>(from)].x, fy = n.in.stations[static_cast<std::size_t>(from)].y;
        double dir = b % 2 ? 1 : -1;
        int last = from;
        for (int k = 1; k <= 5; k++) {
            int st = station(n.in, fx + k * 500, fy + dir * k * 800 + wobble(40 + b * 5 + k));
            hop(n.in, last, st);
            last = st;
        }
    }
    return n;
}

network dense_trunk()
{
    network n{"a trunk of 10 shared by 6 lines, two to a branch at either end", {}};
    std::vector<int> trunk;
    for (int k = 0; k < 10; k++) {
        trunk.push_back(station(n.in, k * 800, wobble(k)));
        if (k)
            hop(n.in, trunk[static_cast<std::size_t>(k - 1)], trunk[static_cast<std::size_t>(k)]);
    }
    // At each end three branches of two lines each, which part after two stations.
    for (int end = 0; end < 2; end++) {
        int from = trunk[end ? 9u : 0u];
        double fx = n.in.stations[static_cast<std::size_t>(from)].x;
        double fy = n.in.stations[static_cast<std::size_t>(from)].y;
        for (int b = 0; b < 3; b++) {
            double a = (end ? 0 : M_PI) + (b - 1) * M_PI / 4;
            int last = from;
            double x = fx, y = fy;
            for (int k = 1; k <= 2; k++) {
                x += 900 * std::cos(a);
                y += 900 * std::sin(a);
                int st = station(n.in, x + wobble(end * 30 + b * 3 + k), y);
                hop(n.in, last, st);
                last = st;
            }
            for (int l = 0; l < 2; l++) {
                double la = a + (l ? 0.4 : -0.4);
                int at = last;
                double lx = x, ly = y;
                for (int k = 1; k <= 3; k++) {
                    lx += 900 * std::cos(la);
                    ly += 900 * std::sin(la);
                    int st = station(n.in, lx, ly + wobble(end * 60 + b * 9 + l * 4 + k));
                    hop(n.in, at, st);
                    at = st;
                }
            }
        }
    }
    return n;
}

long long cross(unit_point o, unit_point a, unit_point b)
{
    return static_cast<long long>(a.x - o.x) * (b.y - o.y) - static_cast<long long>(a.y - o.y) * (b.x - o.x);
}

bool on_segment(unit_point p, unit_point a, unit_point b)
{
    return cross(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

bool segments_meet(unit_point a, unit_point b, unit_point c, unit_point d)
{
    long long d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return on_segment(a, c, d) || on_segment(b, c, d) || on_segment(c, a, b) || on_segment(d, a, b);
}

struct piece {
    unit_point a, b;
    int hop;
};

double angle_between(double ax, double ay, double bx, double by)
{
    double d = std::fabs(std::atan2(-ay, ax) - std::atan2(-by, bx));
    return std::min(d, 2 * M_PI - d);
}

// Checks every promise of the layout on one network; returns what it measured.
void expect_a_metro_map(const network &n)
{
    const layout_input &in = n.in;
    layout_result r = lay_out(in);
    ASSERT_TRUE(r.ok) << n.what << ": " << r.failure;
    ASSERT_EQ(r.at.size(), in.stations.size());
    EXPECT_TRUE(r.reordered.empty()) << n.what << ": laid out only with the order let go";

    // Stations apart.
    for (std::size_t s = 0; s < r.at.size(); s++)
        for (std::size_t t = s + 1; t < r.at.size(); t++)
            EXPECT_GE(std::max(std::abs(r.at[s].x - r.at[t].x), std::abs(r.at[s].y - r.at[t].y)), 2)
                << n.what << ": stations " << s << " and " << t << " too close";

    // Octilinear pieces.
    std::vector<piece> pieces;
    for (std::size_t h = 0; h < in.hops.size(); h++) {
        std::vector<unit_point> pts{r.at[static_cast<std::size_t>(in.hops[h].first)]};
        pts.insert(pts.end(), r.bends[h].begin(), r.bends[h].end());
        pts.push_back(r.at[static_cast<std::size_t>(in.hops[h].second)]);
        for (std::size_t i = 0; i + 1 < pts.size(); i++) {
            int ddx = pts[i + 1].x - pts[i].x, ddy = pts[i + 1].y - pts[i].y;
            EXPECT_TRUE((ddx || ddy) && (!ddx || !ddy || std::abs(ddx) == std::abs(ddy)))
                << n.what << ": hop " << h << " piece " << i << " is " << ddx << ", " << ddy;
            pieces.push_back({pts[i], pts[i + 1], static_cast<int>(h)});
        }
    }

    // No two pieces meet but at a station both hops have; no piece runs over another station.
    for (std::size_t i = 0; i < pieces.size(); i++)
        for (std::size_t j = i + 1; j < pieces.size(); j++) {
            const piece &p = pieces[i], &q = pieces[j];
            if (p.hop == q.hop || !segments_meet(p.a, p.b, q.a, q.b))
                continue;
            // Allowed only at a shared end station, where they touch in one point.
            auto hp = in.hops[static_cast<std::size_t>(p.hop)], hq = in.hops[static_cast<std::size_t>(q.hop)];
            bool shared = false;
            for (int s : {hp.first, hp.second})
                if (s == hq.first || s == hq.second) {
                    unit_point at = r.at[static_cast<std::size_t>(s)];
                    bool p_end = at == p.a || at == p.b, q_end = at == q.a || at == q.b;
                    bool collinear_overlap = cross(p.a, p.b, q.a) == 0 && cross(p.a, p.b, q.b) == 0 &&
                                             (on_segment(q.a, p.a, p.b) && !(q.a == at)) ;
                    shared = shared || (p_end && q_end && !collinear_overlap);
                }
            EXPECT_TRUE(shared) << n.what << ": hops " << p.hop << " and " << q.hop << " cross";
        }
    for (const piece &p : pieces)
        for (std::size_t s = 0; s < r.at.size(); s++) {
            auto h = in.hops[static_cast<std::size_t>(p.hop)];
            if (static_cast<int>(s) == h.first || static_cast<int>(s) == h.second)
                continue;
            EXPECT_FALSE(on_segment(r.at[s], p.a, p.b)) << n.what << ": hop " << p.hop
                                                        << " runs over station " << s;
        }

    // Bearings: within one octant for 95 % of hops, two for all.
    int within_one = 0;
    for (std::size_t h = 0; h < in.hops.size(); h++) {
        const plane_point &ga = in.stations[static_cast<std::size_t>(in.hops[h].first)];
        const plane_point &gb = in.stations[static_cast<std::size_t>(in.hops[h].second)];
        unit_point da = r.at[static_cast<std::size_t>(in.hops[h].first)];
        unit_point db = r.at[static_cast<std::size_t>(in.hops[h].second)];
        double off = angle_between(gb.x - ga.x, gb.y - ga.y, db.x - da.x, db.y - da.y);
        within_one += off <= M_PI / 4 + 1e-9;
        EXPECT_LE(off, M_PI / 2 + 1e-9) << n.what << ": hop " << h << " turned "
                                       << off * 180 / M_PI << " degrees";
    }
    EXPECT_GE(within_one * 100, 95 * static_cast<int>(in.hops.size()))
        << n.what << ": " << within_one << " of " << in.hops.size() << " hops within one octant";

    // The circular order of hops around each station as in geography.
    for (std::size_t s = 0; s < in.stations.size(); s++) {
        std::vector<std::pair<double, double>> around;  // geographic angle, drawn angle
        for (std::size_t h = 0; h < in.hops.size(); h++) {
            int o = in.hops[h].first == static_cast<int>(s) ? in.hops[h].second
                    : in.hops[h].second == static_cast<int>(s) ? in.hops[h].first : -1;
            if (o < 0)
                continue;
            const plane_point &g0 = in.stations[s], &g1 = in.stations[static_cast<std::size_t>(o)];
            unit_point first = r.bends[h].empty() ? r.at[static_cast<std::size_t>(o)]
                               : in.hops[h].first == static_cast<int>(s) ? r.bends[h].front() : r.bends[h].back();
            around.push_back({std::atan2(-(g1.y - g0.y), g1.x - g0.x),
                              std::atan2(-(first.y - r.at[s].y), first.x - r.at[s].x)});
        }
        if (around.size() < 3)
            continue;
        std::sort(around.begin(), around.end());
        std::vector<double> drawn;
        for (auto &p : around)
            drawn.push_back(p.second);
        // The drawn angles, in geographic order, turn counter-clockwise once around.
        int descents = 0;
        for (std::size_t i = 0; i < drawn.size(); i++)
            descents += drawn[(i + 1) % drawn.size()] <= drawn[i];
        EXPECT_EQ(descents, 1) << n.what << ": the hops around station " << s << " are reordered";
    }
}

}  // namespace

TEST(FeedLayout, GeneratedNetworksBecomeMetroMaps)
{
    for (const network &n : {grid_network(), ring_with_spokes(), line_with_branches(), dense_trunk()})
        expect_a_metro_map(n);
}

TEST(FeedLayout, AStationOfMoreHopsThanDirectionsIsToldNotDrawnWrong)
{
    layout_input in;
    in.stations.push_back({0, 0});
    for (int k = 0; k < 9; k++) {
        in.stations.push_back({1000 * std::cos(k * 0.7), 1000 * std::sin(k * 0.7)});
        in.hops.push_back({0, k + 1});
    }
    layout_result r = lay_out(in);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure.rfind("no grid path for the hops from station 0 to station ", 0), 0u)
        << r.failure;

    layout_result none = lay_out(layout_input{});
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.at.empty());
}

namespace {

// The hops from station a to station b of a network without cycles.
std::vector<int> hops_between(const layout_input &in, int a, int b)
{
    std::vector<int> via(in.stations.size(), -1);  // the hop each station was reached by
    std::vector<int> queue{a};
    std::vector<bool> seen(in.stations.size(), false);
    seen[static_cast<std::size_t>(a)] = true;
    for (std::size_t k = 0; k < queue.size(); k++)
        for (std::size_t h = 0; h < in.hops.size(); h++) {
            int s = queue[k], o = in.hops[h].first == s ? in.hops[h].second : in.hops[h].second == s ? in.hops[h].first : -1;
            if (o >= 0 && !seen[static_cast<std::size_t>(o)]) {
                seen[static_cast<std::size_t>(o)] = true;
                via[static_cast<std::size_t>(o)] = static_cast<int>(h);
                queue.push_back(o);
            }
        }
    std::vector<int> out;
    for (int s = b; s != a;) {
        int h = via[static_cast<std::size_t>(s)];
        out.push_back(h);
        s = in.hops[static_cast<std::size_t>(h)].first == s ? in.hops[static_cast<std::size_t>(h)].second : in.hops[static_cast<std::size_t>(h)].first;
    }
    return out;
}

}  // namespace

// Six lines along the dense trunk, each from a leaf at the west end to one at the east end:
// matched north to north they need no crossing and keep one order, north on the left looking
// east, along the whole trunk; matched north to south every pair crosses once, and the trunk
// still holds one order from end to end.
TEST(FeedLayout, LinesAlongASharedTrunkKeepOneOrderAndCrossOnlyWhereGeographyMakesThem)
{
    network n = dense_trunk();
    layout_result r = lay_out(n.in);
    ASSERT_TRUE(r.ok) << r.failure;
    std::vector<int> degree(n.in.stations.size(), 0);
    for (const auto &h : n.in.hops) {
        degree[static_cast<std::size_t>(h.first)]++;
        degree[static_cast<std::size_t>(h.second)]++;
    }
    std::vector<int> west, east;  // leaves, north first
    for (std::size_t s = 0; s < degree.size(); s++)
        if (degree[s] == 1)
            (n.in.stations[s].x < 0 ? west : east).push_back(static_cast<int>(s));
    auto north_first = [&](int a, int b) {
        return n.in.stations[static_cast<std::size_t>(a)].y < n.in.stations[static_cast<std::size_t>(b)].y;
    };
    std::sort(west.begin(), west.end(), north_first);
    std::sort(east.begin(), east.end(), north_first);
    ASSERT_EQ(west.size(), 6u);
    ASSERT_EQ(east.size(), 6u);

    for (bool crossed : {false, true}) {
        SCOPED_TRACE(crossed ? "north matched to south" : "north matched to north");
        order_input in;
        in.at = r.at;
        in.hops = n.in.hops;
        in.bends = r.bends;
        for (std::size_t k = 0; k < 6; k++)
            in.lines.push_back(hops_between(n.in, west[k], east[crossed ? 5 - k : k]));
        line_order o = order_lines(in);
        EXPECT_EQ(o.crossings, crossed ? 15 : 0);
        // The trunk's hops join stations 0 to 9 from west to east.
        std::vector<int> first;
        for (std::size_t h = 0; h < n.in.hops.size(); h++) {
            auto hop = n.in.hops[h];
            if (hop.first > 9 || hop.second > 9)
                continue;
            std::vector<int> looking_east = o.on[h];
            if (hop.first > hop.second)
                std::reverse(looking_east.begin(), looking_east.end());
            ASSERT_EQ(looking_east.size(), 6u) << "hop " << h;
            if (first.empty())
                first = looking_east;
            EXPECT_EQ(looking_east, first) << "the order changes on hop " << h;
            if (!crossed) {
                EXPECT_EQ(looking_east, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "hop " << h;
            }
        }
    }
}

// A transfer whose lines leave north (two side by side), north-west and south-east (two side by
// side), south and south-west: east, its label meets the south-east pair at any grid, and the
// one clear place is north-east, between the pair going north and the open east. It is clear
// as draw measures lines to a label, and feed measured them a pixel and a half wider.
TEST(FeedLayout, ALabelTakesTheCornerBesideABundleThatDrawFindsClear)
{
    feed_network net;
    for (const char *name : {"Hub", "North", "Northwest", "Southeast", "South", "Southwest"})
        net.stations.push_back({name, 0, 0, -1, {}, {}});
    const struct {
        const char *label;
        int to;
    } lines[] = {{"F", 1}, {"G", 1}, {"A", 2}, {"A", 3}, {"C", 2}, {"C", 3}, {"D", 4}, {"E", 5}};
    std::vector<std::pair<int, int>> hops{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
    for (const char *label : {"F", "G", "A", "C", "D", "E"}) {
        feed_line l;
        l.label = label;
        for (const auto &c : lines)
            if (std::string(c.label) == label) {
                l.patterns.push_back({{0, c.to}, 1});
                l.paths.push_back({0, c.to});
            }
        net.lines.push_back(l);
    }
    layout_result layout;
    layout.ok = true;
    layout.at = {{0, 0}, {0, -6}, {-6, -6}, {6, 6}, {0, 6}, {-6, 6}};
    layout.bends.assign(hops.size(), {});
    text_measure measure;
    measure.width = [](face, const std::string &t) { return static_cast<int>(t.size()) * 8; };
    measure.skip = [](face) { return 18; };
    map_text out = make_sources(net, layout, hops, measure, feed_map_options{});
    EXPECT_EQ(out.crowded, std::vector<std::string>{});
    std::size_t at = out.map.find("\nstation Hub ");
    ASSERT_NE(at, std::string::npos) << out.map;
    std::istringstream record(out.map.substr(at + 1, out.map.find('\n', at + 1) - at - 1));
    std::string key, name, x, y, side;
    record >> key >> name >> x >> y >> side;
    EXPECT_EQ(side, "ne");
}

// A path that bends out past every station still lies inside the picture the sources give,
// and the lines on a shared hop are written as one bundle in their order.
TEST(FeedLayout, SourcesHoldEveryBendAndTheBundleOfASharedHop)
{
    feed_network net;
    for (const char *name : {"North", "South"})
        net.stations.push_back({name, 0, 0, -1, {}, {}});
    for (const char *label : {"A", "B"}) {
        feed_line l;
        l.label = label;
        l.patterns.push_back({{0, 1}, 1});
        l.paths.push_back({0, 1});
        net.lines.push_back(l);
    }
    std::vector<std::pair<int, int>> hops{{0, 1}};
    layout_result layout;
    layout.ok = true;
    layout.at = {{0, 0}, {0, 40}};
    layout.bends = {{{-20, 20}}};   // far to the west of both stations
    text_measure measure;
    measure.width = [](face, const std::string &t) { return static_cast<int>(t.size()) * 8; };
    measure.skip = [](face) { return 18; };
    map_text out = make_sources(net, layout, hops, measure, feed_map_options{});

    std::istringstream records(out.map);
    std::string line;
    int width = 0, height = 0, grid = 0, bends = 0, bundles = 0;
    while (std::getline(records, line)) {
        std::istringstream w(line);
        std::string key;
        w >> key;
        if (key == "size")
            w >> width >> height;
        else if (key == "grid")
            w >> grid;
        else if (key == "bundle") {
            EXPECT_EQ(line, "bundle North South L1 L2");
            bundles++;
        } else if (key == "path") {
            std::string item;
            while (w >> item)
                if (item[0] == '@') {
                    int x = 0, y = 0;
                    ASSERT_EQ(std::sscanf(item.c_str(), "@%d,%d", &x, &y), 2) << item;
                    EXPECT_GE(x * grid, 0) << line;
                    EXPECT_LE(x * grid, width) << line;
                    EXPECT_GE(y * grid, 0) << line;
                    EXPECT_LE(y * grid, height) << line;
                    bends++;
                }
        }
    }
    EXPECT_EQ(bends, 2);
    EXPECT_EQ(bundles, 1);
}

// How near a line's piece comes to a label's box: round the box's corners, not across a
// square grown by the distance, which would forbid every place beside a transfer.
TEST(FeedLayout, APieceIsMeasuredToALabelRoundTheBoxsCorners)
{
    struct near_case {
        const char *what;
        double ax, ay, bx, by;
        double distance;
    };
    // The box: x 10..30, y 10..20.
    const std::vector<near_case> cases = {
        {"through the box", 0, 15, 40, 15, 0},
        {"inside the box", 12, 12, 14, 14, 0},
        {"along its top, above", 0, 5, 40, 5, 5},
        {"beside its right side", 35, 0, 35, 40, 5},
        {"a diagonal ending short of its top-left corner", 0, 0, 7, 7, std::hypot(3, 3)},
        {"a diagonal past its bottom-right corner", 45, 10, 25, 30, 5 / std::sqrt(2.0)},
        {"a diagonal through its corner", 40, 10, 20, 30, 0},
        {"a piece of no length off its corner", 34, 24, 34, 24, std::hypot(4, 4)},
    };
    for (const near_case &c : cases)
        EXPECT_NEAR(segment_box_distance(c.ax, c.ay, c.bx, c.by, 10, 10, 20, 10), c.distance, 1e-9)
            << c.what;
}

// The figures feed prints: on the generated networks every promise holds; a layout that turns
// one hop round and swaps two hops at a junction is told so.
TEST(FeedLayout, FiguresCountTheHopsOffTheirBearingAndTheJunctionsReordered)
{
    for (const network &n : {grid_network(), ring_with_spokes(), line_with_branches(), dense_trunk()}) {
        layout_result r = lay_out(n.in);
        ASSERT_TRUE(r.ok) << n.what;
        layout_figures f = figures_of(n.in, r);
        EXPECT_EQ(f.pairs, static_cast<int>(n.in.hops.size())) << n.what;
        EXPECT_GE(f.within_one * 100, 95 * f.pairs) << n.what;
        EXPECT_EQ(f.within_two, f.pairs) << n.what;
        EXPECT_GT(f.junctions, 0) << n.what;
        EXPECT_EQ(f.order_kept, f.junctions) << n.what;
    }
    // A station with neighbours east, north and west, drawn with north and west swapped and
    // the east one drawn south-west of it.
    layout_input in;
    in.stations = {{0, 0}, {1000, 0}, {0, -1000}, {-1000, 0}};
    in.hops = {{0, 1}, {0, 2}, {0, 3}};
    layout_result r;
    r.ok = true;
    r.at = {{0, 0}, {-2, 2}, {-2, 0}, {0, -2}};
    r.bends.assign(3, {});
    layout_figures f = figures_of(in, r);
    EXPECT_EQ(f.pairs, 3);
    EXPECT_EQ(f.within_one, 0);
    EXPECT_EQ(f.within_two, 2);
    EXPECT_EQ(f.junctions, 1);
    EXPECT_EQ(f.order_kept, 0);
}

// A chain's stations along its path: each hop turned as little from its bearing as the path
// allows, rather than at equal steps that put a hop round the path's corner.
TEST(FeedLayout, StationsAlongAPathKeepTheirHopsBearings)
{
    // A path 8 steps east, then 8 north; three stations: the middle one lies at the corner in
    // geography, and equal steps would put it there too; five stations, the second and fourth
    // at the quarter points east and north.
    std::vector<unit_point> steps;
    for (int x = 0; x <= 8; x++)
        steps.push_back({x, 0});
    for (int y = 1; y <= 8; y++)
        steps.push_back({8, -y});
    // Equal steps would draw a hop round the corner, or along the other leg.
    const std::vector<std::pair<const char *, std::vector<plane_point>>> cases = {
        {"east then north, the middle station at the corner", {{0, 0}, {800, 0}, {800, -800}}},
        {"three hops east, one north", {{0, 0}, {300, 0}, {600, 0}, {800, 0}, {800, -800}}},
        {"one hop east, three north", {{0, 0}, {800, 0}, {800, -300}, {800, -600}, {800, -800}}},
        {"two east, two north", {{0, 0}, {400, 0}, {800, 0}, {800, -400}, {800, -800}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<std::size_t> at = stations_along(steps, c.second, 2);
        ASSERT_EQ(at.size(), c.second.size());
        EXPECT_EQ(at.front(), 0u);
        EXPECT_EQ(at.back(), steps.size() - 1);
        for (std::size_t i = 0; i + 1 < at.size(); i++) {
            unit_point p = steps[at[i]], q = steps[at[i + 1]];
            EXPECT_GE(std::max(std::abs(q.x - p.x), std::abs(q.y - p.y)), 2) << "hop " << i;
            double off = angle_between(c.second[i + 1].x - c.second[i].x, c.second[i + 1].y - c.second[i].y,
                                       q.x - p.x, q.y - p.y);
            EXPECT_LE(off, M_PI / 4 + 1e-9) << "hop " << i << " turned " << off * 180 / M_PI << " degrees";
        }
    }
    // Stations too many for the path at two units apart: as evenly as it goes.
    std::vector<unit_point> short_path{{0, 0}, {1, 0}, {2, 0}};
    EXPECT_EQ(stations_along(short_path, {{0, 0}, {100, 0}, {200, 0}}, 2), (std::vector<std::size_t>{0, 1, 2}));
}

namespace {

// The stations of a network without cycles from station a to station b, in order.
std::vector<int> stations_between(const layout_input &in, int a, int b)
{
    std::vector<int> out{a};
    int s = a;
    std::vector<int> hops = hops_between(in, a, b);
    for (auto h = hops.rbegin(); h != hops.rend(); ++h) {
        s = in.hops[static_cast<std::size_t>(*h)].first == s ? in.hops[static_cast<std::size_t>(*h)].second
                                                             : in.hops[static_cast<std::size_t>(*h)].first;
        out.push_back(s);
    }
    return out;
}

}  // namespace

// The dense trunk as feed writes it: six lines side by side on the trunk, every label in a
// clear place. Beside a bundle of six no place was clear while labels stood as near as beside
// one line and lines were measured to them across a square.
TEST(FeedLayout, EveryLabelOfADenseTrunkFindsAClearPlace)
{
    network n = dense_trunk();
    layout_result r = lay_out(n.in);
    ASSERT_TRUE(r.ok) << r.failure;
    std::vector<int> degree(n.in.stations.size(), 0);
    for (const auto &h : n.in.hops) {
        degree[static_cast<std::size_t>(h.first)]++;
        degree[static_cast<std::size_t>(h.second)]++;
    }
    std::vector<int> west, east;
    for (std::size_t s = 0; s < degree.size(); s++)
        if (degree[s] == 1)
            (n.in.stations[s].x < 0 ? west : east).push_back(static_cast<int>(s));
    auto north_first = [&](int a, int b) {
        return n.in.stations[static_cast<std::size_t>(a)].y < n.in.stations[static_cast<std::size_t>(b)].y;
    };
    std::sort(west.begin(), west.end(), north_first);
    std::sort(east.begin(), east.end(), north_first);
    ASSERT_EQ(west.size(), 6u);

    feed_network net;
    for (std::size_t s = 0; s < n.in.stations.size(); s++)
        net.stations.push_back({"Station " + std::to_string(s), 0, 0, -1, {}, {}});
    for (std::size_t k = 0; k < 6; k++) {
        feed_line l;
        l.label = std::to_string(k + 1);
        std::vector<int> path = stations_between(n.in, west[k], east[k]);
        l.patterns.push_back({path, 1});
        l.paths.push_back(path);
        net.lines.push_back(l);
    }
    text_measure measure;
    measure.width = [](face f, const std::string &t) {
        return static_cast<int>(t.size()) * (f == face::title ? 14 : 8);
    };
    measure.skip = [](face f) { return f == face::title ? 30 : 18; };
    map_text out = make_sources(net, r, n.in.hops, measure, feed_map_options{});
    EXPECT_TRUE(out.crowded.empty()) << out.crowded.size() << " labels crowded, the first "
                                     << (out.crowded.empty() ? "" : out.crowded[0]);
    EXPECT_FALSE(out.too_large);
    EXPECT_EQ(out.crossings, 0);
    // The trunk's nine hops, each one bundle of the six lines.
    std::size_t at = 0;
    int six = 0;
    while ((at = out.map.find("\nbundle ", at)) != std::string::npos) {
        std::size_t end = out.map.find('\n', at + 1);
        std::istringstream w(out.map.substr(at + 1, end - at - 1));
        std::vector<std::string> words;
        for (std::string x; w >> x;)
            words.push_back(x);
        six += words.size() == 3 + 6;
        at = end;
    }
    EXPECT_EQ(six, 9);
}
