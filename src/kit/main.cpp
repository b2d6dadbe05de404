// subway-data: the data kit, one program with a verb for each job on a device data folder.
//
// Each verb is a procedure of kit.h in a file of its own (check.cpp, preview.cpp, import.cpp,
// draw.cpp); they share the viewer's readers, limits and geometry from src/. The table below
// gives every verb its operands, options and help; options.cpp reads a command line by it, the
// same way for every verb. Start reading main() below, then the verb you need.
#include <cstdio>
#include <cstring>

#include "kit/base/config.h"
#include "kit/kit.h"

#ifndef SUBWAY_DATA_ROOT
#error "SUBWAY_DATA_ROOT must be the build's data root, ending in /"
#endif
#ifndef KIT_FONT
#error "KIT_FONT must name the gulim.ttf that the build found"
#endif

namespace {

const verb_option device_root_option = {
    "device-root", "DIR", value_kind::data_root, SUBWAY_DATA_ROOT,
    "catalogue folders under DIR name folders under ROOT\n"
    "(./: those of a viewer started in ROOT)"};

const verb_option data_root_option = {
    "data-root", "DIR", value_kind::data_root, SUBWAY_DATA_ROOT,
    "catalogue prefixes start with DIR, the device's data folder;\n"
    "./ for a viewer started in DEST"};

const verb_spec verbs[] = {
    {"check", kit_check, "ROOT", 1,
     "report what the viewer will do wrong with the data folder ROOT",
     "Reports what the viewer will do wrong with the data folder ROOT (the folder\n"
     "holding subway/ and gulim.ttf), one line a finding, as compilers do:\n"
     "  PATH[:LINE]: error|warning|note: message\n"
     "then a summary. Errors lose data or stop the viewer; warnings are things it\n"
     "copes with; notes say what it does on its own. With --device-root given, a\n"
     "catalogue folder outside DIR (a relative one too, unless DIR is ./) is an\n"
     "error.\n",
     "Exit status: 0 without errors, 1 with errors, 2 when ROOT cannot be read or\n"
     "the arguments are wrong.\n",
     {device_root_option,
      {"budget", "MIB", value_kind::text, BUDGET_MIB_TEXT, "the device memory the viewer may hold with one map"}}},
    {"preview", kit_preview, "ROOT MAP OUT.png", 3,
     "draw map MAP of ROOT with every station's hit area and the covered corners",
     "Draws map MAP of the data folder ROOT at 100 % into OUT.png, as the device's screen\n"
     "shows it: every station's hit area (the pixels within 6 of its position) in the\n"
     "colour of what a tap there does, its name in the folder's font, and shaded, the\n"
     "corners that the thumbnail and the title keep from every tap at 100 % (below the\n"
     "screen's top row, which the title's tap area leaves out). A legend below the map\n"
     "tells the colours. MAP is the map's index in the catalogue (from 0), its name,\n"
     "its folder prefix or the last folder of that.\n",
     "Exit status: 0 when the pictures are written, 1 when the map cannot be drawn or a\n"
     "picture not written, 2 for wrong arguments or a ROOT that cannot be read.\n",
     {device_root_option,
      {"screens", "DIR", value_kind::path, nullptr,
       "also run the viewer on a copy of ROOT and save its screens of\n"
       "the map in DIR: map-view.png (at start), station-page.png\n"
       "(the first station a tap can open) and menu.png"},
      {"viewer", "PATH", value_kind::path, nullptr,
       "the viewer to run for --screens (default: the subway_here\n"
       "installed with this program, else this build's)"},
      {"force", nullptr, value_kind::flag, nullptr,
       "replace OUT.png even where it is a file preview did not make"}}},
    {"import", kit_import, "SOURCE DEST", 2,
     "make the device folder DEST from UTF-8 text and ordinary pictures in SOURCE",
     "Makes the device data folder DEST (DEST/subway/... and DEST/gulim.ttf) from SOURCE:\n"
     "maps.csv (name,folder), and per map folder a picture map.png, map.jpg or map.bmp\n"
     "(PNG, JPEG, BMP: the formats sized from their header before they are decoded),\n"
     "an optional thumb picture, stations.csv (name,x,y[,file]) or an image map\n"
     "stations.html / stations.map from GIMP, and one UTF-8 text file per station.\n"
     "DEST is then checked as the viewer will see it. See docs/import.md.\n",
     "Exit status: 0 done and checked clean of errors, 1 faults in SOURCE, in writing or\n"
     "in the check, 2 bad arguments.\n",
     {data_root_option,
      {"font", "FONT", value_kind::path, KIT_FONT,
       "the font pages are wrapped for and the one copied"},
      {"fit", nullptr, value_kind::flag, nullptr,
       "scale a map over the device's memory budget down to the\n"
       "largest size that fits, and its stations with it"}}},
    {"draw", kit_draw, "SOURCE DEST", 2,
     "draw the sample networks described in SOURCE into the device folder DEST",
     "Draws the networks that SOURCE/catalogue.txt describes (the sample sources in\n"
     "data/) into the device data folder DEST: DEST/subway/... and DEST/gulim.ttf.\n",
     "Exit status: 0 when DEST is written, 1 when a source is wrong or DEST cannot be\n"
     "written, 2 for wrong arguments.\n",
     {data_root_option,
      {"font", "FONT", value_kind::path, KIT_FONT, "the Korean font drawn with and copied"}}},
    {"feed", kit_feed, "FEED SOURCE", 2,
     "lay out the metro of the GTFS feed FEED as draw's sources in SOURCE",
     "Reads the GTFS feed FEED (a .zip or a folder: stops.txt, routes.txt, trips.txt,\n"
     "stop_times.txt, agency.txt, calendar.txt, calendar_dates.txt, transfers.txt),\n"
     "chooses its routes by type, groups its stops into stations by parent_station and\n"
     "its trips into lines, lays the network out as a schematic map (every piece\n"
     "horizontal, vertical or at 45 degrees, each station where it lies relative to its\n"
     "neighbours) and writes draw's sources into SOURCE: catalogue.txt and feed/map.txt,\n"
     "all or nothing, each station's page with the first and last departures of a week\n"
     "and the transfers of transfers.txt. Then `subway-data draw SOURCE\n"
     "DEST` makes the device folder. Faults of the feed are told as compilers do,\n"
     "  FEED/FILE:LINE: error|warning|note: message\n"
     "and with an error nothing is written. SOURCE may be missing, empty, or an earlier\n"
     "output of feed. See docs/feed.md.\n",
     "Exit status: 0 when SOURCE is written, 1 for faults in FEED or when SOURCE cannot\n"
     "be written (it is left as it was), 2 for wrong arguments.\n",
     {{"types", "LIST", value_kind::text, "1,400-405",
       "the route_type values to draw, such as 0,1,2 or 100-117\n"
       "(default: metro and subway)"},
      {"routes", "LIST", value_kind::text, nullptr,
       "draw only these routes, by route_id or route_short_name,\n"
       "comma-separated, whatever their type"},
      {"name", "NAME", value_kind::text, nullptr,
       "the map's name in the menu (default: the agency's)"},
      {"date", "YYYYMMDD", value_kind::text, nullptr,
       "the pages' first and last departures are those of the week\n"
       "(Monday to Sunday) of this day (default: the first whole\n"
       "week of the feed's calendars)"},
      {"font", "FONT", value_kind::path, KIT_FONT, "the font labels are measured in, as draw sets them"},
      {"figures", nullptr, value_kind::flag, nullptr,
       "also print how each map keeps to the geography: the neighbour\n"
       "pairs drawn within one and two octants of their bearing, the\n"
       "junctions whose lines leave in their geographic order, and the\n"
       "crossings of lines on shared hops"}}},
    {"view", kit_view, "ROOT [MAP]", 1,
     "show the data folder ROOT in the viewer's own window; --pick places stations",
     "Runs the desktop viewer on the data folder ROOT, whatever its catalogue's prefixes:\n"
     "those under the device root are found under ROOT, relative ones too. The viewer runs\n"
     "in a copy of ROOT, made anew and removed at the end, so ROOT is never written and\n"
     "what the viewer saves is not kept. MAP (its index from 0, its name, its folder prefix\n"
     "or the last folder of that) opens that map at 100 %; without it the viewer starts\n"
     "where ROOT's own saved settings say. The window's title names ROOT. With --verbose\n"
     "the viewer's own lines (its progress) go to standard error in UTF-8; without it only\n"
     "its last lines, when it fails. Copies that killed runs left are removed. DISPLAY must\n"
     "reach an X server (SDL_VIDEODRIVER may name another of SDL's drivers).\n"
     "\n"
     "With --pick, each tap on the map prints the point tapped, in pixels of the map at\n"
     "100 % (pans and zoom accounted for), on standard output as a line ready for\n"
     "stations.csv: ',x,y,' for you to put the name in front of and the page after.\n"
     "Each picked point is marked in the window until the view moves. Such taps open no\n"
     "page, and the title opens no menu; the thumbnail, the arrows and Return still move\n"
     "the view, and standard error says what a tap that picked nothing did instead. Tab or\n"
     "closing the window ends it.\n",
     "Exit status: 0 when the viewer ended as it does (its own status 64), 1 when it could\n"
     "not be started or ended otherwise, 2 for wrong arguments or a ROOT that cannot be read.\n",
     {device_root_option,
      {"pick", nullptr, value_kind::flag, nullptr,
       "print each tap on the map as ',x,y,' for stations.csv"},
      {"verbose", nullptr, value_kind::flag, nullptr,
       "show the viewer's own lines on standard error"},
      {"viewer", "PATH", value_kind::path, nullptr,
       "the viewer to run (default: the subway_here installed with\n"
       "this program, else this build's)"}},
     1},
};

void usage(std::FILE *out)
{
    std::fprintf(out, "usage: subway-data VERB [OPTIONS] ARGS...\n\n");
    for (const verb_spec &v : verbs)
        std::fprintf(out, "  %s\n      %s\n", verb_usage(v).c_str(), v.what);
    std::fprintf(out, "\n'subway-data VERB --help' tells more of a verb.\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        usage(stdout);
        return 0;
    }
    for (const verb_spec &v : verbs)
        if (!std::strcmp(argv[1], v.name)) {
            verb_args args;
            int status;
            if (!read_verb_args(v, argc - 1, argv + 1, &args, &status))
                return status;
            return v.run(args);
        }
    std::fprintf(stderr, "subway-data: unknown verb '%s'\n\n", argv[1]);
    usage(stderr);
    return 2;
}
