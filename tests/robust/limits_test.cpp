// Maps too large for the memory the viewer may use: each allocation that fails gives its line and
// the placeholder, and the viewer goes on to another map and saves; a map that fits is shown.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "e2e.h"
#include "robust.h"
#include "support/fixture.h"
#include "support/labels.h"

namespace {

constexpr int SIDE = 12000;                                // a square picture
constexpr long PICTURE_MB = 1L * SIDE * SIDE >> 20;        // as loaded at 8 bits: 137 MiB
constexpr long PICTURE16_MB = 2 * PICTURE_MB;              // at 16 bits
constexpr long COPY_MB = 4L * SIDE * SIDE >> 20;           // a 32-bit picture, or the copy

// A complete picture of SIDE x SIDE, 8, 16 or 32 bits a pixel, whose rows are a hole in the
// file: no disk, no time. The 32-bit one has 10-bit fields, a layout that gets the 32-bit copy.
void write_sparse_map(const std::string &path, int bits)
{
    badbmp::bmp_fields s;
    s.width = s.height = SIDE;
    s.bits = static_cast<std::uint32_t>(bits);
    if (bits == 32) {
        s.compression = 3;
        s.masks[0] = 0x3FF00000;
        s.masks[1] = 0x000FFC00;
        s.masks[2] = 0x000003FF;
    }
    ASSERT_EQ(badbmp::build(s).size(), 14u + 40 + (bits == 8 ? 256 * 4 : bits == 32 ? 12 : 0))
        << "headers and palette alone: too many rows to write out";
    fixture::write_sparse_bmp(path, s);
}

struct limits_case {
    const char *name;
    int bits;               // the huge map's
    long extra_mb;          // address space above the viewer's own peak on a small map
    long largest_mb;        // the largest single allocation, for sanitized builds
    const char *line;       // what the viewer says, or nullptr: no line of memory at all
    const char *settings;   // the saved map and zoom it starts with
    const char *first_size; // the first map's size as printed: the placeholder's at that zoom,
                            // or the map's own when it fits
};

void PrintTo(const limits_case &c, std::ostream *os) { *os << c.name; }

class MemoryLimits : public ::testing::TestWithParam<limits_case> {};

// The address space the viewer needs on a small map, measured on this machine and build; under
// an emulator, whose own memory is all one sees there, the most its heap held.
long small_map_peak_kb()
{
    e2e::data_folder data;
    data.add_map("small", "small", 600, 300);
    data.write_catalogue();
    const std::string peak = data.at("peak");
    harness::run_result r = harness::run(
        robust::emulated()
            ? robust::with_heap_limit(data, "frame 1\nkey tab\n", {"SUBWAY_HEAP_PEAK_FILE=" + peak})
            : robust::with_faults(data, "frame 1\nkey tab\n", {"SUBWAY_FAULT_PEAK_FILE=" + peak}));
    EXPECT_EQ(r.status, 64) << r.err;
    return robust::peak_field(peak, robust::emulated() ? "HeapPeak" : "VmPeak");
}

TEST_P(MemoryLimits, ALineThePlaceholderAndTheViewerGoesOn)
{
    const limits_case &c = GetParam();
    if (robust::sanitized() && c.largest_mb == 0)
        GTEST_SKIP() << "AddressSanitizer cannot tell this allocation from the one before";
    e2e::data_folder data;
    data.add_map("huge-map", "huge", 0, 0, false);
    data.add_map("small-map", "small", 600, 300);
    data.write_catalogue();
    write_sparse_map(data.at("subway/huge/subway.bmp"), c.bits);
    data.bytes("subway/sub_data.txt", c.settings);

    std::vector<std::string> env;
    harness::run_options o;
    fixture::label_size title = fixture::bold_label("huge-map");
    // The title opens the menu; the second row of its column loads the small map.
    std::string script = "frame 1\ntap 2 " + std::to_string(title.h / 2) + "\nframe 2\ntap " +
                         std::to_string(title.w + title.w / 2) + " " +
                         std::to_string(title.h + title.h / 2) + "\nframe 3\nkey tab\n";
    if (robust::sanitized()) {
        const char *asan = std::getenv("ASAN_OPTIONS");
        env.push_back("ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") +
                      "verify_asan_link_order=0:allocator_may_return_null=1:max_allocation_size_mb=" +
                      std::to_string(c.largest_mb));
        o = robust::with_faults(data, script, env);
    } else if (robust::emulated()) {
        long base_mb = small_map_peak_kb() >> 10;
        ASSERT_GE(base_mb, 0);
        env.push_back("SUBWAY_HEAP_MB=" + std::to_string(base_mb + c.extra_mb));
        o = robust::with_heap_limit(data, script, env);
    } else {
        long base_mb = small_map_peak_kb() >> 10;
        ASSERT_GT(base_mb, 0);
        env.push_back("SUBWAY_FAULT_AS_MB=" + std::to_string(base_mb + c.extra_mb));
        o = robust::with_faults(data, script, env);
    }
    o.timeout_seconds = 60;
    harness::run_result r = harness::run(o);
    EXPECT_EQ(r.status, 64) << r.err;
    for (const char *line : {"Unable to load subway.bmp", "Not enough memory for subway.bmp",
                             "Not enough memory to zoom subway.bmp"})
        EXPECT_EQ(robust::count_lines(r, line), c.line && std::string(c.line) == line) << r.out;
    auto lines = r.lines();
    // The first load ends with the placeholder or the map; the menu's choice with the small map.
    auto first_size = std::find(lines.begin(), lines.end(), "480 272");
    ASSERT_NE(first_size, lines.end());
    ASSERT_NE(first_size + 1, lines.end());
    EXPECT_EQ(*(first_size + 1), c.first_size);
    EXPECT_EQ(robust::count_lines(r, "600 300"), 1) << "the small map was loaded from the menu";
    EXPECT_EQ(r.frames, 4) << "the view, the menu, the choice and the view once more";
    EXPECT_EQ(data.read("subway/sub_data.txt"), "1 1.000000");
}

const limits_case cases[] = {
    {"load", 8, PICTURE_MB / 2, PICTURE_MB / 2, "Unable to load subway.bmp", "0 1.000000", "480 272"},
    // The picture and its copy are of one size: no single allocation's limit tells them apart.
    {"copy", 32, COPY_MB + COPY_MB / 2, 0, "Not enough memory for subway.bmp", "0 1.000000",
     "480 272"},
    // An 8-bit or 16-bit map is kept as loaded: room for the picture and a screen is enough.
    {"indices", 8, PICTURE_MB + COPY_MB / 4, PICTURE_MB + 1, nullptr, "0 1.000000", "12000 12000"},
    {"as_loaded_16", 16, PICTURE16_MB + COPY_MB / 4, PICTURE16_MB + 1, nullptr, "0 1.000000",
     "12000 12000"},
    // The view makes only the screen's part of a scaling: with room for the copy, the map shows.
    {"scaled_part", 32, 2 * COPY_MB + COPY_MB / 2, COPY_MB + 1, nullptr, "0 0.900000",
     "10800 10800"},
};

INSTANTIATE_TEST_SUITE_P(Fails, MemoryLimits, ::testing::ValuesIn(cases),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
