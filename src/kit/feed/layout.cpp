// Octilinear layout on a grid graph: contract, route each edge as a cheapest grid path, expand.
#include "kit/feed/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace {

// The eight directions, counter-clockwise from east; y grows southwards.
const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Directions come in opposite pairs, (d + 4) % 8 being the way back along d, and the odd ones are
// the diagonals. The routing below leans on both, so the order of the two tables must not change.
const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Costs of a path, in units of one horizontal step.
constexpr double STEP_STRAIGHT = 1.0;
// Dearer than a straight step but cheaper than the two straight ones it replaces. No step costs
// less than STEP_STRAIGHT, which the heuristic in route relies on.
constexpr double STEP_DIAGONAL = 1.2;
// Indexed by octants_apart, so 0 to 4. A right angle in one go costs 2.0, the same as two bends of
// one octant.
constexpr double BEND[5] = {0, 1.0, 2.0, 4.0, 1e9};  // by octants turned; none turns back
constexpr double OFF_COURSE = 0.6;                   // per cell from the geographic course
constexpr double OFF_BEARING[5] = {0, 2, 8, 30, 60}; // first and last piece, octants off
constexpr double MOVED = 1.0;                        // per cell a station lies from its place
constexpr double NEAR_UNPLACED = 2.0;                // passing a station yet to be placed
// A chain drawn 60 degrees from its bearing pays 2 * 1.047 for the angle and 6 for passing one
// octant, about 8.1.
constexpr double NET_BEARING = 2.0;                  // per radian a chain's ends turn from it
constexpr double NET_PAST_OCTANT = 6.0;              // and past one octant
constexpr double INF = std::numeric_limits<double>::infinity();

// The smaller way round between two directions, 0 to 4. For 1 and 7, -6 is brought to 2 by adding
// 8, and min(2, 6) gives 2; without the added 8 a negative remainder would index the cost tables
// out of range.
int octants_apart(int a, int b)
{
    int d = ((a - b) % 8 + 8) % 8;
    return std::min(d, 8 - d);
}

// The direction nearest to the bearing of (x, y) (y south).
int direction_of(double x, double y)
{
    // y is negated because it grows southwards while directions count counter-clockwise.
    double a = std::atan2(-y, x);
    // Due south, (0, 1), has the angle -pi/2, which rounds to -2 and wraps to direction 6, where
    // dx is 0 and dy is 1.
    int d = static_cast<int>(std::lround(a / (M_PI / 4)));
    return (d % 8 + 8) % 8;
}

// Counter-clockwise from east, between -pi and pi. Two such angles can differ by nearly a full
// turn though they point almost alike, so callers fold the difference to at most pi.
double angle_of(double x, double y) { return std::atan2(-y, x); }

// A chain of contracted stations between two kept ones.
struct chain {
    std::vector<int> stations;  // from the first kept station to the last, both included
    std::vector<int> hops;      // hops[i] joins stations[i] and stations[i + 1]
    // Empty until routed in the current round, and allowed_ports takes it as the sign of that. It
    // runs the same way as stations: its front is the node of the first station.
    std::vector<int> path;      // grid nodes once routed
};

double segment_distance(double px, double py, double ax, double ay, double bx, double by)
{
    double vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
    double l = vx * vx + vy * vy;
    // The place of the nearest point along the segment, 0 at a and 1 at b. Clamping keeps it
    // between the ends, and a segment of no length counts as the point a.
    double t = l > 0 ? std::clamp((wx * vx + wy * vy) / l, 0.0, 1.0) : 0;
    double ex = ax + t * vx - px, ey = ay + t * vy - py;
    return std::sqrt(ex * ex + ey * ey);
}

struct grid_state {
    int w = 0, h = 0;
    std::vector<int> owner;           // -1 free, -2 - s station s, else the chain through it
    // Both ends of a claimed piece carry its bit. A claimed diagonal also sets the bits of the
    // diagonal that would cross it, so a set bit means a direction is closed, not that a line
    // leaves there.
    std::vector<unsigned char> used;  // per node, a bit per direction of a piece leaving it
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    int at(int x, int y) const { return y * w + x; }
};

struct attempt {
    // Borrowed, not owned: the input must outlive the attempt.
    const layout_input *in = nullptr;
    std::vector<std::vector<int>> hops_at;  // hop indices at each station
    std::vector<bool> kept;
    std::vector<chain> chains;
    std::vector<std::vector<int>> chains_at;  // chain indices at each kept station
    std::vector<double> gx, gy;               // stations in grid cells
    std::vector<int> node_of;                 // grid node of a placed kept station, else -1
    grid_state g;
    // How far, in cells, a kept station may be placed from where it lies in gx and gy. It is fixed
    // within a round and grows from one round to the next.
    double radius = 2.5;
    bool loose = false;
    std::vector<bool> loose_at;               // the stations whose order is let go when loose
};

int other_end(const layout_input &in, int hop, int s)
{
    // The hop must touch s; for a hop that does not, the answer is simply its first station.
    return in.hops[static_cast<std::size_t>(hop)].first == s
               ? in.hops[static_cast<std::size_t>(hop)].second
               : in.hops[static_cast<std::size_t>(hop)].first;
}

// Splits the network into chains between kept stations; a ring without one keeps three.
void make_chains(attempt &a)
{
    const layout_input &in = *a.in;
    std::size_t n = in.stations.size();
    // The work goes in three steps that depend on their order: choose the kept stations, break up
    // rings that have none, then walk from each kept station. Without the second step the hops of
    // such a ring would belong to no chain.
    a.kept.assign(n, false);
    // Ends of lines, junctions and stations without hops are kept as they do not have exactly two
    // hops. The keep list may be shorter than the stations; those past its end count as not asked
    // for.
    for (std::size_t s = 0; s < n; s++)
        a.kept[s] = a.hops_at[s].size() != 2 || (s < in.keep.size() && in.keep[s]);
    std::vector<bool> hop_done(in.hops.size(), false);
    // Follows hops from a kept station until the next kept one, marking each as done. An unkept
    // station has exactly two hops, so there is always one way on.
    auto walk = [&](int from, int hop) {
        chain c;
        c.stations.push_back(from);
        int s = from;
        for (;;) {
            hop_done[static_cast<std::size_t>(hop)] = true;
            c.hops.push_back(hop);
            s = other_end(in, hop, s);
            c.stations.push_back(s);
            if (a.kept[static_cast<std::size_t>(s)])
                break;
            const std::vector<int> &at = a.hops_at[static_cast<std::size_t>(s)];
            // Leaves by the hop it did not come by; the choice is by hop and not by station, so
            // two hops between the same pair are told apart.
            hop = at[0] == hop ? at[1] : at[0];
        }
        return c;
    };
    // Rings of unkept stations: keep three of each, evenly apart.
    for (std::size_t s = 0; s < n; s++) {
        if (a.kept[s] || a.hops_at[s].empty())
            continue;
        // Goes round from s until it meets a kept station, which means an ordinary chain, or s
        // again, which means a ring.
        bool reaches_kept = false;
        std::vector<int> ring{static_cast<int>(s)};
        int prev_hop = a.hops_at[s][0], at = other_end(in, prev_hop, static_cast<int>(s));
        while (at != static_cast<int>(s)) {
            if (a.kept[static_cast<std::size_t>(at)]) {
                reaches_kept = true;
                break;
            }
            ring.push_back(at);
            const std::vector<int> &h = a.hops_at[static_cast<std::size_t>(at)];
            prev_hop = h[0] == prev_hop ? h[1] : h[0];
            at = other_end(in, prev_hop, at);
        }
        // Eight stations keep those at 0, 8 / 3 = 2 and 16 / 3 = 5 in the ring. A ring of two
        // gives 0 both times and so keeps one; the split of closed chains below then keeps the
        // other.
        if (!reaches_kept)
            for (int k = 0; k < 3 && k < static_cast<int>(ring.size()); k++)
                a.kept[static_cast<std::size_t>(ring[ring.size() * static_cast<std::size_t>(k) / 3])] = true;
    }
    // Each chain could be walked from either end; hop_done lets only the first walk through.
    // Stations newly kept inside the loop need no walk of their own, as both their hops are done
    // by then.
    for (std::size_t s = 0; s < n; s++)
        if (a.kept[s])
            for (int hop : a.hops_at[s])
                if (!hop_done[static_cast<std::size_t>(hop)]) {
                    chain c = walk(static_cast<int>(s), hop);
                    // A chain back to where it began is two, split at its middle.
                    if (c.stations.front() == c.stations.back() && c.stations.size() > 2) {
                        // For A B C D A the middle is 5 / 2 = 2, station C, giving A B C with the
                        // first two hops and C D A with the other two. C is in both halves, so
                        // each still has one station more than it has hops.
                        std::size_t mid = c.stations.size() / 2;
                        a.kept[static_cast<std::size_t>(c.stations[mid])] = true;
                        chain c1, c2;
                        c1.stations.assign(c.stations.begin(), c.stations.begin() + static_cast<long>(mid) + 1);
                        c1.hops.assign(c.hops.begin(), c.hops.begin() + static_cast<long>(mid));
                        c2.stations.assign(c.stations.begin() + static_cast<long>(mid), c.stations.end());
                        c2.hops.assign(c.hops.begin() + static_cast<long>(mid), c.hops.end());
                        a.chains.push_back(c1);
                        a.chains.push_back(c2);
                    } else {
                        a.chains.push_back(c);
                    }
                }
    // Built last, since splitting changes both the chains and the kept stations. The indices stay
    // valid for all rounds on this grid.
    a.chains_at.assign(n, {});
    for (std::size_t c = 0; c < a.chains.size(); c++) {
        a.chains_at[static_cast<std::size_t>(a.chains[c].stations.front())].push_back(static_cast<int>(c));
        // A chain with the same station at both ends is listed there once.
        if (a.chains[c].stations.back() != a.chains[c].stations.front())
            a.chains_at[static_cast<std::size_t>(a.chains[c].stations.back())].push_back(static_cast<int>(c));
    }
}

// Densest first: from the station of most chains outwards, the most connected stations'
// chains before the others.
std::vector<int> chain_order(const attempt &a)
{
    std::size_t n = a.in->stations.size();
    // Each pass of the outer loop covers one connected part of the network, so parts that do not
    // touch all get their chains into the order. Within a part, a chain comes up only after one of
    // its ends has been reached.
    std::vector<int> order;
    std::vector<bool> done(a.chains.size(), false), seen(n, false);
    auto degree = [&](int s) { return a.chains_at[static_cast<std::size_t>(s)].size(); };
    for (;;) {
        int start = -1;
        for (std::size_t s = 0; s < n; s++)
            if (a.kept[s] && !seen[s] && !a.chains_at[s].empty() &&
                (start < 0 || degree(static_cast<int>(s)) > degree(start)))
                start = static_cast<int>(s);
        if (start < 0)
            break;
        // The stations reached but not yet expanded, most chains first. The index is stored
        // negated so that of two stations with equal degree the lower one comes out first, which
        // keeps the order the same from run to run.
        std::priority_queue<std::pair<std::size_t, int>> dangling;
        dangling.push({degree(start), -start});
        seen[static_cast<std::size_t>(start)] = true;
        while (!dangling.empty()) {
            int s = -dangling.top().second;
            dangling.pop();
            for (int c : a.chains_at[static_cast<std::size_t>(s)]) {
                // A chain is listed at both its ends, so the second end finds it done.
                if (done[static_cast<std::size_t>(c)])
                    continue;
                done[static_cast<std::size_t>(c)] = true;
                order.push_back(c);
                const chain &ch = a.chains[static_cast<std::size_t>(c)];
                int t = ch.stations.front() == s ? ch.stations.back() : ch.stations.front();
                if (!seen[static_cast<std::size_t>(t)]) {
                    seen[static_cast<std::size_t>(t)] = true;
                    dangling.push({degree(t), -t});
                }
            }
        }
    }
    return order;
}

// The geographic bearing from station s along chain c's first hop away from s, in radians.
double bearing_from(const attempt &a, const chain &c, int s)
{
    // s must be one of the chain's two ends. Seen from the last station, the neighbour is the one
    // before it.
    bool forward = c.stations.front() == s;
    int next = forward ? c.stations[1] : c.stations[c.stations.size() - 2];
    return angle_of(a.gx[static_cast<std::size_t>(next)] - a.gx[static_cast<std::size_t>(s)],
                    a.gy[static_cast<std::size_t>(next)] - a.gy[static_cast<std::size_t>(s)]);
}

int port_of(const attempt &a, const chain &c, int s)
{
    // The direction of the path's first piece away from s.
    const std::vector<int> &p = c.path;
    // The chain must be routed, with at least two nodes in its path, and s must be one of its
    // ends.
    bool forward = c.stations.front() == s;
    int from = forward ? p[0] : p[p.size() - 1], to = forward ? p[1] : p[p.size() - 2];
    // A node number is y * w + x, so the remainder gives the column and the quotient the row.
    // Comparing numbers directly would confuse a step across with a step down.
    int ddx = to % a.g.w - from % a.g.w, ddy = to / a.g.w - from / a.g.w;
    for (int d = 0; d < 8; d++)
        if (dx[d] == ddx && dy[d] == ddy)
            return d;
    // Not reached for paths made by route, whose neighbouring nodes are one step apart.
    return 0;
}

// The directions chain c may leave station s by, keeping the circular order of its chains
// around s as in geography.
unsigned allowed_ports(const attempt &a, int c, int s)
{
    // Works by finding the two routed chains next to this one around s, one on each side, and
    // allowing only the directions between them. Chains without a path yet put no limit on it.
    const chain &me = a.chains[static_cast<std::size_t>(c)];
    double mine = bearing_from(a, me, s);
    // Routed chains at s by geographic angle relative to this one, counter-clockwise.
    double before_angle = -1, after_angle = 3 * M_PI;
    int before = -1, after = -1, routed = 0;
    for (int o : a.chains_at[static_cast<std::size_t>(s)]) {
        const chain &other = a.chains[static_cast<std::size_t>(o)];
        if (o == c || other.path.empty())
            continue;
        routed++;
        // Two bearings differ by at most a full turn either way; adding 4 pi makes the value
        // positive before fmod, so rel lies from 0 up to 2 pi. The largest rel is then the
        // neighbour just clockwise of this chain, the smallest the one just counter-clockwise.
        double rel = std::fmod(bearing_from(a, other, s) - mine + 4 * M_PI, 2 * M_PI);
        int port = port_of(a, other, s);
        if (rel > before_angle) {
            before_angle = rel;
            before = port;
        }
        if (rel < after_angle) {
            after_angle = rel;
            after = port;
        }
    }
    unsigned used = a.g.used[static_cast<std::size_t>(a.node_of[static_cast<std::size_t>(s)] >= 0 ? a.node_of[static_cast<std::size_t>(s)] : 0)];
    // A station not placed yet has no node, so nothing can be in use there; node 0 above only
    // keeps the index in range.
    if (a.node_of[static_cast<std::size_t>(s)] < 0)
        used = 0;
    // With fewer than two routed chains any direction keeps the circular order, because three are
    // needed before an order can be wrong.
    if (routed < 2 || (a.loose && a.loose_at[static_cast<std::size_t>(s)]))
        return ~used & 0xFFu;
    // Strictly counter-clockwise from the last one before to the first one after.
    unsigned mask = 0;
    // With the neighbours at ports 6 and 2 this allows 7, 0 and 1. At ports 1 and 2 it allows
    // nothing, and the search then finds no path, so that the round fails and another order of
    // chains is tried.
    for (int d = (before + 1) % 8; d != after; d = (d + 1) % 8)
        mask |= 1u << d;
    // Happens when the routed chains lie at one bearing, so the same one is the neighbour on both
    // sides and only its own port is shut.
    if (after == before)
        mask = 0xFFu & ~(1u << after);
    return mask & ~used;
}

bool route(attempt &a, int ci)
{
    // An A* search over pairs of a node and the direction it was entered by, since the price of a
    // bend depends on that direction. Success stores the path, claims its nodes and pieces and
    // places both ends; failure leaves the chain and the grid as they were.
    chain &c = a.chains[static_cast<std::size_t>(ci)];
    int u = c.stations.front(), v = c.stations.back();
    grid_state &g = a.g;
    std::size_t nodes = static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h);
    // Nine per node: entered by direction 0 to 7, or 8 for a start, which was not entered at all.
    // State st is node st / 9 and direction st % 9.
    const std::size_t states = nodes * 9;
    std::vector<double> cost(states, INF);
    std::vector<int> from(states, -1);
    using item = std::pair<double, int>;
    std::priority_queue<item, std::vector<item>, std::greater<item>> open;

    double ux = a.gx[static_cast<std::size_t>(u)], uy = a.gy[static_cast<std::size_t>(u)];
    double vx = a.gx[static_cast<std::size_t>(v)], vy = a.gy[static_cast<std::size_t>(v)];
    int start_bearing = direction_of(a.gx[static_cast<std::size_t>(c.stations[1])] - ux,
                                     a.gy[static_cast<std::size_t>(c.stations[1])] - uy);
    std::size_t last = c.stations.size() - 2;
    // The bearing at the far end is taken from the last station back into the chain, and so is
    // compared with the reverse of the arriving direction.
    int end_bearing = direction_of(a.gx[static_cast<std::size_t>(c.stations[last])] - vx,
                                   a.gy[static_cast<std::size_t>(c.stations[last])] - vy);
    // Only a placed station has neighbours to respect; an unplaced one may be left by all eight
    // directions.
    unsigned u_ports = a.node_of[static_cast<std::size_t>(u)] >= 0 ? allowed_ports(a, ci, u) : 0xFFu;
    unsigned v_ports = a.node_of[static_cast<std::size_t>(v)] >= 0 ? allowed_ports(a, ci, v) : 0xFFu;

    auto free_node = [&](int node) { return g.owner[static_cast<std::size_t>(node)] == -1; };
    // Must never exceed the true remaining cost, or the search could stop too early. A step gains
    // at most one cell on either axis and costs at least STEP_STRAIGHT, and the end may lie radius
    // away from v. At 10 cells across and 4 down with radius 2.5 it gives 10 - 2.5 - 1 = 6.5.
    auto heuristic = [&](int node) {
        double x = node % g.w, y = node / g.w;
        double ex = std::fabs(x - vx), ey = std::fabs(y - vy);
        double octile = std::max(ex, ey);
        return std::max(0.0, octile - a.radius - 1) * STEP_STRAIGHT;
    };
    // Sources: u's node, or the free nodes near where u lies.
    std::vector<int> sources;
    if (a.node_of[static_cast<std::size_t>(u)] >= 0) {
        sources.push_back(a.node_of[static_cast<std::size_t>(u)]);
    } else {
        // Rounded up so that the box covers the whole circle; the distance test then drops the
        // box's corners.
        int r = static_cast<int>(std::ceil(a.radius));
        for (int y = static_cast<int>(std::lround(uy)) - r; y <= static_cast<int>(std::lround(uy)) + r; y++)
            for (int x = static_cast<int>(std::lround(ux)) - r; x <= static_cast<int>(std::lround(ux)) + r; x++)
                if (g.inside(x, y) && std::hypot(x - ux, y - uy) <= a.radius && free_node(g.at(x, y)))
                    sources.push_back(g.at(x, y));
    }
    for (int s : sources) {
        // Several starts compete in one search, each paying beforehand for its distance from u's
        // true place, so moving the station is weighed against a shorter or straighter path.
        double c0 = a.node_of[static_cast<std::size_t>(u)] >= 0
                        ? 0
                        : MOVED * std::hypot(s % g.w - ux, s / g.w - uy);
        std::size_t st = static_cast<std::size_t>(s) * 9 + 8;
        cost[st] = c0;
        open.push({c0 + heuristic(s), static_cast<int>(st)});
    }
    bool v_placed = a.node_of[static_cast<std::size_t>(v)] >= 0;
    int v_node = v_placed ? a.node_of[static_cast<std::size_t>(v)] : -1;
    // An unplaced last station may end up on any free node within radius, and the cheapest one
    // settles where it goes.
    auto is_target = [&](int node) {
        if (v_placed)
            return node == v_node;
        double x = node % g.w, y = node / g.w;
        return std::hypot(x - vx, y - vy) <= a.radius && free_node(node);
    };

    // Unplaced stations nearby are left room.
    std::vector<unsigned char> near_unplaced(nodes, 0);
    // The nine nodes around each such station cost more but stay open, so a chain can still pass
    // where there is no other way. The chain's own two ends are left out, or it would be charged
    // for reaching them.
    for (std::size_t s = 0; s < a.node_of.size(); s++)
        if (a.kept[s] && a.node_of[s] < 0 && static_cast<int>(s) != v && static_cast<int>(s) != u) {
            int x0 = static_cast<int>(std::lround(a.gx[s])), y0 = static_cast<int>(std::lround(a.gy[s]));
            for (int y = y0 - 1; y <= y0 + 1; y++)
                for (int x = x0 - 1; x <= x0 + 1; x++)
                    if (g.inside(x, y))
                        near_unplaced[static_cast<std::size_t>(g.at(x, y))] = 1;
        }

    // Distance in cells to the nearest point of the chain's geographic line through all its
    // stations, so the contracted ones still pull the path towards where they lie.
    auto off_course = [&](int node) {
        double x = node % g.w, y = node / g.w, best = INF;
        for (std::size_t i = 0; i + 1 < c.stations.size(); i++) {
            std::size_t p = static_cast<std::size_t>(c.stations[i]), q = static_cast<std::size_t>(c.stations[i + 1]);
            best = std::min(best, segment_distance(x, y, a.gx[p], a.gy[p], a.gx[q], a.gy[q]));
        }
        return best;
    };

    // Where an unplaced last station goes, seen from a placed first one: the chain as a whole
    // as near its geographic bearing as the places near it allow.
    int u_node = a.node_of[static_cast<std::size_t>(u)];
    double geo_angle = angle_of(vx - ux, vy - uy);
    // At 100 degrees off, the cost is 2 * 1.745 + 6 + 24, about 33.5. The 1e-9 keeps an angle of
    // exactly one or two octants from being charged through rounding. With the first station
    // unplaced there is no fixed point to measure from, so it adds nothing.
    auto net_bearing_cost = [&](int nx, int ny) {
        if (u_node < 0)
            return 0.0;
        double off = std::fabs(angle_of(nx - u_node % g.w, ny - u_node / g.w) - geo_angle);
        off = std::min(off, 2 * M_PI - off);
        return NET_BEARING * off + (off > M_PI / 4 + 1e-9 ? NET_PAST_OCTANT : 0) +
               (off > M_PI / 2 + 1e-9 ? 4 * NET_PAST_OCTANT : 0);
    };

    int found = -1;
    double found_cost = INF;
    while (!open.empty()) {
        auto [f, st] = open.top();
        open.pop();
        std::size_t sst = static_cast<std::size_t>(st);
        // f is a lower bound for whatever can still come out of the queue, so nothing left can
        // beat the end already found.
        if (f >= found_cost)
            break;
        int node = st / 9, came = st % 9;
        double here = cost[sst];
        // The queue cannot lower an entry, so a cheaper way to a state pushes a second one. This
        // skips the older entry once the state has a better cost.
        if (f > here + heuristic(node) + 1e-9)
            continue;
        int x = node % g.w, y = node / g.w;
        for (int d = 0; d < 8; d++) {
            if (came < 8 && octants_apart(came, d) == 4)
                continue;
            // Only the first piece is bound by the ports of u; later pieces start from nodes that
            // are not u's.
            if (came == 8 && !(u_ports >> d & 1u))
                continue;
            int nx = x + dx[d], ny = y + dy[d];
            if (!g.inside(nx, ny))
                continue;
            int next = g.at(nx, ny);
            if (g.used[static_cast<std::size_t>(node)] >> d & 1u)
                continue;
            // A diagonal crosses the other diagonal of its square.
            // A diagonal crosses the other diagonal of its square, from (x + dx, y) to
            // (x, y + dy).
            if (d % 2 == 1) {
                // For direction 1, north-east, the other diagonal runs from the node to the east
                // by direction 3 to the node to the north. The loop ends because each diagonal has
                // its mirror in the tables.
                int cd = 0;
                while (dx[cd] != -dx[d] || dy[cd] != dy[d])
                    cd++;
                if (g.used[static_cast<std::size_t>(g.at(x + dx[d], y))] >> cd & 1u)
                    continue;
            }
            bool target = is_target(next);
            // Nodes held by stations or by other chains are closed, except v's own node, which is
            // the target.
            if (!target && !free_node(next))
                continue;
            // Arriving by d takes up the opposite port at v: a path coming in eastwards, 0,
            // occupies v's western port, 4.
            if (target && v_placed && !(v_ports >> ((d + 4) % 8) & 1u))
                continue;
            double step = (d % 2 ? STEP_DIAGONAL : STEP_STRAIGHT) + OFF_COURSE * off_course(next);
            // The first piece has nothing to bend from, so it is charged for how far it leaves the
            // geographic bearing instead.
            if (came < 8)
                step += BEND[octants_apart(came, d)];
            else
                step += OFF_BEARING[octants_apart(start_bearing, d)];
            if (near_unplaced[static_cast<std::size_t>(next)])
                step += NEAR_UNPLACED;
            double total = here + step;
            // The charges for the end are added to the real cost and not to the heuristic, so
            // different ends compare fairly. A path of one piece pays for both its first and its
            // last bearing.
            if (target) {
                total += OFF_BEARING[octants_apart(end_bearing, (d + 4) % 8)];
                if (!v_placed)
                    total += MOVED * std::hypot(nx - vx, ny - vy) + net_bearing_cost(nx, ny);
            }
            std::size_t ns = static_cast<std::size_t>(next) * 9 + static_cast<std::size_t>(d);
            if (total < cost[ns]) {
                cost[ns] = total;
                from[ns] = st;
                // An end is recorded but not queued, so no path runs on through the place of v.
                if (target) {
                    if (total < found_cost) {
                        found_cost = total;
                        found = static_cast<int>(ns);
                    }
                } else {
                    open.push({total + heuristic(next), static_cast<int>(ns)});
                }
            }
        }
    }
    // Returns before anything is claimed, so the caller may go on without undoing.
    if (found < 0)
        return false;
    std::vector<int> path;
    // A start has -1 in from, which ends the walk back. Dividing by 9 drops the direction and
    // leaves the node.
    for (int st = found; st >= 0; st = from[static_cast<std::size_t>(st)])
        path.push_back(st / 9);
    std::reverse(path.begin(), path.end());
    c.path = path;
    // Claim the nodes and pieces.
    for (std::size_t i = 0; i + 1 < path.size(); i++) {
        int p = path[i], q = path[i + 1];
        int ddx = q % g.w - p % g.w, ddy = q / g.w - p / g.w, d = 0;
        while (dx[d] != ddx || dy[d] != ddy)
            d++;
        // Marked at both ends, so a later chain is stopped whichever side it comes from.
        g.used[static_cast<std::size_t>(p)] |= static_cast<unsigned char>(1u << d);
        g.used[static_cast<std::size_t>(q)] |= static_cast<unsigned char>(1u << ((d + 4) % 8));
        if (d % 2 == 1) {
            // Closes the crossing diagonal at both of its ends. A step from (4, 4) to (5, 3)
            // closes the one between (5, 4) and (4, 3), which are c1 and c2.
            int c1 = g.at(p % g.w + dx[d], p / g.w), c2 = g.at(p % g.w, p / g.w + dy[d]);
            int cd = 0;
            while (dx[cd] != -dx[d] || dy[cd] != dy[d])
                cd++;
            g.used[static_cast<std::size_t>(c1)] |= static_cast<unsigned char>(1u << cd);
            g.used[static_cast<std::size_t>(c2)] |= static_cast<unsigned char>(1u << ((cd + 4) % 8));
        }
        // The two ends belong to stations, not to the chain, and are set below.
        if (i > 0)
            g.owner[static_cast<std::size_t>(p)] = ci;
    }
    a.node_of[static_cast<std::size_t>(u)] = path.front();
    a.node_of[static_cast<std::size_t>(v)] = path.back();
    // -1 is taken for free, so stations start at -2: station 0 is -2 and station 3 is -5.
    g.owner[static_cast<std::size_t>(path.front())] = -2 - u;
    g.owner[static_cast<std::size_t>(path.back())] = -2 - v;
    return true;
}

// Whether the chains at station s leave it in the circular order of their geographic bearings.
bool order_kept(const attempt &a, int s)
{
    std::vector<std::pair<double, int>> around;  // bearing, port
    for (int c : a.chains_at[static_cast<std::size_t>(s)]) {
        const chain &ch = a.chains[static_cast<std::size_t>(c)];
        around.push_back({bearing_from(a, ch, s), port_of(a, ch, s)});
    }
    if (around.size() < 3)
        return true;
    // The pairs sort by bearing, and what remains to be checked is the order of the ports.
    std::sort(around.begin(), around.end());
    int descents = 0;
    // Going once round, ports rise except for one step back past 7. Ports 6, 0, 2 have one descent
    // and are in order; 0, 4, 2 have two and are not. Equal ports count as a descent too.
    for (std::size_t i = 0; i < around.size(); i++)
        descents += around[(i + 1) % around.size()].second <= around[i].second;
    return descents == 1;
}

}  // namespace

std::vector<std::size_t> stations_along(const std::vector<unit_point> &steps,
                                        const std::vector<plane_point> &geo, int spacing)
{
    // Gives each station an index into steps, the first at 0 and the last at the final step. There
    // must be at least two stations, as the number of hops divides below.
    std::size_t total = steps.size() - 1, k = geo.size() - 1;
    // Equal shares, rounded: ten steps and four hops give 0, 3, 5, 8, 10. This is the answer where
    // no station lies between the ends, and the fallback where no placing keeps the spacing.
    std::vector<std::size_t> even(k + 1);
    for (std::size_t i = 0; i <= k; i++)
        even[i] = static_cast<std::size_t>(std::lround(static_cast<double>(i * total) / static_cast<double>(k)));
    if (k < 2)
        return even;
    // The cost of hop i drawn from step p to step q: how far it turns from its bearing (far
    // dearer past one octant, and again past two), and a little for a length unlike the rest.
    double mean = static_cast<double>(total) / static_cast<double>(k);
    // The spacing is measured between the drawn points along the longer axis, not along the path,
    // so a hop folded round a corner cannot bring two stations too close. A hop twice the mean
    // length adds only 0.3, so bearing outweighs evenness.
    auto hop_cost = [&](std::size_t i, std::size_t p, std::size_t q) {
        int ddx = steps[q].x - steps[p].x, ddy = steps[q].y - steps[p].y;
        if (std::max(std::abs(ddx), std::abs(ddy)) < spacing)
            return INF;
        double off = std::fabs(angle_of(ddx, ddy) - angle_of(geo[i + 1].x - geo[i].x, geo[i + 1].y - geo[i].y));
        off = std::min(off, 2 * M_PI - off);
        double c = off + (off > M_PI / 4 + 1e-9 ? 10 : 0) + (off > M_PI / 2 + 1e-9 ? 100 : 0);
        return c + 0.3 * std::fabs(static_cast<double>(q - p) - mean) / mean;
    };
    // Cheapest places station by station; each hop no longer than three times the mean.
    std::size_t reach = static_cast<std::size_t>(3 * mean) + static_cast<std::size_t>(spacing) + 1;
    // best[i][q] is the least cost of having station i at step q with those before it placed, and
    // from[i][q] is where station i - 1 then stands.
    std::vector<std::vector<double>> best(k + 1, std::vector<double>(total + 1, INF));
    std::vector<std::vector<std::size_t>> from(k + 1, std::vector<std::size_t>(total + 1, 0));
    best[0][0] = 0;
    for (std::size_t i = 1; i <= k; i++)
        for (std::size_t q = i; q <= total; q++) {
            // The last station is fixed at the end of the path, so other places for it are not
            // worth working out.
            if (i == k && q != total)
                continue;
            // The test comes before the subtraction because the indices are unsigned and would
            // wrap round below zero.
            for (std::size_t p = q > reach ? q - reach : 0; p < q; p++) {
                if (best[i - 1][p] == INF)
                    continue;
                double c = best[i - 1][p] + hop_cost(i - 1, p, q);
                if (c < best[i][q]) {
                    best[i][q] = c;
                    from[i][q] = p;
                }
            }
        }
    if (best[k][total] == INF)
        return even;
    std::vector<std::size_t> at(k + 1);
    at[k] = total;
    // Read backwards, since each place is known only once the one after it is settled.
    for (std::size_t i = k; i > 0; i--)
        at[i - 1] = from[i][at[i]];
    return at;
}

std::vector<plane_point> project(const std::vector<double> &lat, const std::vector<double> &lon)
{
    std::vector<plane_point> out(lat.size());
    if (lat.empty())
        return out;
    // Everything is measured from the mean position, so the result is centred on (0, 0). lon must
    // have at least as many entries as lat.
    double mlat = 0, mlon = 0;
    for (std::size_t i = 0; i < lat.size(); i++) {
        mlat += lat[i];
        mlon += lon[i];
    }
    mlat /= static_cast<double>(lat.size());
    mlon /= static_cast<double>(lat.size());
    const double r = 6371000, d = M_PI / 180;
    for (std::size_t i = 0; i < lat.size(); i++) {
        // Meridians draw together away from the equator: at a mean latitude of 60 degrees, a
        // degree of longitude is drawn half as long as one of latitude. One factor serves all
        // points, which keeps straight lines in degrees straight.
        out[i].x = (lon[i] - mlon) * d * r * std::cos(mlat * d);
        // Negated so that y grows southwards, as the layout expects.
        out[i].y = -(lat[i] - mlat) * d * r;
    }
    return out;
}

layout_result lay_out(const layout_input &in, const layout_options &options)
{
    layout_result result;
    std::size_t n = in.stations.size();
    result.at.assign(n, {});
    result.bends.assign(in.hops.size(), {});
    if (n == 0) {
        result.ok = true;
        result.unit = options.spacing;
        return result;
    }
    double mean = 0;
    for (const auto &h : in.hops) {
        const plane_point &p = in.stations[static_cast<std::size_t>(h.first)];
        const plane_point &q = in.stations[static_cast<std::size_t>(h.second)];
        mean += std::hypot(p.x - q.x, p.y - q.y);
    }
    // At least 1, so that hops of no length, or none at all, still give a cell size that can be
    // divided by.
    mean = in.hops.empty() ? 1 : std::max(1.0, mean / static_cast<double>(in.hops.size()));
    double minx = INF, miny = INF, maxx = -INF, maxy = -INF;
    for (const plane_point &p : in.stations) {
        minx = std::min(minx, p.x);
        miny = std::min(miny, p.y);
        maxx = std::max(maxx, p.x);
        maxy = std::max(maxy, p.y);
    }

    // Finer grids when a coarse one leaves an edge no path.
    double cell_share = options.cell;
    // Each try has three quarters of the cell size before it, down to about 0.42 of the first. The
    // attempt is built anew, since grid places and node numbers mean nothing on another grid.
    for (int tries = 0; tries < 4; tries++, cell_share *= 0.75) {
        attempt a;
        a.in = &in;
        a.radius = options.radius;
        a.hops_at.assign(n, {});
        for (std::size_t h = 0; h < in.hops.size(); h++) {
            a.hops_at[static_cast<std::size_t>(in.hops[h].first)].push_back(static_cast<int>(h));
            a.hops_at[static_cast<std::size_t>(in.hops[h].second)].push_back(static_cast<int>(h));
        }
        double cell = cell_share * mean;
        const int margin = 3;
        double w = (maxx - minx) / cell, h = (maxy - miny) / cell;
        // Search memory grows with the number of nodes, nine states for each, so the size is
        // bounded before anything is allocated. Finer grids would only be larger, so there is no
        // point in going on.
        if (w > 1500 || h > 1500) {
            result.failure = "the network is too spread out for its hops: a grid of " +
                             std::to_string(static_cast<long>(w)) + " x " +
                             std::to_string(static_cast<long>(h)) + " cells";
            return result;
        }
        // The margin leaves room to route round the outermost stations, and the 1 is there because
        // nodes sit at both ends of a row of cells. A width of 10 cells gives 17 columns, with
        // stations lying from 3 to 13.
        a.g.w = static_cast<int>(std::ceil(w)) + 2 * margin + 1;
        a.g.h = static_cast<int>(std::ceil(h)) + 2 * margin + 1;
        a.g.owner.assign(static_cast<std::size_t>(a.g.w * a.g.h), -1);
        a.g.used.assign(static_cast<std::size_t>(a.g.w * a.g.h), 0);
        a.gx.resize(n);
        a.gy.resize(n);
        for (std::size_t s = 0; s < n; s++) {
            a.gx[s] = (in.stations[s].x - minx) / cell + margin;
            a.gy[s] = (in.stations[s].y - miny) / cell + margin;
        }
        // Done once for the grid and not in each round, so the chain indices kept in first go on
        // naming the same chains.
        make_chains(a);
        // A chain that finds no path goes first next time, as the densest parts do, and
        // stations may move further; in the last rounds the order of chains around a station
        // is let go (and told), before a finer grid is tried.
        std::vector<int> first;
        bool routed = false;
        for (int round = 0; round < 12 && !routed; round++) {
            a.radius = options.radius + 0.25 * round;
            // Rounds 10 and 11 only; by then the radius has grown by 2.5 and 2.75 cells.
            a.loose = round >= 10;
            // Only at the ends of the chains that found no path is the order let go.
            a.loose_at.assign(n, false);
            for (int c : first)
                for (int end : {a.chains[static_cast<std::size_t>(c)].stations.front(),
                                a.chains[static_cast<std::size_t>(c)].stations.back()})
                    a.loose_at[static_cast<std::size_t>(end)] = true;
            // A failed round leaves some chains routed, so places, owners, closed directions and
            // paths are all cleared together. A path left over would count as routed in
            // allowed_ports, though its station has no node any more.
            a.node_of.assign(n, -1);
            std::fill(a.g.owner.begin(), a.g.owner.end(), -1);
            std::fill(a.g.used.begin(), a.g.used.end(), 0);
            for (chain &c : a.chains)
                c.path.clear();
            std::vector<int> order = first;
            for (int c : chain_order(a))
                if (std::find(first.begin(), first.end(), c) == first.end())
                    order.push_back(c);
            routed = true;
            for (int c : order)
                if (!route(a, c)) {
                    routed = false;
                    result.failed_from = a.chains[static_cast<std::size_t>(c)].stations.front();
                    result.failed_to = a.chains[static_cast<std::size_t>(c)].stations.back();
                    result.failure = "no grid path for the hops from station " +
                                     std::to_string(result.failed_from) + " to station " +
                                     std::to_string(result.failed_to);
                    // The newest failure goes to the very front. A chain that is already in the
                    // list keeps its position, and then the next round differs by its radius, or
                    // by being loose.
                    if (std::find(first.begin(), first.end(), c) == first.end())
                        first.insert(first.begin(), c);
                    break;
                }
        }
        if (!routed)
            continue;
        // Stations without hops: the free node nearest to where they lie.
        for (std::size_t s = 0; s < n; s++)
            if (a.node_of[s] < 0) {
                int best = -1;
                double bd = INF;
                // Nodes with a closed direction are passed over as well as owned ones, so the
                // station does not sit in the corner of a square that a diagonal cuts across.
                for (int node = 0; node < a.g.w * a.g.h; node++)
                    if (a.g.owner[static_cast<std::size_t>(node)] == -1 && !a.g.used[static_cast<std::size_t>(node)]) {
                        double d = std::hypot(node % a.g.w - a.gx[s], node / a.g.w - a.gy[s]);
                        if (d < bd) {
                            bd = d;
                            best = node;
                        }
                    }
                a.node_of[s] = best;
                a.g.owner[static_cast<std::size_t>(best)] = -2 - static_cast<int>(s);
            }
        // Units per cell: enough for every chain's stations at the least spacing.
        int unit = std::max(1, options.spacing);
        // One unit serves the whole drawing, so the most crowded chain sets it. Eight stations at
        // spacing 3 need 21 units; over a path of 4 pieces that is (21 + 3) / 4 = 6 for each,
        // rounded up.
        for (const chain &c : a.chains) {
            int length = static_cast<int>(c.path.size()) - 1;
            int need = options.spacing * (static_cast<int>(c.stations.size()) - 1);
            unit = std::max(unit, (need + length - 1) / length);
        }
        result.unit = unit;
        for (std::size_t s = 0; s < n; s++)
            result.at[s] = {a.node_of[s] % a.g.w * unit, a.node_of[s] / a.g.w * unit};
        for (const chain &c : a.chains) {
            // Every unit step of the path, then the stations at equal steps along it.
            std::vector<unit_point> steps;
            std::vector<bool> corner;  // the path turns at this step
            for (std::size_t i = 0; i + 1 < c.path.size(); i++) {
                int p = c.path[i], q = c.path[i + 1];
                int ddx = q % a.g.w - p % a.g.w, ddy = q / a.g.w - p / a.g.w;
                for (int k = 0; k < unit; k++) {
                    // Entry i * unit + k lies k units past node i of the path, which is what the
                    // corner index below counts on.
                    steps.push_back({(p % a.g.w) * unit + ddx * k, (p / a.g.w) * unit + ddy * k});
                    corner.push_back(false);
                }
                if (i > 0) {
                    int o = c.path[i - 1];
                    int pdx = p % a.g.w - o % a.g.w, pdy = p / a.g.w - o / a.g.w;
                    corner[i * static_cast<std::size_t>(unit)] = pdx != ddx || pdy != ddy;
                }
            }
            int lp = c.path.back();
            // The loop writes the start of each piece, so the last node has to be added, giving
            // one step more than the path has units.
            steps.push_back({(lp % a.g.w) * unit, (lp / a.g.w) * unit});
            corner.push_back(false);
            std::vector<plane_point> geo;
            for (int st : c.stations)
                geo.push_back(in.stations[static_cast<std::size_t>(st)]);
            std::vector<std::size_t> at = stations_along(steps, geo, options.spacing);
            std::size_t k = c.stations.size() - 1;
            // Only the stations between the ends: this replaces any place set for them above,
            // while the kept ones stay on their nodes.
            for (std::size_t i = 1; i < k; i++)
                result.at[static_cast<std::size_t>(c.stations[i])] = steps[at[i]];
            for (std::size_t i = 0; i < k; i++) {
                std::vector<unit_point> b;
                // Strictly between the two stations, so a corner that falls exactly on a station
                // is a bend of neither hop.
                for (std::size_t s = at[i] + 1; s < at[i + 1]; s++)
                    if (corner[s])
                        b.push_back(steps[s]);
                int hop = c.hops[i];
                // Bends are stored from the hop's first station to its second, and the chain may
                // have been walked the other way.
                if (in.hops[static_cast<std::size_t>(hop)].first != c.stations[i])
                    std::reverse(b.begin(), b.end());
                result.bends[static_cast<std::size_t>(hop)] = b;
            }
        }
        // Lists the stations whose order did change, which can be fewer than those where it was
        // let go.
        if (a.loose)
            for (std::size_t s = 0; s < n; s++)
                if (a.kept[s] && !order_kept(a, static_cast<int>(s)))
                    result.reordered.push_back(static_cast<int>(s));
        result.ok = true;
        // Earlier rounds or coarser grids may have left their message here.
        result.failure.clear();
        return result;
    }
    // Reached when no grid let all chains through; failure and the two stations then tell of the
    // last chain that found no path.
    return result;
}

layout_figures figures_of(const layout_input &in, const layout_result &r)
{
    layout_figures f;
    // Figures stay at their defaults for a layout that failed or does not belong to this input,
    // which also keeps the indexing below in range.
    if (!r.ok || r.at.size() != in.stations.size() || r.bends.size() != in.hops.size())
        return f;
    auto angle_apart = [](double a, double b) {
        double d = std::fabs(a - b);
        return std::min(d, 2 * M_PI - d);
    };
    for (std::size_t h = 0; h < in.hops.size(); h++) {
        std::size_t a = static_cast<std::size_t>(in.hops[h].first), b = static_cast<std::size_t>(in.hops[h].second);
        double geo = angle_of(in.stations[b].x - in.stations[a].x, in.stations[b].y - in.stations[a].y);
        // Taken straight between the two stations, whatever bends the hop has on its way.
        double drawn = angle_of(r.at[b].x - r.at[a].x, r.at[b].y - r.at[a].y);
        double off = angle_apart(geo, drawn);
        f.pairs++;
        // An angle within one octant counts in within_two as well, so the two figures overlap. The
        // 1e-9 lets exactly 45 or 90 degrees in despite rounding.
        f.within_one += off <= M_PI / 4 + 1e-9;
        f.within_two += off <= M_PI / 2 + 1e-9;
    }
    // Around each station: its hops by geographic angle; the angles of their first pieces,
    // in that order, turn once round.
    std::vector<std::vector<std::pair<double, double>>> around(in.stations.size());
    for (std::size_t h = 0; h < in.hops.size(); h++)
        for (int end = 0; end < 2; end++) {
            std::size_t s = static_cast<std::size_t>(end ? in.hops[h].second : in.hops[h].first);
            std::size_t o = static_cast<std::size_t>(end ? in.hops[h].first : in.hops[h].second);
            const std::vector<unit_point> &b = r.bends[h];
            // The nearest point of the drawn hop as seen from s. Bends run from the first station
            // to the second, so the second sees the last bend first.
            unit_point first = b.empty() ? r.at[o] : end ? b.back() : b.front();
            around[s].push_back({angle_of(in.stations[o].x - in.stations[s].x, in.stations[o].y - in.stations[s].y),
                                 angle_of(first.x - r.at[s].x, first.y - r.at[s].y)});
        }
    for (std::vector<std::pair<double, double>> &a : around) {
        // Two hops or fewer cannot be out of order, so such stations do not count as junctions.
        if (a.size() < 3)
            continue;
        f.junctions++;
        std::sort(a.begin(), a.end());
        int descents = 0;
        // Angles -2, 0.5, 2 step down only where the circle closes, so the order is kept. Two hops
        // drawn off along the same line, as in 0, 0, 1, give two descents and count as not kept.
        for (std::size_t i = 0; i < a.size(); i++)
            descents += a[(i + 1) % a.size()].second <= a[i].second;
        f.order_kept += descents == 1;
    }
    return f;
}
