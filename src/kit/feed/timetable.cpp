// First and last departures by line, headsign and kind of day, and transfers, for the pages.
#include "kit/feed/timetable.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace {


// The days the feed's calendars cover: first and last, GTFS_NO_DATE when none.
void feed_days(const gtfs_feed &feed, int *first, int *last)
{
    *first = *last = GTFS_NO_DATE;
    auto take = [&](int a, int b) {
        if (*first == GTFS_NO_DATE || a < *first)
            *first = a;
        if (*last == GTFS_NO_DATE || b > *last)
            *last = b;
    };
    for (const gtfs_service &s : feed.services)
        take(s.start, s.end);
    for (const gtfs_service_date &d : feed.service_dates)
        if (d.added)
            take(d.date, d.date);
}

int monday_of(int day) { return day - gtfs_weekday(day); }

constexpr int WEEKDAY = 0, SATURDAY = 1, SUNDAY = 2;
const char *const kind_names[3] = {"평일", "토요일", "일요일"};

int kind_of(int weekday) { return weekday < 5 ? WEEKDAY : weekday == 5 ? SATURDAY : SUNDAY; }

struct span {
    int first = INT_MAX, last = INT_MIN;
    std::vector<int> clock;     // each departure's time of day, to tell a line that never stops
};

// What one station's page takes from the feed at most: a headsign's characters.
constexpr std::size_t HEADSIGN_CHARACTERS = 40;

// The first count characters of a UTF-8 text.
std::string first_characters(const std::string &s, std::size_t count)
{
    std::size_t i = 0, n = 0;
    while (i < s.size() && n < count) {
        i++;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            i++;
        n++;
    }
    return i < s.size() ? s.substr(0, i) + "…" : s;
}

// A gap in service shorter than this all round the clock: the line runs all night.
constexpr int ALL_NIGHT_GAP = 3600;

bool runs_all_day(std::vector<int> clock)
{
    if (clock.empty())
        return false;
    std::sort(clock.begin(), clock.end());
    int widest = clock.front() + 86400 - clock.back();
    for (std::size_t i = 1; i < clock.size(); i++)
        widest = std::max(widest, clock[i] - clock[i - 1]);
    return widest < ALL_NIGHT_GAP;
}

// One line and headsign at a station: its departures on each kind of day.
struct heading {
    int direction = -1;
    std::string headsign;
    span days[3];
};

}  // namespace

std::string clock_text(int seconds)
{
    int day = seconds / 86400, in_day = seconds % 86400;
    char b[48];
    std::snprintf(b, sizeof b, "%02d:%02d%s", in_day / 3600, in_day / 60 % 60,
                  day == 0 ? "" : day == 1 ? "(다음날)" : "(며칠 뒤)");
    return b;
}

feed_week choose_week(const gtfs_feed &feed, int date, std::vector<finding> &out)
{
    feed_week w;
    int first = GTFS_NO_DATE, last = GTFS_NO_DATE;
    feed_days(feed, &first, &last);
    gtfs_file where = feed.present[CALENDAR] ? CALENDAR : CALENDAR_DATES;
    if (first == GTFS_NO_DATE) {
        add_finding(out, where, 0,
            feed.present[CALENDAR] || feed.present[CALENDAR_DATES]
                ? "no service runs on any day: the pages have no first and last departures"
                : "the feed has neither calendar.txt nor calendar_dates.txt: the pages have no "
                  "first and last departures",
            date != GTFS_NO_DATE);
        return w;
    }
    if (date != GTFS_NO_DATE) {
        if (date < first || date > last) {
            add_finding(out, where, 0,
                "--date " + gtfs_date_text(date) + " lies outside the days of the feed, " +
                    gtfs_date_text(first) + " to " + gtfs_date_text(last));
            return w;
        }
        w.monday = monday_of(date);
    } else {
        int m = monday_of(first);
        if (m < first)
            m += 7;
        // A feed of less than a whole week tells the week it begins in.
        w.monday = m + 6 <= last ? m : monday_of(first);
    }
    w.ok = true;
    return w;
}

std::vector<std::vector<std::string>> timetable_pages(
    const gtfs_feed &feed, const trip_order &order, const feed_network &net, const feed_week &week,
    std::vector<finding> &out, std::vector<std::vector<std::pair<std::string, int>>> *changes_to)
{
    std::vector<std::vector<std::string>> pages(net.stations.size());
    if (changes_to)
        changes_to->assign(net.stations.size(), {});

    // The station each stop stands for, as the network groups them.
    std::vector<int> station_of_root(feed.stops.size(), -1);
    for (std::size_t s = 0; s < net.stations.size(); s++)
        if (net.stations[s].stop >= 0)
            station_of_root[static_cast<std::size_t>(net.stations[s].stop)] = static_cast<int>(s);
    auto station_of = [&](int stop) {
        for (int depth = 0; stop >= 0 && depth < 3; depth++) {
            const gtfs_stop &s = feed.stops[static_cast<std::size_t>(stop)];
            if (s.location_type == 1 || s.parent < 0)
                break;
            stop = s.parent;
        }
        return stop < 0 ? -1 : station_of_root[static_cast<std::size_t>(stop)];
    };

    // The days of the week each service runs on.
    std::unordered_map<std::string, int> service_days;  // bit d for day d of the week
    if (week.ok) {
        for (const gtfs_service &c : feed.services) {
            int bits = 0;
            for (int d = 0; d < 7; d++) {
                int day = week.monday + d;
                if (day >= c.start && day <= c.end && c.days[d])
                    bits |= 1 << d;
            }
            service_days[c.id] |= bits;
        }
        for (const gtfs_service_date &e : feed.service_dates) {
            int &bits = service_days[e.service_id];
            int d = e.date - week.monday;
            if (d < 0 || d > 6)
                continue;
            if (e.added)
                bits |= 1 << d;
            else
                bits &= ~(1 << d);
        }
    }
    std::set<std::string> known;
    for (const gtfs_service &c : feed.services)
        known.insert(c.id);
    for (const gtfs_service_date &e : feed.service_dates)
        known.insert(e.service_id);

    std::vector<int> line_of_route(feed.routes.size(), -1);
    for (std::size_t l = 0; l < net.lines.size(); l++)
        if (net.lines[l].route >= 0)
            line_of_route[static_cast<std::size_t>(net.lines[l].route)] = static_cast<int>(l);

    // Per station, per line: its headings in the order first met.
    std::vector<std::map<int, std::vector<heading>>> at(net.stations.size());
    std::set<std::string> told;
    bool calendars = feed.present[CALENDAR] || feed.present[CALENDAR_DATES];
    for (std::size_t t = 0; t + 1 < order.first.size() && t < feed.trips.size(); t++) {
        const gtfs_trip &trip = feed.trips[t];
        if (calendars && !known.count(trip.service_id) && told.insert(trip.service_id).second)
            add_finding(out, TRIPS, trip.line,
                "trip " + trip.id + ": service_id " + trip.service_id +
                    " is in neither calendar.txt nor calendar_dates.txt");
        if (!week.ok || trip.route < 0)
            continue;
        int line = line_of_route[static_cast<std::size_t>(trip.route)];
        auto days = service_days.find(trip.service_id);
        if (line < 0 || days == service_days.end() || days->second == 0)
            continue;
        int begin = order.first[t], end = order.first[t + 1];
        if (end - begin < 2)
            continue;
        int last_station = station_of(feed.stop_times[static_cast<std::size_t>(order.rows[static_cast<std::size_t>(end - 1)])].stop);
        std::string headsign;
        bool plain = false;
        euckr_fault fault;
        if (trip.headsign.empty() || !euckr_form(trip.headsign, &headsign, &plain, &fault) ||
            headsign.empty())
            headsign = last_station >= 0 ? net.stations[static_cast<std::size_t>(last_station)].name : std::string();
        if (headsign.empty())
            continue;
        headsign = first_characters(headsign, HEADSIGN_CHARACTERS);
        // The last stop is where the trip ends: no departure.
        for (int k = begin; k + 1 < end; k++) {
            const gtfs_stop_time &st = feed.stop_times[static_cast<std::size_t>(order.rows[static_cast<std::size_t>(k)])];
            int station = st.stop < 0 ? -1 : station_of(st.stop);
            int time = st.departure != GTFS_NO_TIME ? st.departure : st.arrival;
            if (station < 0 || time == GTFS_NO_TIME || station == last_station)
                continue;
            std::vector<heading> &hs = at[static_cast<std::size_t>(station)][line];
            auto h = std::find_if(hs.begin(), hs.end(), [&](const heading &x) { return x.headsign == headsign; });
            if (h == hs.end()) {
                hs.push_back(heading());
                h = hs.end() - 1;
                h->headsign = headsign;
                h->direction = trip.direction;
            }
            int kinds = 0;
            for (int d = 0; d < 7; d++)
                if (days->second & (1 << d))
                    kinds |= 1 << kind_of(d);
            for (int kind = 0; kind < 3; kind++)
                if (kinds & (1 << kind)) {
                    span &sp = h->days[kind];
                    sp.first = std::min(sp.first, time);
                    sp.last = std::max(sp.last, time);
                    sp.clock.push_back(time % 86400);
                }
        }
    }

    for (std::size_t s = 0; s < net.stations.size(); s++) {
        std::vector<std::string> &page = pages[s];
        if (!at[s].empty()) {
            page.push_back("[첫차·막차, " + gtfs_date_text(week.monday) + "-" +
                           gtfs_date_text(week.monday + 6) + " 주]");
            for (auto &entry : at[s]) {
                std::vector<heading> &hs = entry.second;
                std::stable_sort(hs.begin(), hs.end(), [](const heading &a, const heading &b) {
                    return a.direction < b.direction;
                });
                for (const heading &h : hs) {
                    std::string row = net.lines[static_cast<std::size_t>(entry.first)].label + " " +
                                      h.headsign + " 방면:";
                    for (int k = 0; k < 3; k++) {
                        row += std::string(k ? "," : "") + " " + kind_names[k] + " ";
                        const span &sp = h.days[k];
                        row += sp.first == INT_MAX    ? std::string("운행 없음")
                               : runs_all_day(sp.clock) ? std::string("24시간")
                               : sp.first == sp.last ? clock_text(sp.first)
                                                     : clock_text(sp.first) + "-" + clock_text(sp.last);
                    }
                    page.push_back(row);
                }
            }
        }
    }

    // Transfers from a station, each told once.
    std::unordered_map<std::string, std::string> route_label;
    for (const feed_line &l : net.lines)
        if (l.route >= 0)
            route_label[feed.routes[static_cast<std::size_t>(l.route)].id] = l.label;
    std::vector<std::vector<std::string>> transfers(net.stations.size());
    for (const gtfs_transfer &t : feed.transfers) {
        int a = station_of(t.from), b = station_of(t.to);
        if (a < 0 || b < 0)
            continue;
        std::string row;
        if (a != b) {
            row = net.stations[static_cast<std::size_t>(b)].name + "(으)로";
        } else {
            auto fr = route_label.find(t.from_route), tr = route_label.find(t.to_route);
            if (fr != route_label.end() && tr != route_label.end())
                row = fr->second + "에서 " + tr->second + "(으)로";
            else
                row = "이 역에서 갈아타기";
        }
        row += ": ";
        if (t.type == 3)
            row += "갈아탈 수 없음";
        else if (t.type == 1)
            row += "열차가 서로 기다림";
        else if (t.min_time >= 0)
            row += "최소 " + std::to_string((t.min_time + 59) / 60) + "분";
        else
            row += "갈아탈 수 있음";
        std::vector<std::string> &rows = transfers[static_cast<std::size_t>(a)];
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) {
            rows.push_back(row);
            if (a != b && changes_to)
                (*changes_to)[static_cast<std::size_t>(a)].push_back({row, b});
        }
    }
    for (std::size_t s = 0; s < net.stations.size(); s++) {
        if (!transfers[s].empty()) {
            pages[s].push_back("[환승 시간]");
            for (const std::string &r : transfers[s])
                pages[s].push_back(r);
        }
        cap_page(&pages[s]);
    }
    return pages;
}

void cap_page(std::vector<std::string> *page)
{
    if (page->size() <= TIMETABLE_ROWS)
        return;
    std::size_t left = page->size() - (TIMETABLE_ROWS - 1);
    page->resize(TIMETABLE_ROWS - 1);
    page->push_back("(나머지 " + std::to_string(left) + "줄은 생략)");
}
