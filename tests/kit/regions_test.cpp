// Networks over one map's limits cut into regions and an overview, on generated networks.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/feed/regions.h"

namespace {

// A network of stations on a plane of degrees, and lines each one path run both ways.
struct net_maker {
    feed_network net;
    std::map<std::pair<int, int>, int> at;  // grid position -> station

    int station(int x, int y)
    {
        auto found = at.find({x, y});
        if (found != at.end())
            return found->second;
        feed_station s;
        s.name = "S" + std::to_string(x) + "_" + std::to_string(y);
        s.lat = 37.0 - 0.005 * y;
        s.lon = 127.0 + 0.006 * x;
        s.page = {"page of " + s.name};
        net.stations.push_back(s);
        return at[{x, y}] = static_cast<int>(net.stations.size()) - 1;
    }
    void line(const std::vector<std::pair<int, int>> &points)
    {
        feed_line l;
        l.route = static_cast<int>(net.lines.size());
        l.label = std::to_string(net.lines.size() + 1);
        std::vector<int> path;
        for (const auto &p : points)
            path.push_back(station(p.first, p.second));
        l.paths.push_back(path);
        l.patterns.push_back({path, 10});
        net.lines.push_back(l);
    }
};

// A long line of 600 stations.
feed_network long_line()
{
    net_maker m;
    std::vector<std::pair<int, int>> p;
    for (int i = 0; i < 600; i++)
        p.push_back({i, (i / 40) % 2 ? 40 - i % 40 : i % 40});
    m.line(p);
    return m.net;
}

// A grid of 12 lines across and 12 down, every crossing shared.
feed_network grid_of_lines()
{
    net_maker m;
    for (int r = 0; r < 12; r++) {
        std::vector<std::pair<int, int>> across, down;
        for (int k = 0; k < 24; k++) {
            across.push_back({k, 2 * r});
            down.push_back({2 * r, k});
        }
        m.line(across);
        m.line(down);
    }
    return m.net;
}

// Eight lines through one trunk of 20 stations, each on to branches of its own: a dense core.
feed_network dense_core()
{
    net_maker m;
    for (int l = 0; l < 8; l++) {
        std::vector<std::pair<int, int>> p;
        // the branches far enough apart that no station is a short walk from another's
        for (int k = 30; k > 0; k--)
            p.push_back({-k, 100 + (l - 4) * 8});
        for (int k = 0; k < 20; k++)
            p.push_back({k, 100});
        for (int k = 1; k <= 30; k++)
            p.push_back({19 + k, 100 + (l - 4) * 8});
        m.line(p);
    }
    return m.net;
}

// A ring of 300 stations and a line of 40 across it.
feed_network ring_and_line()
{
    net_maker m;
    std::vector<std::pair<int, int>> ring;
    for (int k = 0; k < 75; k++) ring.push_back({k, 0});
    for (int k = 0; k < 75; k++) ring.push_back({75, k});
    for (int k = 75; k > 0; k--) ring.push_back({k, 75});
    for (int k = 75; k > 0; k--) ring.push_back({0, k});
    ring.push_back(ring.front());
    m.line(ring);
    std::vector<std::pair<int, int>> across;
    for (int k = -20; k <= 20; k++)
        across.push_back({k, 37});
    m.line(across);
    return m.net;
}

struct generated {
    const char *name;
    std::function<feed_network()> make;
};

const generated networks[] = {
    {"long line", long_line},
    {"grid of lines", grid_of_lines},
    {"dense core", dense_core},
    {"ring and a line", ring_and_line},
};

std::set<std::pair<int, int>> hops_of(const feed_network &net, const std::vector<int> &origin)
{
    std::set<std::pair<int, int>> out;
    for (const std::pair<int, int> &h : network_hops(net)) {
        int a = origin[static_cast<std::size_t>(h.first)], b = origin[static_cast<std::size_t>(h.second)];
        out.insert({std::min(a, b), std::max(a, b)});
    }
    return out;
}

bool connected_by_hops(const feed_network &net, const std::vector<int> &owned)
{
    std::set<int> in(owned.begin(), owned.end()), seen{owned.front()};
    std::vector<int> todo{owned.front()};
    std::set<std::pair<int, int>> hops(hops_of(net, [&] {
        std::vector<int> id;
        for (std::size_t s = 0; s < net.stations.size(); s++)
            id.push_back(static_cast<int>(s));
        return id;
    }()));
    while (!todo.empty()) {
        int s = todo.back();
        todo.pop_back();
        for (const auto &h : hops)
            for (int t : {h.first == s ? h.second : -1, h.second == s ? h.first : -1})
                if (t >= 0 && in.count(t) && seen.insert(t).second)
                    todo.push_back(t);
    }
    return seen.size() == in.size();
}

// Where a line's trips end; a ring has none.
std::set<int> termini_of(const feed_line &l)
{
    std::set<int> out;
    for (const feed_pattern &p : l.patterns)
        if (p.stations.front() != p.stations.back()) {
            out.insert(p.stations.front());
            out.insert(p.stations.back());
        }
    return out;
}

}  // namespace

TEST(FeedRegions, EveryRegionIsConnectedUnderTheLimitAndEveryStationInOne)
{
    for (const generated &g : networks)
        for (int most : {256, 60}) {
            SCOPED_TRACE(std::string(g.name) + ", at most " + std::to_string(most));
            feed_network net = g.make();
            ASSERT_GT(net.stations.size(), 256u);
            std::vector<std::vector<int>> regions = split_regions(net, most);
            std::vector<int> times(net.stations.size(), 0);
            std::size_t largest = 0;
            for (const std::vector<int> &r : regions) {
                ASSERT_FALSE(r.empty());
                EXPECT_LE(region_stations(net, r).size(), static_cast<std::size_t>(most));
                EXPECT_TRUE(connected_by_hops(net, r));
                largest = std::max(largest, r.size());
                for (int s : r)
                    times[static_cast<std::size_t>(s)]++;
            }
            for (std::size_t s = 0; s < times.size(); s++)
                EXPECT_EQ(times[s], 1) << net.stations[s].name;
            // Balanced: no more than twice the regions the stations need at the least.
            std::size_t least = (net.stations.size() + static_cast<std::size_t>(most) - 1) / static_cast<std::size_t>(most);
            EXPECT_LE(regions.size(), 2 * least + 1);
            EXPECT_GE(largest, static_cast<std::size_t>(most) / 4);
        }
}

TEST(FeedRegions, ARegionsMapDrawsItsHopsAndEndsItsLinesMoreWhereTheyGoOn)
{
    for (const generated &g : networks) {
        SCOPED_TRACE(g.name);
        feed_network net = g.make();
        std::vector<int> whole_ids;
        for (std::size_t s = 0; s < net.stations.size(); s++)
            whole_ids.push_back(static_cast<int>(s));
        std::set<std::pair<int, int>> all_hops = hops_of(net, whole_ids), drawn;
        std::vector<int> on_maps(net.stations.size(), 0);
        for (const std::vector<int> &owned : split_regions(net, 100)) {
            region_map m = region_of(net, owned);
            ASSERT_EQ(m.origin.size(), m.net.stations.size());
            EXPECT_LE(m.net.stations.size(), 100u);
            std::set<int> mine(owned.begin(), owned.end());
            for (std::size_t s = 0; s < m.origin.size(); s++) {
                const feed_station &whole = net.stations[static_cast<std::size_t>(m.origin[s])];
                EXPECT_EQ(m.net.stations[s].name, whole.name);
                EXPECT_EQ(m.net.stations[s].page, whole.page);  // a station on two maps: its page on both
                on_maps[static_cast<std::size_t>(m.origin[s])]++;
            }
            for (const std::pair<int, int> &h : hops_of(m.net, m.origin)) {
                EXPECT_TRUE(all_hops.count(h));
                // every hop drawn here has a station of the region
                EXPECT_TRUE(mine.count(h.first) || mine.count(h.second));
                drawn.insert(h);
            }
            for (const feed_line &l : m.net.lines) {
                const feed_line &whole = net.lines[static_cast<std::size_t>(l.route)];
                std::set<int> termini;
                for (int t : termini_of(whole))
                    termini.insert(t);
                std::set<int> beyond(l.beyond.begin(), l.beyond.end());
                for (const std::vector<int> &p : l.paths) {
                    ASSERT_GE(p.size(), 2u);
                    if (p.front() == p.back())
                        continue;           // a ring drawn whole
                    for (int end : {p.front(), p.back()}) {
                        int o = m.origin[static_cast<std::size_t>(end)];
                        bool real_end = termini.count(o) > 0;
                        // An end is `more` exactly where the line goes on past this map.
                        EXPECT_EQ(beyond.count(end) > 0, !real_end) << whole.label << " at " << net.stations[static_cast<std::size_t>(o)].name;
                    }
                }
            }
        }
        EXPECT_EQ(drawn, all_hops);         // every hop on some map
        for (std::size_t s = 0; s < on_maps.size(); s++)
            EXPECT_GE(on_maps[s], 1) << net.stations[s].name;
    }
}

TEST(FeedRegions, TheOverviewHoldsTheTransferStationsAndTerminiInTheirOrder)
{
    const struct {
        const char *name;
        std::function<feed_network()> make;
        std::size_t stations;
    } cases[] = {
        {"long line", long_line, 2},            // its two termini
        {"grid of lines", grid_of_lines, 12 * 12 + 2 * 12},  // the crossings, and the ends off them
        {"dense core", dense_core, 2 + 16},     // the trunk's two ends and each branch's end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        feed_network net = c.make();
        region_map o = overview_of(net);
        EXPECT_TRUE(o.overview);
        EXPECT_EQ(o.id, "overview");
        EXPECT_EQ(o.net.stations.size(), c.stations);
        std::set<int> in(o.origin.begin(), o.origin.end());
        for (const feed_line &l : net.lines)
            for (int t : termini_of(l))
                EXPECT_TRUE(in.count(t)) << net.stations[static_cast<std::size_t>(t)].name;
        // Each line passes its overview stations in the order it runs them.
        ASSERT_EQ(o.net.lines.size(), net.lines.size());
        for (std::size_t li = 0; li < net.lines.size(); li++) {
            std::vector<int> expected;
            for (int s : net.lines[li].paths[0])
                if (in.count(s))
                    expected.push_back(s);
            ASSERT_EQ(o.net.lines[li].paths.size(), 1u);
            std::vector<int> got;
            for (int s : o.net.lines[li].paths[0])
                got.push_back(o.origin[static_cast<std::size_t>(s)]);
            EXPECT_EQ(got, expected);
            EXPECT_TRUE(o.net.lines[li].beyond.empty());
        }
    }
}

TEST(FeedRegions, RegionsAreNamedAfterWhereTheyLieAndOrderedNorthToSouth)
{
    net_maker m;
    // A cross: arms to the north, south, east and west, and its middle.
    std::vector<std::pair<int, int>> across, down;
    for (int k = -30; k <= 30; k++) {
        across.push_back({k, 0});
        down.push_back({0, k});
    }
    m.line(across);
    m.line(down);
    auto arm = [&](int dx, int dy) {
        std::vector<int> out;
        for (int k = 8; k <= 30; k++)
            out.push_back(m.station(dx * k, dy * k));
        return out;
    };
    std::vector<int> middle;
    for (int k = -7; k <= 7; k++) {
        middle.push_back(m.station(k, 0));
        if (k)
            middle.push_back(m.station(0, k));
    }
    std::vector<region_map> regions;
    for (const std::vector<int> &owned : {arm(1, 0), arm(0, 1), middle, arm(-1, 0), arm(0, -1)})
        regions.push_back(region_of(m.net, owned));
    std::vector<std::size_t> order = name_regions(m.net, &regions);
    std::vector<std::string> got;
    for (std::size_t k : order)
        got.push_back(regions[k].name + " " + regions[k].id);
    // y grows to the south
    EXPECT_EQ(got, (std::vector<std::string>{"북부 north", "서부 west", "중부 centre", "동부 east", "남부 south"}));

    // Several on one side are numbered north to south.
    std::vector<int> far_north, near_north = arm(0, -1);
    far_north.assign(near_north.begin() + 11, near_north.end());
    near_north.resize(11);
    std::vector<region_map> north = {region_of(m.net, near_north), region_of(m.net, far_north),
                                     region_of(m.net, arm(0, 1))};
    order = name_regions(m.net, &north);
    got.clear();
    for (std::size_t k : order)
        got.push_back(north[k].name + " " + north[k].id);
    EXPECT_EQ(got, (std::vector<std::string>{"북부 1 north-1", "북부 2 north-2", "남부 south"}));
}

namespace {

text_measure fake_measure()
{
    text_measure m;
    m.width = [](face f, const std::string &text) { return static_cast<int>(text.size()) * (f == face::title ? 12 : 7); };
    m.skip = [](face f) { return f == face::title ? 30 : 17; };
    return m;
}

bool is_id(const std::string &id)
{
    if (id.empty())
        return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

}  // namespace

TEST(FeedRegions, PlannedMapsAreTheOverviewFirstThenRegionsUnderTheLimits)
{
    net_maker m;
    std::vector<std::pair<int, int>> a, b;
    for (int k = 0; k < 60; k++) {
        a.push_back({k, 30});
        b.push_back({30, k});
    }
    m.line(a);
    m.line(b);
    feed_map_options base;
    base.name = "가람 교통";
    map_plan plan = plan_maps(m.net, fake_measure(), base, 40, 21);
    ASSERT_EQ(plan.failure, "");
    EXPECT_EQ(plan.no_overview, "");
    ASSERT_GE(plan.maps.size(), 4u);
    EXPECT_TRUE(plan.maps[0].map.overview);
    EXPECT_EQ(plan.maps[0].map.id, "overview");
    EXPECT_NE(plan.maps[0].text.map.find("\nname 가람_교통\n"), std::string::npos) << plan.maps[0].text.map;
    std::set<std::string> ids;
    std::vector<int> owners(m.net.stations.size(), 0);
    for (std::size_t k = 0; k < plan.maps.size(); k++) {
        const laid_map &l = plan.maps[k];
        EXPECT_EQ(l.map.overview, k == 0);
        EXPECT_TRUE(is_id(l.map.id)) << l.map.id;
        EXPECT_TRUE(ids.insert(l.map.id).second) << l.map.id;
        EXPECT_TRUE(l.layout.ok);
        EXPECT_FALSE(l.text.too_large);
        EXPECT_LE(l.map.net.stations.size(), 40u);
        if (k > 0) {
            for (int s : l.map.owned)
                owners[static_cast<std::size_t>(s)]++;
            EXPECT_NE(l.text.map.find("\nname 가람_" + l.map.name.substr(0, l.map.name.find(' '))), std::string::npos)
                << l.text.map.substr(0, 200);
            EXPECT_NE(l.text.map.find("\ntitle 가람 교통 " + l.map.name + "\n"), std::string::npos);
        }
    }
    for (int o : owners)
        EXPECT_EQ(o, 1);

    // Too few maps for the network is told, not written short.
    map_plan short_of_maps = plan_maps(m.net, fake_measure(), base, 40, 3);
    EXPECT_EQ(short_of_maps.failure, "the network of 119 stations needs " +
                                         std::to_string(split_regions(m.net, 40).size() + 1) +
                                         " maps of at most 40 stations with the overview, and the viewer "
                                         "shows at most 3");

    // Under the limits it stays one map, as before.
    map_plan one = plan_maps(m.net, fake_measure(), base, 256, 21);
    ASSERT_EQ(one.maps.size(), 1u);
    EXPECT_EQ(one.maps[0].map.id, "feed");
    EXPECT_FALSE(one.maps[0].map.overview);
}

TEST(FeedRegions, PartsApartAreCutApartAndAShortWalkHoldsARegionTogether)
{
    for (double gap : {0.0005, 0.2}) {              // degrees of latitude: about 55 m, 22 km
        SCOPED_TRACE(gap);
        net_maker m;
        std::vector<std::pair<int, int>> a, b;
        for (int k = 0; k < 30; k++) {
            a.push_back({k, 0});
            b.push_back({k, 1});
        }
        m.line(a);
        m.line(b);
        for (std::size_t s = 0; s < m.net.stations.size(); s++)
            if (m.net.stations[s].name.back() == '1')
                m.net.stations[s].lat = 37.0 - gap;
        std::vector<std::vector<int>> regions = split_regions(m.net, 256);
        EXPECT_EQ(regions.size(), gap < 0.01 ? 1u : 2u);
    }
}

namespace {

// Two lines across each other at stations of one interchange that the feed keeps apart: line 1
// west to east through W, line 2 north to south through N, about 30 m from W; or each line
// only up to its station there.
struct interchange {
    net_maker m;
    int w = -1, n = -1;
};

interchange crossing_lines(bool change, const char *n_name, bool line_1_stops_at_n, bool ends)
{
    interchange x;
    std::vector<int> across, down;
    for (int k = -10; k <= (ends ? 0 : 10); k++)
        across.push_back(x.m.station(k, 0));
    x.w = x.m.station(0, 0);
    feed_station n = x.m.net.stations[static_cast<std::size_t>(x.w)];
    n.name = n_name;
    n.lat += 0.0003;
    n.page = {"[첫차·막차]", "2 북 방면: 평일 05:30", "[환승 시간]", "2에서 1(으)로: 최소 4분"};
    x.m.net.stations[static_cast<std::size_t>(x.w)].page = {"[첫차·막차]", "1 동 방면: 평일 05:40", "[환승 시간]",
                                                             "2에서 1(으)로: 최소 4분"};
    x.n = static_cast<int>(x.m.net.stations.size());
    x.m.net.stations.push_back(n);
    for (int k = ends ? 0 : -10; k <= 10; k++)
        down.push_back(k == 0 ? x.n : x.m.station(0, k));
    if (line_1_stops_at_n)
        across.insert(across.begin() + 11, x.n);
    for (const std::vector<int> &p : {across, down}) {
        feed_line l;
        l.route = static_cast<int>(x.m.net.lines.size());
        l.label = std::to_string(l.route + 1);
        l.paths.push_back(p);
        l.patterns.push_back({p, 10});
        x.m.net.lines.push_back(l);
    }
    if (change)
        x.m.net.changes.push_back({x.w, x.n});
    return x;
}

}  // namespace

TEST(FeedRegions, TheOverviewDrawsTheStationsOfOneInterchangeAsOne)
{
    const struct {
        const char *name;
        bool change;             // transfers.txt joins W and N
        const char *n_name;
        bool line_1_stops_at_n;
        bool ends;               // each line ends there
        bool one;
    } cases[] = {
        {"joined by a transfer", true, "N", false, false, true},
        {"ends of one name a walk apart", false, "S0_0", false, true, true},
        {"of one name, but no transfer station", false, "S0_0", false, false, false},
        {"ends neither joined nor of one name", false, "N", false, true, false},
        {"a line stops at both", true, "N", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        interchange x = crossing_lines(c.change, c.n_name, c.line_1_stops_at_n, c.ends);
        region_map o = overview_of(x.m.net);
        std::set<int> owned(o.owned.begin(), o.owned.end());
        if (!c.one) {
            // Each its own station where it is a transfer station at all; none stands for two.
            EXPECT_EQ(o.net.stations.size(), o.owned.size());
            continue;
        }
        // The ends and the interchange, which both lines pass or end at.
        std::size_t ends = c.ends ? 2 : 4;
        ASSERT_EQ(o.net.stations.size(), ends + 1);
        EXPECT_TRUE(owned.count(x.w) && owned.count(x.n));
        EXPECT_EQ(o.owned.size(), ends + 2);
        int one = -1;
        for (std::size_t s = 0; s < o.origin.size(); s++)
            if (o.origin[s] == x.w || o.origin[s] == x.n)
                one = static_cast<int>(s);
        ASSERT_GE(one, 0);
        for (const feed_line &l : o.net.lines) {
            ASSERT_EQ(l.paths.size(), 1u);
            ASSERT_EQ(l.paths[0].size(), c.ends ? 2u : 3u);
            EXPECT_EQ(std::count(l.paths[0].begin(), l.paths[0].end(), one), 1);
        }
        // Halfway between the two, its page both pages' rows under each heading once.
        const feed_station &st = o.net.stations[static_cast<std::size_t>(one)];
        EXPECT_NEAR(st.lat, 37.00015, 1e-9);
        EXPECT_EQ(st.page, (std::vector<std::string>{"[첫차·막차]", "1 동 방면: 평일 05:40", "2 북 방면: 평일 05:30",
                                                     "[환승 시간]", "2에서 1(으)로: 최소 4분"}));
        EXPECT_TRUE(lay_out_crossing(layout_input_of(o.net)).ok);
    }
}

namespace {

// The drawn points of hop h of in, from its first station to its second.
std::vector<unit_point> drawn_hop(const layout_input &in, const layout_result &r, std::size_t h)
{
    std::vector<unit_point> p{r.at[static_cast<std::size_t>(in.hops[h].first)]};
    p.insert(p.end(), r.bends[h].begin(), r.bends[h].end());
    p.push_back(r.at[static_cast<std::size_t>(in.hops[h].second)]);
    return p;
}

}  // namespace

TEST(FeedRegions, HopsThatCrossWithNoStationAreLaidOutCrossingThere)
{
    // A ring of 16 stations and a line from inside it to outside, across the hop from the
    // ring's station 15 to its station 0 with no station there, as an overview's long hops do.
    layout_input in;
    const int ring = 16;
    for (int k = 0; k < ring; k++) {
        double a = 2 * M_PI * (k + 0.5) / ring;
        in.stations.push_back({4000 * std::cos(a), -4000 * std::sin(a)});
        in.hops.push_back({k, (k + 1) % ring});
    }
    for (int k = 0; k < 5; k++) {
        in.stations.push_back({1500.0 * k, 0});
        if (k)
            in.hops.push_back({ring + k - 1, ring + k});
    }
    layout_result r = lay_out_crossing(in);
    ASSERT_TRUE(r.ok) << r.failure;
    ASSERT_EQ(r.at.size(), in.stations.size());
    ASSERT_EQ(r.bends.size(), in.hops.size());
    // Every piece octilinear.
    for (std::size_t h = 0; h < in.hops.size(); h++) {
        std::vector<unit_point> p = drawn_hop(in, r, h);
        for (std::size_t i = 0; i + 1 < p.size(); i++) {
            int dx = std::abs(p[i + 1].x - p[i].x), dy = std::abs(p[i + 1].y - p[i].y);
            EXPECT_TRUE(dx == 0 || dy == 0 || dx == dy) << "hop " << h;
        }
    }
    // The line's station inside the ring is drawn inside it, its last outside: the line
    // crosses the ring, at a point of both hops.
    std::vector<unit_point> around;
    for (int k = 0; k < ring; k++) {
        std::vector<unit_point> p = drawn_hop(in, r, static_cast<std::size_t>(k));
        around.insert(around.end(), p.begin(), p.end() - 1);
    }
    auto inside = [&](unit_point q) {
        bool in_it = false;
        for (std::size_t i = 0, j = around.size() - 1; i < around.size(); j = i++)
            if ((around[i].y > q.y) != (around[j].y > q.y) &&
                q.x < around[j].x + static_cast<double>(around[i].x - around[j].x) * (q.y - around[j].y) / (around[i].y - around[j].y))
                in_it = !in_it;
        return in_it;
    };
    EXPECT_TRUE(inside(r.at[static_cast<std::size_t>(ring)]));
    EXPECT_FALSE(inside(r.at[static_cast<std::size_t>(ring + 4)]));
    int shared = 0;
    for (std::size_t h = static_cast<std::size_t>(ring); h < in.hops.size(); h++)
        for (const unit_point &b : r.bends[h])
            for (const unit_point &c : r.bends[static_cast<std::size_t>(ring - 1)])
                shared += b == c;
    EXPECT_EQ(shared, 1);

    // Without a crossing it is lay_out() itself.
    layout_input alone = in;
    alone.hops.resize(static_cast<std::size_t>(ring));
    alone.stations.resize(static_cast<std::size_t>(ring));
    layout_result a = lay_out_crossing(alone), b = lay_out(alone);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.at, b.at);
    EXPECT_EQ(a.bends, b.bends);
}

TEST(FeedRegions, WithoutTheOverviewTheFirstRegionTakesTheWholeNameWhereTheMenuStaysOnTheScreen)
{
    // The grid's 168 transfer stations and ends are more than a map of 100 holds, at every
    // coarseness. The menu's column runs from its first name's width to twice that.
    const struct {
        const char *name;
        bool whole;
    } cases[] = {
        {"가람 교통", true},
        {"가람 교통 도시철도 공사", false},    // with a region's name over half the screen
    };
    feed_network net = grid_of_lines();
    text_measure measure = fake_measure();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        feed_map_options base;
        base.name = c.name;
        map_plan plan = plan_maps(net, measure, base, 100, 21);
        ASSERT_EQ(plan.failure, "");
        EXPECT_EQ(plan.no_overview, "the overview map of the network's 168 stations holds more than the 100 "
                                    "stations of a map; the maps are the regions'");
        ASSERT_GE(plan.maps.size(), 3u);
        std::vector<std::string> menus;
        for (const laid_map &l : plan.maps) {
            EXPECT_FALSE(l.map.overview);
            std::size_t at = l.text.map.find("\nname ");
            ASSERT_NE(at, std::string::npos);
            menus.push_back(l.text.map.substr(at + 6, l.text.map.find('\n', at + 1) - at - 6));
        }
        std::string whole = std::string(c.name) + " " + plan.maps[0].map.name;
        std::replace(whole.begin(), whole.end(), ' ', '_');
        EXPECT_EQ(menus[0] == whole, c.whole) << menus[0];
        int column = measure.width(face::label_bold, menus[0]);
        EXPECT_LE(2 * column, 480) << menus[0];
        for (const std::string &m : menus)
            EXPECT_LE(measure.width(face::label_bold, m), column) << m;
    }
}

TEST(FeedRegions, AChangeToAStationOnAnotherMapNamesThatMap)
{
    net_maker m;
    std::vector<std::pair<int, int>> a, b;
    for (int k = 0; k < 60; k++) {
        a.push_back({k, 30});
        b.push_back({30, k});
    }
    m.line(a);
    m.line(b);
    int from = m.station(2, 30), near = m.station(3, 30), far = m.station(57, 30);
    feed_station &st = m.net.stations[static_cast<std::size_t>(from)];
    st.page = {"[환승 시간]", "S57_30(으)로: 최소 5분", "S3_30(으)로: 최소 2분"};
    st.changes_to = {{"S57_30(으)로: 최소 5분", far}, {"S3_30(으)로: 최소 2분", near}};
    feed_map_options base;
    base.name = "가람 교통";
    map_plan plan = plan_maps(m.net, fake_measure(), base, 40, 21);
    ASSERT_EQ(plan.failure, "");
    const laid_map *mine = nullptr, *theirs = nullptr;
    for (const laid_map &l : plan.maps) {
        if (std::count(l.map.owned.begin(), l.map.owned.end(), from) && !l.map.overview)
            mine = &l;
        if (std::count(l.map.owned.begin(), l.map.owned.end(), far) && !l.map.overview)
            theirs = &l;
    }
    ASSERT_TRUE(mine && theirs && mine != theirs);
    ASSERT_FALSE(std::count(mine->map.origin.begin(), mine->map.origin.end(), far));
    std::size_t at = theirs->text.map.find("\nname ");
    ASSERT_NE(at, std::string::npos);
    std::string menu = theirs->text.map.substr(at + 6, theirs->text.map.find('\n', at + 1) - at - 6);
    // The station on this map is told as before; the other's row names the map it is on.
    EXPECT_NE(mine->text.map.find("\npage S2_30 " + menu + " 지도의 S57_30(으)로: 최소 5분\n"), std::string::npos)
        << mine->text.map;
    EXPECT_NE(mine->text.map.find("\npage S2_30 S3_30(으)로: 최소 2분\n"), std::string::npos);
}

namespace {

// Three lines across and three down, every crossing shared, with long names: labels that find
// room only on a coarse grid.
feed_network long_named_grid()
{
    net_maker m;
    for (int r = 0; r < 3; r++) {
        std::vector<std::pair<int, int>> across, down;
        for (int k = 0; k < 6; k++) {
            across.push_back({k, 2 * r});
            down.push_back({2 * r, k});
        }
        m.line(across);
        m.line(down);
    }
    for (feed_station &s : m.net.stations)
        s.name += "xxxxxxxxxx";
    return m.net;
}

}  // namespace

TEST(FeedRegions, ACrowdedRegionTakesTheGridItsLabelsNeedShortOfTheLongestSide)
{
    // The grid grows by a quarter while labels are crowded. Where that step goes past the
    // longest side, the grids between the last that fit and it are tried before a crowded map
    // is kept: as one map and as regions, every label finds a clear place on a picture within
    // the side.
    feed_network net = long_named_grid();
    const struct {
        const char *name;
        int most_stations;
        std::size_t maps;
    } cases[] = {
        {"one map", 40, 1},
        {"regions", 20, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        feed_map_options base;
        base.name = "가람";
        base.max_side = 855;
        map_plan plan = plan_maps(net, fake_measure(), base, c.most_stations, 21);
        ASSERT_EQ(plan.failure, "");
        ASSERT_EQ(plan.maps.size(), c.maps);
        for (const laid_map &l : plan.maps) {
            SCOPED_TRACE(l.map.id);
            EXPECT_TRUE(l.layout.ok);
            EXPECT_FALSE(l.text.too_large);
            EXPECT_LE(std::max(l.text.width, l.text.height), base.max_side);
            EXPECT_EQ(l.text.crowded, std::vector<std::string>{});
        }
    }

    // With no room short of the side, the largest grid that fits is kept, crowded, and told.
    layout_input in = layout_input_of(net);
    layout_result laid = lay_out(in);
    ASSERT_TRUE(laid.ok);
    feed_map_options tight;
    tight.max_side = 700;
    map_text t = make_sources(net, laid, in.hops, fake_measure(), tight);
    EXPECT_FALSE(t.too_large);
    EXPECT_LE(std::max(t.width, t.height), tight.max_side);
    EXPECT_FALSE(t.crowded.empty());
}

TEST(FeedRegions, ANetworkOfOneMapWithCrowdedLabelsBecomesRegionsOnlyWhenTheyCrowdFewer)
{
    feed_network net = long_named_grid();
    feed_map_options base;
    base.name = "가람";
    base.max_side = 700;
    auto crowded_in = [](const map_plan &p) {
        std::size_t n = 0;
        for (const laid_map &l : p.maps)
            n += l.text.crowded.size();
        return n;
    };
    // Without maps to spare it is one map, its labels crowded on the largest grid within the side.
    map_plan one = plan_maps(net, fake_measure(), base, 40, 2);
    ASSERT_EQ(one.failure, "");
    ASSERT_EQ(one.maps.size(), 1u);
    std::size_t whole = one.maps[0].text.crowded.size();
    ASSERT_GT(whole, 0u);

    map_plan split = plan_maps(net, fake_measure(), base, 40, 21);
    ASSERT_EQ(split.failure, "");
    ASSERT_GT(split.maps.size(), 1u);
    EXPECT_LT(crowded_in(split), whole);
    std::vector<int> owners(net.stations.size(), 0);
    for (const laid_map &l : split.maps) {
        EXPECT_TRUE(l.layout.ok);
        EXPECT_LE(std::max(l.text.width, l.text.height), base.max_side);
        if (!l.map.overview)
            for (int s : l.map.owned)
                owners[static_cast<std::size_t>(s)]++;
    }
    for (int o : owners)
        EXPECT_EQ(o, 1);

    // Where the whole map's labels are clear it stays one map.
    base.max_side = 8000;
    map_plan clear = plan_maps(net, fake_measure(), base, 40, 21);
    ASSERT_EQ(clear.maps.size(), 1u);
    EXPECT_EQ(clear.maps[0].text.crowded, std::vector<std::string>{});
}
