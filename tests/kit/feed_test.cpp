// The feed reader, its checks and the network it finds, on small GTFS feeds the tests write.
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <zip.h>

#include "feed_targets.h"
#include "fuzz_inputs.h"
#include "kit/feed/checks.h"
#include "kit/feed/gtfs.h"
#include "kit/feed/network.h"
#include "kit/feed/sources.h"
#include "kit/feed/timetable.h"
#include "kit/base/text.h"
#include "support/fixture.h"

namespace {

using files = std::map<std::string, std::string>;

// The stop times of the base feed, with trip T1's rows as given (first, at line 2 on).
std::string stop_times_with(const std::string &t1)
{
    return "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n" + t1 +
         "T2,09:00:00,09:00:00,D,1\nT2,09:02:00,09:02:00,C,2\nT2,09:04:00,09:04:00,B,3\n"
         "T2,09:06:00,09:06:00,A2,4\n"
         "T3,10:00:00,10:00:00,A1,1\nT3,10:03:00,10:03:00,C,2\nT3,10:05:00,10:05:00,D,3\n"
         "T4,11:00:00,11:00:00,A1,1\nT4,11:02:00,11:02:00,B,2\nT4,11:04:00,11:04:00,C,3\n"
         "T4,11:06:00,11:06:00,E,4\n"
         // Listed out of order: stop_sequence decides.
         "T7,12:04:00,12:04:00,C,3\nT7,12:00:00,12:00:00,A1,1\nT7,12:02:00,12:02:00,B,2\n"
         "T7,12:06:00,12:06:00,D,4\n"
         "T5,08:00:00,08:00:00,B,1\nT5,08:05:00,08:05:00,E,2\n"
         "T6,08:00:00,08:00:00,A1,1\nT6,08:30:00,08:30:00,D,2\n";
}

// A small metro: line 1 from Alpha (a station of two platforms) to Delta with an express that
// skips Bravo and a branch to Echo; line 2 from Bravo to Echo; a bus that is no metro.
files base_feed()
{
    // Seven stops make five stations, because A, A1 and A2 are one. R1 and R2 have different route
    // types, 1 and 401, that both count as metro under the default options, while BUS has type 3.
    // R2 is left without a colour, and T5 and T6 without a direction, so empty optional fields are
    // read on the way. Tests replace single entries of the map this returns, so the other files
    // have to go on agreeing with the replaced one: A1, A2, B, C, D and E are all used by stop
    // times.
    return {
        {"agency.txt", "agency_id,agency_name\nM,Metro\n"},
        {"stops.txt",
         "stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station\n"
         "A,Alpha,37.50,127.00,1,\n"
         "A1,Alpha 1,37.5001,127.0001,0,A\n"
         "A2,Alpha 2,37.5001,127.0002,0,A\n"
         "B,Bravo,37.51,127.00,0,\n"
         "C,Charlie,37.52,127.00,0,\n"
         "D,Delta,37.53,127.00,0,\n"
         "E,Echo,37.52,127.01,0,\n"},
        {"routes.txt",
         "route_id,route_short_name,route_long_name,route_type,route_color\n"
         "R1,1,One,1,FF0000\nR2,2,Two,401,\nBUS,B,Bus,3,\n"},
        {"trips.txt",
         "route_id,service_id,trip_id,direction_id\n"
         "R1,W,T1,0\nR1,W,T2,1\nR1,W,T3,0\nR1,W,T4,0\nR1,W,T7,0\nR2,W,T5,\nBUS,W,T6,\n"},
        {"stop_times.txt",
         stop_times_with("T1,08:00:00,08:00:00,A1,1\nT1,08:02:00,08:02:00,B,2\n"
                         "T1,08:04:00,08:04:00,C,3\nT1,08:06:00,08:06:00,D,4\n")},
    };
}

// Writes one file for each entry and returns the folder, ready for gtfs_load or the feed verb. The
// file name is put straight behind the folder's path, so that path has to end in a separator;
// without one the files would land beside the folder and the feed would read as empty.
std::string write_folder(const files &f)
{
    std::string dir = fixture::temp_dir();
    for (const auto &e : f)
        fixture::write_file(dir + e.first, e.second);
    return dir;
}

// The files zipped by libzip, under folder/ inside the zip when folder is given.
std::string write_zip(const files &f, const std::string &folder = "")
{
    // Unlike write_folder this returns the path of a file, and run takes both, which lets one test
    // compare the two ways of delivering a feed.
    std::string path = fixture::temp_dir() + "feed.zip";
    int error = 0;
    // ZIP_CREATE makes the archive if it is not there and ZIP_TRUNCATE drops what an existing one
    // holds, so the zip has the given files and nothing else.
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    // An ASSERT macro cannot be used in a function that returns a value, so the failure is
    // recorded by the EXPECT above and the function leaves by hand before libzip is given a null
    // archive.
    if (!z)
        return path;
    for (const auto &e : f) {
        // The last argument, 0, tells libzip not to free the buffer. It keeps the pointer and
        // reads the bytes when the archive is closed, so the strings in f must live unchanged
        // until zip_close below; f is the caller's map, held by reference, which sees to that.
        zip_source_t *s = zip_source_buffer(z, e.second.data(), e.second.size(), 0);
        zip_file_add(z, (folder + e.first).c_str(), s, ZIP_FL_OVERWRITE);
    }
    // Closing is what compresses and writes the archive; until then no feed.zip is complete on the
    // disk. A failure here would otherwise show up later as a puzzling read error in the test.
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

// What one pass through reader, checks and network leaves behind. The feed and the network are
// kept beside the findings because the network's stations and lines are looked up by tests, and
// week_pages hands both on to the timetable.
struct outcome {
    gtfs_feed feed;
    feed_network net;
    std::vector<std::string> findings;  // "file:line: kind: message"
};

// Reads the feed at path, a folder or a zip, and takes it through the stages in the order their
// inputs need: the trips are ordered from the read feed, and both the checks and the network work
// on that same order. The findings come out as text so that tests can compare them whole.
outcome run(const std::string &path, const network_options &options = {})
{
    outcome o;
    o.feed = gtfs_read(gtfs_load(path));
    // A copy, so that o.feed.findings keeps just what the reader said while check_feed and
    // build_network append theirs to all. The list therefore runs reader first, then checks, then
    // network, and tests that compare a whole list rely on that order.
    std::vector<finding> all = o.feed.findings;
    trip_order order = order_trips(o.feed);
    check_feed(o.feed, order, all);
    o.net = build_network(o.feed, order, options, all);
    for (const finding &f : all)
        o.findings.push_back(f.path + (f.line ? ":" + std::to_string(f.line) : "") + ": " +
                             (f.severity == level::error ? "error" : f.severity == level::note ? "note" : "warning") + ": " + f.message);
    return o;
}

// The same for a feed held in memory: it goes to a new folder first, so that tests written with a
// map still exercise loading from disk.
outcome run(const files &f, const network_options &options = {})
{
    return run(write_folder(f), options);
}

// Turns station indexes, as patterns and paths hold them, into names that a failing test can
// print. The indexes must come from the same network n, since they are used unchecked.
std::vector<std::string> names_of(const feed_network &n, const std::vector<int> &stations)
{
    std::vector<std::string> out;
    for (int s : stations)
        out.push_back(n.stations[static_cast<std::size_t>(s)].name);
    return out;
}

// The pointer returned points into n.lines, so it is good for as long as the outcome it came from
// lives and its lines are not changed. With no line of that label it is nullptr, and the callers
// assert on that before they look inside.
const feed_line *line_labelled(const feed_network &n, const std::string &label)
{
    for (const feed_line &l : n.lines)
        if (l.label == label)
            return &l;
    return nullptr;
}

using names = std::vector<std::string>;

}  // namespace

// Reads one feed as a folder, as a zip with the files at its top and as a zip with them under
// gtfs/, and expects the same result from all three. Each expectation carries the path, which
// tells the failing form apart, except for the ones about the lines in the middle of the loop.
TEST(FeedRead, AFolderAndAZipReadAlikeWithStationsLinesAndPaths)
{
    files f = base_feed();
    for (const std::string &path : {write_folder(f), write_zip(f), write_zip(f, "gtfs/")}) {
        outcome o = run(path);
        EXPECT_EQ(o.findings, std::vector<std::string>{}) << path;
        EXPECT_EQ(o.feed.stops.size(), 7u) << path;
        EXPECT_EQ(o.feed.stop_times.size(), 23u) << path;
        // The bus is no metro: lines 1 and 2 only; Alpha's platforms are one station.
        ASSERT_EQ(o.net.lines.size(), 2u) << path;
        EXPECT_EQ(o.net.stations.size(), 5u) << path;
        const feed_line *one = line_labelled(o.net, "1");
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->colour, "FF0000");
        // Both directions of Alpha - Delta are one pattern of three trips (T7 read in
        // stop_sequence order); the express and the branch one each.
        ASSERT_EQ(one->patterns.size(), 3u);
        // T1 gives the direction in which the pattern is expected. T2, which runs Delta to Alpha,
        // is counted in the same pattern, as is T7, whose rows are listed 3, 1, 2, 4; hence trips
        // is 3 and not 1.
        EXPECT_EQ(names_of(o.net, one->patterns[0].stations),
                  (names{"Alpha", "Bravo", "Charlie", "Delta"}));
        EXPECT_EQ(one->patterns[0].trips, 3);
        EXPECT_EQ(one->patterns[1].trips, 1);
        // The express hop Alpha - Charlie runs over Bravo's track: no path of its own.
        ASSERT_EQ(one->paths.size(), 2u);
        // The first path is the whole trunk. The branch trip T4 shares Alpha, Bravo and Charlie
        // with it, so what is left for a second path is the one hop from Charlie to Echo.
        EXPECT_EQ(names_of(o.net, one->paths[0]), (names{"Alpha", "Bravo", "Charlie", "Delta"}));
        EXPECT_EQ(names_of(o.net, one->paths[1]), (names{"Charlie", "Echo"}));
        const feed_line *two = line_labelled(o.net, "2");
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(two->colour, "");
        ASSERT_EQ(two->paths.size(), 1u);
        EXPECT_EQ(names_of(o.net, two->paths[0]), (names{"Bravo", "Echo"}));
    }
}

// Gives stops.txt in the shapes real publishers use and expects no finding. This table has neither
// location_type nor parent_station, so the two Alpha stops stay apart as stops with no parent, and
// the feed must still read without complaint.
TEST(FeedRead, TakesCsvAsPublished)
{
    files f = base_feed();
    // Columns in another order, one the reader does not know, a byte order mark, CR LF, a
    // quoted name with a comma and a line end in it.
    f["stops.txt"] =
        "\xEF\xBB\xBFzone_id,stop_lat,stop_lon,stop_id,stop_name,wheelchair_boarding\r\n"
        "z,37.50,127.00,A1,\"Alpha, \"\"North\"\"\",1\r\n"
        "z,37.51,127.00,B,\"Bra\r\nvo\",\r\n"
        "z,37.52,127.00,C,Charlie,\r\n"
        "z,37.53,127.00,D,Delta,\r\n"
        "z,37.53,127.01,E,Echo,\r\n"
        "z,37.50,127.00,A2,Alpha 2,\r\n";
    outcome o = run(f);
    EXPECT_EQ(o.findings, std::vector<std::string>{});
    ASSERT_EQ(o.feed.stops.size(), 6u);
    EXPECT_EQ(o.feed.stops[0].id, "A1");
    EXPECT_EQ(o.feed.stops[0].name, "Alpha, \"North\"");
    EXPECT_EQ(o.feed.stops[1].name, "Bra\r\nvo");
    // Lines are counted as they stand in the file, not as records: the header is 1, A1 is 2, Bravo
    // begins on 3 and its quoted line end carries it over 4, so Charlie is on 5. A reader that
    // counted records would say 4 here and send its user to the wrong row.
    EXPECT_EQ(o.feed.stops[2].line, 5);
    EXPECT_DOUBLE_EQ(o.feed.stops[3].lat, 37.53);
}

// Only the findings about one file.
std::vector<std::string> findings_of(const outcome &o, const std::string &file)
{
    // Passing 0 as the position makes rfind look at the start of the string alone, so this is a
    // test for a prefix. The colon after the name belongs to it and fits both forms,
    // "stop_times.txt:25: error" and "stop_times.txt: error".
    std::vector<std::string> out;
    for (const std::string &f : o.findings)
        if (f.rfind(file + ":", 0) == 0)
            out.push_back(f);
    return out;
}

// The stop times as read: trip, stop, sequence, arrival, departure and line of each.
std::vector<std::vector<int>> times_of(const gtfs_feed &feed)
{
    // Plain vectors of int compare with == and print in a failure, which saves the test an
    // operator for gtfs_stop_time. The line number is among them, so two feeds count as alike only
    // if their rows also stand on the same lines.
    std::vector<std::vector<int>> out;
    for (const gtfs_stop_time &t : feed.stop_times)
        out.push_back({t.trip, t.stop, t.sequence, t.arrival, t.departure, t.line});
    return out;
}

TEST(FeedRead, StopTimesReadAlikeInAnyColumnOrderWithColumnsNotRead)
{
    // The base feed is read first as the measure. Its rows are then rewritten one for one in the
    // same order, which keeps their line numbers, so the two readings can be compared in full.
    files f = base_feed();
    const std::vector<std::vector<int>> plain = times_of(run(f).feed);
    ASSERT_EQ(plain.size(), 23u);
    // The same rows with their columns turned round and two more the reader does not read;
    // one row more whose times are both wrong: the arrival is the one told.
    std::string turned = "pickup_type,stop_sequence,departure_time,stop_id,arrival_time,trip_id,shape_dist_traveled\n";
    // The header row is taken apart like the others and then dropped by the check on "trip_id", as
    // turned already begins with a header of its own. A row in the old order is trip, arrival,
    // departure, stop, sequence, which are v[0] to v[4].
    for (const std::string &row : fixture::lines_of(f["stop_times.txt"])) {
        std::vector<std::string> v;
        std::size_t at = 0;
        for (std::size_t c; (c = row.find(',', at)) != std::string::npos; at = c + 1)
            v.push_back(row.substr(at, c - at));
        // The loop above stores what stands before each comma and leaves at behind the last one,
        // so the final field has to be added here. Without it a row would have four fields and the
        // check on five would skip it.
        v.push_back(row.substr(at));
        if (v.size() == 5 && v[0] != "trip_id")
            turned += "0," + v[4] + "," + v[2] + "," + v[3] + "," + v[1] + "," + v[0] + ",1.5\n";
    }
    turned += "0,5,9:7,D,8:61:00,T6,\n";
    f["stop_times.txt"] = turned;
    outcome o = run(f);
    EXPECT_EQ(times_of(o.feed), plain);
    EXPECT_EQ(findings_of(o, "stop_times.txt"),
              std::vector<std::string>{"stop_times.txt:25: error: \"8:61:00\" is no time HH:MM:SS"});
}

TEST(FeedRead, AStopTimeRowWithAFaultLeavesNoTrace)
{
    const std::string t1 = "T1,08:00:00,08:00:00,A1,1\nT1,08:02:00,08:02:00,B,2\n"
                           "T1,08:04:00,08:04:00,C,3\nT1,08:06:00,08:06:00,D,4\n";
    // The bad rows sit just past a bound: a field of 4097 bytes where 4096 are allowed, and 64
    // commas, which make 65 fields where 64 are. The row with the NUL byte is built with its
    // length of 25 given, because a string made from the bare literal would end at the NUL and
    // lose the line end as well.
    const struct {
        const char *what;
        std::string rows;                    // T1's rows as given
        std::vector<std::string> findings;   // those of stop_times.txt, exactly
    } cases[] = {
        // The unknown trip and stop of a row left out are never told, and the trip of the row
        // before stays the one the next row is matched with.
        {"a field over its bound", "T9,08:00:00,08:00:00,Q," + std::string(4097, '1') + "\n" + t1,
         {"stop_times.txt:2: error: a field longer than 4096 bytes"}},
        {"a quote inside a field", t1.substr(0, 26) + "T9,08:0\"1:00,08:01:00,Q,9\n" + t1.substr(26),
         {"stop_times.txt:3: error: a quote inside a field that does not begin with one"}},
        {"a NUL byte", std::string("T9,08:00:00,08:00:00,Q,\0\n", 25) + t1,
         {"stop_times.txt:2: error: a NUL byte"}},
        {"more fields than a row may have", "T9" + std::string(64, ',') + "\n" + t1,
         {"stop_times.txt:2: error: more than 64 fields"}},
        // A row that is read is read whole, with its columns left out as empty.
        {"a row short of its stop and sequence", t1 + "T1,08:08:00,08:08:00\n",
         {"stop_times.txt:6: error: stop_sequence \"\" is no whole number",
          "stop_times.txt:6: error: no stop_id given"}},
    };
    for (const auto &c : cases) {
        files f = base_feed();
        f["stop_times.txt"] = stop_times_with(c.rows);
        outcome o = run(f);
        std::vector<std::string> got = findings_of(o, "stop_times.txt");
        std::vector<std::string> want = c.findings;
        // Both lists are sorted before they are compared, so the test holds the reader to the
        // exact set of findings but not to their order within the file. The row short of two
        // fields is the case with more than one.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
        // T1's four good rows and the nineteen fixed ones are there in all cases, so 23 means that
        // the bad row was not stored and that no good row beside it was lost.
        EXPECT_EQ(o.feed.stop_times.size(), 23u) << c.what;
    }
}

// One fault, made by replacing a whole file of the base feed. The text therefore has to keep all
// that the other files refer to, or the case would raise further errors of its own.
struct broken_case {
    const char *what;
    std::string file, text;             // the base feed with this file replaced
    std::string finding;                // the one finding, exactly
};

// Each case plants a single fault and asks for two things: the exact finding among those told, and
// no other error. The second guards against one mistake setting off a chain, as when a stop left
// out for its bad coordinates would also be reported by the stop times that use it.
TEST(FeedRead, EachFaultOfAFeedIsOneFindingAtItsFileAndLine)
{
    const std::string stops_head = "stop_id,stop_name,stop_lat,stop_lon\n";
    const std::string stops_rest = "B,Bravo,37.51,127.00\nC,Charlie,37.52,127.00\n"
                                   "D,Delta,37.53,127.00\nE,Echo,37.52,127.01\n";
    // The distance in the third case can be worked out: from latitude -37.5 to the other stops
    // near 37.5 is about 75 degrees, at some 111 km each roughly 8340 km. Moving any of the other
    // stops may change the figure in the message. The route without trips and the accented name
    // are a warning and a note, so for them no error at all is expected.
    const std::vector<broken_case> cases = {
        {"a stop without coordinates", "stops.txt",
         stops_head + "A1,Alpha,,\nA2,Alpha,37.5,127.0\n" + stops_rest,
         "stops.txt:2: error: stop A1 has no stop_lat and stop_lon"},
        {"coordinates that are no numbers", "stops.txt",
         stops_head + "A1,Alpha,37.5,east\nA2,Alpha,37.5,127.0\n" + stops_rest,
         "stops.txt:2: error: stop A1: \"37.5\", \"east\" is no latitude and longitude"},
        {"a stop far from the rest", "stops.txt",
         stops_head + "A1,Alpha,-37.5,127.0\nA2,Alpha,37.5,127.0\n" + stops_rest,
         "stops.txt:2: error: stop A1 lies 8341 km from the middle of the others; are its "
         "coordinates right?"},
        {"a stop given twice", "stops.txt",
         stops_head + "A1,Alpha,37.5,127.0\nA2,Alpha,37.5,127.0\n" + stops_rest +
             "B,Bravo,37.51,127.00\n",
         "stops.txt:8: error: stop_id B is given twice"},
        {"a parent station that is not there", "stops.txt",
         "stop_id,stop_name,stop_lat,stop_lon,parent_station\nA1,Alpha,37.5,127.0,X\n"
         "A2,Alpha,37.5,127.0,\n" + stops_rest,
         "stops.txt:2: error: parent_station X is not in stops.txt"},
        {"stops.txt without stop_id", "stops.txt", "stop_name,stop_lat,stop_lon\nA,1,1\n",
         "stops.txt:1: error: the header has no column stop_id"},
        {"a quote left open", "stops.txt",
         stops_head + "A1,Alpha,37.5,127.0\nA2,Alpha,37.5,127.0\n" + stops_rest +
             "X,\"Xray,37.5,127.0\n",
         "stops.txt:8: error: a quoted field is not closed"},
        {"a stop time of an unknown trip", "stop_times.txt",
         stop_times_with("T9,13:00:00,13:00:00,B,1\nT9,13:02:00,13:02:00,C,2\n"),
         "stop_times.txt:2: error: trip_id T9 is not in trips.txt"},
        {"a stop time of an unknown stop", "stop_times.txt",
         stop_times_with("T1,08:00:00,08:00:00,A1,1\nT1,08:02:00,08:02:00,Q,2\n"),
         "stop_times.txt:3: error: stop_id Q is not in stops.txt"},
        {"times out of order", "stop_times.txt",
         stop_times_with("T1,08:00:00,08:00:00,A1,1\nT1,07:59:00,08:02:00,B,2\n"),
         "stop_times.txt:3: error: trip T1: 07:59:00 comes before 08:00:00 of the stop before"},
        {"no time", "stop_times.txt", stop_times_with("T1,8:00,8:00,A1,1\n"),
         "stop_times.txt:2: error: \"8:00\" is no time HH:MM:SS"},
        {"a sequence given twice", "stop_times.txt",
         stop_times_with("T1,08:00:00,08:00:00,A1,1\nT1,08:02:00,08:02:00,B,1\n"),
         "stop_times.txt:3: error: trip T1: stop_sequence 1 is given twice"},
        {"a trip of an unknown route", "trips.txt",
         base_feed()["trips.txt"] + "R9,W,T8,\n",
         "trips.txt:9: error: route_id R9 is not in routes.txt"},
        {"a route without trips", "routes.txt",
         "route_id,route_short_name,route_type\nR1,1,1\nR2,2,1\nBUS,B,3\nR3,3,1\n",
         "routes.txt:5: warning: route R3 has no trips"},
        {"a route type that is no number", "routes.txt",
         "route_id,route_short_name,route_type\nR1,1,1\nR2,2,1\nBUS,B,bus\n",
         "routes.txt:4: error: route BUS: route_type \"bus\" is no number"},
        {"a station name with no EUC-KR form", "stops.txt",
         stops_head + "A1,Αλφα 丂,37.5,127.0\nA2,Alpha,37.5,127.0\n" + stops_rest,
         "stops.txt:2: error: stop A1 \"Αλφα 丂\": character 6, '丂' (U+4E02), has no EUC-KR form"},
        {"accented letters are written plain", "stops.txt",
         stops_head + "A1,Ålphà Straße,37.5,127.0\nA2,Alpha,37.5,127.0\n" + stops_rest,
         "stops.txt:2: note: stop A1 \"Ålphà Straße\" is written \"Alpha Straße\": its accented "
         "letters have no EUC-KR form"},
        {"a route label with no EUC-KR form", "routes.txt",
         "route_id,route_short_name,route_type\nR1,ℵ,1\nR2,2,1\nBUS,B,3\n",
         "routes.txt:2: error: route R1 \"ℵ\": character 1, 'ℵ' (U+2135), has no EUC-KR form"},
    };
    for (const broken_case &c : cases) {
        files f = base_feed();
        f[c.file] = c.text;
        outcome o = run(f);
        // The wanted finding is searched for in the whole list, not expected at a fixed place,
        // since other warnings or notes may come with it.
        EXPECT_NE(std::find(o.findings.begin(), o.findings.end(), c.finding), o.findings.end())
            << c.what << ": got\n" << ::testing::PrintToString(o.findings);
        // No other error: a fault is told once, and the rest of the feed reads clean.
        auto errors = std::count_if(o.findings.begin(), o.findings.end(), [](const std::string &x) {
            return x.find(": error: ") != std::string::npos;
        });
        // The expected number of errors follows from the finding itself: 1 if it is an error, 0 if
        // it is a warning or a note. Extra warnings and notes are not counted against a case.
        EXPECT_EQ(errors, c.finding.find(": error: ") != std::string::npos ? 1 : 0)
            << c.what << ": got\n" << ::testing::PrintToString(o.findings);
    }
}

// Covers faults of the container and not of a row, so neither finding has a line number. A missing
// table is told under its own name, and an unreadable zip under the path as it was given.
TEST(FeedRead, AMissingOrBrokenFileIsAFindingOfItsOwn)
{
    files f = base_feed();
    f.erase("stop_times.txt");
    outcome o = run(f);
    EXPECT_NE(std::find(o.findings.begin(), o.findings.end(),
                        "stop_times.txt: error: is missing: a feed has stops.txt, routes.txt, "
                        "trips.txt and stop_times.txt"),
              o.findings.end());

    std::string dir = fixture::temp_dir();
    // The text begins with the signature of a zip entry but has no central directory, so it looks
    // like a zip at the first bytes and still cannot be opened as one.
    fixture::write_file(dir + "feed.zip", "PK\x03\x04 this is no zip at all");
    outcome z = run(dir + "feed.zip");
    ASSERT_FALSE(z.findings.empty());
    // Just the beginning of the finding is compared; the reason that follows "is no zip: " is left
    // open. The list is asserted not to be empty before its first element is read.
    EXPECT_EQ(z.findings[0].rfind(dir + "feed.zip: error: is no zip: ", 0), 0u) << z.findings[0];
}

// Routes can be picked by type or by name. R2 is found by its id though its label is 2, and B and
// 1 by short name. Asking for B before 1 still gives 1 before B, so the order of the lines does
// not follow the order of the request.
TEST(FeedNetwork, RoutesAreChosenByTypeOrByIdOrShortName)
{
    struct {
        std::vector<int> types;
        std::vector<std::string> routes;
        std::vector<std::string> labels;
    } cases[] = {
        {{1, 400, 401, 402, 403, 404, 405}, {}, {"1", "2"}},
        {{3}, {}, {"B"}},
        {{1, 3}, {}, {"1", "B"}},
        {{}, {"R2"}, {"2"}},
        {{}, {"B", "1"}, {"1", "B"}},
    };
    for (const auto &c : cases) {
        network_options options;
        options.types = c.types;
        options.routes = c.routes;
        outcome o = run(base_feed(), options);
        std::vector<std::string> labels;
        for (const feed_line &l : o.net.lines)
            labels.push_back(l.label);
        EXPECT_EQ(labels, c.labels);
    }
    // None of these types is in the feed, and the message has to help the user choose better: it
    // sums up the types asked for, with 100, 101 and 102 drawn together as 100-102, and counts the
    // routes of each type the feed does have.
    network_options tram;
    tram.types = {0, 2, 100, 101, 102};
    outcome none = run(base_feed(), tram);
    EXPECT_EQ(none.findings, (std::vector<std::string>{
                                 "routes.txt: error: no route of route_type 0, 2, 100-102; the "
                                 "feed has route_type 1 (1 route), 3 (1 route), 401 (1 route)"}));
    network_options unknown;
    unknown.routes = {"Z"};
    EXPECT_EQ(run(base_feed(), unknown).findings,
              (std::vector<std::string>{"routes.txt: error: no route has the id or short name Z"}));
}

// Feeds covering_paths with bare station numbers, without a feed around them. In the last case the
// hops 0-1 and 3-4 of the second pattern are already covered, which leaves 1, 5, 3. The loop shows
// the limit of leaving expresses out: its hop from 3 back to 0 also joins two stations linked
// through 1 and 2, yet it has to stay.
TEST(FeedNetwork, PathsCoverEveryHopOnceAndLeaveExpressesOverOtherStopsOut)
{
    using seqs = std::vector<std::vector<int>>;
    struct {
        const char *what;
        seqs patterns;
        seqs paths;
    } cases[] = {
        {"one pattern", {{0, 1, 2, 3}}, {{0, 1, 2, 3}}},
        {"a short turn adds nothing", {{0, 1, 2, 3}, {0, 1, 2}}, {{0, 1, 2, 3}}},
        {"a branch is a path of its own", {{0, 1, 2, 3}, {0, 1, 4}}, {{0, 1, 2, 3}, {1, 4}}},
        {"an express over local stops", {{0, 1, 2, 3}, {0, 3}}, {{0, 1, 2, 3}}},
        {"an express over its own track", {{0, 1, 2, 3}, {0, 2, 3}}, {{0, 1, 2, 3}}},
        {"an express past stations no one stops at", {{0, 1, 2}, {0, 5, 2}}, {{0, 1, 2}, {0, 5, 2}}},
        {"a loop keeps its closing hop", {{0, 1, 2, 3, 0}}, {{0, 1, 2, 3, 0}}},
        {"a pattern that leaves and joins", {{0, 1, 2, 3, 4}, {0, 1, 5, 3, 4}},
         {{0, 1, 2, 3, 4}, {1, 5, 3}}},
    };
    for (const auto &c : cases) {
        std::vector<feed_pattern> p;
        // Each pattern is given one trip, so no case can lean on one pattern being busier than
        // another.
        for (const auto &s : c.patterns)
            p.push_back({s, 1});
        EXPECT_EQ(covering_paths(p), c.paths) << c.what;
    }
}

// The flag plain says that accents were dropped to get a form, and not that the text is plain. It
// is false for text that passes unchanged, Korean or Latin, and true for Châtelet. Letters are
// treated one by one: in Łódź the Ł stays while ó and ź become o and z. The last input is a lone
// first byte of a two-byte UTF-8 character.
TEST(FeedNetwork, TextsTakeAFormTheDeviceShows)
{
    struct {
        std::string in, out;
        bool plain, ok;
    } cases[] = {
        {"시청", "시청", false, true},
        {"Times Sq-42 St", "Times Sq-42 St", false, true},
        {"Châtelet-Les Halles", "Chatelet-Les Halles", true, true},
        {"Łódź Fabryczna", "Łodz Fabryczna", true, true},  // Ł has a form of its own
        {"Œuvre", "Œuvre", false, true},
        {"Ağrı", "Agrı", true, true},
        {"東京", "東京", false, true},                        // hanja of KS X 1001
        {"ไทย", "", false, false},
        {"\xC3", "", false, false},
    };
    for (const auto &c : cases) {
        std::string out;
        bool plain = false;
        euckr_fault fault;
        EXPECT_EQ(euckr_form(c.in, &out, &plain, &fault), c.ok) << c.in;
        // On failure just the return value is checked; what out and plain hold then is not part of
        // what this test asks for.
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.in;
            EXPECT_EQ(plain, c.plain) << c.in;
        }
    }
}

// Hours may have one to three digits and go past 24, since a trip after midnight still belongs to
// the day it began: 25:30:00 is 91800 seconds. Minutes and seconds need two digits and stop at 59.
// The bytes / and : are tried because they stand right before 0 and right after 9. One literal is
// split after \xff because the 8 behind it would be taken into the hex escape.
TEST(FeedRead, TimesAreHoursMinutesAndSecondsPastMidnightToo)
{
    const struct {
        const char *text;
        int seconds;
    } cases[] = {
        {"00:00:00", 0},         {"8:05:09", 8 * 3600 + 5 * 60 + 9}, {"25:30:00", 25 * 3600 + 1800},
        {"123:00:00", 123 * 3600}, {"08:60:00", GTFS_NO_TIME},        {"08:00", GTFS_NO_TIME},
        {"08:00:0x", GTFS_NO_TIME}, {"", GTFS_NO_TIME},              {":00:00", GTFS_NO_TIME},
        {"1234:00:00", GTFS_NO_TIME}, {"08:59:59", 8 * 3600 + 59 * 60 + 59}, {"08:00:60", GTFS_NO_TIME},
        {"08:5a:00", GTFS_NO_TIME}, {"0/:00:00", GTFS_NO_TIME},       {"08;00:00", GTFS_NO_TIME},
        {"08:00;00", GTFS_NO_TIME}, {"\xff" "8:00:00", GTFS_NO_TIME},    {"-8:00:00", GTFS_NO_TIME},
        {"8:00:00 ", GTFS_NO_TIME}, {"08:00:009", GTFS_NO_TIME},      {"999:59:59", 999 * 3600 + 3599},
        {"0::00:00", GTFS_NO_TIME}, {"08:00:5:", GTFS_NO_TIME},      {"08:0\xb0:00", GTFS_NO_TIME},
        {"29:09:50", 29 * 3600 + 9 * 60 + 50}, {"08:00:\x39\x3a", GTFS_NO_TIME}, {"0800:00:", GTFS_NO_TIME},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gtfs_time(c.text), c.seconds) << c.text;
}

TEST(FeedRead, EveryEightByteTimeReadsAsItsDigitsSay)
{
    // Times of eight bytes are read a word at a time: checked here against their digits, one
    // by one, over every string of bytes that sit at the edges of what each place may hold.
    const char edges[] = {'/', '0', '5', '6', '9', ':', ';', '\x80'};
    // Written with plain comparisons so that it shares nothing with the code under test. It also
    // refuses the byte 0x80, whether char is signed or not.
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    long wrong = 0, total = 1;
    // Eight places with eight possible bytes each make 8 to the power of 8, or 16777216 strings.
    for (int i = 0; i < 8; i++)
        total *= 8;
    for (long k = 0; k < total; k++) {
        char s[8];
        // Reads k as a number in base 8, its lowest digit first, and lets digit i choose the byte
        // at place i. Counting k from 0 to total - 1 thus makes each combination once.
        for (long v = k, i = 0; i < 8; i++, v /= 8)
            s[i] = edges[v % 8];
        // The tens of minutes and seconds are limited to 5, while the hours may be any two digits:
        // "65:09:50" is 65 x 3600 + 9 x 60 + 50 = 234590. With these bytes 4 x 4 x 2 x 4 x 2 x 4 =
        // 1024 strings are times, and the rest must give GTFS_NO_TIME.
        int want = GTFS_NO_TIME;
        if (digit(s[0]) && digit(s[1]) && s[2] == ':' && digit(s[3]) && digit(s[4]) && s[5] == ':' &&
            digit(s[6]) && digit(s[7]) && s[3] <= '5' && s[6] <= '5')
            want = ((s[0] - '0') * 10 + s[1] - '0') * 3600 + ((s[3] - '0') * 10 + s[4] - '0') * 60 +
                   (s[6] - '0') * 10 + s[7] - '0';
        // The right side of && is reached on a mismatch alone, so wrong counts them all while the
        // first five are printed. Without that limit a broken reader could flood the log with
        // millions of failures.
        if (gtfs_time(std::string_view(s, 8)) != want && wrong++ < 5)
            ADD_FAILURE() << std::string(s, 8);
    }
    EXPECT_EQ(wrong, 0);
}

// The fixture holds no state; it exists so that the fuzz targets for feeds also run as ordinary
// tests, one instance for each entry of fuzz::feed_targets.
class FeedFuzzInputs : public ::testing::TestWithParam<fuzz::target> {};

TEST_P(FeedFuzzInputs, SeedsAndRegressionsKeepEveryInvariant)
{
    expect_inputs_keep_every_invariant(GetParam());
}

// The instance is named after its target, which lets a single one be picked by a filter.
// GoogleTest requires these names to be unique and made of letters, digits and underscores, so a
// new target needs a name that fits.
INSTANTIATE_TEST_SUITE_P(Targets, FeedFuzzInputs, ::testing::ValuesIn(fuzz::feed_targets),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------
// The verb: FEED to SOURCE, then draw and check

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// draw makes root/dest of the sources feed wrote in root/source, without a finding of its own,
// and check finds it clean, saying says; check's output, for what a test asks more of it.
std::string draws_and_checks_clean(const kit::fs::path &root, const std::string &says)
{
    // root has to hold a source folder from a successful feed run. The steps use EXPECT, as a
    // function returning a string cannot use ASSERT, so check still runs after a failed draw and
    // its output is there to explain the failure.
    kit::run_result d = kit::run({"draw", "--data-root", "./", (root / "source").string(),
                                  (root / "dest").string()});
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_TRUE(has(d.out, "checked: 0 errors, 0 warnings")) << d.out;  // draw's own findings too
    kit::run_result c = kit::run({"check", (root / "dest").string()});
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(has(c.out, says)) << c.out;
    return c.out;
}

// Loads the example's tables into a map so that a test can zip them or spoil one of them without
// touching the example on disk.
files example_feed()
{
    files f;
    for (const char *name : {"agency.txt", "stops.txt", "routes.txt", "trips.txt", "stop_times.txt",
                             "calendar.txt", "calendar_dates.txt", "transfers.txt"})
        f[name] = fixture::read_file(std::string(KIT_FEED_EXAMPLE) + "/" + name);
    return f;
}

}  // namespace

// Runs the example through feed, draw and check, once from its folder and once from a zip. The
// tally must be the last line of standard output and name the input as given, and nothing may go
// to standard error. The map is compared in parts, so layout coordinates may change without
// breaking the test.
TEST(FeedVerb, TheExampleFeedDrawsWithoutWarningsAndChecksClean)
{
    for (const std::string &feed : {std::string(KIT_FEED_EXAMPLE), write_zip(example_feed())}) {
        kit::fs::path root = fixture::fresh_folder("feed-verb");
        kit::run_result f = kit::run({"feed", feed, (root / "source").string()});
        ASSERT_EQ(f.status, 0) << f.err;
        EXPECT_TRUE(has(f.out, "19 stations, 3 lines on a ")) << f.out;
        std::vector<std::string> said = fixture::lines_of(f.out);
        // An assertion and not an expectation, because back() on an empty vector is undefined.
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), "subway-data feed: 0 errors, 0 warnings, 0 notes in " + feed);
        EXPECT_EQ(f.err, "");
        std::string map = fixture::read_file(root / "source/feed/map.txt");
        EXPECT_TRUE(has(map, "line L1 1호선 #E4002B 빨간색 end end\n")) << map;
        EXPECT_TRUE(has(map, "path L3 역전 광장 동문 공원 대학 신도시 호수")) << map;
        EXPECT_TRUE(has(map, "\npage 중앙 [환승 시간]\npage 중앙 1호선에서 2호선(으)로: 최소 3분\n"
                             "page 중앙 2호선에서 1호선(으)로: 최소 4분\n"))
            << map;

        draws_and_checks_clean(root, "1 map, 19 stations, 19 pages checked: 0 errors, 0 warnings");
    }
}

// Protects what stands in SOURCE. The first part reruns feed over its own output, with a broken
// feed and then a good one; the second lays out folders with a person's files in them; the last
// passes bad options. The comparison is mostly by tree_of, taken before a run and again after it.
TEST(FeedVerb, WithAFaultOrAPersonsFileInTheWayNothingIsWrittenAndTheirOwnIsKept)
{
    kit::fs::path root = fixture::fresh_folder("feed-faults");
    std::string source = (root / "source").string();
    ASSERT_EQ(kit::run({"feed", KIT_FEED_EXAMPLE, source}).status, 0);
    std::vector<std::string> before = kit::tree_of(source);

    files broken = example_feed();
    // The row is added at the end, so its line number is the number of lines in the file, which
    // the expectation below works out instead of spelling it. This needs the example's
    // stop_times.txt to end with a line end.
    broken["stop_times.txt"] += "R9-0-0,05:30:00,05:30:30,S01a,1\n";
    std::string dir = write_folder(broken);
    kit::run_result r = kit::run({"feed", dir, source});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.out, "stop_times.txt:" + std::to_string(fixture::lines_of(broken["stop_times.txt"]).size()) +
                               ": error: trip_id R9-0-0 is not in trips.txt"))
        << r.out;
    EXPECT_TRUE(has(r.out, "subway-data feed: 1 error, 0 warnings, 0 notes in " + dir + "; " + source +
                               " is left as it was\n"))
        << r.out;
    EXPECT_EQ(r.err, "");
    // Compared after the failed run: a finding that is an error must leave the earlier output
    // standing, not half replaced or removed.
    EXPECT_EQ(kit::tree_of(source), before);

    // A second run over its own earlier output replaces it whole.
    kit::run_result again = kit::run({"feed", "--name", "다시", KIT_FEED_EXAMPLE, source});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(has(fixture::read_file(root / "source/feed/map.txt"), "\nname 다시\n"));
    // Taken after the renaming run, as the state that the failing runs with --font further down
    // must leave alone.
    std::vector<std::string> before_again = kit::tree_of(source);

    // What a person wrote in SOURCE is kept, or stops the run where feed would write over it;
    // a map folder that only an earlier run made goes when the new catalogue drops it.
    struct source_case {
        const char *what;
        // Fills an empty SOURCE before the run that is judged. It receives the folder and may
        // itself run feed.
        std::function<void(const kit::fs::path &)> make;
        int status;
        std::string said;   // a part of standard output: the path under SOURCE it begins with
        const char *kept;   // a file under SOURCE, as it was
        const char *gone;   // a folder under SOURCE, removed
    };
    const std::string catalogue_mark = "# Written by subway-data feed.\n";
    const std::string map_mark = "# Written by subway-data feed from a GTFS feed; edit and draw again.\n";
    // Plays an earlier run whose catalogue named feed and old, though just old is there as a
    // folder. Both files begin with the mark by which feed knows its own work, so old counts as
    // made by a run. The lambda refers to the two marks and is used from the table, so all of them
    // have to outlive the loop.
    auto dropped_map = [&](const kit::fs::path &o) {
        fixture::write_file(o / "catalogue.txt", catalogue_mark + "feed\nold\n");
        fixture::write_file(o / "old/map.txt", map_mark + "name 옛지도\n");
    };
    const std::vector<source_case> cases = {
        {"a maker's notes", [](const kit::fs::path &o) { fixture::write_file(o / "notes.txt", "mine\n"); }, 0, "",
         "notes.txt", nullptr},
        {"a catalogue a person wrote", [](const kit::fs::path &o) { fixture::write_file(o / "catalogue.txt", "seoul\n"); },
         1, "catalogue.txt: error: does not begin \"# Written by subway-data feed\", so no earlier run "
            "wrote it, and the new one would replace it",
         "catalogue.txt", nullptr},
        {"a map a person wrote where feed writes its own",
         [](const kit::fs::path &o) { fixture::write_file(o / "feed/map.txt", "name 내지도\n"); }, 1,
         "feed/map.txt: error: does not begin", "feed/map.txt", nullptr},
        {"a link where feed writes its catalogue",
         [](const kit::fs::path &o) {
             // The target of the link is relative, so it means the mine.txt beside it. Writing the
             // catalogue through the link would overwrite that file, which is why mine.txt and not
             // the link is the one compared afterwards.
             fixture::write_file(o / "mine.txt", "mine\n");
             kit::fs::create_symlink("mine.txt", o / "catalogue.txt");
         },
         1, "catalogue.txt: error: is no file that an earlier run wrote", "mine.txt", nullptr},
        {"a map folder where feed writes a file",
         [](const kit::fs::path &o) { fixture::write_file(o / "feed", "a file\n"); }, 1,
         "feed: error: is not a folder, and the run writes feed/ as one", "feed", nullptr},
        {"notes beside the map an earlier run wrote",
         [](const kit::fs::path &o) {
             // A failed ASSERT leaves this lambda and not the test, so the loop asks
             // HasFatalFailure after make and stops there; otherwise the case would go on with a
             // folder that was not prepared.
             ASSERT_EQ(kit::run({"feed", KIT_FEED_EXAMPLE, o.string()}).status, 0);
             fixture::write_file(o / "feed/notes.txt", "mine\n");
         },
         0, "", "feed/notes.txt", nullptr},
        {"a map folder of an earlier run that the new catalogue drops", dropped_map, 0,
         "old/ removed: the new catalogue does not name it", nullptr, "old"},
        {"a dropped map folder that holds a person's file too",
         [&](const kit::fs::path &o) {
             dropped_map(o);
             fixture::write_file(o / "old/notes.txt", "mine\n");
         },
         0, "old kept: the old catalogue named it, but it holds files that no earlier run wrote",
         "old/notes.txt", nullptr},
    };
    for (const source_case &c : cases) {
        SCOPED_TRACE(c.what);
        kit::fs::path other = fixture::fresh_folder("feed-source");
        c.make(other);
        if (::testing::Test::HasFatalFailure())
            return;
        // Taken after make and before the run, so it holds the person's files and, in some cases,
        // those of the earlier run too.
        std::vector<std::string> theirs = kit::tree_of(other);
        std::string kept = c.kept ? fixture::read_file(other / c.kept) : std::string();
        kit::run_result o = kit::run({"feed", KIT_FEED_EXAMPLE, other.string()});
        EXPECT_EQ(o.status, c.status) << o.out;
        EXPECT_EQ(o.err, "");
        if (!c.said.empty()) {
            // The expected text begins with a path under SOURCE, so joining it to the folder with
            // / gives the whole start of the message: the folder, then for example "catalogue.txt:
            // error: does not begin ...".
            EXPECT_TRUE(has(o.out, (other / c.said).string())) << o.out;
        }
        if (c.kept) {
            EXPECT_EQ(fixture::read_file(other / c.kept), kept);
        }
        if (c.gone) {
            EXPECT_FALSE(kit::fs::exists(other / c.gone));
        }
        // The two ways a run may end. A refused one tells a single error and leaves the tree as it
        // was; a successful one has written a map with the mark of feed, beside whatever had to be
        // kept.
        if (c.status != 0) {
            EXPECT_TRUE(has(o.out, "subway-data feed: 1 error, 0 warnings, 0 notes in ")) << o.out;
            EXPECT_EQ(kit::tree_of(other), theirs);
        } else {
            EXPECT_TRUE(has(fixture::read_file(other / "feed/map.txt"), map_mark)) << c.what;
        }
        // Looks beside SOURCE, in its parent folder, for names with .subway-data- in them: neither
        // a refused nor a successful run may leave such an entry behind.
        for (const auto &e : kit::fs::directory_iterator(other.parent_path()))
            EXPECT_EQ(e.path().filename().string().find(".subway-data-"), std::string::npos) << e.path();
    }

    // SOURCE's parent folders are made as needed.
    kit::run_result deeper = kit::run({"feed", KIT_FEED_EXAMPLE, (root / "a/b/source").string()});
    EXPECT_EQ(deeper.status, 0) << deeper.err;
    EXPECT_TRUE(kit::fs::is_regular_file(root / "a/b/source/feed/map.txt"));

    // A font that is no file is refused at once, as import and draw refuse it, not waited on.
    kit::fs::path fifo = root / "font.fifo";
    // Opening a FIFO for reading waits until someone writes to it, and here no one does. The run
    // below therefore gets a limit, and timed_out tells a refusal from a program that hangs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    kit::run_result ff = kit::run({"feed", "--font", fifo.string(), KIT_FEED_EXAMPLE, source}, 60);
    EXPECT_FALSE(ff.timed_out);
    EXPECT_NE(ff.status, 0);
    EXPECT_TRUE(has(ff.err, fifo.string() + ": cannot open the font: it is a FIFO, not a file"))
        << ff.err;
    kit::run_result missing =
        kit::run({"feed", "--font", (root / "none.ttf").string(), KIT_FEED_EXAMPLE, source});
    EXPECT_NE(missing.status, 0);
    EXPECT_TRUE(has(missing.err, "none.ttf: cannot open the font")) << missing.err;
    EXPECT_EQ(kit::tree_of(source), before_again);

    // Status 2 is for an option that cannot be understood, such as a type that is no number. The
    // next run gives well-formed types that the feed does not have; that is a finding about the
    // feed, with status 1 and its message on standard output.
    kit::run_result t = kit::run({"feed", "--types", "tram", KIT_FEED_EXAMPLE, source});
    EXPECT_EQ(t.status, 2);
    kit::run_result none = kit::run({"feed", "--types", "0,2", KIT_FEED_EXAMPLE, source});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(has(none.out, "error: no route of route_type 0, 2; the feed has route_type 1 (3 routes)"))
        << none.out;
    EXPECT_EQ(none.err, "");
}

// A line's own colour is kept, in capitals, and just its name is taken from the nearest named
// colour. With no colour, k picks from the palette, and 13 gives the same as 1, so a large k comes
// round again instead of running out of colours.
TEST(FeedSources, ALineTakesItsOwnColourNamedAfterTheNearestElseOneOfThePalette)
{
    const struct {
        std::string hex;
        int k;
        const char *out, *name;
    } cases[] = {
        {"ff0000", 0, "FF0000", "빨간색"}, {"00A84D", 5, "00A84D", "초록색"},
        {"333399", 0, "333399", "남색"},   {"", 0, "E4002B", "빨간색"},
        {"", 1, "0052A4", "파란색"},       {"", 13, "0052A4", "파란색"},
    };
    for (const auto &c : cases) {
        named_colour n = colour_of(c.hex, c.k);
        EXPECT_EQ(n.hex, c.out) << c.hex << " " << c.k;
        EXPECT_EQ(n.name, c.name) << c.hex << " " << c.k;
    }
}

// ---------------------------------------------------------------------------------------------
// The pages' timetable: a week of services, added and removed days, transfers

namespace {

// Line 1 runs 가산-나루-다리, line 2 나루-라온; 나루 is a station of two platforms. The
// calendars begin on a Saturday, so the first whole week is 5 to 11 January 2026. That week's
// Sunday 11 January takes the Sunday service away and adds a holiday one.
files week_feed()
{
    return {
        {"agency.txt", "agency_id,agency_name\nM,Metro\n"},
        {"stops.txt",
         "stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station\n"
         "G,가산,37.500,127.000,0,\n"
         "N,나루,37.510,127.000,1,\n"
         "N1,나루 1,37.510,127.000,0,N\n"
         "N2,나루 2,37.510,127.001,0,N\n"
         "D,다리,37.520,127.000,0,\n"
         "R,라온,37.510,127.010,0,\n"},
        {"routes.txt",
         "route_id,route_short_name,route_type,route_color\nR1,1호선,1,0052A4\nR2,2호선,1,\n"},
        {"trips.txt",
         "route_id,service_id,trip_id,trip_headsign,direction_id\n"
         "R1,WK,T1,,0\nR1,WK,T2,가산행,1\nR1,WK,T3,,0\nR1,SA,T4,,0\nR1,SU,T5,,0\nR1,HOL,T6,,0\n"
         "R2,WK,U1,,0\nR2,WK,U2,,1\n"},
        {"stop_times.txt",
         "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
         "T1,05:30:00,05:30:00,G,1\nT1,05:33:00,05:33:30,N1,2\nT1,05:36:00,05:36:00,D,3\n"
         "T2,23:50:00,23:50:00,D,1\nT2,23:53:00,23:53:00,N1,2\nT2,23:56:00,23:56:00,G,3\n"
         "T3,25:10:00,25:10:00,G,1\nT3,25:13:00,25:13:00,N1,2\nT3,25:16:00,25:16:00,D,3\n"
         "T4,06:00:00,06:00:00,G,1\nT4,06:03:00,06:03:00,N1,2\nT4,06:06:00,06:06:00,D,3\n"
         "T5,07:00:00,07:00:00,G,1\nT5,07:03:00,07:03:00,N1,2\nT5,07:06:00,07:06:00,D,3\n"
         "T6,08:15:00,08:15:00,G,1\nT6,08:18:00,08:18:00,N1,2\nT6,08:21:00,08:21:00,D,3\n"
         "U1,06:10:00,06:10:00,N2,1\nU1,06:14:00,06:14:00,R,2\n"
         "U2,22:40:00,22:40:00,R,1\nU2,22:44:00,22:44:00,N2,2\n"},
        {"calendar.txt",
         "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
         "WK,1,1,1,1,1,0,0,20260103,20260131\n"
         "SA,0,0,0,0,0,1,0,20260103,20260131\n"
         "SU,0,0,0,0,0,0,1,20260103,20260131\n"},
        {"calendar_dates.txt", "service_id,date,exception_type\nSU,20260111,2\nHOL,20260111,1\n"},
        {"transfers.txt",
         "from_stop_id,to_stop_id,transfer_type,min_transfer_time,from_route_id,to_route_id\n"
         "N1,N2,2,180,R1,R2\nN2,N1,3,,R2,R1\nR,D,2,300,,\nN1,N2,2,180,R1,R2\n"},
    };
}

// The result of week_pages with station indexes already replaced by names, so that expectations do
// not depend on the order in which the network numbers its stations.
struct week_outcome {
    std::vector<std::vector<std::string>> pages;  // by station name order of the network
    std::map<std::string, std::vector<std::string>> by_name;
    // The rows that tell a change to another station, with its name; the stations a transfer joins.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> changes_to;
    std::vector<std::pair<std::string, std::string>> changes;
    std::vector<std::string> findings;
};

// Takes the feed through run first, then adds the two steps run does not have: the choice of the
// week and the pages. date is a day as gtfs_date gives it, or GTFS_NO_DATE to let choose_week
// settle on a week by itself.
week_outcome week_pages(const files &f, int date)
{
    week_outcome o;
    outcome base = run(f);
    std::vector<finding> all;
    // The trips are put in order a second time because outcome does not keep the order that run
    // worked out.
    trip_order order = order_trips(base.feed);
    feed_week week = choose_week(base.feed, date, all);
    std::vector<std::vector<std::pair<std::string, int>>> changes_to;
    o.pages = timetable_pages(base.feed, order, base.net, week, all, &changes_to);
    auto name = [&](int s) { return base.net.stations[static_cast<std::size_t>(s)].name; };
    // The pages and changes_to run parallel to the stations of the network, index for index.
    // Filing them under the name needs names that are unique in the feed, as a second station of
    // the same name would replace the page of the first.
    for (std::size_t s = 0; s < base.net.stations.size(); s++) {
        o.by_name[base.net.stations[s].name] = o.pages[s];
        for (const auto &c : changes_to[s])
            o.changes_to[base.net.stations[s].name].push_back({c.first, name(c.second)});
    }
    for (const std::pair<int, int> &c : base.net.changes)
        o.changes.push_back({name(c.first), name(c.second)});
    // The findings of reading, checking and building come first and those about week and pages
    // after them. all started empty above, so nothing is listed twice.
    for (const std::string &b : base.findings)
        o.findings.push_back(b);
    for (const finding &x : all)
        o.findings.push_back(x.path + (x.line ? ":" + std::to_string(x.line) : "") + ": " +
                             (x.severity == level::error ? "error" : "warning") + ": " + x.message);
    return o;
}

}  // namespace

// Traces one week by hand. At 가산 the weekday trips leave at 05:30 and 25:10, shown as 01:10 of the
// next day; Saturday has one trip and so one time instead of a range; Sunday shows 08:15 from the
// holiday service, since the usual 07:00 is taken away on the 11th.
TEST(FeedPages, FirstAndLastDeparturesOfTheWeekByLineHeadsignAndDay)
{
    week_outcome first = week_pages(week_feed(), GTFS_NO_DATE);
    EXPECT_EQ(first.findings, std::vector<std::string>());
    EXPECT_EQ(first.by_name["가산"],
              (names{"[첫차·막차, 20260105-20260111 주]",
                     "1호선 다리 방면: 평일 05:30-01:10(다음날), 토요일 06:00, 일요일 08:15"}));
    // At 나루 the first train arrives at 05:33:00 and leaves at 05:33:30; the page gives 05:33, its
    // seconds dropped. The 180 seconds of the transfer become 3 minutes, and the row of
    // transfer_type 3 says that one cannot change.
    EXPECT_EQ(first.by_name["나루"],
              (names{"[첫차·막차, 20260105-20260111 주]",
                     "1호선 다리 방면: 평일 05:33-01:13(다음날), 토요일 06:03, 일요일 08:18",
                     "1호선 가산행 방면: 평일 23:53, 토요일 운행 없음, 일요일 운행 없음",
                     "2호선 라온 방면: 평일 06:10, 토요일 운행 없음, 일요일 운행 없음",
                     "[환승 시간]", "1호선에서 2호선(으)로: 최소 3분", "2호선에서 1호선(으)로: 갈아탈 수 없음"}));
    // A terminus has departures only towards the other end.
    EXPECT_EQ(first.by_name["다리"],
              (names{"[첫차·막차, 20260105-20260111 주]",
                     "1호선 가산행 방면: 평일 23:50, 토요일 운행 없음, 일요일 운행 없음"}));
    EXPECT_EQ(first.by_name["라온"],
              (names{"[첫차·막차, 20260105-20260111 주]",
                     "2호선 나루 방면: 평일 22:40, 토요일 운행 없음, 일요일 운행 없음", "[환승 시간]",
                     "다리(으)로: 최소 5분"}));
    // Only the change to another station is told as one, for the maps that do not draw it; the
    // platforms of 나루 are one station.
    using pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(first.changes_to, (std::map<std::string, pairs>{{"라온", {{"다리(으)로: 최소 5분", "다리"}}}}));
    // The transfer runs from 라온 to 다리, yet the pair in the network is expected with 다리 first,
    // while the row of text stands on the page of 라온 alone.
    EXPECT_EQ(first.changes, (pairs{{"다리", "라온"}}));

    // The next week keeps its Sunday service: --date picks the week of its day.
    week_outcome next = week_pages(week_feed(), gtfs_date("20260114"));
    EXPECT_EQ(next.by_name["가산"],
              (names{"[첫차·막차, 20260112-20260118 주]",
                     "1호선 다리 방면: 평일 05:30-01:10(다음날), 토요일 06:00, 일요일 07:00"}));
}

TEST(FeedPages, ALineThatRunsAllNightSaysSoInsteadOfAFirstAndLastDeparture)
{
    // Line 2 every 50 minutes round the clock on weekdays, every 70 on Saturdays: only the
    // weekdays have no gap of an hour.
    files f = week_feed();
    std::string trips, times;
    // Adds 29 weekday trips and, for k up to 20, a Saturday trip as well. The weekday ones leave
    // from 03:00 to 26:20, and from there to 03:00 of the next day is 40 minutes, so the night has
    // no gap of an hour either. The letters W and S in front of the same id keep the trip ids of
    // the two services apart.
    for (int k = 0; k < 29; k++) {
        std::string id = "N" + std::to_string(k);
        trips += "R2,WK,W" + id + ",,0\n";
        if (k < 21)
            trips += "R2,SA,S" + id + ",,0\n";
        char row[160];
        // Seconds since midnight, which may pass 24 hours and are printed so, as in 26:20. Both
        // stops of a trip get the same time, which the feed allows because a time must merely not
        // come before the one of the stop before.
        int t = 3 * 3600 + k * 50 * 60, u = 3 * 3600 + k * 70 * 60;
        std::snprintf(row, sizeof row, "W%s,%02d:%02d:00,%02d:%02d:00,N2,1\nW%s,%02d:%02d:00,%02d:%02d:00,R,2\n",
                      id.c_str(), t / 3600, t / 60 % 60, t / 3600, t / 60 % 60, id.c_str(), t / 3600,
                      t / 60 % 60, t / 3600, t / 60 % 60);
        times += row;
        if (k < 21) {
            std::snprintf(row, sizeof row, "S%s,%02d:%02d:00,%02d:%02d:00,N2,1\nS%s,%02d:%02d:00,%02d:%02d:00,R,2\n",
                          id.c_str(), u / 3600, u / 60 % 60, u / 3600, u / 60 % 60, id.c_str(), u / 3600,
                          u / 60 % 60, u / 3600, u / 60 % 60);
            times += row;
        }
    }
    f["trips.txt"] += trips;
    f["stop_times.txt"] += times;
    week_outcome o = week_pages(f, GTFS_NO_DATE);
    ASSERT_GE(o.by_name["나루"].size(), 4u);
    // 3:00 + 28 x 50 min = 26:20; 3:00 + 20 x 70 min = 26:20 too, with gaps of 70 minutes.
    EXPECT_EQ(o.by_name["나루"][3], "2호선 라온 방면: 평일 24시간, 토요일 03:00-02:20(다음날), 일요일 운행 없음");
}

// 가산 gets 202 rows: the heading, the direction of 다리, and one for each of the 200 headsigns added
// here. The page is held to 120, of which the last tells how many were left out, so 119 are kept
// and 202 - 119 = 83 are named in it.
TEST(FeedPages, AStationOfCountlessHeadsignsStillGetsAPageTheViewerHolds)
{
    files f = week_feed();
    std::string long_sign;
    for (int k = 0; k < 45; k++)
        long_sign += "가";
    // The first trip takes the sign of 45 characters and the others short ones of their own. The
    // expected row keeps 40 characters and an ellipsis; each 가 takes three bytes in UTF-8, hence
    // 40 * 3 in the substr below, which would otherwise cut a character apart.
    for (int k = 0; k < 200; k++) {
        std::string id = "H" + std::to_string(k);
        f["trips.txt"] += "R1,WK," + id + "," + (k ? "행선지" + std::to_string(k) : long_sign) + ",0\n";
        f["stop_times.txt"] += id + ",09:00:00,09:00:00,G,1\n" + id + ",09:03:00,09:03:00,N1,2\n";
    }
    week_outcome o = week_pages(f, GTFS_NO_DATE);
    const std::vector<std::string> &page = o.by_name["가산"];
    ASSERT_EQ(page.size(), 120u);
    EXPECT_EQ(page[2], "1호선 " + long_sign.substr(0, 40 * 3) + "… 방면: 평일 09:00, 토요일 운행 없음, 일요일 운행 없음");
    EXPECT_EQ(page[3], "1호선 행선지1 방면: 평일 09:00, 토요일 운행 없음, 일요일 운행 없음");
    EXPECT_EQ(page.back(), "(나머지 83줄은 생략)");
}

TEST(FeedPages, CalendarFaultsAreFindingsAtTheirFileAndLineAllInOneRun)
{
    files f = week_feed();
    f["calendar.txt"] += "BAD,1,1,1,1,1,0,0,20261340,20261231\nLATE,1,1,1,1,1,0,0,20260201,20260101\n"
                         "ODD,1,1,2,1,1,0,0,20260103,20260131\n";
    f["calendar_dates.txt"] += "SU,2026-01-18,2\nSU,20260118,3\n";
    f["trips.txt"] += "R1,XX,T9,,0\nR1,XX,T10,,0\n";
    f["stop_times.txt"] += "T9,09:00:00,09:00:00,G,1\nT9,09:03:00,09:03:00,N1,2\n"
                           "T10,10:00:00,10:00:00,G,1\nT10,10:03:00,10:03:00,N1,2\n";
    f["transfers.txt"] += "N1,ZZ,2,60,,\nN1,N2,2,soon,,\n";
    // The day asked for lies after the end of the feed, which adds a fault of its own to those in
    // the files. The span in its message, 3 to 31 January, leaves out the days of the rows that
    // were refused.
    week_outcome o = week_pages(f, gtfs_date("20270101"));
    EXPECT_EQ(o.findings,
              (names{
                  "calendar.txt:5: error: service BAD: start_date \"20261340\" is no date YYYYMMDD",
                  "calendar.txt:6: error: service LATE: end_date 20260101 comes before start_date 20260201",
                  "calendar.txt:7: error: service ODD: wednesday \"2\" is neither 0 nor 1",
                  "calendar_dates.txt:4: error: service SU: date \"2026-01-18\" is no date YYYYMMDD",
                  "calendar_dates.txt:5: error: service SU: exception_type \"3\" is neither 1 (added) nor 2 (removed)",
                  "transfers.txt:7: error: min_transfer_time \"soon\" is no number of seconds",
                  "transfers.txt:6: error: to_stop_id ZZ is not in stops.txt",
                  "calendar.txt: error: --date 20270101 lies outside the days of the feed, 20260103 to 20260131",
                  "trips.txt:10: error: trip T9: service_id XX is in neither calendar.txt nor calendar_dates.txt",
              }));
    // Outside the days, the pages tell no departures; the transfers stay.
    EXPECT_EQ(o.by_name["라온"], (names{"[환승 시간]", "다리(으)로: 최소 5분"}));

    // A feed with neither calendar is accepted with a warning, since its map can be drawn all the
    // same; what it lacks is the first and last departures on the pages.
    files none = week_feed();
    none.erase("calendar.txt");
    none.erase("calendar_dates.txt");
    week_outcome n = week_pages(none, GTFS_NO_DATE);
    EXPECT_EQ(n.findings, (names{"calendar_dates.txt: warning: the feed has neither calendar.txt nor "
                                 "calendar_dates.txt: the pages have no first and last departures"}));
}

// Weekdays count from Monday as 0, so 5 January 2026 gives 0 and 1 January 1970, a Thursday, gives
// 3. The year 2000 has a 29 February and 1900 has none, by the rule for full centuries. Among the
// refused texts are some of the right length with a sign or dashes where digits belong.
TEST(FeedPages, DatesAreDaysOfTheGregorianCalendar)
{
    struct date_case {
        const char *text;
        const char *back;  // nullptr: no date
        int weekday;
    };
    const date_case cases[] = {
        {"19700101", "19700101", 3}, {"20260105", "20260105", 0}, {"20260111", "20260111", 6},
        {"20000229", "20000229", 1}, {"20240229", "20240229", 3}, {"20991231", "20991231", 3},
        {"19000229", nullptr, 0},    {"20250229", nullptr, 0},    {"20261301", nullptr, 0},
        {"20260100", nullptr, 0},    {"20260431", nullptr, 0},    {"2026010", nullptr, 0},
        {"2026-1-1", nullptr, 0},    {"+2026010", nullptr, 0},    {"", nullptr, 0},
    };
    for (const date_case &c : cases) {
        SCOPED_TRACE(c.text);
        int d = gtfs_date(c.text);
        if (!c.back) {
            EXPECT_EQ(d, GTFS_NO_DATE);
            continue;
        }
        ASSERT_NE(d, GTFS_NO_DATE);
        EXPECT_EQ(gtfs_date_text(d), c.back);
        EXPECT_EQ(gtfs_weekday(d), c.weekday);
        // As text of the form YYYYMMDD sorts in the order of the days, a plain comparison of
        // strings is enough to see that the next number is a later day, also over the end of a
        // month or year.
        EXPECT_EQ(gtfs_date_text(d + 1) > gtfs_date_text(d), true);
    }
    // Dates are numbers of days, so a difference counts them: from 28 February to 1 March it is
    // one day in 2026 and two in 2024, a leap year.
    EXPECT_EQ(gtfs_date("20260301") - gtfs_date("20260228"), 1);
    EXPECT_EQ(gtfs_date("20240301") - gtfs_date("20240228"), 2);
    // The seconds are cut off and not rounded, so 05:30:59 stays 05:30. From 24 hours on the text
    // says next day, and 49 hours, which is 01:00 two days on, has a wording of its own.
    EXPECT_EQ(clock_text(5 * 3600 + 30 * 60 + 59), "05:30");
    EXPECT_EQ(clock_text(25 * 3600 + 10 * 60), "01:10(다음날)");
    EXPECT_EQ(clock_text(24 * 3600), "00:00(다음날)");
    EXPECT_EQ(clock_text(49 * 3600), "01:00(며칠 뒤)");
}

// Follows the timetable to its end: from the tables to map.txt, then through draw to the page
// files. After that it tries dates that must be refused and checks that the written map has not
// changed.
TEST(FeedPages, TheTimetableGoesFromFeedThroughDrawOntoTheStationPage)
{
    kit::fs::path root = fixture::fresh_folder("feed-pages");
    std::string dir = write_folder(week_feed());
    kit::run_result f = kit::run({"feed", dir, (root / "source").string()});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
    std::string map = fixture::read_file(root / "source/feed/map.txt");
    EXPECT_TRUE(has(map, "\npage 나루 [첫차·막차, 20260105-20260111 주]\n"
                         "page 나루 1호선 다리 방면: 평일 05:33-01:13(다음날), 토요일 06:03, 일요일 08:18\n"))
        << map;
    EXPECT_TRUE(has(map, "\npage 나루 2호선에서 1호선(으)로: 갈아탈 수 없음\n")) << map;
    // Line 2 has no colour: the palette's next is line 1's own, so it takes the one after.
    EXPECT_TRUE(has(map, "\nline L1 1호선 #0052A4 파란색 end end\nline L2 2호선 #00A84D 초록색 end end\n")) << map;

    draws_and_checks_clean(root, "1 map, 4 stations, 4 pages checked: 0 errors, 0 warnings");
    // Every page file together holds the timetable's short rows, in the device's EUC-KR.
    std::string pages;
    // The rows may be spread over several files, so the text of all is put together.
    // stationlist.txt is left out because it is no page. The search then asks for a line end right
    // behind the row, either kind, so that a row cut off or run on does not pass.
    for (const auto &e : kit::fs::directory_iterator(root / "dest/subway/feed"))
        if (e.path().extension() == ".txt" && e.path().filename() != "stationlist.txt")
            pages += fixture::read_file(e.path());
    for (const char *row : {"[환승 시간]", "다리(으)로: 최소 5분", "1호선에서 2호선(으)로: 최소 3분"}) {
        std::string euckr;
        euckr_fault fault;
        ASSERT_TRUE(euckr_of(row, &euckr, &fault)) << row;
        EXPECT_TRUE(has(pages, euckr + "\n") || has(pages, euckr + "\r\n")) << row;
    }

    // This is a real day outside the feed: a finding about calendar.txt on standard output, with
    // status 1. The texts in the loop below are no days at all, 30 February among them, and are
    // refused as a bad option with status 2 on standard error.
    kit::run_result late = kit::run({"feed", "--date", "20270101", dir, (root / "source").string()});
    EXPECT_EQ(late.status, 1);
    EXPECT_TRUE(has(late.out, "calendar.txt: error: --date 20270101 lies outside the days of the feed, "
                              "20260103 to 20260131"))
        << late.out;
    for (const char *bad : {"2026-01-05", "20260230", "202601051", "x"}) {
        kit::run_result b = kit::run({"feed", "--date", bad, dir, (root / "source").string()});
        EXPECT_EQ(b.status, 2) << bad;
        EXPECT_TRUE(has(b.err, "--date takes a day as YYYYMMDD")) << b.err;
    }
    EXPECT_EQ(fixture::read_file(root / "source/feed/map.txt"), map);
}

namespace {

// Two lines of 150 stations crossing at the middle of each: 299 stations, over one map's 256.
files crossing_feed()
{
    // An even number, so the crossing at index n / 2 = 75 has 75 stations before it and 74 behind.
    // The test expects 가75 on the overview, between 가0 and 가149.
    const int n = 150;
    std::string stops = "stop_id,stop_name,stop_lat,stop_lon\n", times =
        "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n", trips = "route_id,service_id,trip_id\n";
    std::vector<std::string> a, b;
    char row[160];
    for (int i = 0; i < n; i++) {
        // Line A runs east in steps of 0.006 degrees of longitude and line B north in steps of
        // 0.0048 degrees of latitude. At latitude 37.5 both come to about 530 m, so the two lines
        // are equally dense on the map.
        std::snprintf(row, sizeof row, "A%d,가%d,37.5,%.4f\n", i, i, 127.0 + 0.006 * i);
        stops += row;
        a.push_back("A" + std::to_string(i));
        // At the middle line B takes over the stop of line A instead of a new one, which makes the
        // crossing one station and the total 150 + 150 - 1 = 299. The push of a just above must
        // come first, as a.back() is that stop.
        if (i == n / 2) {
            b.push_back(a.back());
            continue;
        }
        std::snprintf(row, sizeof row, "B%d,나%d,%.4f,%.4f\n", i, i, 37.5 + 0.0048 * (i - n / 2), 127.0 + 0.006 * (n / 2));
        stops += row;
        b.push_back("B" + std::to_string(i));
    }
    for (const auto &line : {std::make_pair(std::string("RA"), a), std::make_pair(std::string("RB"), b)})
        for (int way = 0; way < 2; way++) {
            // Each line gets a trip there and one back, RA0 and RA1 for example, the second with
            // its stops turned round.
            std::string trip = line.first + std::to_string(way);
            trips += line.first + ",W," + trip + "\n";
            std::vector<std::string> order = line.second;
            if (way)
                std::reverse(order.begin(), order.end());
            for (std::size_t k = 0; k < order.size(); k++) {
                // Starts at 05:00 and adds two minutes a stop, so the last of 150 stops is reached
                // at 300 + 298 = 598 minutes, or 09:58, and no time runs past midnight.
                int minute = 300 + 2 * static_cast<int>(k);
                std::snprintf(row, sizeof row, "%s,%02d:%02d:00,%02d:%02d:00,%s,%zu\n", trip.c_str(), minute / 60,
                              minute % 60, minute / 60, minute % 60, order[k].c_str(), k + 1);
                times += row;
            }
        }
    return {
        {"agency.txt", "agency_name\n가람 교통\n"},
        {"routes.txt", "route_id,route_short_name,route_type\nRA,가,1\nRB,나,1\n"},
        {"stops.txt", stops},
        {"trips.txt", trips},
        {"stop_times.txt", times},
        {"calendar.txt", "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                         "W,1,1,1,1,1,1,1,20260101,20261231\n"},
        // from one end of line 가 to the other, on another region's map
        {"transfers.txt", "from_stop_id,to_stop_id,transfer_type,min_transfer_time\nA0,A149,2,300\n"},
    };
}

}  // namespace

// A network too large for one map is split, and the test reads the written sources to see that the
// parts fit together: the overview with whole lines, the regions with cut ones, and a transfer
// between two stations that lie in different regions.
TEST(FeedVerb, ANetworkOverOneMapIsWrittenAsAnOverviewAndRegionsThatDrawAndCheckClean)
{
    kit::fs::path root = fixture::fresh_folder("feed-regions");
    std::string dir = write_folder(crossing_feed());
    kit::run_result f = kit::run({"feed", dir, (root / "source").string()});
    ASSERT_EQ(f.status, 0) << f.out << f.err;
    EXPECT_TRUE(has(f.out, "subway-data feed: 299 stations on ")) << f.out;
    EXPECT_TRUE(has(f.out, " maps, the overview first, written to ")) << f.out;
    EXPECT_TRUE(has(f.out, "subway-data feed: 0 errors, 0 warnings, 0 notes in ")) << f.out;
    std::vector<std::string> catalogue = fixture::lines_of(fixture::read_file(root / "source/catalogue.txt"));
    // The mark, the overview and at least two regions. The loops below start at index 2 for that
    // reason, and the number of maps is the size of the catalogue less one.
    ASSERT_GE(catalogue.size(), 4u);
    EXPECT_EQ(catalogue[0], "# Written by subway-data feed.");
    EXPECT_EQ(catalogue[1], "overview");
    std::string overview = fixture::read_file(root / "source/overview/map.txt");
    // the termini and the crossing, each line whole to its real ends
    EXPECT_TRUE(has(overview, "\nname 가람_교통\n")) << overview;
    EXPECT_TRUE(has(overview, "\npath L1 가0 가75 가149\n")) << overview;
    EXPECT_TRUE(has(overview, "\nline L1 가 #E4002B 빨간색 end end\n")) << overview;
    // Each region's lines end `more` where they go on into another region.
    int more = 0;
    for (std::size_t k = 2; k < catalogue.size(); k++) {
        std::string map = fixture::read_file(root / "source" / catalogue[k] / "map.txt");
        for (const std::string &l : fixture::lines_of(map))
            if (l.rfind("line ", 0) == 0)
                more += has(l, " more");
    }
    // Counts at least one line with an open end for each region on average. The exact number
    // depends on where the network is cut, which this test leaves free.
    EXPECT_GE(more, static_cast<int>(catalogue.size()) - 2);
    // The change from 가0 to 가149 is told on the overview, which draws both, as it is; on 가0's
    // region, which does not draw 가149, with the name of the map that does.
    EXPECT_TRUE(has(overview, "\npage 가0 가149(으)로: 최소 5분\n")) << overview;
    // Finds the two regions by their station records, as their names and order are not fixed. The
    // space after the station's name in the search keeps 가1 or 가14 from passing for a longer name.
    std::string west, east_menu;
    for (std::size_t k = 2; k < catalogue.size(); k++) {
        std::string map = fixture::read_file(root / "source" / catalogue[k] / "map.txt");
        if (has(map, "\nstation 가0 "))
            west = map;
        std::size_t at = map.find("\nname ");
        // The text found, a line end and "name ", is six bytes long, so the name begins at at + 6
        // and goes up to the next line end.
        if (has(map, "\nstation 가149 ") && at != std::string::npos)
            east_menu = map.substr(at + 6, map.find('\n', at + 1) - at - 6);
    }
    ASSERT_FALSE(east_menu.empty());
    EXPECT_TRUE(has(west, "\npage 가0 " + east_menu + " 지도의 가149(으)로: 최소 5분\n")) << west;

    std::string checked = draws_and_checks_clean(root, "checked: 0 errors, 0 warnings, 0 notes");
    EXPECT_TRUE(has(checked, std::to_string(catalogue.size() - 1) + " maps, ")) << checked;
}

namespace {

// A transfer whose lines leave north (two), north-west and south-east (two through it), south
// and south-west: only the corner between the pair going north and the open east is clear of
// lines for its label.
files corner_feed()
{
    // Positions are given in steps so that the directions can be read off: W lies north-west of H,
    // E south-east, V south-west. The 0.01 degrees of latitude and 0.0126 of longitude used below
    // are about equal in length at this latitude, which makes the slanting lines true diagonals.
    const struct {
        const char *id;
        double north, east;     // steps of about 1.1 km
    } stops[] = {
        {"H", 0, 0},   {"N1", 1, 0},   {"N2", 2, 0},   {"W1", 1, -1}, {"W2", 2, -2}, {"E1", -1, 1},
        {"E2", -2, 2}, {"S1", -1, 0},  {"S2", -2, 0},  {"V1", -1, -1}, {"V2", -2, -2},
    };
    std::string rows = "stop_id,stop_name,stop_lat,stop_lon\n";
    char row[160];
    for (const auto &s : stops) {
        std::snprintf(row, sizeof row, "%s,%s,%.5f,%.5f\n", s.id,
                      std::string(s.id) == "H" ? "Jay St-MetroTech" : s.id, 37.5 + 0.01 * s.north,
                      127.0 + 0.0126 * s.east);
        rows += row;
    }
    // A and C run the same way through H from W2 to E2. F and G share the way from N2 to H and
    // part there, F to the south and G to the south-west. That gives pairs of lines on three of
    // the five ways out of H.
    const struct {
        const char *route;
        std::vector<std::string> path;
    } trips[] = {
        {"A", {"W2", "W1", "H", "E1", "E2"}},
        {"C", {"W2", "W1", "H", "E1", "E2"}},
        {"F", {"N2", "N1", "H", "S1", "S2"}},
        {"G", {"N2", "N1", "H", "V1", "V2"}},
    };
    std::string trip_rows = "route_id,service_id,trip_id\n", times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    for (const auto &t : trips) {
        trip_rows += std::string(t.route) + ",W,T" + t.route + "\n";
        for (std::size_t k = 0; k < t.path.size(); k++) {
            std::snprintf(row, sizeof row, "T%s,08:%02zu:00,08:%02zu:00,%s,%zu\n", t.route, 2 * k, 2 * k,
                          t.path[k].c_str(), k + 1);
            times += row;
        }
    }
    return {
        {"agency.txt", "agency_name\n가람 교통\n"},
        {"routes.txt", "route_id,route_short_name,route_type\nA,A,1\nC,C,1\nF,F,1\nG,G,1\n"},
        {"stops.txt", rows},
        {"trips.txt", trip_rows},
        {"stop_times.txt", times},
        {"calendar.txt", "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                         "W,1,1,1,1,1,1,1,20260101,20261231\n"},
    };
}

}  // namespace

// Checks where the label of the transfer is put in the source that feed writes, then that draw
// accepts it without a warning. It guards a place that is easily judged too narrow, since the pair
// of lines going north takes up part of that corner.
TEST(FeedVerb, ALabelInTheCornerBesideABundleDrawsWithoutWarnings)
{
    kit::fs::path root = fixture::fresh_folder("feed-corner");
    std::string dir = write_folder(corner_feed());
    kit::run_result f = kit::run({"feed", dir, (root / "source").string()});
    ASSERT_EQ(f.status, 0) << f.out << f.err;
    EXPECT_TRUE(has(f.out, "subway-data feed: 0 errors, 0 warnings, 0 notes in ")) << f.out;
    std::string map = fixture::read_file(root / "source/feed/map.txt");
    std::size_t at = map.find("\nstation Jay_St-MetroTech ");
    ASSERT_NE(at, std::string::npos) << map;
    // Cuts out the one record, without its line ends, and reads it field by field. This works
    // because the space in the station's name is written as an underscore; the fifth field is the
    // side of the label.
    std::istringstream record(map.substr(at + 1, map.find('\n', at + 1) - at - 1));
    std::string key, name, x, y, side;
    record >> key >> name >> x >> y >> side;
    EXPECT_EQ(side, "ne") << map;

    draws_and_checks_clean(root, "1 map, 11 stations, 11 pages checked: 0 errors, 0 warnings");
}
