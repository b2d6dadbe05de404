// From a feed as read to the network it runs: routes chosen, stops grouped into stations,
// trips into patterns and paths.
#include "kit/feed/network.h"

#include <algorithm>
#include <map>
#include <set>

namespace {


// Plain letters of U+00C0 .. U+017F; '\0' where a character is no letter with an accent.
const char *const latin1_plain[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "",  "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "y"};
// Indexed by code - 0x100, so it must hold exactly one letter per code. The slots of the
// two-letter characters, which plain_letter answers before it looks here, are filled only to keep
// the later ones aligned.
const char latin_a_plain[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi"
    "JjJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// An empty result means there is no plain spelling, and euckr_form then fails the whole text. The
// result may be two letters long, so a replaced name can grow.
std::string plain_letter(unsigned long code)
{
    // For example 0xE9 gives index 41, which is "e". The two empty entries of the table sit among
    // the letters and come back as no spelling.
    if (code >= 0xC0 && code <= 0xFF)
        return latin1_plain[code - 0xC0];
    if (code >= 0x100 && code <= 0x17F) {
        // These four codes become two letters each, which the one-character table cannot express,
        // so they must be tested before it is read.
        if (code == 0x132)
            return "IJ";
        if (code == 0x133)
            return "ij";
        if (code == 0x152)
            return "OE";
        if (code == 0x153)
            return "oe";
        return std::string(1, latin_a_plain[code - 0x100]);
    }
    return "";
}

// Exactly six hex digits and no leading "#". An empty colour fails too, and the line then keeps
// its default.
bool hex_colour(const std::string &s)
{
    if (s.size() != 6)
        return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Runs are found only between neighbours that rise by one, so the caller sorts first. {0, 1, 2, 5,
// 6} becomes "0-2, 5, 6".
std::string type_list(const std::vector<int> &types)
{
    std::string s;
    for (std::size_t i = 0; i < types.size(); i++) {
        std::size_t j = i;
        while (j + 1 < types.size() && types[j + 1] == types[j] + 1)
            j++;
        s += (s.empty() ? "" : ", ") + std::to_string(types[i]);
        // A dash is used from three numbers up; a run of two is written as a plain pair.
        if (j > i + 1)
            s += "-" + std::to_string(types[j]);
        else if (j == i + 1)
            s += ", " + std::to_string(types[j]);
        // Jumps to the end of the run; the loop's own increment then moves past it.
        i = j;
    }
    return s;
}

}  // namespace

// The text written to out is still UTF-8, but each character in it has an EUC-KR form. On failure
// out is left untouched and fault tells which character stopped it; plain may already be true by
// then, so read it only after success.
bool euckr_form(const std::string &utf8, std::string *out, bool *plain, euckr_fault *fault)
{
    *plain = false;
    std::string form;
    if (euckr_of(utf8, &form, fault)) {
        *out = utf8;
        return true;
    }
    // Character by character: keep those with a form, replace accented Latin letters.
    std::string result;
    // i counts bytes while character counts characters from 1, since a fault is reported by its
    // place in the text as a reader counts it.
    for (std::size_t i = 0, character = 1; i < utf8.size(); character++) {
        unsigned long code = 0;
        std::size_t n = utf8_decode(utf8, i, &code);
        if (n == 0) {
            *fault = {};
            fault->character = character;
            fault->kind = text_fault_kind::not_utf8;
            fault->code = static_cast<unsigned char>(utf8[i]);
            return false;
        }
        // Only whether the single character converts matters here; its converted form is thrown
        // away.
        std::string one = utf8.substr(i, n), ignored;
        euckr_fault f;
        if (euckr_of(one, &ignored, &f)) {
            result += one;
        } else if (!plain_letter(code).empty()) {
            result += plain_letter(code);
            *plain = true;
        } else {
            // euckr_of saw a text of one character, so its position is replaced by the one in the
            // whole name.
            f.character = character;
            *fault = f;
            return false;
        }
        i += n;
    }
    *out = result;
    return true;
}

// Splits a line's patterns into runs in which each hop appears at most once. Earlier patterns
// claim shared hops first, so the order of the input decides how the runs are cut. With 1-2-3-4
// and then 5-2-3-6 the result is 1-2-3-4, 5-2 and 3-6, as hop 2-3 is already taken.
std::vector<std::vector<int>> covering_paths(const std::vector<feed_pattern> &patterns)
{
    using hop = std::pair<int, int>;
    // The smaller station goes first, so a hop and its reverse count as the same track.
    auto key = [](int a, int b) { return a < b ? hop{a, b} : hop{b, a}; };
    // A hop between two stations that some pattern runs through others is an express
    // over them: its track is drawn by that pattern.
    std::set<hop> hops, express;
    for (const feed_pattern &p : patterns)
        for (std::size_t i = 0; i + 1 < p.stations.size(); i++)
            hops.insert(key(p.stations[i], p.stations[i + 1]));
    for (const feed_pattern &p : patterns) {
        // A pattern that also runs the direct hop itself does not make it an express. In the loop
        // 1-2-3-1, stations 1 and 3 lie two steps apart, yet 3-1 is a hop of its own and stays.
        std::set<hop> own;
        for (std::size_t i = 0; i + 1 < p.stations.size(); i++)
            own.insert(key(p.stations[i], p.stations[i + 1]));
        for (std::size_t i = 0; i < p.stations.size(); i++)
            for (std::size_t j = i + 2; j < p.stations.size(); j++) {
                // With patterns 1-2-3-4 and 1-4, the first passes from 1 to 4 through others, so
                // hop 1-4 is marked and the second pattern adds no run.
                hop h = key(p.stations[i], p.stations[j]);
                if (h.first != h.second && hops.count(h) && !own.count(h))
                    express.insert(h);
            }
    }
    std::set<hop> used;
    std::vector<std::vector<int>> paths;
    for (const feed_pattern &p : patterns) {
        std::vector<int> run;
        for (std::size_t i = 0; i + 1 < p.stations.size(); i++) {
            hop h = key(p.stations[i], p.stations[i + 1]);
            bool take = !express.count(h) && !used.count(h);
            if (take) {
                // A run opens with both ends of its first hop; later hops add only their far end.
                if (run.empty())
                    run.push_back(p.stations[i]);
                run.push_back(p.stations[i + 1]);
                used.insert(h);
            } else if (!run.empty()) {
                // A skipped hop breaks the run, as joining across it would draw a hop that was not
                // taken.
                paths.push_back(run);
                run.clear();
            }
        }
        if (!run.empty())
            paths.push_back(run);
    }
    return paths;
}

// Works in stages that build on each other: routes, lines, patterns from trips, paths, then
// transfers. Stations come into being only as the trips of chosen routes reach them, so the
// transfers must be read last.
feed_network build_network(const gtfs_feed &feed, const trip_order &order,
                           const network_options &options, std::vector<finding> &out)
{
    feed_network net;

    // The routes chosen.
    std::vector<int> chosen;
    std::vector<bool> picked_name(options.routes.size(), false);
    for (std::size_t r = 0; r < feed.routes.size(); r++) {
        const gtfs_route &route = feed.routes[r];
        bool take = false;
        // Names given in the options replace the choice by type altogether.
        if (!options.routes.empty()) {
            // The search goes on after a match so that an id and a short name of the same route
            // are both marked as found.
            for (std::size_t k = 0; k < options.routes.size(); k++)
                if (options.routes[k] == route.id || options.routes[k] == route.short_name) {
                    take = true;
                    picked_name[k] = true;
                }
        } else {
            take = std::find(options.types.begin(), options.types.end(), route.type) !=
                   options.types.end();
        }
        if (take)
            chosen.push_back(static_cast<int>(r));
    }
    for (std::size_t k = 0; k < options.routes.size(); k++)
        if (!picked_name[k])
            add_finding(out, ROUTES, 0, "no route has the id or short name " + options.routes[k]);
    // Only for a choice by type; unmatched names have had their own findings above. The network
    // returned is empty.
    if (chosen.empty() && options.routes.empty()) {
        std::map<int, int> types;
        for (const gtfs_route &route : feed.routes)
            types[route.type]++;
        std::string has;
        for (const auto &t : types)
            has += (has.empty() ? "" : ", ") + std::to_string(t.first) + " (" +
                   std::to_string(t.second) + (t.second == 1 ? " route)" : " routes)");
        std::vector<int> wanted = options.types;
        std::sort(wanted.begin(), wanted.end());
        add_finding(out, ROUTES, 0,
            "no route of route_type " + type_list(wanted) + "; the feed has " +
                (has.empty() ? std::string("no routes") : "route_type " + has));
        return net;
    }

    // Stations: a stop stands for its parent station, an entrance or node for its parent's.
    std::vector<int> station_of(feed.stops.size(), -1);
    // The climb stops at a station (location_type 1) or a stop without parent, and after three
    // steps at the latest, so parents that form a circle cannot hang it.
    auto root_of = [&](int s) {
        for (int depth = 0; depth < 3; depth++) {
            const gtfs_stop &stop = feed.stops[static_cast<std::size_t>(s)];
            if (stop.location_type == 1 || stop.parent < 0)
                break;
            s = stop.parent;
        }
        return s;
    };
    // Makes the station on first use and returns its index in net.stations. Entries are kept under
    // the root stop, so all platforms of one station share an index and its name is reported once.
    auto station_for = [&](int stop) {
        int root = root_of(stop);
        int &at = station_of[static_cast<std::size_t>(root)];
        if (at < 0) {
            const gtfs_stop &s = feed.stops[static_cast<std::size_t>(root)];
            const gtfs_stop &own = feed.stops[static_cast<std::size_t>(stop)];
            feed_station st;
            st.stop = root;
            // A root without a position, or below without a name, borrows from the stop that
            // reached it first.
            st.lat = s.placed ? s.lat : own.lat;
            st.lon = s.placed ? s.lon : own.lon;
            bool plain = false;
            euckr_fault fault;
            std::string name = s.name.empty() ? own.name : s.name;
            if (name.empty())
                name = s.id;
            // A name that cannot be written is reported, but the station is still added, so the
            // sequences have an index to refer to.
            if (!euckr_form(name, &st.name, &plain, &fault))
                add_finding(out, STOPS, s.line, "stop " + s.id + " \"" + name + "\": " + describe(fault));
            else if (plain)
                add_finding(out, STOPS, s.line,
                    "stop " + s.id + " \"" + name + "\" is written \"" + st.name +
                        "\": its accented letters have no EUC-KR form",
                    false, true);
            at = static_cast<int>(net.stations.size());
            net.stations.push_back(st);
        }
        return at;
    };

    // Lines: each chosen route with the distinct station sequences of its trips.
    std::vector<int> line_of(feed.routes.size(), -1);
    for (int r : chosen) {
        const gtfs_route &route = feed.routes[static_cast<std::size_t>(r)];
        feed_line l;
        l.route = r;
        std::string label = !route.short_name.empty() ? route.short_name
                            : !route.long_name.empty() ? route.long_name
                                                       : route.id;
        bool plain = false;
        euckr_fault fault;
        if (!euckr_form(label, &l.label, &plain, &fault))
            add_finding(out, ROUTES, route.line, "route " + route.id + " \"" + label + "\": " + describe(fault));
        else if (plain)
            add_finding(out, ROUTES, route.line,
                "route " + route.id + " \"" + label + "\" is written \"" + l.label +
                    "\": its accented letters have no EUC-KR form",
                false, true);
        if (hex_colour(route.colour))
            l.colour = route.colour;
        line_of[static_cast<std::size_t>(r)] = static_cast<int>(net.lines.size());
        net.lines.push_back(l);
    }
    // For each line, from station sequence to index in its patterns.
    std::vector<std::map<std::vector<int>, int>> seen(net.lines.size());
    for (std::size_t t = 0; t < feed.trips.size(); t++) {
        const gtfs_trip &trip = feed.trips[t];
        if (trip.route < 0 || line_of[static_cast<std::size_t>(trip.route)] < 0)
            continue;
        std::vector<int> seq;
        // The rows of trip t lie from first[t] up to but not including first[t + 1], so first
        // needs one entry more than there are trips.
        for (int k = order.first[t]; k < order.first[t + 1]; k++) {
            const gtfs_stop_time &st = feed.stop_times[static_cast<std::size_t>(order.rows[static_cast<std::size_t>(k)])];
            if (st.stop < 0)
                continue;
            int s = station_for(st.stop);
            // Two platforms of one station in a row are one stop.
            if (seq.empty() || seq.back() != s)
                seq.push_back(s);
        }
        if (seq.size() < 2)
            continue;
        std::vector<int> back(seq.rbegin(), seq.rend());
        // Trips of direction 1 are turned round so that both directions share a pattern: A-B-C one
        // way and C-B-A the other count as two trips of A-B-C.
        if (trip.direction == 1)
            std::swap(seq, back);
        std::size_t li = static_cast<std::size_t>(line_of[static_cast<std::size_t>(trip.route)]);
        auto &known = seen[li];
        feed_line &l = net.lines[li];
        auto it = known.find(seq);
        // Without a stated direction either way round may match. Where the feed states one, the
        // reverse is not tried.
        if (it == known.end() && trip.direction < 0)
            it = known.find(back);
        if (it == known.end()) {
            it = known.emplace(seq, static_cast<int>(l.patterns.size())).first;
            l.patterns.push_back({seq, 0});
        }
        l.patterns[static_cast<std::size_t>(it->second)].trips++;
    }
    for (feed_line &l : net.lines) {
        // Sorting moves the patterns, so it must wait until all trips are counted through the
        // indices in seen. Busiest first, then longest, also gives those patterns first claim on
        // the hops in covering_paths.
        std::stable_sort(l.patterns.begin(), l.patterns.end(),
                         [](const feed_pattern &a, const feed_pattern &b) {
                             return a.trips != b.trips ? a.trips > b.trips
                                                       : a.stations.size() > b.stations.size();
                         });
        l.paths = covering_paths(l.patterns);
        if (l.patterns.empty())
            add_finding(out, ROUTES, feed.routes[static_cast<std::size_t>(l.route)].line,
                "route " + feed.routes[static_cast<std::size_t>(l.route)].id +
                    " has no trip of two stations or more",
                false);
    }
    // Stations the feed's transfers join: one interchange that the feed keeps as several.
    std::set<std::pair<int, int>> changes;
    for (const gtfs_transfer &t : feed.transfers) {
        // In GTFS, type 3 says that no transfer is possible between the two stops.
        if (t.type == 3 || t.from < 0 || t.to < 0)
            continue;
        // Looks the station up without making one, so a transfer to a stop that no chosen trip
        // serves is dropped just below.
        int a = station_of[static_cast<std::size_t>(root_of(t.from))];
        int b = station_of[static_cast<std::size_t>(root_of(t.to))];
        if (a < 0 || b < 0 || a == b)
            continue;
        // Ordered by index, so transfers 7 to 3 and 3 to 7 leave the single pair (3, 7).
        changes.insert({std::min(a, b), std::max(a, b)});
    }
    net.changes.assign(changes.begin(), changes.end());
    return net;
}
