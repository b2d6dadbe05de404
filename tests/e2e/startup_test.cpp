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

TEST(Startup, FirstRunShowsEntryZeroAndTabSavesIt)
{
    e2e::data_folder data;
    data.add_map("서울", "seoul", 2400, 1000);
    data.add_map("부산", "busan", 1600, 1200);
    data.write_catalogue();
    harness::run_result r = data.run("frame 1\nkey tab\n");
    EXPECT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), e2e::load_lines("subway/seoul/", true, 2400, 1000, 120, 50, 960, 364));
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 1.000000");
    EXPECT_EQ(r.frames, 1);
}

TEST(Startup, TheQuitEventSavesToo)
{
    e2e::data_folder data;
    data.add_map("서울", "seoul", 2400, 1000);
    data.add_map("부산", "busan", 1600, 1200);
    data.write_catalogue();
    data.write("subway/sub_data.txt", "1 0.500000");
    harness::run_result r = data.run("frame 1\nquit\n");
    EXPECT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(r.lines(), e2e::load_lines("subway/busan/", true, 800, 600, 120, 50, 160, 164));
    EXPECT_EQ(data.read("subway/sub_data.txt"), "1 0.500000");
}

TEST(Startup, AStoredIndexBeyondTheCatalogueStartsOnEntryZeroAtTheStoredZoom)
{
    e2e::data_folder data;
    for (const char *id : {"a", "b", "c"})
        data.add_map(id, id, 1000, 500);
    data.write_catalogue();
    data.write("subway/sub_data.txt", "5 0.700000");
    harness::run_result r = data.run("frame 1\nkey tab\n");
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.lines(), e2e::load_lines("subway/a/", true, 700, 350, 120, 50, 110, 39));
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 0.700000");
}

TEST(Startup, EventsAfterTabOrQuitAreNotHandled)
{
    e2e::data_folder data;
    data.add_map("a", "a", 2400, 1000);
    data.write_catalogue();
    for (const char *leave : {"key tab", "quit"}) {
        harness::run_result r =
            data.run(std::string("frame 1\n") + leave + "\nkey return\nkey right\n");
        EXPECT_EQ(r.status, 64) << leave;
        EXPECT_EQ(r.frames, 1) << leave << ": nothing after it is drawn";
        EXPECT_EQ(data.read("subway/sub_data.txt"), "0 1.000000") << leave;
    }
}

TEST(Startup, AMissingMapPictureStillGivesAViewThatCanBeLeft)
{
    e2e::data_folder data;
    data.add_map("a", "a", 0, 0, false);
    data.write_catalogue();
    harness::run_result r = data.run("frame 1\nkey tab\n");
    EXPECT_EQ(r.status, 64);
    lines expected = e2e::load_lines("subway/a/", false, 480, 272, 115, 65, 0, 0);
    expected.insert(expected.begin() + 2, "Unable to load subway.bmp");
    EXPECT_EQ(r.lines(), expected);
    EXPECT_EQ(data.read("subway/sub_data.txt"), "0 1.000000");
}

struct failure_case {
    const char *name;
    const char *out;
};

TEST(Startup, EachStartupFailurePrintsItsMessageAndEndsWith64)
{
    {
        e2e::data_folder data;
        data.add_map("a", "a", 600, 300);
        data.write_catalogue();
        data.remove("gulim.ttf");
        harness::run_result r = data.run("");
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, "Font not found !") << "no line end";
        EXPECT_FALSE(data.exists("subway/sub_data.txt"));
    }
    {
        e2e::data_folder data;
        harness::run_result r = data.run("");
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, "maps.txt\n");
        EXPECT_FALSE(data.exists("subway/sub_data.txt"));
    }
    {
        e2e::data_folder data;
        data.write("subway/maps.txt", " \n\t\n");
        harness::run_result r = data.run("");
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, "maps.txt holds no map\n");
        EXPECT_FALSE(data.exists("subway/sub_data.txt"));
    }
    {
        e2e::data_folder data;
        data.add_map("a", "a", 600, 300);
        data.write_catalogue();
        harness::run_options o = data.options("");
        o.extra_env.push_back("SDL_VIDEODRIVER=no_such_driver");
        harness::run_result r = harness::run(o);
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out.rfind("Unable to init SDL: ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.back(), '\n');
        EXPECT_EQ(r.lines().size(), 1u);
    }
}

TEST(Startup, VideoModeAndFontLibraryFailuresNameTheError)
{
    e2e::data_folder data;
    data.add_map("a", "a", 600, 300);
    data.write_catalogue();
    const failure_case cases[] = {
        {"SDL_SetVideoMode", "Unable to set 480x272 video: refused by the harness\n"},
        {"TTF_Init", "Couldn't initialize TTF: refused by the harness\n"},
    };
    for (const auto &c : cases) {
        harness::run_options o = data.options("");
        o.extra_env.push_back(std::string("SUBWAY_HARNESS_REFUSE=") + c.name);
        harness::run_result r = harness::run(o);
        EXPECT_EQ(r.status, 64) << c.name;
        EXPECT_EQ(r.out, c.out);
        EXPECT_FALSE(data.exists("subway/sub_data.txt"));
    }
}

TEST(Startup, ASettingsFileThatCannotBeWrittenIsReportedAndTheStatusIsStill64)
{
    e2e::data_folder data;
    data.add_map("a", "a", 600, 300);
    data.write_catalogue();
    data.write("subway/sub_data.txt/blocker", "x");  // a folder where the file belongs
    harness::run_result r = data.run("frame 1\nkey tab\n");
    EXPECT_EQ(r.status, 64);
    ASSERT_FALSE(r.lines().empty());
    EXPECT_EQ(r.lines().back(), "Unable to save sub_data.txt");
}

// SDL's own handler would take the event queue's lock inside the signal handler and hang
// now and then when the signal lands in a poll; every request must end in a clean save.
TEST(Startup, QuitRequestsBySignalAlwaysSaveAndExit)
{
    e2e::data_folder data;
    data.add_map("a", "a", 600, 300);
    data.add_map("b", "b", 600, 300);
    data.write_catalogue();
    std::mt19937 random(12345);
    const int runs = 60;
    for (int i = 0; i < runs; i++) {
        data.write("subway/sub_data.txt", "1 0.800000");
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
