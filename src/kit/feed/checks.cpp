// The passes over a feed as read; each tells its faults at the file and line they came from.
#include "kit/feed/checks.h"

#include <algorithm>
#include <cmath>

namespace {


std::string clock_of(int seconds)
{
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return b;
}

// A stop far from all others is read wrong (a swapped latitude, a zero): farther from the
// feed's middle than this many times the median stop's distance from it, and more than
// FAR_METRES from any other stop.
constexpr double FAR_FACTOR = 4;
constexpr double FAR_METRES = 20000;

}  // namespace

double distance_m(double lat1, double lon1, double lat2, double lon2)
{
    const double r = 6371000, d = M_PI / 180;
    double a = std::sin((lat2 - lat1) * d / 2), b = std::sin((lon2 - lon1) * d / 2);
    double h = a * a + std::cos(lat1 * d) * std::cos(lat2 * d) * b * b;
    return 2 * r * std::asin(std::min(1.0, std::sqrt(h)));
}

trip_order order_trips(const gtfs_feed &feed)
{
    trip_order o;
    o.first.assign(feed.trips.size() + 1, 0);
    for (const gtfs_stop_time &st : feed.stop_times)
        if (st.trip >= 0)
            o.first[static_cast<std::size_t>(st.trip) + 1]++;
    for (std::size_t t = 0; t < feed.trips.size(); t++)
        o.first[t + 1] += o.first[t];
    o.rows.assign(static_cast<std::size_t>(o.first.back()), 0);
    std::vector<int> fill(o.first.begin(), o.first.end() - 1);
    for (std::size_t i = 0; i < feed.stop_times.size(); i++) {
        int t = feed.stop_times[i].trip;
        if (t >= 0)
            o.rows[static_cast<std::size_t>(fill[static_cast<std::size_t>(t)]++)] = static_cast<int>(i);
    }
    for (std::size_t t = 0; t < feed.trips.size(); t++) {
        auto b = o.rows.begin() + o.first[t], e = o.rows.begin() + o.first[t + 1];
        // Most feeds list a trip's stops in order already.
        if (!std::is_sorted(b, e, [&](int x, int y) {
                return feed.stop_times[static_cast<std::size_t>(x)].sequence <
                       feed.stop_times[static_cast<std::size_t>(y)].sequence;
            }))
            std::stable_sort(b, e, [&](int x, int y) {
                return feed.stop_times[static_cast<std::size_t>(x)].sequence <
                       feed.stop_times[static_cast<std::size_t>(y)].sequence;
            });
    }
    return o;
}

void check_feed(const gtfs_feed &feed, const trip_order &order, std::vector<finding> &out)
{
    for (gtfs_file f : {STOPS, ROUTES, TRIPS, STOP_TIMES})
        if (!feed.present[f]) {
            finding x;
            x.path = gtfs_file_names[f];
            x.message = "is missing: a feed has stops.txt, routes.txt, trips.txt and stop_times.txt";
            out.push_back(x);
        }

    for (const gtfs_dangling &d : feed.dangling) {
        const char *table = d.column == "trip_id"    ? "trips.txt"
                            : d.column == "route_id" ? "routes.txt"
                                                     : "stops.txt";
        add_finding(out, d.file, d.line,
            d.id.empty() ? "no " + d.column + " given"
                         : d.column + " " + d.id + " is not in " + table);
    }

    // Places: a stop or station without coordinates, or far from the rest.
    std::vector<double> lats, lons;
    for (const gtfs_stop &s : feed.stops)
        if (s.placed && s.location_type <= 1) {
            lats.push_back(s.lat);
            lons.push_back(s.lon);
        }
    for (const gtfs_stop &s : feed.stops)
        if (!s.position_given && s.location_type <= 1)
            add_finding(out, STOPS, s.line, "stop " + s.id + " has no stop_lat and stop_lon");
    if (lats.size() >= 3) {
        std::vector<double> la = lats, lo = lons;
        std::nth_element(la.begin(), la.begin() + la.size() / 2, la.end());
        std::nth_element(lo.begin(), lo.begin() + lo.size() / 2, lo.end());
        double mlat = la[la.size() / 2], mlon = lo[lo.size() / 2];
        std::vector<double> d;
        for (std::size_t i = 0; i < lats.size(); i++)
            d.push_back(distance_m(mlat, mlon, lats[i], lons[i]));
        std::vector<double> sorted = d;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        double bound = std::max(FAR_METRES, FAR_FACTOR * sorted[sorted.size() / 2]);
        // Far from the middle is not enough (a long line's last stops are): far from every
        // other stop too.
        for (const gtfs_stop &s : feed.stops) {
            if (!s.placed || s.location_type > 1)
                continue;
            double m = distance_m(mlat, mlon, s.lat, s.lon);
            if (m <= bound)
                continue;
            double nearest = 1e300;
            for (std::size_t i = 0; i < lats.size(); i++)
                if (lats[i] != s.lat || lons[i] != s.lon)
                    nearest = std::min(nearest, distance_m(s.lat, s.lon, lats[i], lons[i]));
            if (nearest > FAR_METRES)
                add_finding(out, STOPS, s.line,
                    "stop " + s.id + " lies " + std::to_string(static_cast<long>(m / 1000)) +
                        " km from the middle of the others; are its coordinates right?");
        }
    }

    // Times in order along each trip, sequences told once.
    for (std::size_t t = 0; t < feed.trips.size(); t++) {
        int last = GTFS_NO_TIME, last_sequence = -1;
        for (int k = order.first[t]; k < order.first[t + 1]; k++) {
            const gtfs_stop_time &st = feed.stop_times[static_cast<std::size_t>(order.rows[static_cast<std::size_t>(k)])];
            if (k > order.first[t] && st.sequence == last_sequence)
                add_finding(out, STOP_TIMES, st.line,
                    "trip " + feed.trips[t].id + ": stop_sequence " + std::to_string(st.sequence) +
                        " is given twice");
            last_sequence = st.sequence;
            int times[2] = {st.arrival, st.departure};
            for (int v : times) {
                if (v == GTFS_NO_TIME)
                    continue;
                if (last != GTFS_NO_TIME && v < last) {
                    add_finding(out, STOP_TIMES, st.line,
                        "trip " + feed.trips[t].id + ": " + clock_of(v) + " comes before " +
                            clock_of(last) + " of the stop before");
                    break;
                }
                last = v;
            }
        }
        if (order.first[t] == order.first[t + 1] && feed.present[STOP_TIMES])
            add_finding(out, TRIPS, feed.trips[t].line, "trip " + feed.trips[t].id + " has no stop times", false);
    }

    // Routes that no trip runs.
    std::vector<bool> run(feed.routes.size(), false);
    for (const gtfs_trip &t : feed.trips)
        if (t.route >= 0)
            run[static_cast<std::size_t>(t.route)] = true;
    for (std::size_t r = 0; r < feed.routes.size(); r++)
        if (!run[r])
            add_finding(out, ROUTES, feed.routes[r].line, "route " + feed.routes[r].id + " has no trips", false);
}
