// Reading a GTFS feed, zipped or as a folder, through the kit's CSV reader into gtfs_feed.
#include "kit/feed/gtfs.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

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
bool find_columns(const csv_fields &header, const column *wanted, std::size_t count, int *at,
                  gtfs_file file, std::vector<finding> &findings)
{
    for (std::size_t k = 0; k < count; k++)
        at[k] = -1;
    for (std::size_t f = 0; f < header.count; f++) {
        std::string_view name = header.field[f];
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        while (!name.empty() && (name[0] == ' ' || name[0] == '\t'))
            name.remove_prefix(1);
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

inline std::string_view field(const csv_fields &row, int at)
{
    return at >= 0 && static_cast<std::size_t>(at) < row.count ? row.field[at] : std::string_view();
}

// A field as text for a record or a message.
std::string text(std::string_view s) { return std::string(s); }

bool whole_int(std::string_view s, int *out)
{
    const char *b = s.data(), *e = b + s.size();
    auto r = std::from_chars(b, e, *out);
    return r.ec == std::errc() && r.ptr == e && !s.empty();
}

// A stop_sequence: a whole number not below 0. Most are a few digits, read here without
// from_chars; anything else is left to whole_int.
bool sequence_number(std::string_view s, int *out)
{
    int v = 0;
    bool digits = !s.empty() && s.size() <= 9;
    for (std::size_t i = 0; digits && i < s.size(); i++) {
        unsigned d = static_cast<unsigned char>(s[i]) - unsigned('0');
        digits = d <= 9;
        v = v * 10 + static_cast<int>(d);
    }
    if (!digits)
        return whole_int(s, out) && *out >= 0;
    *out = v;
    return true;
}

bool whole_double(std::string_view s, double *out)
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
    // Every field of the header is looked at; of the rows after it, only the columns read.
    bool keep[GTFS_FIELDS];
    std::fill(keep, keep + GTFS_FIELDS, true);
    csv_bounds bounds;
    bounds.field_bytes = GTFS_FIELD_BYTES;
    bounds.fields = GTFS_FIELDS;
    bounds.keep_blanks = false;
    bounds.keep = keep;
    csv_each_row(text.data(), text.size(), bounds, errors, [&](const csv_fields &row) {
        if (header) {
            header = false;
            usable = find_columns(row, wanted, N, at, file, findings);
            std::fill(keep, keep + GTFS_FIELDS, false);
            for (std::size_t k = 0; k < N; k++)
                if (at[k] >= 0 && static_cast<std::size_t>(at[k]) < GTFS_FIELDS)
                    keep[at[k]] = true;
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

int type_or(std::string_view s, int otherwise, bool *ok)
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

// Ids to the index of their record, by hash. The slots hold indices only and the id of an
// index is asked of the records, so no id is copied and the records may move as they grow.
struct id_index {
    std::vector<int> slots;     // index + 1, 0 for none; a power of two long, at most half full
    std::size_t count = 0;
};

// The last bytes of a short id, at most eight, as one word: the id's last eight, else two
// overlapping fours, else its first, middle and last byte. Moves of a fixed size cost no call.
inline std::uint64_t tail_word(const char *p, std::size_t n)
{
    std::uint64_t w = 0;
    if (n >= 8) {
        std::memcpy(&w, p + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        w = std::uint64_t(a) << 32 | b;
    } else if (n > 0) {
        w = std::uint64_t(static_cast<unsigned char>(p[0])) << 16 |
            std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8 | static_cast<unsigned char>(p[n - 1]);
    }
    return w;
}

// Ids are hashed a word at a time, mixed by a multiply so that the low bits, which pick the
// slot, depend on every byte.
inline std::size_t id_hash(std::string_view id)
{
    const std::uint64_t mix = 0x9E3779B97F4A7C15u;
    const char *p = id.data();
    std::size_t n = id.size();
    std::uint64_t h = n * mix;
    for (; n > 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * mix;
    }
    h = (h ^ tail_word(p, n)) * mix;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

// Equal bytes, compared a word at a time as id_hash reads them.
inline bool same_id(std::string_view a, std::string_view b)
{
    std::size_t n = a.size();
    if (n != b.size())
        return false;
    const char *p = a.data(), *q = b.data();
    for (; n > 8; p += 8, q += 8, n -= 8) {
        std::uint64_t v, w;
        std::memcpy(&v, p, 8);
        std::memcpy(&w, q, 8);
        if (v != w)
            return false;
    }
    return tail_word(p, n) == tail_word(q, n);
}

// The slot that holds id, or the empty one where it would go.
template <typename Id_of>
std::size_t id_slot(const id_index &t, std::string_view id, const Id_of &id_of)
{
    std::size_t mask = t.slots.size() - 1, k = id_hash(id) & mask;
    while (t.slots[k] != 0 && !same_id(id_of(t.slots[k] - 1), id))
        k = (k + 1) & mask;
    return k;
}

// The index of id's record, -1 for none.
template <typename Id_of>
int id_find(const id_index &t, std::string_view id, const Id_of &id_of)
{
    return t.slots.empty() ? -1 : t.slots[id_slot(t, id, id_of)] - 1;
}

// Takes record index under its id, id_of(index); false when another record has that id.
template <typename Id_of>
bool id_add(id_index &t, int index, const Id_of &id_of)
{
    if ((t.count + 1) * 2 > t.slots.size()) {
        std::vector<int> old = std::move(t.slots);
        t.slots.assign(old.empty() ? 64 : old.size() * 2, 0);
        for (int v : old)
            if (v != 0)
                t.slots[id_slot(t, id_of(v - 1), id_of)] = v;
    }
    std::size_t k = id_slot(t, id_of(index), id_of);
    if (t.slots[k] != 0)
        return false;
    t.slots[k] = index + 1;
    t.count++;
    return true;
}

}  // namespace

int gtfs_time(std::string_view s)
{
    // H:MM:SS, HH:MM:SS or HHH:MM:SS, hours past 24 for trips after midnight: the minutes
    // and seconds are the last five bytes, the hours all before them.
    std::size_t n = s.size();
    if (n < 7 || n > 9 || s[n - 6] != ':' || s[n - 3] != ':')
        return GTFS_NO_TIME;
    int hours = 0;
    for (std::size_t i = 0; i + 6 < n; i++) {
        unsigned d = static_cast<unsigned char>(s[i]) - unsigned('0');
        if (d > 9)
            return GTFS_NO_TIME;
        hours = hours * 10 + static_cast<int>(d);
    }
    unsigned m1 = static_cast<unsigned char>(s[n - 5]) - unsigned('0'),
             m2 = static_cast<unsigned char>(s[n - 4]) - unsigned('0'),
             s1 = static_cast<unsigned char>(s[n - 2]) - unsigned('0'),
             s2 = static_cast<unsigned char>(s[n - 1]) - unsigned('0');
    if (m1 > 5 || m2 > 9 || s1 > 5 || s2 > 9)
        return GTFS_NO_TIME;
    return hours * 3600 + static_cast<int>((m1 * 10 + m2) * 60 + s1 * 10 + s2);
}

// Civil dates to day numbers and back, by the usual era arithmetic of the Gregorian calendar.
int gtfs_date(std::string_view s)
{
    int v[8];
    if (s.size() != 8)
        return GTFS_NO_DATE;
    for (int k = 0; k < 8; k++) {
        if (s[k] < '0' || s[k] > '9')
            return GTFS_NO_DATE;
        v[k] = s[k] - '0';
    }
    int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], m = v[4] * 10 + v[5], d = v[6] * 10 + v[7];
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
    feed.usable[AGENCY] = read_table(files, AGENCY, agency_columns, out, [&](const csv_fields &row, const int *at) {
        feed.agencies.push_back({text(field(row, at[0])), text(field(row, at[1])), row.line});
    });

    static const column stop_columns[] = {{"stop_id", true},        {"stop_name", false},
                                          {"stop_lat", false},      {"stop_lon", false},
                                          {"location_type", false}, {"parent_station", false}};
    id_index stop_at;
    auto stop_id = [&](int k) -> const std::string & { return feed.stops[static_cast<std::size_t>(k)].id; };
    feed.usable[STOPS] = read_table(files, STOPS, stop_columns, out, [&](const csv_fields &row, const int *at) {
        gtfs_stop s;
        s.id = text(field(row, at[0]));
        s.name = text(field(row, at[1]));
        s.line = row.line;
        if (s.id.empty()) {
            add_finding(out, STOPS, row.line, "a stop without a stop_id");
            return;
        }
        bool ok = true;
        s.location_type = type_or(field(row, at[4]), 0, &ok);
        if (!ok)
            add_finding(out, STOPS, row.line, "location_type \"" + text(field(row, at[4])) + "\" is no number");
        std::string_view lat = field(row, at[2]), lon = field(row, at[3]);
        if (!lat.empty() || !lon.empty()) {
            s.position_given = true;
            if (!whole_double(lat, &s.lat) || !whole_double(lon, &s.lon) || s.lat < -90 ||
                s.lat > 90 || s.lon < -180 || s.lon > 180)
                add_finding(out, STOPS, row.line,
                    "stop " + s.id + ": \"" + text(lat) + "\", \"" + text(lon) + "\" is no latitude and longitude");
            else
                s.placed = true;
        }
        s.parent_id = text(field(row, at[5]));
        feed.stops.push_back(std::move(s));
        if (!id_add(stop_at, static_cast<int>(feed.stops.size()) - 1, stop_id)) {
            add_finding(out, STOPS, row.line, "stop_id " + feed.stops.back().id + " is given twice");
            feed.stops.pop_back();
        }
    });
    for (gtfs_stop &s : feed.stops)
        if (!s.parent_id.empty()) {
            int p = id_find(stop_at, s.parent_id, stop_id);
            if (p >= 0)
                s.parent = p;
            else if (feed.usable[STOPS])
                feed.dangling.push_back({STOPS, s.line, "parent_station", s.parent_id});
        }

    static const column route_columns[] = {
        {"route_id", true},         {"agency_id", false},   {"route_short_name", false},
        {"route_long_name", false}, {"route_type", true},   {"route_color", false},
        {"route_text_color", false}};
    id_index route_at;
    auto route_id = [&](int k) -> const std::string & { return feed.routes[static_cast<std::size_t>(k)].id; };
    feed.usable[ROUTES] = read_table(files, ROUTES, route_columns, out, [&](const csv_fields &row, const int *at) {
        gtfs_route r;
        r.id = text(field(row, at[0]));
        r.agency_id = text(field(row, at[1]));
        r.short_name = text(field(row, at[2]));
        r.long_name = text(field(row, at[3]));
        r.colour = text(field(row, at[5]));
        r.text_colour = text(field(row, at[6]));
        r.line = row.line;
        if (!whole_int(field(row, at[4]), &r.type)) {
            add_finding(out, ROUTES, row.line, "route " + r.id + ": route_type \"" + text(field(row, at[4])) +
                                           "\" is no number");
            r.type = -1;
        }
        if (r.id.empty()) {
            add_finding(out, ROUTES, row.line, "a route without a route_id");
            return;
        }
        feed.routes.push_back(std::move(r));
        if (!id_add(route_at, static_cast<int>(feed.routes.size()) - 1, route_id)) {
            add_finding(out, ROUTES, row.line, "route_id " + feed.routes.back().id + " is given twice");
            feed.routes.pop_back();
        }
    });

    static const column trip_columns[] = {{"route_id", true},      {"service_id", false},
                                          {"trip_id", true},       {"trip_headsign", false},
                                          {"direction_id", false}};
    id_index trip_at;
    auto trip_id = [&](int k) -> const std::string & { return feed.trips[static_cast<std::size_t>(k)].id; };
    feed.usable[TRIPS] = read_table(files, TRIPS, trip_columns, out, [&](const csv_fields &row, const int *at) {
        gtfs_trip t;
        t.route_id = text(field(row, at[0]));
        t.service_id = text(field(row, at[1]));
        t.id = text(field(row, at[2]));
        t.headsign = text(field(row, at[3]));
        t.line = row.line;
        std::string_view d = field(row, at[4]);
        if (d == "0" || d == "1")
            t.direction = d[0] - '0';
        else if (!d.empty())
            add_finding(out, TRIPS, row.line, "trip " + t.id + ": direction_id \"" + text(d) + "\" is neither 0 nor 1");
        if (t.id.empty()) {
            add_finding(out, TRIPS, row.line, "a trip without a trip_id");
            return;
        }
        t.route = id_find(route_at, t.route_id, route_id);
        if (t.route < 0 && feed.usable[ROUTES])
            feed.dangling.push_back({TRIPS, row.line, "route_id", t.route_id});
        feed.trips.push_back(std::move(t));
        if (!id_add(trip_at, static_cast<int>(feed.trips.size()) - 1, trip_id)) {
            add_finding(out, TRIPS, row.line, "trip_id " + feed.trips.back().id + " is given twice");
            feed.trips.pop_back();
        }
    });

    static const column time_columns[] = {{"trip_id", true},        {"arrival_time", false},
                                          {"departure_time", false}, {"stop_id", true},
                                          {"stop_sequence", true}};
    // Stop times come trip by trip: the trip of the row before is looked at first.
    std::string last_trip;
    int last_trip_at = -1;
    bool first_row = true;
    feed.stop_times.reserve(files.bytes[STOP_TIMES].size() / 40);
    feed.usable[STOP_TIMES] = read_table(files, STOP_TIMES, time_columns, out, [&](const csv_fields &row, const int *at) {
        gtfs_stop_time st;
        st.line = row.line;
        std::string_view trip = field(row, at[0]);
        if (first_row || !same_id(trip, last_trip)) {
            first_row = false;
            last_trip.assign(trip.data(), trip.size());
            last_trip_at = id_find(trip_at, trip, trip_id);
            // Told once for each run of rows of an unknown trip.
            if (last_trip_at < 0 && feed.usable[TRIPS])
                feed.dangling.push_back({STOP_TIMES, row.line, "trip_id", last_trip});
        }
        st.trip = last_trip_at;
        std::string_view stop = field(row, at[3]);
        st.stop = id_find(stop_at, stop, stop_id);
        if (st.stop < 0 && feed.usable[STOPS])
            feed.dangling.push_back({STOP_TIMES, row.line, "stop_id", text(stop)});
        if (!sequence_number(field(row, at[4]), &st.sequence)) {
            add_finding(out, STOP_TIMES, row.line,
                "stop_sequence \"" + text(field(row, at[4])) + "\" is no whole number");
            return;
        }
        std::string_view a = field(row, at[1]), d = field(row, at[2]);
        st.arrival = a.empty() ? GTFS_NO_TIME : gtfs_time(a);
        st.departure = d.empty() ? GTFS_NO_TIME : gtfs_time(d);
        if ((!a.empty() && st.arrival == GTFS_NO_TIME) || (!d.empty() && st.departure == GTFS_NO_TIME)) {
            add_finding(out, STOP_TIMES, row.line,
                "\"" + text(!a.empty() && st.arrival == GTFS_NO_TIME ? a : d) + "\" is no time HH:MM:SS");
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
    feed.usable[CALENDAR] = read_table(files, CALENDAR, calendar_columns, out, [&](const csv_fields &row, const int *at) {
        gtfs_service c;
        c.id = text(field(row, at[0]));
        c.line = row.line;
        if (c.id.empty()) {
            add_finding(out, CALENDAR, row.line, "a calendar row without a service_id");
            return;
        }
        bool ok = true;
        for (int d = 0; d < 7; d++) {
            std::string_view v = field(row, at[1 + d]);
            if (v != "0" && v != "1") {
                add_finding(out, CALENDAR, row.line, "service " + c.id + ": " + day_names[d] + " \"" + text(v) +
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
                                                 text(field(row, at[k])) + "\" is no date YYYYMMDD");
                ok = false;
            }
        if (ok && c.end < c.start) {
            add_finding(out, CALENDAR, row.line, "service " + c.id + ": end_date " + text(field(row, at[9])) +
                                             " comes before start_date " + text(field(row, at[8])));
            ok = false;
        }
        if (ok)
            feed.services.push_back(c);
    });

    static const column date_columns[] = {{"service_id", true}, {"date", true}, {"exception_type", true}};
    feed.usable[CALENDAR_DATES] = read_table(files, CALENDAR_DATES, date_columns, out, [&](const csv_fields &row, const int *at) {
        gtfs_service_date d;
        d.service_id = text(field(row, at[0]));
        d.line = row.line;
        d.date = gtfs_date(field(row, at[1]));
        std::string_view type = field(row, at[2]);
        if (d.service_id.empty()) {
            add_finding(out, CALENDAR_DATES, row.line, "a calendar_dates row without a service_id");
            return;
        }
        if (d.date == GTFS_NO_DATE) {
            add_finding(out, CALENDAR_DATES, row.line, "service " + d.service_id + ": date \"" +
                                                   text(field(row, at[1])) + "\" is no date YYYYMMDD");
            return;
        }
        if (type != "1" && type != "2") {
            add_finding(out, CALENDAR_DATES, row.line, "service " + d.service_id + ": exception_type \"" +
                                                   text(type) + "\" is neither 1 (added) nor 2 (removed)");
            return;
        }
        d.added = type == "1";
        feed.service_dates.push_back(d);
    });

    static const column transfer_columns[] = {{"from_stop_id", true},  {"to_stop_id", true},
                                              {"transfer_type", false}, {"min_transfer_time", false},
                                              {"from_route_id", false}, {"to_route_id", false}};
    feed.usable[TRANSFERS] = read_table(files, TRANSFERS, transfer_columns, out, [&](const csv_fields &row, const int *at) {
        gtfs_transfer t;
        t.line = row.line;
        t.from_route = text(field(row, at[4]));
        t.to_route = text(field(row, at[5]));
        // Transfers between trips or routes without stops are no station's.
        std::string_view from = field(row, at[0]), to = field(row, at[1]);
        if (from.empty() || to.empty())
            return;
        bool known = true;
        for (int k : {0, 1}) {
            int s = id_find(stop_at, k == 0 ? from : to, stop_id);
            if (s < 0) {
                if (feed.usable[STOPS])
                    feed.dangling.push_back({TRANSFERS, row.line, transfer_columns[k].name, text(k == 0 ? from : to)});
                known = false;
            } else {
                (k == 0 ? t.from : t.to) = s;
            }
        }
        bool ok = true;
        t.type = type_or(field(row, at[2]), 0, &ok);
        if (!ok || t.type < 0 || t.type > 5) {
            add_finding(out, TRANSFERS, row.line, "transfer_type \"" + text(field(row, at[2])) + "\" is none of 0 to 5");
            return;
        }
        std::string_view mt = field(row, at[3]);
        if (!mt.empty() && (!whole_int(mt, &t.min_time) || t.min_time < 0 || t.min_time > 86400)) {
            add_finding(out, TRANSFERS, row.line, "min_transfer_time \"" + text(mt) + "\" is no number of seconds");
            return;
        }
        if (mt.empty())
            t.min_time = -1;
        if (known)
            feed.transfers.push_back(t);
    });
    return feed;
}
