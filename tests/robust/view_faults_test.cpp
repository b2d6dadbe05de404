// One picture of the map view that cannot be had, chosen by its size: the line the viewer prints,
// what it shows instead, and its exit without a crash.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e.h"
#include "robust.h"
#include "support/fixture.h"

namespace {

constexpr int VIEW_PART = 480 * 272 * 2;    // one screen of the scaled map, 5-6-5; the dummy
                                            // driver's screen has this size too, and comes first
constexpr int PLACEHOLDER = 480 * 272 * 4;  // the placeholder picture, 32 bits
constexpr int MAP_THUMB = 108 * 4 * 65;     // the thumbnail made of a 1000 x 600 map
constexpr int SCREEN_THUMB = 115 * 4 * 65;  // made of the placeholder, or of a map of its size
const std::uint16_t GREY = fixture::to_565(0xD8D8D8);

struct fault_case {
    const char *name;
    bool with_picture;         // the map has its subway.bmp
    int bytes, skip, times;    // the allocations that fail: SUBWAY_HEAP_FAIL_*
    const char *script;
    std::vector<std::string> lines;  // printed, in this order, among the others
    int status;
    int frames;
    int map_w = 1000, map_h = 600;  // the map's picture, when it has one
    bool grey = false;              // the placeholder shown instead of the map
};

void PrintTo(const fault_case &c, std::ostream *os) { *os << c.name; }

class ViewFaults : public ::testing::TestWithParam<fault_case> {};

// Where each wanted line is found after the one before it; -1 when it is missing.
std::vector<long> positions(const std::vector<std::string> &out,
                            const std::vector<std::string> &wanted)
{
    std::vector<long> at;
    std::size_t from = 0;
    for (const std::string &line : wanted) {
        std::size_t i = from;
        while (i < out.size() && out[i] != line)
            i++;
        at.push_back(i < out.size() ? static_cast<long>(i) : -1);
        from = i < out.size() ? i + 1 : out.size();
    }
    return at;
}

TEST_P(ViewFaults, TheLineAndWhatIsShown)
{
    const fault_case &c = GetParam();
    if (robust::sanitized())
        GTEST_SKIP() << "the heap budget library would bypass AddressSanitizer's allocator";
    e2e::data_folder data;
    data.add_map("m", "m", c.with_picture ? c.map_w : 0, c.with_picture ? c.map_h : 0, false);
    data.write_catalogue();
    std::vector<std::string> env = {"SUBWAY_HEAP_FAIL_BYTES=" + std::to_string(c.bytes),
                                    "SUBWAY_HEAP_FAIL_SKIP=" + std::to_string(c.skip),
                                    "SUBWAY_HEAP_FAIL_TIMES=" + std::to_string(c.times)};
    harness::run_result r = harness::run(robust::with_heap_limit(data, c.script, env));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.frames, c.frames);
    std::vector<long> at = positions(r.lines(), c.lines);
    for (std::size_t k = 0; k < at.size(); k++)
        EXPECT_GE(at[k], 0) << "\"" << c.lines[k] << "\" in order in\n" << r.out;
    if (c.frames == 0)
        return;
    harness::frame first = data.frame("1.frame");
    ASSERT_TRUE(first.ok());
    if (c.grey) {
        // The placeholder and its thumbnail, both grey, below the labels and beside the frame.
        EXPECT_EQ(first.at(100, 150), GREY);
        EXPECT_EQ(first.at(479, 100), GREY);
        EXPECT_EQ(first.at(480 - 115 + 5, 30), GREY) << "the thumbnail";
    }
    if (c.frames > 1) {
        // The map's part is made once: a zoom step with no memory to spare still zooms.
        harness::frame second = data.frame("2.frame");
        ASSERT_TRUE(second.ok());
        EXPECT_NE(second.pixels, first.pixels);
        ASSERT_GE(r.presented.size(), 2u);
        EXPECT_EQ(r.presented[1].texts, (std::vector<std::string>{"m", "90%"}));
        EXPECT_EQ(data.read("subway/sub_data.txt"), "0 0.900000");
    }
}

const char *const VIEW = "frame 1\nsave 1.frame\nkey tab\n";
const char *const ZOOM = "frame 1\nsave 1.frame\nkey return\nframe 2\nsave 2.frame\nkey tab\n";

const fault_case cases[] = {
    {"map_part_then_placeholder_part", true, VIEW_PART, 1, -1, VIEW,
     {"Not enough memory to zoom subway.bmp", "Not enough memory for the map view"}, 64, 0},
    // The map's part alone cannot be had: the placeholder, whose part can, stands in.
    {"map_part", true, VIEW_PART, 1, 1, VIEW, {"Not enough memory to zoom subway.bmp"}, 64, 1,
     1000, 600, true},
    {"placeholder", false, PLACEHOLDER, 0, -1, VIEW,
     {"Unable to load subway.bmp", "Not enough memory for the map view"}, 64, 0},
    {"placeholder_part", false, VIEW_PART, 1, -1, VIEW,
     {"Unable to load subway.bmp", "Not enough memory for the map view"}, 64, 0},
    {"thumbnail", true, MAP_THUMB, 0, 1, VIEW,
     {"Unable to load thumb.bmp", "Unable to zoom thumb.bmp", "480 272", "480 272", "115 65"},
     64, 1, 1000, 600, true},
    // The thumbnail can be made neither of the map nor of the placeholder: the last resort.
    {"thumbnail_twice", true, SCREEN_THUMB, 0, -1, VIEW,
     {"Unable to load thumb.bmp", "Unable to zoom thumb.bmp", "Not enough memory for the map view"},
     64, 0, 480, 272},
    // Every part after the map's fails: the zoom step makes none.
    {"zoom_step", true, VIEW_PART, 2, -1, ZOOM, {}, 64, 2},
};

INSTANTIATE_TEST_SUITE_P(OnePicture, ViewFaults, ::testing::ValuesIn(cases),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
