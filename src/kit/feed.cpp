// subway-data feed: draw's sources for the metro of a GTFS feed, laid out as a schematic map.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/kit.h"

#ifndef KIT_FEED

int kit_feed(const verb_args &)
{
    std::fprintf(stderr, "subway-data feed: this build has no libzip or libcsv, so no feed\n");
    return 2;
}

#else

#include <SDL.h>
#include <SDL_ttf.h>

#include "kit/device/pipeline.h"
#include "kit/draw/source.h"
#include "kit/draw/render.h"
#include "kit/feed/checks.h"
#include "kit/feed/gtfs.h"
#include "kit/feed/layout.h"
#include "kit/feed/network.h"
#include "kit/feed/regions.h"
#include "kit/feed/sources.h"
#include "kit/feed/timetable.h"
#include "base/config.h"
#include "kit/base/config.h"

namespace {

// How every file feed writes begins: only such a file is replaced by a later run.
const char *const mark = "# Written by subway-data feed";
const char *const catalogue_head = "# Written by subway-data feed.\n";

// "1,400-405": route types; false for anything else.
bool read_types(const std::string &text, std::vector<int> *out)
{
    out->clear();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t comma = text.find(',', i);
        std::string item = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        std::size_t dash = item.find('-');
        int a = 0, b = 0;
        char tail = 0;
        if (dash == std::string::npos) {
            if (std::sscanf(item.c_str(), "%6d%c", &a, &tail) != 1)
                return false;
            b = a;
        } else if (std::sscanf(item.c_str(), "%6d-%6d%c", &a, &b, &tail) != 2) {
            return false;
        }
        if (a < 0 || b < a || b > 1999)
            return false;
        for (int t = a; t <= b; t++)
            out->push_back(t);
        if (comma == std::string::npos)
            break;
        i = comma + 1;
    }
    return !out->empty();
}

std::vector<std::string> read_list(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= text.size() && !text.empty()) {
        std::size_t comma = text.find(',', i);
        std::string item = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        if (!item.empty())
            out.push_back(item);
        if (comma == std::string::npos)
            break;
        i = comma + 1;
    }
    return out;
}

// Every finding of the run in file order on standard output, each path under FEED, and the
// summary counting them; the counts returned.
finding_counts print(const std::string &feed, const std::vector<finding> &all)
{
    std::string root = feed;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::vector<finding> placed;
    for (finding f : all) {
        if (f.path.empty())
            f.path = root;              // the feed as a whole
        else if (f.path.rfind(root, 0) != 0 && f.path[0] != '/')  // SOURCE's are whole already
            f.path = root + "/" + f.path;
        placed.push_back(std::move(f));
    }
    finding_counts counts = print_findings(placed, stdout);
    std::fflush(stdout);
    return counts;
}

// A finding of the feed as a whole, or of the file path when one is given.
finding feed_finding(level severity, const std::string &message, const std::string &path = {})
{
    finding f;
    f.path = path;
    f.severity = severity;
    f.message = message;
    return f;
}

struct font_set {
    TTF_Font *label = nullptr, *bold = nullptr, *title = nullptr;
    ~font_set()
    {
        for (TTF_Font *f : {label, bold, title})
            if (f)
                TTF_CloseFont(f);
    }
};

// The run ends without writing: every finding so far, why (when the findings do not say it
// already), and one summary.
int fail(const std::string &feed, const std::string &source, std::vector<finding> all,
         const std::string &why = {}, const std::string &why_path = {})
{
    if (!why.empty())
        all.push_back(feed_finding(level::error, why, why_path));
    finding_counts counts = print(feed, all);
    std::printf("subway-data feed: %s in %s; %s is left as it was\n", counts_text(counts).c_str(),
                shown_safely(feed).c_str(), shown_safely(source).c_str());
    std::fflush(stdout);
    return 1;
}

// A map's warnings, named by the map when there are several.
void map_findings(const laid_map &m, bool several, std::vector<finding> &all)
{
    std::string of = several ? "map " + m.map.id + ": " : std::string();
    for (int s : m.layout.reordered)
        all.push_back(feed_finding(level::warning, of + "the lines at " +
                                                       m.map.net.stations[static_cast<std::size_t>(s)].name +
                                                       " leave it in another order than they do in "
                                                       "geography"));
    if (m.text.too_large)
        all.push_back(feed_finding(level::warning, of + "the " + std::to_string(m.text.width) + " x " +
                                                       std::to_string(m.text.height) +
                                                       " picture is over the device's memory "
                                                       "budget; choose fewer routes"));
    for (const std::string &c : m.text.crowded)
        all.push_back(feed_finding(level::warning, of + "the label of " + c + " finds no clear place"));
}

// The plan's maps written as SOURCE, all or nothing, or the reason it makes none; the status.
int write_maps(const std::string &feed, const std::string &source, const feed_network &net,
               const map_plan &plan, std::vector<finding> &all, bool figures)
{
    if (plan.maps.size() == 1 && !plan.maps[0].layout.ok) {
        const layout_result &layout = plan.maps[0].layout;
        if (layout.failed_from >= 0)
            return fail(feed, source, all, "no schematic layout: the hops from " +
                                    net.stations[static_cast<std::size_t>(layout.failed_from)].name + " to " +
                                    net.stations[static_cast<std::size_t>(layout.failed_to)].name +
                                    " find no path on the grid");
        return fail(feed, source, all, "no schematic layout: " + layout.failure);
    }
    if (!plan.failure.empty())
        return fail(feed, source, all, plan.failure);
    if (!plan.no_overview.empty())
        all.push_back(feed_finding(level::warning, plan.no_overview));
    bool several = plan.maps.size() > 1 || !plan.no_overview.empty();
    std::vector<std::pair<std::string, std::string>> files;
    std::string catalogue = catalogue_head;
    for (const laid_map &m : plan.maps) {
        map_findings(m, several, all);
        catalogue += m.map.id + "\n";
        files.push_back({m.map.id + "/map.txt", m.text.map});
    }
    files.insert(files.begin(), {source_catalogue_name, several ? catalogue : plan.maps[0].text.catalogue});
    std::vector<std::string> notes;
    // What feed wrote is read back by draw's own reader before it takes SOURCE's place.
    auto read_back = [](const std::filesystem::path &staged) {
        std::vector<finding> found;
        try {
            read_sources(staged, &found);
        } catch (const source_fault &e) {
            found.push_back(finding_of(e));
        }
        return found;
    };
    if (!write_sources(files, mark, source, read_back, &all, &notes))
        return fail(feed, source, all);
    finding_counts counts = print(feed, all);
    for (const std::string &n : notes)
        std::printf("subway-data feed: note: %s\n", shown_safely(n).c_str());
    for (const laid_map &m : plan.maps) {
        const map_text &text = m.text;
        if (several)
            std::printf("subway-data feed: map %s: %zu stations, %zu lines on a %d x %d picture (grid %d)\n",
                        m.map.id.c_str(), m.map.net.stations.size(), m.map.net.lines.size(), text.width,
                        text.height, text.grid);
        else
            std::printf("subway-data feed: %zu stations, %zu lines on a %d x %d picture (grid %d) written to %s\n",
                        net.stations.size(), net.lines.size(), text.width, text.height, text.grid,
                        shown_safely(source).c_str());
        if (figures) {
            layout_figures f = figures_of(layout_input_of(m.map.net), m.layout);
            auto share = [](int part, int whole) { return whole ? 100.0 * part / whole : 100.0; };
            std::printf("subway-data feed: %s%s%d neighbour pairs, %.1f %% drawn within one octant of "
                        "their bearing, %.1f %% within two; %d of %d junctions in their geographic "
                        "order; %d crossings of lines on shared hops, %d pairs of lines sharing hops\n",
                        several ? "map " : "", several ? (m.map.id + ": ").c_str() : "", f.pairs,
                        share(f.within_one, f.pairs), share(f.within_two, f.pairs), f.order_kept,
                        f.junctions, text.crossings, text.shared_stretches);
        }
    }
    if (several)
        std::printf("subway-data feed: %zu stations on %zu maps%s, written to %s\n", net.stations.size(),
                    plan.maps.size(), plan.no_overview.empty() ? ", the overview first" : "",
                    shown_safely(source).c_str());
    std::printf("subway-data feed: %s in %s\n", counts_text(counts).c_str(), shown_safely(feed).c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int kit_feed(const verb_args &args)
{
    const std::string &feed = args.operands[0], &source = args.operands[1];
    network_options options;
    if (args.was_given("types") && !read_types(args.value("types"), &options.types)) {
        std::fprintf(stderr, "subway-data feed: --types takes route types such as 1,400-405, not \"%s\"\n",
                     args.value("types").c_str());
        return 2;
    }
    options.routes = read_list(args.value("routes"));
    int date = GTFS_NO_DATE;
    if (args.was_given("date") && (date = gtfs_date(args.value("date"))) == GTFS_NO_DATE) {
        std::fprintf(stderr, "subway-data feed: --date takes a day as YYYYMMDD, such as 20260105, not \"%s\"\n",
                     args.value("date").c_str());
        return 2;
    }

    gtfs_files files = gtfs_load(feed);
    gtfs_feed model = gtfs_read(files);
    std::vector<finding> all = model.findings;
    trip_order order = order_trips(model);
    check_feed(model, order, all);
    feed_network net;
    if (files.readable) {
        net = build_network(model, order, options, all);
        feed_week week = choose_week(model, date, all);
        std::vector<std::vector<std::pair<std::string, int>>> changes_to;
        std::vector<std::vector<std::string>> pages = timetable_pages(model, order, net, week, all, &changes_to);
        for (std::size_t s = 0; s < net.stations.size(); s++) {
            net.stations[s].page = pages[s];
            net.stations[s].changes_to = changes_to[s];
        }
    }
    if (has_error(all))
        return fail(feed, source, all);
    if (SDL_Init(0) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "subway-data feed: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    int status = 0;
    {
        font_set fonts;
        const std::string &font = args.value("font");
        // Through the bounded reader, the file read once for every face.
        std::string font_fault;
        try {
            fonts.label = open_font_file(font, 15).release();
            fonts.bold = open_font_file(font, 15).release();
            fonts.title = open_font_file(font, 26).release();
        } catch (const std::runtime_error &e) {
            font_fault = e.what();
        }
        if (!fonts.label || !fonts.bold || !fonts.title) {
            // as import and draw: a font that cannot be opened stops the run before it reads
            print(feed, all);
            std::fprintf(stderr, "subway-data feed: error: %s\n", shown_safely(font_fault).c_str());
            std::fprintf(stderr, "subway-data feed: nothing written; %s is left as it was\n",
                         shown_safely(source).c_str());
            status = 1;
        } else {
            TTF_SetFontStyle(fonts.bold, TTF_STYLE_BOLD);
            TTF_SetFontStyle(fonts.title, TTF_STYLE_BOLD);
            auto font_of = [&](face f) {
                return f == face::label_bold ? fonts.bold : f == face::title ? fonts.title : fonts.label;
            };
            text_measure measure;
            measure.width = [&](face f, const std::string &text) {
                int w = 0, h = 0;
                if (TTF_SizeUTF8(font_of(f), text.c_str(), &w, &h) != 0)
                    return 0;
                return w;
            };
            measure.skip = [&](face f) { return TTF_FontLineSkip(font_of(f)); };
            feed_map_options so;
            so.id = "feed";
            std::string agency = model.agencies.empty() ? std::string() : model.agencies[0].name;
            std::string plain_agency;
            bool plain = false;
            euckr_fault fault;
            if (!agency.empty() && euckr_form(agency, &plain_agency, &plain, &fault))
                agency = plain_agency;
            else
                agency.clear();
            so.name = args.was_given("name") ? args.value("name") : agency.empty() ? "feed" : agency;
            so.title = agency.empty() ? so.name : agency;
            map_plan plan = plan_maps(net, measure, so, STATION_CAPACITY, MAP_CAPACITY);
            status = write_maps(feed, source, net, plan, all, args.was_given("figures"));
        }
    }
    TTF_Quit();
    SDL_Quit();
    return status;
}

#endif
