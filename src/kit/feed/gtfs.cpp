// Reading a GTFS feed, zipped or as a folder, through the kit's CSV reader into gtfs_feed.
#include "kit/feed/gtfs.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "kit/bounded.h"
#include "kit/import/csv.h"

const char *const gtfs_file_names[GTFS_FILES] = {
    "agency.txt", "stops.txt",          "routes.txt",   "trips.txt",
    "stop_times.txt", "calendar.txt", "calendar_dates.txt", "transfers.txt"};

void add_finding(std::vector<finding> &out, gtfs_file file, int line, const std::string &message,
                 bool error, bool note)
{
    finding f;
    f.path = gtfs_file_names[file];
    f.line = line;
    f.severity = error ? level::error : note ? level::note : level::warning;
    f.message = message;
    out.push_back(f);
}

namespace {

// An error about a whole file.
finding error_at(const std::string &path, const std::string &message)
{
    finding f;
    f.path = path;
    f.message = message;
    return f;
}

// An entry of the zip, read no further than GTFS_FILE_BYTES whatever its header claims.
bool read_entry(zip_t *zip, zip_int64_t index, std::string *out, std::string *why)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        *why = zip_strerror(zip);
        return false;
    }
    if ((st.valid & ZIP_STAT_SIZE) && st.size > GTFS_FILE_BYTES) {
        *why = "is larger than " + std::to_string(GTFS_FILE_BYTES >> 20) + " MiB unpacked";
        return false;
    }
    zip_file_t *f = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
    if (!f) {
        *why = std::string("cannot be unpacked: ") + zip_strerror(zip);
        return false;
    }
    out->clear();
    char chunk[1 << 16];
    for (;;) {
        zip_int64_t n = zip_fread(f, chunk, sizeof chunk);
        if (n < 0) {
            *why = std::string("cannot be unpacked: ") + zip_file_strerror(f);
            zip_fclose(f);
            return false;
        }
        if (n == 0)
            break;
        if (out->size() + static_cast<std::size_t>(n) > GTFS_FILE_BYTES) {
            *why = "is larger than " + std::to_string(GTFS_FILE_BYTES >> 20) + " MiB unpacked";
            zip_fclose(f);
            return false;
        }
        out->append(chunk, static_cast<std::size_t>(n));
    }
    zip_fclose(f);
    return true;
}

void load_zip(const std::string &path, gtfs_files &files)
{
    file_bytes state;
    int fd = open_within("", path, &state);
    if (fd < 0) {
        files.findings.push_back(error_at(path, file_state_text(state, 0)));
        return;
    }
    int error = 0;
    zip_t *zip = zip_fdopen(fd, ZIP_RDONLY, &error);
    if (!zip) {
        ::close(fd);
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        files.findings.push_back(error_at(path, std::string("is no zip: ") + zip_error_strerror(&e)));
        zip_error_fini(&e);
        return;
    }
    files.readable = true;
    for (int k = 0; k < GTFS_FILES; k++) {
        // Some agencies zip the feed's folder: a file one folder down is found too.
        zip_int64_t at = zip_name_locate(zip, gtfs_file_names[k], ZIP_FL_NODIR);
        if (at < 0)
            continue;
        std::string why;
        if (read_entry(zip, at, &files.bytes[k], &why)) {
            files.present[k] = true;
        } else {
            files.bytes[k].clear();
            files.findings.push_back(error_at(path + "/" + gtfs_file_names[k], why));
        }
    }
    zip_discard(zip);
}

void load_folder(const std::string &path, gtfs_files &files)
{
    files.readable = true;
    for (int k = 0; k < GTFS_FILES; k++) {
        file_bytes r = read_within(path, path + "/" + gtfs_file_names[k], GTFS_FILE_BYTES);
        if (r.state == file_state::missing)
            continue;
        if (r.state != file_state::regular) {
            files.findings.push_back(error_at(gtfs_file_names[k], file_state_text(r, GTFS_FILE_BYTES)));
            continue;
        }
        files.bytes[k] = std::move(r.data);
        files.present[k] = true;
    }
}

// The columns one file is read by: their names, and which the file must have.
struct column {
    const char *name;
    bool needed;
};

// Finds each wanted column in the header; the others are ignored. False, with a finding,
// when a needed one is missing.
bool find_columns(const csv_row &header, const column *wanted, std::size_t count, int *at,
                  gtfs_file file, std::vector<finding> &findings)
{
    for (std::size_t k = 0; k < count; k++)
        at[k] = -1;
    for (std::size_t f = 0; f < header.fields.size(); f++) {
        std::string name = header.fields[f];
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        while (!name.empty() && (name[0] == ' ' || name[0] == '\t'))
            name.erase(0, 1);
        for (std::size_t k = 0; k < count; k++)
            if (name == wanted[k].name && at[k] < 0)
                at[k] = static_cast<int>(f);
    }
    bool ok = true;
    for (std::size_t k = 0; k < count; k++)
        if (wanted[k].needed && at[k] < 0) {
            add_finding(findings, file, header.line, std::string("the header has no column ") + wanted[k].name);
            ok = false;
        }
    return ok;
}

const std::string no_field;

const std::string &field(const csv_row &row, int at)
{
    return at >= 0 && static_cast<std::size_t>(at) < row.fields.size()
               ? row.fields[static_cast<std::size_t>(at)]
               : no_field;
}

bool whole_int(const std::string &s, int *out)
{
    const char *b = s.data(), *e = b + s.size();
    auto r = std::from_chars(b, e, *out);
    return r.ec == std::errc() && r.ptr == e && !s.empty();
}

bool whole_double(const std::string &s, double *out)
{
    const char *b = s.data(), *e = b + s.size();
    auto r = std::from_chars(b, e, *out);
    return r.ec == std::errc() && r.ptr == e && !s.empty();
}

// Reads the rows of one file after its header; each row goes to take with the column
// indices found.
template <std::size_t N, typename Take>
bool read_table(const gtfs_files &files, gtfs_file file, const column (&wanted)[N],
                std::vector<finding> &findings, Take take)
{
    if (!files.present[file])
        return false;
    const std::string &text = files.bytes[file];
    std::vector<source_error> errors;
    int at[N];
    bool header = true, usable = true;
    csv_bounds bounds;
    bounds.field_bytes = GTFS_FIELD_BYTES;
    bounds.fields = GTFS_FIELDS;
    bounds.keep_blanks = false;
    csv_each_row(text.data(), text.size(), bounds, errors, [&](const csv_row &row) {
        if (header) {
            header = false;
            usable = find_columns(row, wanted, N, at, file, findings);
            return usable;
        }
        take(row, at);
        return true;
    });
    for (const source_error &e : errors)
        add_finding(findings, file, e.line, e.message);
    if (header && usable)
        add_finding(findings, file, 0, "has no header row");
    return usable && !header;
}

int type_or(const std::string &s, int otherwise, bool *ok)
{
    int v = 0;
    *ok = true;
    if (s.empty())
        return otherwise;
    if (!whole_int(s, &v)) {
        *ok = false;
        return otherwise;
    }
    return v;
}

}  // namespace

int gtfs_time(const std::string &s)
{
    // H:MM:SS or HH:MM:SS, hours past 24 for trips after midnight.
    std::size_t c1 = s.find(':');
    if (c1 == std::string::npos || c1 == 0 || c1 > 3 || s.size() != c1 + 6 || s[c1 + 3] != ':')
        return GTFS_NO_TIME;
    int v[3] = {0, 0, 0};
    std::size_t starts[3] = {0, c1 + 1, c1 + 4}, lens[3] = {c1, 2, 2};
    for (int k = 0; k < 3; k++)
        for (std::size_t i = starts[k]; i < starts[k] + lens[k]; i++) {
            if (s[i] < '0' || s[i] > '9')
                return GTFS_NO_TIME;
            v[k] = v[k] * 10 + (s[i] - '0');
        }
    if (v[1] > 59 || v[2] > 59)
        return GTFS_NO_TIME;
    return v[0] * 3600 + v[1] * 60 + v[2];
}

// Civil dates to day numbers and back, by the usual era arithmetic of the Gregorian calendar.
int gtfs_date(const std::string &s)
{
    if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos)
        return GTFS_NO_DATE;
    int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    static const int month_days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > month_days[m - 1] || (m == 2 && d == 29 && !leap))
        return GTFS_NO_DATE;
    int yy = m <= 2 ? y - 1 : y;
    int era = yy / 400;
    int yoe = yy - era * 400;
    int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string gtfs_date_text(int day)
{
    int z = day + 719468;
    int era = (z >= 0 ? z : z - 146096) / 146097;
    int doe = z - era * 146097;
    int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int mp = (5 * doy + 2) / 153;
    int d = doy - (153 * mp + 2) / 5 + 1;
    int m = mp < 10 ? mp + 3 : mp - 9;
    int y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char out[48];
    std::snprintf(out, sizeof out, "%04d%02d%02d", y % 10000, m, d);
    return out;
}

int gtfs_weekday(int day)
{
    // 1970-01-01 was a Thursday.
    return ((day % 7) + 7 + 3) % 7;
}

gtfs_files gtfs_load(const std::string &path)
{
    gtfs_files files;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        load_folder(path, files);
    else
        load_zip(path, files);
    return files;
}

gtfs_feed gtfs_read(const gtfs_files &files)
{
    gtfs_feed feed;
    std::vector<finding> &out = feed.findings;
    out = files.findings;
    for (int k = 0; k < GTFS_FILES; k++)
        feed.present[k] = files.present[k];

    static const column agency_columns[] = {{"agency_id", false}, {"agency_name", false}};
    feed.usable[AGENCY] = read_table(files, AGENCY, agency_columns, out, [&](const csv_row &row, const int *at) {
        feed.agencies.push_back({field(row, at[0]), field(row, at[1]), row.line});
    });

    static const column stop_columns[] = {{"stop_id", true},        {"stop_name", false},
                                          {"stop_lat", false},      {"stop_lon", false},
                                          {"location_type", false}, {"parent_station", false}};
    std::unordered_map<std::string, int> stop_at;
    feed.usable[STOPS] = read_table(files, STOPS, stop_columns, out, [&](const csv_row &row, const int *at) {
        gtfs_stop s;
        s.id = field(row, at[0]);
        s.name = field(row, at[1]);
        s.line = row.line;
        if (s.id.empty()) {
            add_finding(out, STOPS, row.line, "a stop without a stop_id");
            return;
        }
        bool ok = true;
        s.location_type = type_or(field(row, at[4]), 0, &ok);
        if (!ok)
            add_finding(out, STOPS, row.line, "location_type \"" + field(row, at[4]) + "\" is no number");
        const std::string &lat = field(row, at[2]), &lon = field(row, at[3]);
        if (!lat.empty() || !lon.empty()) {
            s.position_given = true;
            if (!whole_double(lat, &s.lat) || !whole_double(lon, &s.lon) || s.lat < -90 ||
                s.lat > 90 || s.lon < -180 || s.lon > 180)
                add_finding(out, STOPS, row.line,
                    "stop " + s.id + ": \"" + lat + "\", \"" + lon + "\" is no latitude and longitude");
            else
                s.placed = true;
        }
        s.parent_id = field(row, at[5]);
        if (!stop_at.emplace(s.id, static_cast<int>(feed.stops.size())).second) {
            add_finding(out, STOPS, row.line, "stop_id " + s.id + " is given twice");
            return;
        }
        feed.stops.push_back(std::move(s));
    });
    for (gtfs_stop &s : feed.stops)
        if (!s.parent_id.empty()) {
            auto p = stop_at.find(s.parent_id);
            if (p != stop_at.end())
                s.parent = p->second;
            else if (feed.usable[STOPS])
                feed.dangling.push_back({STOPS, s.line, "parent_station", s.parent_id});
        }

    static const column route_columns[] = {
        {"route_id", true},         {"agency_id", false},   {"route_short_name", false},
        {"route_long_name", false}, {"route_type", true},   {"route_color", false},
        {"route_text_color", false}};
    std::unordered_map<std::string, int> route_at;
    feed.usable[ROUTES] = read_table(files, ROUTES, route_columns, out, [&](const csv_row &row, const int *at) {
        gtfs_route r;
        r.id = field(row, at[0]);
        r.agency_id = field(row, at[1]);
        r.short_name = field(row, at[2]);
        r.long_name = field(row, at[3]);
        r.colour = field(row, at[5]);
        r.text_colour = field(row, at[6]);
        r.line = row.line;
        if (!whole_int(field(row, at[4]), &r.type)) {
            add_finding(out, ROUTES, row.line, "route " + r.id + ": route_type \"" + field(row, at[4]) +
                                           "\" is no number");
            r.type = -1;
        }
        if (r.id.empty()) {
            add_finding(out, ROUTES, row.line, "a route without a route_id");
            return;
        }
        if (!route_at.emplace(r.id, static_cast<int>(feed.routes.size())).second) {
            add_finding(out, ROUTES, row.line, "route_id " + r.id + " is given twice");
            return;
        }
        feed.routes.push_back(std::move(r));
    });

    static const column trip_columns[] = {{"route_id", true},      {"service_id", false},
                                          {"trip_id", true},       {"trip_headsign", false},
                                          {"direction_id", false}};
    std::unordered_map<std::string, int> trip_at;
    feed.usable[TRIPS] = read_table(files, TRIPS, trip_columns, out, [&](const csv_row &row, const int *at) {
        gtfs_trip t;
        t.route_id = field(row, at[0]);
        t.service_id = field(row, at[1]);
        t.id = field(row, at[2]);
        t.headsign = field(row, at[3]);
        t.line = row.line;
        const std::string &d = field(row, at[4]);
        if (d == "0" || d == "1")
            t.direction = d[0] - '0';
        else if (!d.empty())
            add_finding(out, TRIPS, row.line, "trip " + t.id + ": direction_id \"" + d + "\" is neither 0 nor 1");
        if (t.id.empty()) {
            add_finding(out, TRIPS, row.line, "a trip without a trip_id");
            return;
        }
        auto r = route_at.find(t.route_id);
        if (r != route_at.end())
            t.route = r->second;
        else if (feed.usable[ROUTES])
            feed.dangling.push_back({TRIPS, row.line, "route_id", t.route_id});
        if (!trip_at.emplace(t.id, static_cast<int>(feed.trips.size())).second) {
            add_finding(out, TRIPS, row.line, "trip_id " + t.id + " is given twice");
            return;
        }
        feed.trips.push_back(std::move(t));
    });

    static const column time_columns[] = {{"trip_id", true},        {"arrival_time", false},
                                          {"departure_time", false}, {"stop_id", true},
                                          {"stop_sequence", true}};
    // Stop times come trip by trip: the last trip found is looked at first.
    std::string last_trip;
    int last_trip_at = -1, first_row = -1;
    feed.stop_times.reserve(files.bytes[STOP_TIMES].size() / 40);
    feed.usable[STOP_TIMES] = read_table(files, STOP_TIMES, time_columns, out, [&](const csv_row &row, const int *at) {
        gtfs_stop_time st;
        st.line = row.line;
        if (first_row < 0)
            first_row = row.line;
        const std::string &trip = field(row, at[0]);
        if (trip != last_trip || st.line == first_row) {
            auto t = trip_at.find(trip);
            last_trip = trip;
            last_trip_at = t == trip_at.end() ? -1 : t->second;
            // Told once for each run of rows of an unknown trip.
            if (last_trip_at < 0 && feed.usable[TRIPS])
                feed.dangling.push_back({STOP_TIMES, row.line, "trip_id", trip});
        }
        st.trip = last_trip_at;
        const std::string &stop = field(row, at[3]);
        auto s = stop_at.find(stop);
        if (s != stop_at.end())
            st.stop = s->second;
        else if (feed.usable[STOPS])
            feed.dangling.push_back({STOP_TIMES, row.line, "stop_id", stop});
        if (!whole_int(field(row, at[4]), &st.sequence) || st.sequence < 0) {
            add_finding(out, STOP_TIMES, row.line,
                "stop_sequence \"" + field(row, at[4]) + "\" is no whole number");
            return;
        }
        const std::string &a = field(row, at[1]), &d = field(row, at[2]);
        st.arrival = a.empty() ? GTFS_NO_TIME : gtfs_time(a);
        st.departure = d.empty() ? GTFS_NO_TIME : gtfs_time(d);
        if ((!a.empty() && st.arrival == GTFS_NO_TIME) || (!d.empty() && st.departure == GTFS_NO_TIME)) {
            add_finding(out, STOP_TIMES, row.line,
                "\"" + (!a.empty() && st.arrival == GTFS_NO_TIME ? a : d) + "\" is no time HH:MM:SS");
            return;
        }
        feed.stop_times.push_back(st);
    });

    static const column calendar_columns[] = {
        {"service_id", true}, {"monday", true},   {"tuesday", true},    {"wednesday", true},
        {"thursday", true},   {"friday", true},   {"saturday", true},   {"sunday", true},
        {"start_date", true}, {"end_date", true}};
    static const char *const day_names[7] = {"monday", "tuesday", "wednesday", "thursday",
                                             "friday", "saturday", "sunday"};
    feed.usable[CALENDAR] = read_table(files, CALENDAR, calendar_columns, out, [&](const csv_row &row, const int *at) {
        gtfs_service c;
        c.id = field(row, at[0]);
        c.line = row.line;
        if (c.id.empty()) {
            add_finding(out, CALENDAR, row.line, "a calendar row without a service_id");
            return;
        }
        bool ok = true;
        for (int d = 0; d < 7; d++) {
            const std::string &v = field(row, at[1 + d]);
            if (v != "0" && v != "1") {
                add_finding(out, CALENDAR, row.line, "service " + c.id + ": " + day_names[d] + " \"" + v +
                                                 "\" is neither 0 nor 1");
                ok = false;
            }
            c.days[d] = v == "1";
        }
        c.start = gtfs_date(field(row, at[8]));
        c.end = gtfs_date(field(row, at[9]));
        for (int k : {8, 9})
            if ((k == 8 ? c.start : c.end) == GTFS_NO_DATE) {
                add_finding(out, CALENDAR, row.line, "service " + c.id + ": " + calendar_columns[k].name + " \"" +
                                                 field(row, at[k]) + "\" is no date YYYYMMDD");
                ok = false;
            }
        if (ok && c.end < c.start) {
            add_finding(out, CALENDAR, row.line, "service " + c.id + ": end_date " + field(row, at[9]) +
                                             " comes before start_date " + field(row, at[8]));
            ok = false;
        }
        if (ok)
            feed.services.push_back(c);
    });

    static const column date_columns[] = {{"service_id", true}, {"date", true}, {"exception_type", true}};
    feed.usable[CALENDAR_DATES] = read_table(files, CALENDAR_DATES, date_columns, out, [&](const csv_row &row, const int *at) {
        gtfs_service_date d;
        d.service_id = field(row, at[0]);
        d.line = row.line;
        d.date = gtfs_date(field(row, at[1]));
        const std::string &type = field(row, at[2]);
        if (d.service_id.empty()) {
            add_finding(out, CALENDAR_DATES, row.line, "a calendar_dates row without a service_id");
            return;
        }
        if (d.date == GTFS_NO_DATE) {
            add_finding(out, CALENDAR_DATES, row.line, "service " + d.service_id + ": date \"" + field(row, at[1]) +
                                                   "\" is no date YYYYMMDD");
            return;
        }
        if (type != "1" && type != "2") {
            add_finding(out, CALENDAR_DATES, row.line, "service " + d.service_id + ": exception_type \"" + type +
                                                   "\" is neither 1 (added) nor 2 (removed)");
            return;
        }
        d.added = type == "1";
        feed.service_dates.push_back(d);
    });

    static const column transfer_columns[] = {{"from_stop_id", true},  {"to_stop_id", true},
                                              {"transfer_type", false}, {"min_transfer_time", false},
                                              {"from_route_id", false}, {"to_route_id", false}};
    feed.usable[TRANSFERS] = read_table(files, TRANSFERS, transfer_columns, out, [&](const csv_row &row, const int *at) {
        gtfs_transfer t;
        t.line = row.line;
        t.from_route = field(row, at[4]);
        t.to_route = field(row, at[5]);
        // Transfers between trips or routes without stops are no station's.
        const std::string &from = field(row, at[0]), &to = field(row, at[1]);
        if (from.empty() || to.empty())
            return;
        bool known = true;
        for (int k : {0, 1}) {
            auto s = stop_at.find(k == 0 ? from : to);
            if (s == stop_at.end()) {
                if (feed.usable[STOPS])
                    feed.dangling.push_back({TRANSFERS, row.line, transfer_columns[k].name, k == 0 ? from : to});
                known = false;
            } else {
                (k == 0 ? t.from : t.to) = s->second;
            }
        }
        bool ok = true;
        t.type = type_or(field(row, at[2]), 0, &ok);
        if (!ok || t.type < 0 || t.type > 5) {
            add_finding(out, TRANSFERS, row.line, "transfer_type \"" + field(row, at[2]) + "\" is none of 0 to 5");
            return;
        }
        const std::string &mt = field(row, at[3]);
        if (!mt.empty() && (!whole_int(mt, &t.min_time) || t.min_time < 0 || t.min_time > 86400)) {
            add_finding(out, TRANSFERS, row.line, "min_transfer_time \"" + mt + "\" is no number of seconds");
            return;
        }
        if (mt.empty())
            t.min_time = -1;
        if (known)
            feed.transfers.push_back(t);
    });
    return feed;
}
