// Information pages: lines, neighbours, transfers, stations to the ends, whole lines for hubs.
#include "kit/draw/pages.h"
#include "kit/base/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Builds one station's page by appending headed blocks to a vector of rows, in the order a reader
// sees them. Two helpers carry the work: place_on finds the station's index among a line's stops,
// and along steps from that index to other stations, wrapping on a loop and giving -1 past an open
// end. How many lines the station has decides between the nearby stations of its one line and the
// full stop lists of all its lines.
constexpr int NEARBY = 5;               // stations listed each way on a one-line page

// The first index of station in l.stops, counted from 0; a station not on l gives stops.size(),
// which is no valid index.
int place_on(const line &l, int station)
{
    return static_cast<int>(std::find(l.stops.begin(), l.stops.end(), station) - l.stops.begin());
}

// The lines of station other than line_index, joined as "2호선·4호선".
std::string other_lines(const map_source &m, int station, int line_index)
{
    std::string out;
    for (int li : lines_of(m, station)) {
        if (li == line_index)
            continue;
        if (!out.empty())
            out += "·";
        out += m.lines[li].label;
    }
    return out;
}

// line_index is the line whose rows are being written, so it is left out of the bracket; a station
// with no other line shows its name alone.
std::string with_transfer(const map_source &m, int station, int line_index)
{
    std::string name = word_shown(m.stations[station].name);
    std::string others = other_lines(m, station, line_index);
    return others.empty() ? name : name + " (환승: " + others + ")";
}

// The station k stops from place along l in direction step (+1 or -1); -1 past an end.
int along(const line &l, int place, int step, int k)
{
    int n = static_cast<int>(l.stops.size());
    int p = place + step * k;
    // In C++ the remainder of a negative number is not positive, hence the second step: with 5
    // stops, one back from place 0 gives -1, then 4, the last stop.
    if (l.loop)
        return l.stops[((p % n) + n) % n];
    if (p < 0 || p >= n)
        return -1;
    return l.stops[p];
}

std::string number(int n) { return std::to_string(n); }

// How a direction along l is named: toward the end station, or for a loop by the neighbour.
std::string toward(const map_source &m, const line &l, int place, int step)
{
    // A loop has no end station to name, so the stop one step away stands for the direction.
    if (l.loop)
        return word_shown(m.stations[along(l, place, step, 1)].name) + " 방향";
    int end = step < 0 ? l.stops.front() : l.stops.back();
    return word_shown(m.stations[end].name) + " 쪽";
}

}  // namespace

std::vector<std::string> station_page(const map_source &m, int station)
{
    const struct station &s = m.stations[station];
    std::vector<int> mine = lines_of(m, station);
    std::vector<std::string> out;

    std::string title = word_shown(s.name) + " (";
    for (std::size_t i = 0; i < mine.size(); i++)
        title += (i ? "·" : "") + m.lines[mine[i]].label;
    out.push_back(title + ")");

    out.push_back("[노선]");
    for (int li : mine) {
        const line &l = m.lines[li];
        int n = static_cast<int>(l.stops.size());
        if (l.loop)
            out.push_back(l.label + " (" + l.colour_name + "): 순환선, 이 지도에 " + number(n) +
                          "개 역");
        else
            out.push_back(l.label + " (" + l.colour_name + "): 이 지도의 " +
                          word_shown(m.stations[l.stops.front()].name) + "-" +
                          word_shown(m.stations[l.stops.back()].name) + " 구간 " + number(n) + "개 역 중 " +
                          number(place_on(l, station) + 1) + "번째");
    }

    out.push_back("[이웃한 역]");
    for (int li : mine) {
        const line &l = m.lines[li];
        int place = place_on(l, station);
        for (int step : {-1, 1}) {
            int next = along(l, place, step, 1);
            // Only an open line can give -1 here; its end is then either the line's terminus or
            // just where this map stops showing it.
            if (next >= 0) {
                out.push_back(l.label + " " + toward(m, l, place, step) + ": " +
                              with_transfer(m, next, li));
                continue;
            }
            bool continues = step < 0 ? l.first_continues : l.last_continues;
            out.push_back(l.label + ": " +
                          (continues ? std::string("이 지도의 구간은 여기까지 (노선은 더 이어짐)")
                                     : std::string("이 역이 종착역")));
        }
    }

    if (mine.size() > 1) {
        out.push_back("[환승]");
        std::string all;
        for (int li : mine)
            all += (all.empty() ? "" : ", ") + m.lines[li].label;
        out.push_back("이 지도의 노선 중 갈아탈 수 있는 노선: " + all);
    } else {
        // lines_of must give at least one line for the station, since mine[0] is read without a
        // check.
        const line &l = m.lines[mine[0]];
        int place = place_on(l, station);
        int n = static_cast<int>(l.stops.size());
        // Half the loop at most, so that the two directions never list the same station: 8 stops
        // give 3 each way, leaving out the one opposite, and 11 or more give the full 5.
        int reach = l.loop ? std::min(NEARBY, (n - 1) / 2) : NEARBY;
        out.push_back("[" + l.label + " 가까운 역]");
        for (int step : {-1, 1}) {
            for (int k = 1; k <= reach; k++) {
                int other = along(l, place, step, k);
                if (other < 0)
                    break;
                out.push_back(toward(m, l, place, step) + " " + number(k) + "번째: " +
                              with_transfer(m, other, mine[0]));
            }
        }
    }

    // The heading waits for the first row, so a station that is only on loops gets no empty block.
    bool ends_heading = false;
    for (int li : mine) {
        const line &l = m.lines[li];
        if (l.loop)
            continue;
        int place = place_on(l, station);
        int n = static_cast<int>(l.stops.size());
        for (int step : {-1, 1}) {
            int end = step < 0 ? 0 : n - 1;
            // At an end of the line that direction has nothing left to count.
            if (end == place)
                continue;
            if (!ends_heading) {
                out.push_back("[끝까지 남은 역]");
                ends_heading = true;
            }
            bool continues = step < 0 ? l.first_continues : l.last_continues;
            // On a line of 10 stops, place 3 is 3 stations from the first and 6 from the last.
            out.push_back(l.label + " " + word_shown(m.stations[l.stops[end]].name) + "까지 " +
                          number(std::abs(end - place)) + "개 역" +
                          (continues ? " (이 지도 구간의 끝)" : " (종착역)"));
        }
    }

    if (mine.size() > 1) {
        for (int li : mine) {
            const line &l = m.lines[li];
            out.push_back("[" + l.label + " 역 순서" + (l.loop ? ", 순환]" : "]"));
            for (std::size_t i = 0; i < l.stops.size(); i++) {
                char num[32];
                // Padding to two places keeps numbers below 10 in line with those up to 99.
                std::snprintf(num, sizeof num, "%2zu. ", i + 1);
                std::string row = num + with_transfer(m, l.stops[i], li);
                if (l.stops[i] == station)
                    row += " ◀ 이 역";
                out.push_back(row);
            }
        }
    }

    for (const std::string &p : s.page)
        out.push_back(p);

    if (!m.notes.empty()) {
        out.push_back("[안내]");
        for (const std::string &n : m.notes)
            out.push_back(n);
    }
    return out;
}
