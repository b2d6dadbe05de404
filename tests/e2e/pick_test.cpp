// The desktop viewer under the view preload: taps on the map become positions of the 100 %
// picture, which a tap on a station at that position then reaches.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e.h"
#include "support/fixture.h"

#ifndef SUBWAY_VIEW_PATH
#error "SUBWAY_VIEW_PATH names the view preload"
#endif

namespace {

// Runs the viewer with the harness and the view preload; picks go to standard output.
harness::run_result run_picking(const e2e::data_folder &data, const std::string &script)
{
    harness::run_options options = data.options(script);
    options.extra_env = {"LD_PRELOAD=" + harness::library_path() + " " + SUBWAY_VIEW_PATH,
                         "SUBWAY_VIEW_PICK=1", "SUBWAY_VIEW_TITLE=picking"};
    return harness::run(options);
}

std::vector<std::string> picks(const harness::run_result &r)
{
    std::vector<std::string> out;
    for (const std::string &line : r.lines())
        if (!line.empty() && line[0] == ',')
            out.push_back(line);
    return out;
}

bool printed(const harness::run_result &r, const std::string &start)
{
    for (const std::string &line : r.lines())
        if (line.compare(0, start.size(), start) == 0)
            return true;
    return false;
}

// A 1000 x 800 map starts centred, its view at (260, 264).
TEST(Pick, TapsOnTheMapArePositionsOfTheFullSizePicture)
{
    e2e::data_folder data;
    data.add_pattern_map("지도", "m", 1000, 800, true, "s 320 424 s.txt\n");
    data.write_catalogue();
    data.bytes("subway/m/s.txt", "title\n");
    harness::run_result r = run_picking(data,
                                        "tap 200 150\n"     // the view as loaded
                                        "tap 0 271\n"
                                        "key right\nkey down\nframe 3\n"
                                        "tap 200 150\n"     // panned by 20 each way
                                        "tap 40 140\n"      // on the station: picked, no page
                                        "tap 10 10\n"       // the title: no menu, no pick
                                        "motion 10 10\n"
                                        "tap 479 0\n"       // the thumbnail: the view moves
                                        "frame 4\n"
                                        "tap 0 100\n"
                                        "key tab\n");
    EXPECT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(picks(r), (std::vector<std::string>{",460,414,", ",260,535,", ",480,434,",
                                                  ",320,424,", ",520,100,"}));
    EXPECT_FALSE(printed(r, "k=")) << "a station's page opened";
    for (const std::string &line : r.lines())
        EXPECT_NE(line, "sub") << "the menu opened";
}

// Beside a map smaller than the screen there is nothing to pick; on it, the pick is exact.
TEST(Pick, BesideASmallMapNothingIsPicked)
{
    e2e::data_folder data;
    data.add_pattern_map("작은", "m", 200, 100, false);
    data.write_catalogue();
    // The 200 x 100 map is centred at (140, 86) of the screen.
    harness::run_result r = run_picking(data, "tap 139 100\ntap 140 86\ntap 339 185\n"
                                              "tap 340 150\ntap 200 186\nkey tab\n");
    EXPECT_EQ(r.status, 64) << r.err;
    EXPECT_EQ(picks(r), (std::vector<std::string>{",0,0,", ",199,99,"}));
}

// At every zoom step a picked position, given to a station, is one a tap there opens.
TEST(Pick, APickedPositionIsOneATapReachesAtEveryZoom)
{
    for (int steps = 0; steps <= 5; steps++) {
        SCOPED_TRACE("zoom steps: " + std::to_string(steps));
        std::string moves = "key right\nkey right\nkey down\n";
        for (int i = 0; i < steps; i++)
            moves += "key return\n";
        std::string script = moves + "frame " + std::to_string(4 + steps) + "\ntap 333 177\n";

        e2e::data_folder picking;
        picking.add_pattern_map("지도", "m", 1500, 1100);
        picking.write_catalogue();
        std::vector<std::string> got = picks(run_picking(picking, script + "key tab\n"));
        ASSERT_EQ(got.size(), 1u);
        std::string position = got[0].substr(1, got[0].size() - 2);
        position.replace(position.find(','), 1, " ");

        e2e::data_folder tapping;
        tapping.add_pattern_map("지도", "m", 1500, 1100, true, "s " + position + " s.txt\n");
        tapping.write_catalogue();
        tapping.bytes("subway/m/s.txt", "title\n");
        // The page opens, and its exit icon leads back to the map.
        harness::run_result r = tapping.run(script + "frame " + std::to_string(5 + steps) +
                                            "\ntap 460 8\nframe " + std::to_string(6 + steps) +
                                            "\nkey tab\n");
        EXPECT_EQ(r.status, 64) << r.err;
        EXPECT_TRUE(printed(r, "k=0, filename=")) << position;
    }
}

}  // namespace
