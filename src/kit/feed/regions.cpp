// Cutting a network into maps of connected regions and making the overview map of the whole.
#include "kit/feed/regions.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <set>

#include "base/config.h"
#include "kit/feed/layout.h"
#include "kit/feed/sources.h"
#include "kit/feed/timetable.h"

namespace {

using adjacency = std::vector<std::vector<int>>;

// The most neighbours a station of the grid can be drawn with: one a direction.
constexpr std::size_t MOST_AROUND = 8;

adjacency neighbours_of(const feed_network &net)
{
    adjacency adj(net.stations.size());
    for (const std::pair<int, int> &h : network_hops(net)) {
        adj[static_cast<std::size_t>(h.first)].push_back(h.second);
        adj[static_cast<std::size_t>(h.second)].push_back(h.first);
    }
    return adj;
}

std::vector<plane_point> plane_of(const feed_network &net)
{
    std::vector<double> lat, lon;
    for (const feed_station &s : net.stations) {
        lat.push_back(s.lat);
        lon.push_back(s.lon);
    }
    return project(lat, lon);
}

double apart(const std::vector<plane_point> &at, std::size_t s, std::size_t t)
{
    return std::hypot(at[s].x - at[t].x, at[s].y - at[t].y);
}

// Half the median hop: stations closer than that are a walk apart, as the stations of one
// interchange that a feed keeps apart are. 0 without hops.
double walk_of(const adjacency &adj, const std::vector<plane_point> &at)
{
    std::vector<double> lengths;
    for (std::size_t s = 0; s < adj.size(); s++)
        for (int t : adj[s])
            lengths.push_back(apart(at, s, static_cast<std::size_t>(t)));
    if (lengths.empty())
        return 0;
    std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2), lengths.end());
    return lengths[lengths.size() / 2] / 2;
}

// The hops, and the walks between stations a walk apart: regions are grown along these.
adjacency links_of(const feed_network &net, const std::vector<plane_point> &at)
{
    adjacency adj = neighbours_of(net);
    double walk = walk_of(adj, at);
    for (std::size_t s = 0; s < adj.size(); s++)
        for (std::size_t t = s + 1; t < adj.size(); t++)
            if (apart(at, s, t) < walk &&
                std::find(adj[s].begin(), adj[s].end(), static_cast<int>(t)) == adj[s].end()) {
                adj[s].push_back(static_cast<int>(t));
                adj[t].push_back(static_cast<int>(s));
            }
    return adj;
}

// The connected parts of the stations marked in, each sorted.
std::vector<std::vector<int>> parts_of(const adjacency &adj, const std::vector<char> &in)
{
    std::vector<std::vector<int>> parts;
    std::vector<char> seen(adj.size(), 0);
    for (std::size_t s = 0; s < adj.size(); s++) {
        if (!in[s] || seen[s])
            continue;
        std::vector<int> part{static_cast<int>(s)};
        seen[s] = 1;
        for (std::size_t k = 0; k < part.size(); k++)
            for (int t : adj[static_cast<std::size_t>(part[k])])
                if (in[static_cast<std::size_t>(t)] && !seen[static_cast<std::size_t>(t)]) {
                    seen[static_cast<std::size_t>(t)] = 1;
                    part.push_back(t);
                }
        std::sort(part.begin(), part.end());
        parts.push_back(part);
    }
    return parts;
}

std::vector<int> with_cuts(const adjacency &adj, const std::vector<int> &owned)
{
    std::set<int> all(owned.begin(), owned.end());
    for (int s : owned)
        for (int t : adj[static_cast<std::size_t>(s)])
            all.insert(t);
    return std::vector<int>(all.begin(), all.end());
}

// adj: the links regions grow along.
void halve(const adjacency &adj, const std::vector<plane_point> &at, const std::vector<int> &owned,
           std::vector<int> *first, std::vector<int> *second)
{
    first->clear();
    second->clear();
    if (owned.size() < 2) {
        *first = owned;
        return;
    }
    std::vector<char> in(adj.size(), 0);
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
    for (std::size_t k = 0; k < owned.size(); k++) {
        const plane_point &p = at[static_cast<std::size_t>(owned[k])];
        in[static_cast<std::size_t>(owned[k])] = 1;
        if (k == 0 || p.x < minx) minx = p.x;
        if (k == 0 || p.x > maxx) maxx = p.x;
        if (k == 0 || p.y < miny) miny = p.y;
        if (k == 0 || p.y > maxy) maxy = p.y;
    }
    bool across_x = maxx - minx >= maxy - miny;
    auto along = [&](int s) {
        const plane_point &p = at[static_cast<std::size_t>(s)];
        return across_x ? p.x : p.y;
    };
    // Grown from the station furthest to one side, always by the nearest-to-that-side station
    // linked to what it has: the first half is connected and lies on that side.
    using entry = std::pair<double, int>;
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> frontier;
    std::vector<char> taken(adj.size(), 0), queued(adj.size(), 0);
    std::size_t want = owned.size() / 2, got = 0;
    while (got < want) {
        if (frontier.empty()) {
            // A region of parts that are not linked: the next part from its own end.
            int seed = -1;
            for (int s : owned)
                if (!queued[static_cast<std::size_t>(s)] && (seed < 0 || along(s) < along(seed)))
                    seed = s;
            queued[static_cast<std::size_t>(seed)] = 1;
            frontier.push({along(seed), seed});
        }
        int s = frontier.top().second;
        frontier.pop();
        taken[static_cast<std::size_t>(s)] = 1;
        got++;
        for (int t : adj[static_cast<std::size_t>(s)])
            if (in[static_cast<std::size_t>(t)] && !queued[static_cast<std::size_t>(t)]) {
                queued[static_cast<std::size_t>(t)] = 1;
                frontier.push({along(t), t});
            }
    }
    // What is left keeps its largest connected part; the smaller parts, each linked to the
    // first half, join it.
    std::vector<char> rest(adj.size(), 0);
    for (int s : owned)
        rest[static_cast<std::size_t>(s)] = !taken[static_cast<std::size_t>(s)];
    std::vector<std::vector<int>> parts = parts_of(adj, rest);
    std::size_t largest = 0;
    for (std::size_t k = 1; k < parts.size(); k++)
        if (parts[k].size() > parts[largest].size())
            largest = k;
    for (std::size_t k = 0; k < parts.size(); k++)
        if (k != largest)
            for (int s : parts[k])
                taken[static_cast<std::size_t>(s)] = 1;
    for (int s : owned)
        (taken[static_cast<std::size_t>(s)] ? first : second)->push_back(s);
}

// The stations of a path that are marked, consecutive repeats once.
std::vector<int> kept_of(const std::vector<int> &path, const std::vector<int> &local)
{
    std::vector<int> out;
    for (int s : path) {
        int l = local[static_cast<std::size_t>(s)];
        if (l >= 0 && (out.empty() || out.back() != l))
            out.push_back(l);
    }
    return out;
}

// The map's stations, copies of the whole network's with their pages.
void copy_frame(const feed_network &net, const std::vector<int> &origin, feed_network *out)
{
    for (int s : origin)
        out->stations.push_back(net.stations[static_cast<std::size_t>(s)]);
}

// The pages of stations shown as one: each heading (a row in brackets) once, with the rows
// under it on every page gathered under it, each row once; as long as one page may be.
std::vector<std::string> merged_page(const std::vector<std::vector<std::string>> &pages)
{
    if (pages.size() == 1)
        return pages[0];
    std::vector<std::pair<std::string, std::vector<std::string>>> parts;  // heading, rows
    auto part_of = [&](const std::string &heading) {
        std::size_t k = 0;
        while (k < parts.size() && parts[k].first != heading)
            k++;
        if (k == parts.size())
            parts.push_back({heading, {}});
        return k;
    };
    for (const std::vector<std::string> &page : pages) {
        std::size_t part = part_of(std::string());   // rows before any heading
        for (const std::string &row : page) {
            if (row.size() > 1 && row.front() == '[' && row.back() == ']') {
                part = part_of(row);
                continue;
            }
            std::vector<std::string> &rows = parts[part].second;
            if (std::find(rows.begin(), rows.end(), row) == rows.end())
                rows.push_back(row);
        }
    }
    std::vector<std::string> out;
    for (const auto &part : parts) {
        if (part.second.empty())
            continue;
        if (!part.first.empty())
            out.push_back(part.first);
        out.insert(out.end(), part.second.begin(), part.second.end());
    }
    cap_page(&out);
    return out;
}

}  // namespace

std::vector<int> region_stations(const feed_network &net, const std::vector<int> &owned)
{
    return with_cuts(neighbours_of(net), owned);
}

void halve_region(const feed_network &net, const std::vector<int> &owned, std::vector<int> *first,
                  std::vector<int> *second)
{
    std::vector<plane_point> at = plane_of(net);
    halve(links_of(net, at), at, owned, first, second);
}

std::vector<std::vector<int>> split_regions(const feed_network &net, int most_stations)
{
    adjacency adj = neighbours_of(net);
    std::vector<plane_point> at = plane_of(net);
    adjacency links = links_of(net, at);
    std::vector<std::vector<int>> out, work = parts_of(links, std::vector<char>(adj.size(), 1));
    while (!work.empty()) {
        std::vector<int> region = work.back();
        work.pop_back();
        if (with_cuts(adj, region).size() <= static_cast<std::size_t>(most_stations)) {
            out.push_back(region);
            continue;
        }
        std::vector<int> a, b;
        halve(links, at, region, &a, &b);
        if (b.empty()) {
            out.push_back(a);       // one station with more neighbours than a map holds
            continue;
        }
        work.push_back(b);
        work.push_back(a);
    }
    return out;
}

region_map region_of(const feed_network &net, const std::vector<int> &owned)
{
    adjacency adj = neighbours_of(net);
    region_map m;
    m.owned = owned;
    std::sort(m.owned.begin(), m.owned.end());
    m.origin = with_cuts(adj, m.owned);
    std::vector<int> local(net.stations.size(), -1);
    std::vector<char> mine(net.stations.size(), 0);
    for (std::size_t k = 0; k < m.origin.size(); k++)
        local[static_cast<std::size_t>(m.origin[k])] = static_cast<int>(k);
    for (int s : m.owned)
        mine[static_cast<std::size_t>(s)] = 1;
    copy_frame(net, m.origin, &m.net);
    std::vector<named_colour> colours = line_colours(net);

    for (std::size_t li = 0; li < net.lines.size(); li++) {
        const feed_line &l = net.lines[li];
        feed_line r;
        r.route = l.route;
        r.label = l.label;
        r.colour = colours[li].hex;
        std::set<int> beyond;
        for (const std::vector<int> &whole : l.paths) {
            // A loop is opened at a hop the region does not draw, so that its runs do not wrap.
            std::vector<int> p = whole;
            bool loop = p.size() > 3 && p.front() == p.back();
            if (loop) {
                p.pop_back();
                std::size_t k = p.size(), cut = k;
                for (std::size_t i = 0; i < k && cut == k; i++)
                    if (!mine[static_cast<std::size_t>(p[i])] && !mine[static_cast<std::size_t>(p[(i + 1) % k])])
                        cut = i;
                if (cut == k) {
                    // every hop of the ring has a station here: drawn whole, still a ring
                    r.paths.push_back(kept_of(whole, local));
                    continue;
                }
                std::rotate(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(cut + 1), p.end());
            }
            std::vector<int> run;
            std::size_t run_from = 0;
            auto close = [&](std::size_t last) {
                if (run.size() >= 2) {
                    if (loop || run_from > 0)
                        beyond.insert(run.front());
                    if (loop || last + 1 < p.size())
                        beyond.insert(run.back());
                    r.paths.push_back(run);
                }
                run.clear();
            };
            for (std::size_t i = 0; i + 1 < p.size(); i++) {
                int a = p[i], b = p[i + 1];
                if (mine[static_cast<std::size_t>(a)] || mine[static_cast<std::size_t>(b)]) {
                    if (run.empty()) {
                        run_from = i;
                        run.push_back(local[static_cast<std::size_t>(a)]);
                    }
                    run.push_back(local[static_cast<std::size_t>(b)]);
                } else {
                    close(i);
                }
            }
            close(p.size() - 1);
        }
        if (r.paths.empty())
            continue;
        for (const feed_pattern &pat : l.patterns) {
            feed_pattern k;
            k.stations = kept_of(pat.stations, local);
            k.trips = pat.trips;
            if (!k.stations.empty())
                r.patterns.push_back(k);
        }
        r.beyond.assign(beyond.begin(), beyond.end());
        m.net.lines.push_back(r);
    }
    return m;
}

region_map overview_of(const feed_network &net, int coarse)
{
    std::size_t n = net.stations.size();
    // Which lines stop at each station, as a sorted list.
    std::vector<std::vector<int>> lines_at(n);
    std::vector<char> key(n, 0);
    for (std::size_t li = 0; li < net.lines.size(); li++) {
        const feed_line &l = net.lines[li];
        for (const std::vector<int> &p : l.paths) {
            for (int s : p) {
                std::vector<int> &at = lines_at[static_cast<std::size_t>(s)];
                if (at.empty() || at.back() != static_cast<int>(li))
                    at.push_back(static_cast<int>(li));
            }
            key[static_cast<std::size_t>(p.front())] = key[static_cast<std::size_t>(p.back())] = 1;
        }
        for (const feed_pattern &p : l.patterns)
            if (!p.stations.empty() && coarse < 2)
                key[static_cast<std::size_t>(p.stations.front())] = key[static_cast<std::size_t>(p.stations.back())] = 1;
    }
    // A transfer station is one where lines meet or part: where the lines that stop are not the
    // same as at both neighbours. Along a trunk that several lines share, every station is the
    // same change, told once at each end. Coarser: only where the tracks branch.
    adjacency adj = neighbours_of(net);
    for (std::size_t s = 0; s < n; s++) {
        if (adj[s].size() != 2)
            key[s] = 1;
        for (int t : adj[s])
            if (coarse == 0 && lines_at[static_cast<std::size_t>(t)] != lines_at[s] && lines_at[s].size() > 1)
                key[s] = 1;
    }
    // The stations of one interchange that the feed keeps apart are one station here: those its
    // transfers join within a hop, a transfer station, and transfer stations or termini of one
    // name a walk apart; never two that one line stops at, so that no line loses a stop.
    // Nearest first.
    std::vector<plane_point> at = plane_of(net);
    double walk = walk_of(adj, at);
    std::vector<std::pair<double, std::pair<int, int>>> near;
    for (const std::pair<int, int> &c : net.changes)
        if (c.first >= 0 && c.second >= 0 && static_cast<std::size_t>(c.second) < n && c.first != c.second &&
            apart(at, static_cast<std::size_t>(c.first), static_cast<std::size_t>(c.second)) < 2 * walk)
            near.push_back({apart(at, static_cast<std::size_t>(c.first), static_cast<std::size_t>(c.second)), c});
    for (std::size_t s = 0; s < n; s++)
        for (std::size_t t = s + 1; t < n; t++)
            if (key[s] && key[t] && apart(at, s, t) < walk && net.stations[s].name == net.stations[t].name)
                near.push_back({apart(at, s, t), {static_cast<int>(s), static_cast<int>(t)}});
    std::sort(near.begin(), near.end());
    auto share_a_line = [&](int a, int b) {
        const std::vector<int> &la = lines_at[static_cast<std::size_t>(a)], &lb = lines_at[static_cast<std::size_t>(b)];
        for (int l : la)
            if (std::binary_search(lb.begin(), lb.end(), l))
                return true;
        return false;
    };
    std::vector<std::vector<int>> group(n);     // group[g]: the stations g stands for, g among them
    std::vector<int> group_of(n);
    for (std::size_t s = 0; s < n; s++) {
        group[s] = {static_cast<int>(s)};
        group_of[s] = static_cast<int>(s);
    }
    // Each key station's neighbours along the lines, as the overview runs them: a group gets no
    // more neighbours than a station of the grid can be drawn with.
    std::vector<std::set<int>> next_to(n);
    for (const feed_line &l : net.lines)
        for (const std::vector<int> &p : l.paths) {
            int last = -1;
            for (int s : p) {
                if (!key[static_cast<std::size_t>(s)])
                    continue;
                if (last >= 0 && last != s) {
                    next_to[static_cast<std::size_t>(last)].insert(s);
                    next_to[static_cast<std::size_t>(s)].insert(last);
                }
                last = s;
            }
        }
    for (const auto &pair : near) {
        int a = group_of[static_cast<std::size_t>(pair.second.first)];
        int b = group_of[static_cast<std::size_t>(pair.second.second)];
        if (a == b)
            continue;
        bool one = true;
        for (int x : group[static_cast<std::size_t>(a)])
            for (int y : group[static_cast<std::size_t>(b)])
                one = one && !share_a_line(x, y);
        std::set<int> around;
        for (int g : {a, b})
            for (int x : group[static_cast<std::size_t>(g)])
                for (int t : next_to[static_cast<std::size_t>(x)])
                    if (group_of[static_cast<std::size_t>(t)] != a && group_of[static_cast<std::size_t>(t)] != b)
                        around.insert(group_of[static_cast<std::size_t>(t)]);
        if (!one || around.size() > MOST_AROUND)
            continue;
        if (b < a)
            std::swap(a, b);
        for (int y : group[static_cast<std::size_t>(b)]) {
            group_of[static_cast<std::size_t>(y)] = a;
            group[static_cast<std::size_t>(a)].push_back(y);
        }
        group[static_cast<std::size_t>(b)].clear();
    }
    for (std::size_t g = 0; g < n; g++)
        if (group[g].size() > 1)
            for (int s : group[g])
                key[static_cast<std::size_t>(s)] = 1;
    for (std::size_t g = 0; g < n; g++) {
        bool any = false;
        for (int s : group[g])
            any = any || key[static_cast<std::size_t>(s)];
        if (!any)
            group[g].clear();
    }

    region_map m;
    m.overview = true;
    m.id = "overview";
    m.name = "전체";
    std::vector<int> local(n, -1);
    for (std::size_t g = 0; g < n; g++) {
        std::vector<int> &members = group[g];
        if (members.empty())
            continue;
        // Named after the one of most lines, where the group lies on the whole.
        std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
            return lines_at[static_cast<std::size_t>(a)].size() > lines_at[static_cast<std::size_t>(b)].size();
        });
        feed_station st = net.stations[static_cast<std::size_t>(members.front())];
        st.lat = st.lon = 0;
        std::vector<std::vector<std::string>> pages;
        for (int s : members) {
            local[static_cast<std::size_t>(s)] = static_cast<int>(m.origin.size());
            st.lat += net.stations[static_cast<std::size_t>(s)].lat / static_cast<double>(members.size());
            st.lon += net.stations[static_cast<std::size_t>(s)].lon / static_cast<double>(members.size());
            pages.push_back(net.stations[static_cast<std::size_t>(s)].page);
            if (s != members.front())
                for (const std::pair<std::string, int> &c : net.stations[static_cast<std::size_t>(s)].changes_to)
                    st.changes_to.push_back(c);
            m.owned.push_back(s);
        }
        st.page = merged_page(pages);
        m.origin.push_back(members.front());
        m.net.stations.push_back(st);
    }
    std::sort(m.owned.begin(), m.owned.end());
    std::vector<named_colour> colours = line_colours(net);
    for (std::size_t li = 0; li < net.lines.size(); li++) {
        const feed_line &l = net.lines[li];
        feed_line r;
        r.route = l.route;
        r.label = l.label;
        r.colour = colours[li].hex;
        for (const std::vector<int> &p : l.paths) {
            std::vector<int> k = kept_of(p, local);
            // A ring of fewer than three stations of its own here is drawn as the one hop it has.
            if (k.size() > 1 && k.size() <= 3 && k.front() == k.back())
                k.pop_back();
            if (k.size() >= 2)
                r.paths.push_back(k);
        }
        if (r.paths.empty())
            continue;
        for (const feed_pattern &pat : l.patterns) {
            feed_pattern k;
            k.stations = kept_of(pat.stations, local);
            k.trips = pat.trips;
            if (!k.stations.empty())
                r.patterns.push_back(k);
        }
        m.net.lines.push_back(r);
    }
    return m;
}

std::vector<std::size_t> name_regions(const feed_network &net, std::vector<region_map> *regions)
{
    static const char *const names[9] = {"동부", "북동부", "북부", "북서부", "서부", "남서부", "남부", "남동부", "중부"};
    static const char *const ids[9] = {"east", "northeast", "north", "northwest", "west",
                                       "southwest", "south", "southeast", "centre"};
    std::vector<plane_point> at = plane_of(net);   // about the middle of the whole network
    double spread = 0;
    for (const plane_point &p : at)
        spread += std::hypot(p.x, p.y);
    spread = at.empty() ? 0 : spread / static_cast<double>(at.size());
    std::vector<plane_point> middle(regions->size());
    std::vector<int> side(regions->size(), 8);
    for (std::size_t r = 0; r < regions->size(); r++) {
        const std::vector<int> &owned = (*regions)[r].owned;
        for (int s : owned) {
            middle[r].x += at[static_cast<std::size_t>(s)].x / static_cast<double>(owned.size());
            middle[r].y += at[static_cast<std::size_t>(s)].y / static_cast<double>(owned.size());
        }
        // Near the middle of the whole it is the centre; else the octant it lies in (y is south).
        if (std::hypot(middle[r].x, middle[r].y) >= 0.4 * spread) {
            double turns = std::atan2(-middle[r].y, middle[r].x) / (2 * M_PI);
            side[r] = static_cast<int>(std::lround(turns * 8 + 8)) % 8;
        }
    }
    std::vector<std::size_t> order(regions->size());
    for (std::size_t r = 0; r < order.size(); r++)
        order[r] = r;
    // To the metre, so that regions side by side go west to east whatever the rounding.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        long ya = std::lround(middle[a].y), yb = std::lround(middle[b].y);
        return ya != yb ? ya < yb : std::lround(middle[a].x) < std::lround(middle[b].x);
    });
    int count[9] = {}, seen[9] = {};
    for (int s : side)
        count[s]++;
    for (std::size_t r : order) {
        region_map &m = (*regions)[r];
        int s = side[r];
        m.name = names[s];
        m.id = ids[s];
        if (count[s] > 1) {
            seen[s]++;
            m.name += " " + std::to_string(seen[s]);
            m.id += "-" + std::to_string(seen[s]);
        }
    }
    return order;
}

namespace {

feed_map_options options_for(const feed_map_options &base, const region_map &m,
                             const text_measure &measure)
{
    feed_map_options o = base;
    o.id = m.id;
    // The menu's column is as wide as its first name, the overview's: the regions' names take
    // the first word of it only, and not even that where it would make them wider.
    std::string first = base.name.substr(0, base.name.find(' '));
    o.name = first.empty() ? m.name : first + " " + m.name;
    if (!first.empty() && measure.width(face::label_bold, o.name) > measure.width(face::label_bold, base.name))
        o.name = m.name;
    o.title = (base.title.empty() ? base.name : base.title);
    o.title = o.title.empty() ? m.name : o.title + " " + m.name;
    return o;
}

feed_map_options overview_options(const feed_map_options &base, const region_map &m)
{
    feed_map_options o = base;
    o.id = m.id;
    o.name = base.name.empty() ? m.name : base.name;
    o.title = (base.title.empty() ? o.name : base.title) + " " + m.name;
    return o;
}

// A change told on a station's page to a station this map does not draw names the map that
// has it: "MTA_북부 지도의 Court Sq(으)로: 최소 3분".
void tell_maps(const feed_network &net, const std::vector<feed_map_options> &options, std::vector<laid_map> *maps)
{
    std::vector<int> owner(net.stations.size(), -1);
    for (std::size_t k = 0; k < maps->size(); k++)
        if (!(*maps)[k].map.overview)
            for (int s : (*maps)[k].map.owned)
                owner[static_cast<std::size_t>(s)] = static_cast<int>(k);
    for (laid_map &m : *maps) {
        std::set<int> drawn(m.map.origin.begin(), m.map.origin.end());
        drawn.insert(m.map.owned.begin(), m.map.owned.end());
        for (feed_station &st : m.map.net.stations)
            for (const std::pair<std::string, int> &c : st.changes_to) {
                if (c.second < 0 || static_cast<std::size_t>(c.second) >= owner.size() || drawn.count(c.second) ||
                    owner[static_cast<std::size_t>(c.second)] < 0)
                    continue;
                auto row = std::find(st.page.begin(), st.page.end(), c.first);
                if (row != st.page.end())
                    *row = menu_name_of(options[static_cast<std::size_t>(owner[static_cast<std::size_t>(c.second)])]) +
                           " 지도의 " + *row;
            }
    }
}

// Laid out and written; false when it finds no layout or its picture is over the budget.
bool lay(laid_map *m, const text_measure &measure, const feed_map_options &o)
{
    layout_input in = layout_input_of(m->map.net);
    m->layout = m->map.overview ? lay_out_crossing(in) : lay_out(in);
    if (!m->layout.ok)
        return false;
    m->text = make_sources(m->map.net, m->layout, in.hops, measure, o);
    return !m->text.too_large;
}

// A name about as long as the longest a region takes, for the legend while regions are laid.
region_map named_long(region_map m)
{
    m.id = "region";
    m.name = "북서부 99";
    return m;
}

std::string station_count(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " station" : " stations");
}

}  // namespace

layout_result lay_out_crossing(const layout_input &in)
{
    std::size_t n = in.stations.size();
    // Where hop h crosses hop k: a point of both, at the share t of each from its first station.
    struct crossing {
        double t;
        int point;
    };
    std::vector<std::vector<crossing>> on(in.hops.size());
    layout_input planar;
    planar.stations = in.stations;
    planar.keep = in.keep;
    planar.keep.resize(n, false);
    auto at = [&](int s) { return in.stations[static_cast<std::size_t>(s)]; };
    for (std::size_t h = 0; h < in.hops.size(); h++)
        for (std::size_t k = h + 1; k < in.hops.size(); k++) {
            int a = in.hops[h].first, b = in.hops[h].second, c = in.hops[k].first, d = in.hops[k].second;
            if (a == c || a == d || b == c || b == d)
                continue;
            plane_point p = at(a), q = at(b), r = at(c), u = at(d);
            double ex = q.x - p.x, ey = q.y - p.y, fx = u.x - r.x, fy = u.y - r.y;
            double det = ex * fy - ey * fx;
            if (std::fabs(det) < 1e-9)
                continue;                   // parallel: no single crossing
            double t = ((r.x - p.x) * fy - (r.y - p.y) * fx) / det;
            double v = ((r.x - p.x) * ey - (r.y - p.y) * ex) / det;
            if (t <= 0 || t >= 1 || v <= 0 || v >= 1)
                continue;
            int point = static_cast<int>(planar.stations.size());
            planar.stations.push_back({p.x + t * ex, p.y + t * ey});
            planar.keep.push_back(false);
            on[h].push_back({t, point});
            on[k].push_back({v, point});
        }
    // Each hop as its pieces between the crossings, from its first station to its second.
    std::vector<std::vector<int>> pieces(in.hops.size());
    std::vector<int> hop_of;
    for (std::size_t h = 0; h < in.hops.size(); h++) {
        std::sort(on[h].begin(), on[h].end(), [](const crossing &x, const crossing &y) { return x.t < y.t; });
        int from = in.hops[h].first;
        for (std::size_t i = 0; i <= on[h].size(); i++) {
            int to = i < on[h].size() ? on[h][i].point : in.hops[h].second;
            pieces[h].push_back(static_cast<int>(planar.hops.size()));
            planar.hops.push_back({from, to});
            hop_of.push_back(static_cast<int>(h));
            from = to;
        }
    }
    layout_result laid = lay_out(planar);
    layout_result out = laid;
    out.at.resize(n);
    out.bends.assign(in.hops.size(), {});
    out.reordered.clear();
    for (int s : laid.reordered)
        if (static_cast<std::size_t>(s) < n)
            out.reordered.push_back(s);
    if (!laid.ok) {
        // Told by stations of the network: a crossing stands for an end of a hop through it.
        auto station_for = [&](int s, int other) {
            if (s < 0 || static_cast<std::size_t>(s) < n)
                return s;
            for (std::size_t p = 0; p < planar.hops.size(); p++)
                if (planar.hops[p].first == s || planar.hops[p].second == s) {
                    const std::pair<int, int> &h = in.hops[static_cast<std::size_t>(hop_of[p])];
                    return h.first != other ? h.first : h.second;
                }
            return -1;
        };
        out.failed_from = station_for(laid.failed_from, laid.failed_to);
        out.failed_to = station_for(laid.failed_to, out.failed_from);
        if (out.failed_from >= 0 && out.failed_to >= 0)
            out.failure = "no grid path for the hops from station " + std::to_string(out.failed_from) +
                          " to station " + std::to_string(out.failed_to);
        return out;
    }
    // Each crossing drawn as a bend of both hops.
    for (std::size_t h = 0; h < in.hops.size(); h++)
        for (std::size_t i = 0; i < pieces[h].size(); i++) {
            const std::vector<unit_point> &b = laid.bends[static_cast<std::size_t>(pieces[h][i])];
            out.bends[h].insert(out.bends[h].end(), b.begin(), b.end());
            if (i + 1 < pieces[h].size())
                out.bends[h].push_back(laid.at[static_cast<std::size_t>(planar.hops[static_cast<std::size_t>(pieces[h][i])].second)]);
        }
    return out;
}

namespace {

// The overview and the maps of regions, each region cut again while it finds no layout, is over
// the budget or, while maps are left, has crowded labels that its halves crowd fewer of.
map_plan plan_regions(const feed_network &net, const text_measure &measure, const feed_map_options &base,
                      int most_stations, int most_maps)
{
    map_plan plan;
    std::vector<std::vector<int>> cut = split_regions(net, most_stations);
    if (cut.size() + 1 > static_cast<std::size_t>(most_maps)) {
        plan.failure = "the network of " + station_count(net.stations.size()) + " needs " +
                       std::to_string(cut.size() + 1) + " maps of at most " + std::to_string(most_stations) +
                       " stations with the overview, and the viewer shows at most " + std::to_string(most_maps);
        return plan;
    }
    std::vector<laid_map> laid;
    std::vector<std::vector<int>> todo(cut.rbegin(), cut.rend());
    std::size_t regions = cut.size();
    while (!todo.empty()) {
        laid_map m;
        m.map = named_long(region_of(net, todo.back()));
        todo.pop_back();
        if (lay(&m, measure, options_for(base, m.map, measure))) {
            laid.push_back(m);
            continue;
        }
        std::vector<int> a, b;
        if (regions + 1 < static_cast<std::size_t>(most_maps))
            halve_region(net, m.map.owned, &a, &b);
        if (b.empty()) {
            const std::string &first = net.stations[static_cast<std::size_t>(m.map.owned.front())].name;
            plan.failure = "the region of " + station_count(m.map.owned.size()) + " with " + first + " " +
                           (m.layout.ok ? "is over the device's memory budget"
                                        : "finds no schematic layout (" + m.layout.failure + ")") +
                           ", and the network cannot be cut into more than " + std::to_string(most_maps) +
                           " maps";
            return plan;
        }
        regions++;
        todo.push_back(b);
        todo.push_back(a);
    }

    // Regions whose labels are crowded are cut again while maps are left.
    std::vector<char> tried(laid.size(), 0);
    while (regions + 1 < static_cast<std::size_t>(most_maps)) {
        std::size_t worst = laid.size();
        for (std::size_t k = 0; k < laid.size(); k++)
            if (!tried[k] && !laid[k].text.crowded.empty() && laid[k].map.owned.size() >= 8 &&
                (worst == laid.size() || laid[k].text.crowded.size() > laid[worst].text.crowded.size()))
                worst = k;
        if (worst == laid.size())
            break;
        tried[worst] = 1;
        std::vector<int> a, b;
        halve_region(net, laid[worst].map.owned, &a, &b);
        if (b.empty())
            continue;
        laid_map ma, mb;
        ma.map = named_long(region_of(net, a));
        mb.map = named_long(region_of(net, b));
        if (!lay(&ma, measure, options_for(base, ma.map, measure)) || !lay(&mb, measure, options_for(base, mb.map, measure)))
            continue;
        if (ma.text.crowded.size() + mb.text.crowded.size() >= laid[worst].text.crowded.size())
            continue;
        laid[worst] = ma;
        tried[worst] = 0;
        laid.push_back(mb);
        tried.push_back(0);
        regions++;
    }

    // The overview as full as lays out within the budget: coarser while it does not.
    laid_map overview;
    bool fits = false;
    std::string why;
    for (int coarse = 0; coarse < 3 && !fits; coarse++) {
        overview = laid_map();
        overview.map = overview_of(net, coarse);
        std::size_t count = overview.map.net.stations.size();
        if (count > static_cast<std::size_t>(most_stations)) {
            why = "holds more than the " + std::to_string(most_stations) + " stations of a map";
            continue;
        }
        fits = lay(&overview, measure, overview_options(base, overview.map));
        const layout_result &l = overview.layout;
        if (!l.ok && l.failed_from >= 0 && l.failed_to >= 0)
            why = "finds no schematic layout: the hops from " +
                  overview.map.net.stations[static_cast<std::size_t>(l.failed_from)].name + " to " +
                  overview.map.net.stations[static_cast<std::size_t>(l.failed_to)].name + " find no path on the grid";
        else if (!l.ok)
            why = "finds no schematic layout (" + l.failure + ")";
        else if (!fits)
            why = "is over the device's memory budget";
    }
    if (fits)
        plan.maps.push_back(overview);
    else
        plan.no_overview = "the overview map of the network's " + station_count(overview.map.net.stations.size()) +
                           " " + why + "; the maps are the regions'";

    std::vector<region_map> named;
    for (const laid_map &m : laid)
        named.push_back(m.map);
    for (std::size_t k : name_regions(net, &named)) {
        laid_map m = laid[k];
        m.map = named[k];
        plan.maps.push_back(m);
    }
    // Each map's menu name, then its pages tell the map a change leads to, and it is written.
    std::vector<feed_map_options> options;
    for (const laid_map &m : plan.maps)
        options.push_back(m.map.overview ? overview_options(base, m.map) : options_for(base, m.map, measure));
    if (!plan.maps.empty() && !plan.maps[0].map.overview) {
        // Without the overview the first region's name sets the menu's column, which runs from
        // its width to twice that: the whole name where the column stays on the screen, and
        // the others no wider than the first.
        // The menu sets its names in bold.
        auto width = [&](const feed_map_options &o) { return measure.width(face::label_bold, menu_name_of(o)); };
        feed_map_options whole = options[0];
        whole.name = base.name + " " + plan.maps[0].map.name;
        if (!base.name.empty() && 2 * width(whole) <= SCREEN_W)
            options[0] = whole;
        for (std::size_t k = 1; k < options.size(); k++)
            if (width(options[k]) > width(options[0]))
                options[k].name = plan.maps[k].map.name;
    }
    tell_maps(net, options, &plan.maps);
    for (std::size_t k = 0; k < plan.maps.size(); k++) {
        laid_map &m = plan.maps[k];
        m.text = make_sources(m.map.net, m.layout, layout_input_of(m.map.net).hops, measure, options[k]);
    }
    return plan;
}

std::size_t crowded_in(const map_plan &plan)
{
    std::size_t n = 0;
    for (const laid_map &m : plan.maps)
        n += m.text.crowded.size();
    return n;
}

}  // namespace

map_plan plan_maps(const feed_network &net, const text_measure &measure, const feed_map_options &base,
                   int most_stations, int most_maps)
{
    if (net.stations.size() <= static_cast<std::size_t>(most_stations)) {
        map_plan plan;
        laid_map whole;
        whole.map.net = net;
        for (std::size_t s = 0; s < net.stations.size(); s++)
            whole.map.origin.push_back(static_cast<int>(s));
        whole.map.owned = whole.map.origin;
        whole.map.id = base.id;
        bool fits = lay(&whole, measure, base);
        // One map that finds a layout stays one map, on the budget or not, when it cannot be cut;
        // one whose labels are crowded becomes regions only when they crowd fewer in all.
        if (fits && !whole.text.crowded.empty() && most_maps >= 3) {
            map_plan split = plan_regions(net, measure, base, most_stations, most_maps);
            if (split.failure.empty() && crowded_in(split) < whole.text.crowded.size())
                return split;
        }
        if (fits || most_maps < 3) {
            if (!whole.layout.ok)
                plan.failure = whole.layout.failure;
            plan.maps.push_back(whole);
            return plan;
        }
    }
    return plan_regions(net, measure, base, most_stations, most_maps);
}
