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
[[gnu::noinline, gnu::cold]] bool other_sequence_number(std::string_view s, int *out)
{
    return whole_int(s, out) && *out >= 0;
}

inline bool sequence_number(std::string_view s, int *out)
{
    int v = 0;
    bool digits = !s.empty() && s.size() <= 9;
    for (std::size_t i = 0; digits && i < s.size(); i++) {
        unsigned d = static_cast<unsigned char>(s[i]) - unsigned('0');
        digits = d <= 9;
        v = v * 10 + static_cast<int>(d);
    }
    if (!digits)
        return other_sequence_number(s, out);
    *out = v;
    return true;
}

bool whole_double(std::string_view s, double *out)
{
    const char *b = s.data(), *e = b + s.size();
    auto r = std::from_chars(b, e, *out);
    return r.ec == std::errc() && r.ptr == e && !s.empty();
}

csv_bounds gtfs_bounds()
{
    csv_bounds bounds;
    bounds.field_bytes = GTFS_FIELD_BYTES;
    bounds.fields = GTFS_FIELDS;
    bounds.keep_blanks = false;
    return bounds;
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
    csv_each_row(text.data(), text.size(), gtfs_bounds(), errors, [&](const csv_fields &row) {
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

// The last bytes of an id of n bytes as one word: its last eight, else two overlapping fours,
// else its first, middle and last byte. Moves of a fixed size cost no call.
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

// Ids are hashed a word at a time, mixed so that the low bits, which pick the slot, depend on
// every byte.
inline std::size_t id_hash(std::string_view id)
{
    const std::uint64_t mix = 0x9E3779B97F4A7C15u;
    const char *p = id.data();
    std::size_t n = id.size();
    std::uint64_t h = n * mix;
    // The words before the last eight bytes, then those eight.
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * mix;
    }
    h ^= tail_word(p, n);
    // A multiply carries a byte's bits only upwards: shifts down between multiplies bring the
    // high bytes of each word into the low bits that pick the slot.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= mix;
    return static_cast<std::size_t>(h ^ (h >> 33));
}

// Equal bytes, compared a word at a time as id_hash reads them.
inline bool same_id(std::string_view a, std::string_view b)
{
    std::size_t n = a.size();
    if (n != b.size())
        return false;
    const char *p = a.data(), *q = b.data();
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::uint64_t v, w;
        std::memcpy(&v, p + i, 8);
        std::memcpy(&w, q + i, 8);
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

// "HH:MM:SS", as nearly every feed writes its times, its eight bytes read as one word, byte i
// at bits 8i. No byte at 0x80 or over, so that adding to every byte carries into none: then
// one add tells which bytes are at least '0', ':' + 1 - ... and so on, each test a word at once.
int hh_mm_ss(const unsigned char *p)
{
    std::uint64_t w = std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 | std::uint64_t(p[2]) << 16 |
                      std::uint64_t(p[3]) << 24 | std::uint64_t(p[4]) << 32 | std::uint64_t(p[5]) << 40 |
                      std::uint64_t(p[6]) << 48 | std::uint64_t(p[7]) << 56;
    const std::uint64_t top = 0x8080808080808080u, colons = 0x0000800000800000u,
                        tens = 0x0080000080000000u;
    std::uint64_t wrong = (w & top) |                                  // not ASCII
                          (((w + 0x5050505050505050u) & top) ^ top) |  // below '0'
                          (((w + 0x4646464646464646u) & top) ^ colons) | // over '9' but at the colons
                          ((w + 0x4545454545454545u) & top) |          // over ':'
                          ((w + 0x4A4A4A4A4A4A4A4Au) & tens);          // tens of minutes or seconds over '5'
    if (wrong)
        return GTFS_NO_TIME;
    // Each byte less '0', then each byte ten times itself and the next: the hours, minutes and
    // seconds in bytes 0, 3 and 6; no byte carries (at most 10 * 10 + 10).
    std::uint64_t d = w - 0x3030303030303030u, t = d * 10 + (d >> 8);
    return static_cast<int>((t & 0xFF) * 3600 + (t >> 24 & 0xFF) * 60 + (t >> 48 & 0xFF));
}

// stop_times.txt, the one table of hundreds of thousands of rows, is read field by field as
// the CSV reader ends each, without a copy: each field read is taken into the row's values at
// once, and the values go into the feed, with their findings, once the row is whole.
enum time_column { TIME_TRIP, TIME_ARRIVAL, TIME_DEPARTURE, TIME_STOP, TIME_SEQUENCE, TIME_COLUMNS };
const column time_columns[TIME_COLUMNS] = {{"trip_id", true},        {"arrival_time", false},
                                           {"departure_time", false}, {"stop_id", true},
                                           {"stop_sequence", true}};

struct times_reader;
using take_value = void (*)(times_reader &r, std::string_view v);

struct times_reader {
    gtfs_feed *feed = nullptr;
    const id_index *stop_at = nullptr, *trip_at = nullptr;
    take_value take[GTFS_FIELDS];           // what takes each field: its column's procedure, one
                                            // that does nothing, or for the header one that keeps it
    int at[TIME_COLUMNS];                   // the field of each column, -1 for none
    std::size_t fields_read = 0;            // fields a row has when it has each column read
    bool header = true, usable = true;
    std::vector<std::string> header_fields; // the header row while it is read
    // Stop times come trip by trip: the trip of the row before is looked at first.
    std::string last_trip;
    int last_trip_at = -1;
    bool first_row = true;

    // The row being read. A fault's text is kept only when there is one.
    bool new_trip = false;
    std::string new_trip_id;
    int new_trip_at = -1;
    int stop = -1;
    std::string unknown_stop;
    // Trips of a line stop at the same stops in the same order: the stop that came after each
    // the last time is tried before the index, and is only a guess, compared with the field.
    std::vector<int> next_stop;             // a stop each, -1 for none seen yet
    int stop_before = -1;                   // the stop of the row before
    int sequence = 0;
    bool sequence_read = false;
    int arrival = GTFS_NO_TIME, departure = GTFS_NO_TIME;
    bool times_read = false;
    std::string bad_sequence, bad_arrival, bad_departure;
};

const std::string &trip_id_of(const times_reader &r, int k) { return r.feed->trips[static_cast<std::size_t>(k)].id; }
const std::string &stop_id_of(const times_reader &r, int k) { return r.feed->stops[static_cast<std::size_t>(k)].id; }

// A fault's text, kept apart from the common path.
[[gnu::noinline, gnu::cold]] void keep_text(std::string &to, std::string_view v)
{
    to.assign(v.data(), v.size());
}

// An arrival or departure: the seconds, or GTFS_NO_TIME with the text kept when it is none.
// Nearly all are of eight bytes, read here without a call.
inline int time_value(std::string_view v, bool *read, std::string *bad)
{
    int t = v.size() == 8 ? hh_mm_ss(reinterpret_cast<const unsigned char *>(v.data()))
            : v.empty()   ? GTFS_NO_TIME
                          : gtfs_time(v);
    if (t == GTFS_NO_TIME && !v.empty()) {
        *read = false;
        keep_text(*bad, v);
    }
    return t;
}

// Each column its own procedure, reached from time_field through the table of the header's
// fields: the common case of each keeps to a few instructions and saves no registers.
[[gnu::noinline]] void take_new_trip(times_reader &r, std::string_view v)
{
    r.new_trip = true;
    r.new_trip_id.assign(v.data(), v.size());
    r.new_trip_at = id_find(*r.trip_at, v, [&r](int k) -> const std::string & { return trip_id_of(r, k); });
}

// Most rows are of the trip of the row before.
void take_trip(times_reader &r, std::string_view v)
{
    if (r.first_row || !same_id(v, r.last_trip))
        return take_new_trip(r, v);
    r.new_trip = false;
}

[[gnu::noinline]] void find_stop(times_reader &r, std::string_view v)
{
    r.stop = id_find(*r.stop_at, v, [&r](int k) -> const std::string & { return stop_id_of(r, k); });
    if (r.stop < 0)
        keep_text(r.unknown_stop, v);
}

void take_stop(times_reader &r, std::string_view v)
{
    int guess = r.stop_before >= 0 ? r.next_stop[static_cast<std::size_t>(r.stop_before)] : -1;
    if (guess >= 0 && same_id(stop_id_of(r, guess), v)) {
        r.stop = guess;
        return;
    }
    find_stop(r, v);
}

void take_sequence(times_reader &r, std::string_view v)
{
    r.sequence_read = sequence_number(v, &r.sequence);
    if (!r.sequence_read)
        keep_text(r.bad_sequence, v);
}

void take_arrival(times_reader &r, std::string_view v)
{
    r.arrival = time_value(v, &r.times_read, &r.bad_arrival);
}

void take_departure(times_reader &r, std::string_view v)
{
    r.departure = time_value(v, &r.times_read, &r.bad_departure);
}

// In the order of time_column.
const take_value column_takes[TIME_COLUMNS] = {take_trip, take_arrival, take_departure, take_stop,
                                               take_sequence};

void take_nothing(times_reader &, std::string_view) {}

void take_header_field(times_reader &r, std::string_view v)
{
    r.header_fields.emplace_back(v);
}

void time_field(void *data, std::size_t k, const char *bytes, std::size_t size)
{
    times_reader &r = *static_cast<times_reader *>(data);
    r.take[k](r, std::string_view(bytes, size));
}

inline void next_time_row(times_reader &r)
{
    r.times_read = true;
    r.bad_arrival.clear();
}

void time_row_dropped(void *data)
{
    times_reader &r = *static_cast<times_reader *>(data);
    r.header_fields.clear();
    next_time_row(r);
}

// The header says which field is which column; a row, once whole, goes into the feed with the
// findings of what it names: the columns it leaves out are read as empty.
bool time_row_end(void *data, int line, std::size_t fields)
{
    times_reader &r = *static_cast<times_reader *>(data);
    gtfs_feed &feed = *r.feed;
    if (r.header) {
        std::vector<std::string_view> names(r.header_fields.begin(), r.header_fields.end());
        csv_fields header;
        header.line = line;
        header.count = names.size();
        header.field = names.data();
        r.header = false;
        r.usable = find_columns(header, time_columns, TIME_COLUMNS, r.at, STOP_TIMES, feed.findings);
        std::fill(r.take, r.take + GTFS_FIELDS, take_nothing);
        for (int c = 0; c < TIME_COLUMNS; c++)
            if (r.at[c] >= 0) {
                r.take[r.at[c]] = column_takes[c];
                r.fields_read = std::max(r.fields_read, static_cast<std::size_t>(r.at[c]) + 1);
            } else {
                // A column the file does not have reads as empty in every row.
                column_takes[c](r, std::string_view());
            }
        time_row_dropped(data);
        return r.usable;
    }
    // A row short of some columns has them empty.
    if (fields < r.fields_read)
        for (int c = 0; c < TIME_COLUMNS; c++)
            if (r.at[c] >= 0 && static_cast<std::size_t>(r.at[c]) >= fields)
                column_takes[c](r, std::string_view());
    gtfs_stop_time st;
    st.line = line;
    if (r.new_trip) {
        r.first_row = false;
        r.last_trip.swap(r.new_trip_id);
        r.last_trip_at = r.new_trip_at;
        // Told once for each run of rows of an unknown trip.
        if (r.last_trip_at < 0 && feed.usable[TRIPS])
            feed.dangling.push_back({STOP_TIMES, line, "trip_id", r.last_trip});
    }
    st.trip = r.last_trip_at;
    st.stop = r.stop;
    if (r.stop_before >= 0)
        r.next_stop[static_cast<std::size_t>(r.stop_before)] = r.stop;
    r.stop_before = r.stop;
    if (st.stop < 0 && feed.usable[STOPS])
        feed.dangling.push_back({STOP_TIMES, line, "stop_id", r.unknown_stop});
    st.sequence = r.sequence;
    st.arrival = r.arrival;
    st.departure = r.departure;
    if (!r.sequence_read)
        add_finding(feed.findings, STOP_TIMES, line, "stop_sequence \"" + r.bad_sequence + "\" is no whole number");
    else if (!r.times_read)
        add_finding(feed.findings, STOP_TIMES, line,
            "\"" + (r.bad_arrival.empty() ? r.bad_departure : r.bad_arrival) + "\" is no time HH:MM:SS");
    else
        feed.stop_times.push_back(st);
    next_time_row(r);
    return true;
}

bool read_stop_times(const gtfs_files &files, gtfs_feed &feed, const id_index &stop_at, const id_index &trip_at)
{
    if (!files.present[STOP_TIMES])
        return false;
    const std::string &text = files.bytes[STOP_TIMES];
    times_reader r;
    std::fill(r.take, r.take + GTFS_FIELDS, take_header_field);
    r.next_stop.assign(feed.stops.size(), -1);
    r.feed = &feed;
    r.stop_at = &stop_at;
    r.trip_at = &trip_at;
    feed.stop_times.reserve(text.size() / 40);
    csv_field_reader reader;
    reader.data = &r;
    reader.field = time_field;
    reader.end = time_row_end;
    reader.drop = time_row_dropped;
    std::vector<source_error> errors;
    csv_each_field(text.data(), text.size(), gtfs_bounds(), errors, reader);
    for (const source_error &e : errors)
        add_finding(feed.findings, STOP_TIMES, e.line, e.message);
    if (r.header && r.usable)
        add_finding(feed.findings, STOP_TIMES, 0, "has no header row");
    return r.usable && !r.header;
}

}  // namespace

int gtfs_time(std::string_view s)
{
    // H:MM:SS, HH:MM:SS or HHH:MM:SS, hours past 24 for trips after midnight: the minutes
    // and seconds are the last five bytes, the hours the one to three before them.
    std::size_t n = s.size();
    if (n < 7 || n > 9)
        return GTFS_NO_TIME;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data()), *e = p + n;
    if (n == 8)
        return hh_mm_ss(p);
    // One test for all: with d a byte less '0', d | (d + 6 & 16) stays below 16 just when d is
    // a digit, d | (d + 10 & 16) when it is at most 5; a colon that is not one sets higher bits.
    unsigned over = (unsigned(e[-6] ^ ':') | unsigned(e[-3] ^ ':')) << 4, hours = 0;
    for (; p < e - 6; p++) {
        unsigned d = unsigned(*p) - '0';
        over |= d | ((d + 6) & 16);
        hours = hours * 10 + d;
    }
    unsigned m1 = unsigned(e[-5]) - '0', m2 = unsigned(e[-4]) - '0', s1 = unsigned(e[-2]) - '0',
             s2 = unsigned(e[-1]) - '0';
    over |= m1 | ((m1 + 10) & 16) | m2 | ((m2 + 6) & 16) | s1 | ((s1 + 10) & 16) | s2 | ((s2 + 6) & 16);
    if (over > 15)
        return GTFS_NO_TIME;
    return static_cast<int>(hours * 3600 + (m1 * 10 + m2) * 60 + s1 * 10 + s2);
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

    feed.usable[STOP_TIMES] = read_stop_times(files, feed, stop_at, trip_at);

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
