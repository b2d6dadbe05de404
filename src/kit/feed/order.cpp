// Line order on shared hops: each pair of lines takes the sides they leave their shared
// stretch by, so that they cross at most once, at one end of it.
#include "kit/feed/order.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

struct walk_end {
    int station = -1;           // where the two lines part, or one of them ends
    int side = 0;               // +1: the first line leaves on the left of the travel, -1 right,
                                // 0: one of them ends there
};

struct order_state {
    const order_input *in = nullptr;
    std::vector<std::map<int, std::vector<int>>> at;  // at[line][station]: its hops there
};

int other_station(const order_input &in, int h, int s)
{
    return in.hops[static_cast<std::size_t>(h)].first == s ? in.hops[static_cast<std::size_t>(h)].second
                                                           : in.hops[static_cast<std::size_t>(h)].first;
}

// The drawn direction of hop h's first piece away from station s, counter-clockwise from east.
double leaving_angle(const order_input &in, int h, int s)
{
    const std::vector<unit_point> &b = in.bends[static_cast<std::size_t>(h)];
    bool from_first = in.hops[static_cast<std::size_t>(h)].first == s;
    unit_point next = b.empty() ? in.at[static_cast<std::size_t>(other_station(in, h, s))]
                                : from_first ? b.front() : b.back();
    const unit_point &here = in.at[static_cast<std::size_t>(s)];
    return std::atan2(-(next.y - here.y), next.x - here.x);
}

// The hops line l runs at station s, but for hop h.
std::vector<int> going_on(const order_state &st, int l, int s, int h)
{
    std::vector<int> out;
    auto it = st.at[static_cast<std::size_t>(l)].find(s);
    if (it == st.at[static_cast<std::size_t>(l)].end())
        return out;
    for (int k : it->second)
        if (k != h)
            out.push_back(k);
    return out;
}

// Lines a and b walked together from hop h towards its station toward until they part.
walk_end walk(const order_state &st, int a, int b, int h, int toward)
{
    const order_input &in = *st.in;
    walk_end e;
    int s = toward;
    for (std::size_t steps = 0; steps <= in.hops.size(); steps++) {
        std::vector<int> na = going_on(st, a, s, h), nb = going_on(st, b, s, h);
        if (na.size() == 1 && na == nb) {
            h = na[0];
            s = other_station(in, h, s);
            continue;
        }
        e.station = s;
        if (na.empty() || nb.empty())
            return e;
        // Angles counter-clockwise from the way back: the smaller lies to the right.
        double back = leaving_angle(in, h, s);
        auto mean_turn = [&](const std::vector<int> &hs) {
            double sum = 0;
            for (int k : hs)
                sum += std::fmod(leaving_angle(in, k, s) - back + 4 * M_PI, 2 * M_PI);
            return sum / static_cast<double>(hs.size());
        };
        double ta = mean_turn(na), tb = mean_turn(nb);
        e.side = ta > tb + 1e-9 ? 1 : ta < tb - 1e-9 ? -1 : 0;
        return e;
    }
    return e;  // lines round the same loop: no end
}

// Whether line a lies left of line b on hop h, looking from station from along it.
bool left_of(const line_order &o, const order_input &in, int a, int b, int h, int from)
{
    const std::vector<int> &on = o.on[static_cast<std::size_t>(h)];
    long pa = std::find(on.begin(), on.end(), a) - on.begin();
    long pb = std::find(on.begin(), on.end(), b) - on.begin();
    return (pa < pb) == (in.hops[static_cast<std::size_t>(h)].first == from);
}

}  // namespace

line_order order_lines(const order_input &in)
{
    order_state st;
    st.in = &in;
    std::size_t lines = in.lines.size();
    st.at.assign(lines, {});
    std::vector<std::vector<int>> on(in.hops.size());
    for (std::size_t l = 0; l < lines; l++)
        for (int h : in.lines[l]) {
            const std::pair<int, int> &hop = in.hops[static_cast<std::size_t>(h)];
            st.at[l][hop.first].push_back(h);
            st.at[l][hop.second].push_back(h);
            on[static_cast<std::size_t>(h)].push_back(static_cast<int>(l));
        }
    line_order out;
    out.on.assign(in.hops.size(), {});
    std::map<std::pair<int, int>, int> stretches;  // pairs of lines: their shared stretches' ends
    for (std::size_t h = 0; h < in.hops.size(); h++) {
        std::vector<int> &here = on[h];
        std::sort(here.begin(), here.end());
        here.erase(std::unique(here.begin(), here.end()), here.end());
        std::size_t k = here.size();
        // left[i][j]: line here[i] runs left of here[j], looking from the hop's first station.
        std::vector<std::vector<bool>> left(k, std::vector<bool>(k, false));
        for (std::size_t i = 0; i < k; i++)
            for (std::size_t j = i + 1; j < k; j++) {
                int a = here[i], b = here[j];
                walk_end ahead = walk(st, a, b, static_cast<int>(h), in.hops[h].second);
                walk_end behind = walk(st, a, b, static_cast<int>(h), in.hops[h].first);
                stretches[{a, b}]++;
                int f = ahead.side, r = -behind.side, rel;
                if (f && r)
                    // Sides that disagree cross once, at the end of higher index: the other
                    // end's sides hold along the whole stretch.
                    rel = f == r ? f : ahead.station < behind.station ? f : r;
                else if (f || r)
                    rel = f ? f : r;
                else
                    // Nothing tells: the line of lower index on the left, looking from the
                    // stretch's end of lower index.
                    rel = behind.station <= ahead.station ? 1 : -1;
                left[i][j] = rel > 0;
                left[j][i] = rel < 0;
            }
        std::vector<std::pair<int, int>> score;  // lines it lies left of, its index
        for (std::size_t i = 0; i < k; i++) {
            int n = 0;
            for (std::size_t j = 0; j < k; j++)
                n += left[i][j];
            score.push_back({-n, static_cast<int>(i)});
        }
        std::sort(score.begin(), score.end());
        for (const auto &p : score)
            out.on[h].push_back(here[static_cast<std::size_t>(p.second)]);
    }
    out.shared_stretches = static_cast<int>(stretches.size());

    // Crossings, each at its station: two lines that come in together and leave together on
    // other sides, or part on other sides than they came in by.
    std::size_t stations = in.at.size();
    for (std::size_t a = 0; a < lines; a++)
        for (std::size_t b = a + 1; b < lines; b++)
            for (const auto &[s, hops_a] : st.at[a]) {
                auto it = st.at[b].find(s);
                if (it == st.at[b].end() || static_cast<std::size_t>(s) >= stations)
                    continue;
                std::vector<int> common;
                for (int h : hops_a)
                    if (std::find(it->second.begin(), it->second.end(), h) != it->second.end())
                        common.push_back(h);
                int ia = static_cast<int>(a), ib = static_cast<int>(b);
                if (common.size() == 2) {
                    int c0 = common[0], c1 = common[1];
                    // travelling in by c0 and out by c1
                    bool before = left_of(out, in, ia, ib, c0, other_station(in, c0, s));
                    bool after = left_of(out, in, ia, ib, c1, s);
                    out.crossings += before != after;
                } else if (common.size() == 1) {
                    int c = common[0];
                    std::vector<int> na = going_on(st, ia, s, c), nb = going_on(st, ib, s, c);
                    if (na.empty() || nb.empty())
                        continue;
                    walk_end e = walk(st, ia, ib, c, s);
                    if (e.side == 0 || e.station != s)
                        continue;
                    bool before = left_of(out, in, ia, ib, c, other_station(in, c, s));
                    out.crossings += before != (e.side > 0);
                }
            }
    return out;
}
