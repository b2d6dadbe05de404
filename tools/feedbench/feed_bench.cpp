// The feed benchmark: writes a GTFS feed of a made-up 500-station network with 600,000 stop
// times (or reads FEED), then times each phase of feed on it and tells the peak memory. Its
// reading's instructions a stop_times row: tools/feedbench/read-cost, which runs it under
// callgrind.
//
//   feed_bench [FEED]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "kit/feed/checks.h"
#include "kit/feed/gtfs.h"
#include "kit/feed/layout.h"
#include "kit/feed/network.h"
#include "kit/feed/sources.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Twelve lines of about 42 stations each across a city 30 km wide, each run by enough trips
// both ways for 600,000 stop times.
gtfs_files generated_feed()
{
    gtfs_files f;
    f.readable = true;
    const int lines = 12, per_line = 42, trips_each_way = 595;
    std::string stops = "stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station\r\n";
    std::string routes = "route_id,route_short_name,route_type,route_color\r\n";
    std::string trips = "route_id,service_id,trip_id,trip_headsign,direction_id\r\n";
    std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\r\n";
    char b[256];
    for (int l = 0; l < lines; l++) {
        // Each line a gentle arc through the middle at its own angle, so that lines cross.
        double a = l * M_PI / lines;
        for (int k = 0; k < per_line; k++) {
            double t = (k - per_line / 2.0) * 700;
            double x = t * std::cos(a) + 900 * std::sin(k / 7.0 + l);
            double y = t * std::sin(a) + 900 * std::cos(k / 9.0 + l);
            std::snprintf(b, sizeof b, "L%02dS%02d,Station %d-%d,%.6f,%.6f,0,\r\n", l, k, l, k,
                          40.7 + y / 111000.0, -73.9 + x / 84000.0);
            stops += b;
        }
        std::snprintf(b, sizeof b, "R%02d,%d,1,\r\n", l, l + 1);
        routes += b;
        for (int d = 0; d < 2; d++)
            for (int n = 0; n < trips_each_way; n++) {
                std::snprintf(b, sizeof b, "R%02d,WK,T%02d-%d-%04d,End %d,%d\r\n", l, l, d, n, d, d);
                trips += b;
                int start = 5 * 3600 + n * 120;
                for (int k = 0; k < per_line; k++) {
                    int s = d ? per_line - 1 - k : k, at = start + k * 110;
                    std::snprintf(b, sizeof b, "T%02d-%d-%04d,%02d:%02d:%02d,%02d:%02d:%02d,L%02dS%02d,%d\r\n",
                                  l, d, n, at / 3600, at / 60 % 60, at % 60, (at + 20) / 3600,
                                  (at + 20) / 60 % 60, (at + 20) % 60, l, s, k + 1);
                    times += b;
                }
            }
    }
    f.bytes[STOPS] = stops;
    f.bytes[ROUTES] = routes;
    f.bytes[TRIPS] = trips;
    f.bytes[STOP_TIMES] = times;
    f.bytes[AGENCY] = "agency_id,agency_name\r\nB,Bench\r\n";
    for (gtfs_file k : {STOPS, ROUTES, TRIPS, STOP_TIMES, AGENCY})
        f.present[k] = true;
    return f;
}

double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

}  // namespace

int main(int argc, char **argv)
{
    auto t = clock_type::now();
    gtfs_files files = argc > 1 ? gtfs_load(argv[1]) : generated_feed();
    std::printf("phase load: %.3f s (%s)\n", seconds_since(t), argc > 1 ? argv[1] : "generated");

    t = clock_type::now();
    gtfs_feed feed = gtfs_read(files);
    double read = seconds_since(t);
    std::printf("phase read: %.3f s, %zu stop times, %zu bytes of stop_times.txt, %.0f ns a stop_times row\n",
                read, feed.stop_times.size(), files.bytes[STOP_TIMES].size(),
                feed.stop_times.empty() ? 0.0 : read * 1e9 / static_cast<double>(feed.stop_times.size()));

    t = clock_type::now();
    std::vector<finding> all = feed.findings;
    trip_order order = order_trips(feed);
    check_feed(feed, order, all);
    std::printf("phase check: %.3f s, %zu findings\n", seconds_since(t), all.size());

    t = clock_type::now();
    network_options options;
    feed_network net = build_network(feed, order, options, all);
    std::printf("phase network: %.3f s, %zu stations, %zu lines\n", seconds_since(t),
                net.stations.size(), net.lines.size());

    t = clock_type::now();
    // The layout as the verb runs it: the same input, the ends of every path kept.
    layout_input in = layout_input_of(net);
    layout_result r = lay_out(in);
    std::printf("phase layout: %.3f s, %zu hops, %s\n", seconds_since(t), in.hops.size(),
                r.ok ? "laid out" : r.failure.c_str());

    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    std::printf("peak memory: %.1f MiB\n", static_cast<double>(u.ru_maxrss) / 1024);
    return 0;
}
