// A GTFS feed as read: its tables in memory, each record with the line it came from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/config.h"
#include "kit/check.h"

// The feed's files, as their records name them in findings.
enum gtfs_file { AGENCY, STOPS, ROUTES, TRIPS, STOP_TIMES, CALENDAR, CALENDAR_DATES, TRANSFERS,
                 GTFS_FILES };
extern const char *const gtfs_file_names[GTFS_FILES];

// Adds a finding at line of file: an error, else a warning, or with note a note.
void add_finding(std::vector<finding> &out, gtfs_file file, int line, const std::string &message,
                 bool error = true, bool note = false);

constexpr int GTFS_NO_TIME = -1;

struct gtfs_agency {
    std::string id, name;
    int line = 0;
};

struct gtfs_stop {
    std::string id, name, parent_id;
    double lat = 0, lon = 0;
    bool placed = false;        // both coordinates given and read
    bool position_given = false;// some text in stop_lat or stop_lon, read or not
    int location_type = 0;      // 0 platform or stop, 1 station, 2 entrance, 3 node, 4 boarding
    int parent = -1;            // index of parent_id, -1 for none or one that is not there
    int line = 0;
};

struct gtfs_route {
    std::string id, agency_id, short_name, long_name, colour, text_colour;
    int type = -1;
    int line = 0;
};

struct gtfs_trip {
    std::string id, route_id, service_id, headsign;
    int route = -1;             // index of route_id, -1 when no route has it
    int direction = -1;         // 0, 1 or -1 when not told
    int line = 0;
};

struct gtfs_stop_time {
    int trip = -1;              // index, -1 when no trip has the id (see dangling)
    int stop = -1;              // index, -1 when no stop has the id
    int sequence = 0;
    int arrival = GTFS_NO_TIME; // seconds from the service day's midnight, past 24 h too
    int departure = GTFS_NO_TIME;
    int line = 0;
};

// A service's days from calendar.txt; dates are day numbers (gtfs_date).
struct gtfs_service {
    std::string id;
    bool days[7] = {};          // Monday first
    int start = 0, end = 0;
    int line = 0;
};

// A day calendar_dates.txt adds to a service or takes from it.
struct gtfs_service_date {
    std::string service_id;
    int date = 0;
    bool added = false;         // exception_type 1; 2 removes
    int line = 0;
};

struct gtfs_transfer {
    int from = -1, to = -1;     // stop indices
    std::string from_route, to_route;
    int type = 0;               // 0 recommended, 1 timed, 2 minimum time, 3 not possible
    int min_time = -1;          // seconds, -1 when not given
    int line = 0;
};

// An id naming a record that is not there, kept for the finding.
struct gtfs_dangling {
    gtfs_file file;
    int line = 0;
    std::string column, id;
};

struct gtfs_feed {
    std::string source;                     // the zip or the folder, as given
    bool present[GTFS_FILES] = {};
    bool usable[GTFS_FILES] = {};           // present with every column needed: ids resolve
    std::vector<gtfs_agency> agencies;
    std::vector<gtfs_stop> stops;
    std::vector<gtfs_route> routes;
    std::vector<gtfs_trip> trips;
    std::vector<gtfs_stop_time> stop_times; // in file order
    std::vector<gtfs_service> services;
    std::vector<gtfs_service_date> service_dates;
    std::vector<gtfs_transfer> transfers;
    std::vector<gtfs_dangling> dangling;
    std::vector<finding> findings;          // what could not be read, at file and line
};

// The bytes of each file of a feed, from a zip or a folder, each within GTFS_FILE_BYTES;
// files[f] is empty and present[f] false where the feed has none.
struct gtfs_files {
    std::string bytes[GTFS_FILES];
    bool present[GTFS_FILES] = {};
    std::vector<finding> findings;
    bool readable = false;                  // the zip or folder itself could be opened
};
gtfs_files gtfs_load(const std::string &path);

// Fills a feed from the bytes of its files; faults of form go to findings, with their line.
gtfs_feed gtfs_read(const gtfs_files &files);

// "YYYYMMDD": days since 1970-01-01, or GTFS_NO_DATE when s is no such date.
constexpr int GTFS_NO_DATE = -1000000000;
int gtfs_date(std::string_view s);
// A day number as YYYYMMDD, and its weekday, 0 for Monday.
std::string gtfs_date_text(int day);
int gtfs_weekday(int day);

// "HH:MM:SS" with any number of hours: seconds, or GTFS_NO_TIME when s is not such a time.
int gtfs_time(std::string_view s);
