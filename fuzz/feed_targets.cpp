// The feed's fuzz target; SDL-free, like the reader it drives.
#include "feed_targets.h"

#include <string>

#include "kit/feed/checks.h"
#include "kit/feed/gtfs.h"
#include "kit/feed/network.h"
#include "kit/feed/timetable.h"

namespace fuzz {

namespace {

int lines_in(const std::string &text)
{
    int n = 1;
    for (std::size_t i = 0; i < text.size(); i++)
        n += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    return n;
}

}  // namespace

const char *feed(const std::uint8_t *data, std::size_t size)
{
    static const gtfs_file order[] = {AGENCY, STOPS, ROUTES, TRIPS, STOP_TIMES, CALENDAR, CALENDAR_DATES,
                                      TRANSFERS};
    gtfs_files files;
    files.readable = true;
    std::string input(reinterpret_cast<const char *>(data), size);
    std::size_t at = 0;
    for (gtfs_file f : order) {
        if (at > input.size())
            break;
        std::size_t end = input.find('\x1e', at);
        files.bytes[f] = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        files.present[f] = true;
        at = end == std::string::npos ? input.size() + 1 : end + 1;
    }
    gtfs_feed feed = gtfs_read(files);
    std::vector<finding> all = feed.findings;
    trip_order trips = order_trips(feed);
    check_feed(feed, trips, all);
    network_options options;
    options.types.clear();
    for (int t = 0; t < 2000; t++)
        options.types.push_back(t);
    feed_network net = build_network(feed, trips, options, all);
    feed_week week = choose_week(feed, GTFS_NO_DATE, all);
    std::vector<std::vector<std::string>> pages = timetable_pages(feed, trips, net, week, all);

    for (const finding &f : all) {
        int file = 0;
        while (file < GTFS_FILES && f.path != gtfs_file_names[file])
            file++;
        if (file == GTFS_FILES || f.message.empty())
            return "a finding about no file of the feed, or without a message";
        if (f.line < 0 || f.line > lines_in(files.bytes[file]))
            return "a finding at a line the file does not have";
    }
    for (const gtfs_stop_time &st : feed.stop_times)
        if (st.trip >= static_cast<int>(feed.trips.size()) ||
            st.stop >= static_cast<int>(feed.stops.size()) || st.trip < -1 || st.stop < -1)
            return "a stop time naming a record beyond its table";
    for (const gtfs_stop &s : feed.stops)
        if (s.parent >= static_cast<int>(feed.stops.size()) || (s.placed && (s.lat < -90 || s.lat > 90)))
            return "a parent beyond the table, or a latitude off the globe";
    for (const feed_line &l : net.lines) {
        for (const feed_pattern &p : l.patterns) {
            if (p.stations.size() < 2 || p.trips < 1)
                return "a pattern of fewer than two stations or without a trip";
            for (std::size_t i = 0; i < p.stations.size(); i++)
                if (p.stations[i] < 0 || p.stations[i] >= static_cast<int>(net.stations.size()) ||
                    (i && p.stations[i] == p.stations[i - 1]))
                    return "a pattern with a station beyond the table, or twice in a row";
        }
        for (const std::vector<int> &path : l.paths)
            if (path.size() < 2)
                return "a path of fewer than two stations";
    }
    if (pages.size() != net.stations.size())
        return "pages for another number of stations than the network has";
    for (const gtfs_transfer &t : feed.transfers)
        if (t.from < 0 || t.to < 0 || t.from >= static_cast<int>(feed.stops.size()) ||
            t.to >= static_cast<int>(feed.stops.size()))
            return "a transfer naming a stop beyond the table";
    for (const std::vector<std::string> &page : pages)
        for (const std::string &row : page) {
            std::string plain;
            bool changed = false;
            euckr_fault fault;
            if (row.empty() || !euckr_form(row, &plain, &changed, &fault) || changed)
                return "a page row that is empty or has no EUC-KR form of its own";
        }
    return nullptr;
}

}  // namespace fuzz
