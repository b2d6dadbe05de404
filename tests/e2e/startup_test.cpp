// The built viewer from start to exit: its lines, its status, the settings file it leaves.
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e.h"
#include "support/fixture.h"

namespace {

using lines = std::vector<std::string>;

struct map_entry {
    const char *name, *id;
    int w, h;  // 0: no picture
    bool thumb;
};

// One run from start to exit: the data folder, the input, and what the viewer leaves behind.
struct startup_case {
    const char *name;
    std::vector<map_entry> maps;
    const char *catalogue;  // maps.txt written as it stands; nullptr: from the maps, none without
    const char *settings;   // sub_data.txt before the run; nullptr: none
    const char *blocked;    // a file whose presence makes this path a folder; nullptr: none
    bool font = true;       // gulim.ttf in place
    std::vector<std::string> env;
    const char *script;
    std::string out;        // standard output, exactly
    const char *saved;      // sub_data.txt after the run; nullptr: no such file
    int frames;
};

void PrintTo(const startup_case &c, std::ostream *os) { *os << c.name; }

std::string joined(const lines &l)
{
    std::string out;
    for (const auto &line : l)
        out += line + "\n";
    return out;
}

lines inserted(lines l, std::size_t at, const std::string &line)
{
    l.insert(l.begin() + static_cast<std::ptrdiff_t>(at), line);
    return l;
}

const std::vector<map_entry> two_maps = {{"서울", "seoul", 2400, 1000, true},
                                         {"부산", "busan", 1600, 1200, true}};
const std::vector<map_entry> one_map = {{"a", "a", 600, 300, true}};
const lines seoul = e2e::load_lines("subway/seoul/", true, 2400, 1000, 120, 50, 960, 364);
const lines small = e2e::load_lines("subway/a/", true, 600, 300, 120, 50, 60, 14);

const startup_case startup_cases[] = {
    {"first_run_shows_entry_0_and_tab_saves_it", two_maps, nullptr, nullptr, nullptr, true, {},
     "frame 1\nkey tab\n", joined(seoul), "0 1.000000", 1},
    {"the_quit_event_saves_too", two_maps, nullptr, "1 0.500000", nullptr, true, {},
     "frame 1\nquit\n",
     joined(e2e::load_lines("subway/busan/", true, 800, 600, 120, 50, 160, 164)), "1 0.500000", 1},
    {"a_stored_index_beyond_the_catalogue_starts_on_entry_0_at_the_stored_zoom",
     {{"a", "a", 1000, 500, true}, {"b", "b", 1000, 500, true}, {"c", "c", 1000, 500, true}},
     nullptr, "5 0.700000", nullptr, true, {}, "frame 1\nkey tab\n",
     joined(e2e::load_lines("subway/a/", true, 700, 350, 120, 50, 110, 39)), "0 0.700000", 1},
    // Nothing queued behind Tab or the quit event is handled: no redraw, no zoom saved.
    {"events_after_tab_are_not_handled", {{"a", "a", 2400, 1000, true}}, nullptr, nullptr, nullptr,
     true, {}, "frame 1\nkey tab\nkey return\nkey right\n",
     joined(e2e::load_lines("subway/a/", true, 2400, 1000, 120, 50, 960, 364)), "0 1.000000", 1},
    {"events_after_the_quit_event_are_not_handled", {{"a", "a", 2400, 1000, true}}, nullptr,
     nullptr, nullptr, true, {}, "frame 1\nquit\nkey return\nkey right\n",
     joined(e2e::load_lines("subway/a/", true, 2400, 1000, 120, 50, 960, 364)), "0 1.000000", 1},
    {"a_missing_map_picture_still_gives_a_view_that_can_be_left", {{"a", "a", 0, 0, false}},
     nullptr, nullptr, nullptr, true, {}, "frame 1\nkey tab\n",
     joined(inserted(e2e::load_lines("subway/a/", false, 480, 272, 115, 65, 0, 0), 2,
                     "Unable to load subway.bmp")),
     "0 1.000000", 1},
    {"a_settings_file_that_cannot_be_written_is_reported_and_the_status_is_still_64", one_map,
     nullptr, nullptr, "subway/sub_data.txt/blocker", true, {}, "frame 1\nkey tab\n",
     joined(small) + "Unable to save sub_data.txt\n", nullptr, 1},
    // Start-up failures: each prints its message, ends with 64 and saves nothing.
    {"no_font", one_map, nullptr, nullptr, nullptr, false, {}, "", "Font not found !", nullptr, 0},
    {"no_catalogue", {}, nullptr, nullptr, nullptr, true, {}, "", "maps.txt\n", nullptr, 0},
    {"an_empty_catalogue", {}, " \n\t\n", nullptr, nullptr, true, {}, "", "maps.txt holds no map\n",
     nullptr, 0},
    {"no_video_driver", one_map, nullptr, nullptr, nullptr, true,
     {"SDL_VIDEODRIVER=no_such_driver"}, "", "Unable to init SDL: No available video device\n",
     nullptr, 0},
    {"no_video_mode", one_map, nullptr, nullptr, nullptr, true,
     {"SUBWAY_HARNESS_REFUSE=SDL_SetVideoMode"}, "",
     "Unable to set 480x272 video: refused by the harness\n", nullptr, 0},
    {"no_font_library", one_map, nullptr, nullptr, nullptr, true, {"SUBWAY_HARNESS_REFUSE=TTF_Init"},
     "", "Couldn't initialize TTF: refused by the harness\n", nullptr, 0},
};

class Startup : public ::testing::TestWithParam<startup_case> {};

TEST_P(Startup, PrintsItsLinesEndsWith64AndLeavesTheSettings)
{
    const startup_case &c = GetParam();
    e2e::data_folder data;
    for (const auto &m : c.maps)
        data.add_map(m.name, m.id, m.w, m.h, m.thumb);
    if (c.catalogue)
        data.bytes("subway/maps.txt", c.catalogue);
    else if (!c.maps.empty())
        data.write_catalogue();
    if (c.settings)
        data.bytes("subway/sub_data.txt", c.settings);
    if (c.blocked)
        data.bytes(c.blocked, "x");
    if (!c.font)
        data.remove("gulim.ttf");
    harness::run_options o = data.options(c.script);
    o.extra_env.insert(o.extra_env.end(), c.env.begin(), c.env.end());
    harness::run_result r = harness::run(o);
    EXPECT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.frames, c.frames);
    if (c.saved) {
        EXPECT_EQ(data.read("subway/sub_data.txt"), c.saved);
    } else if (!c.blocked) {
        EXPECT_FALSE(data.exists("subway/sub_data.txt"));
    }
    EXPECT_TRUE(e2e::shown_whole_without_pointer(r));
}

INSTANTIATE_TEST_SUITE_P(Runs, Startup, ::testing::ValuesIn(startup_cases),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// SDL's own handler would take the event queue's lock inside the signal handler and hang
// now and then when the signal lands in a poll; every request must end in a clean save.
TEST(StartupSignal, QuitRequestsBySignalAlwaysSaveAndExit)
{
    e2e::data_folder data;
    data.add_map("a", "a", 600, 300);
    data.add_map("b", "b", 600, 300);
    data.write_catalogue();
    std::mt19937 random(12345);
    const int runs = 60;
    for (int i = 0; i < runs; i++) {
        data.bytes("subway/sub_data.txt", "1 0.800000");
        harness::run_options o = data.options("");
        o.preload = false;  // the viewer alone, spinning in its poll
        o.timeout_seconds = 10;
        int signal_number = i % 3 == 0 ? SIGINT : SIGTERM;
        int delay = static_cast<int>(random() % 20000);
        harness::run_result r = harness::run_and_signal(o, "st_number=0", signal_number, delay);
        ASSERT_TRUE(r.signal_sent) << "run " << i;
        ASSERT_EQ(r.status, 64) << "run " << i << " after " << delay << " us";
        ASSERT_EQ(data.read("subway/sub_data.txt"), "1 0.800000") << "run " << i;
    }
}

}  // namespace

namespace {

// The device build reads exactly the fixed paths under its data root.
TEST(DeviceBuild, ReadsTheFixedPathsUnderItsDataRoot)
{
    std::string program = fixture::read_file(SUBWAY_DEVICE_PATH);
    ASSERT_FALSE(program.empty());
    const std::string root = SUBWAY_DATA_ROOT;
    for (const char *name : {"subway/maps.txt", "subway/sub_data.txt", "gulim.ttf",
                             "subway/info_back.bmp", "subway/exit.bmp", "subway/scrolltop.bmp",
                             "subway/scrollbtm.bmp"}) {
        std::string path = root + name;
        EXPECT_NE(program.find(path + '\0'), std::string::npos) << path;
    }
}

}  // namespace
