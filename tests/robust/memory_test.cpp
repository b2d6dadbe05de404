// The viewer's memory figure against its real peak: the resident high-water mark of start-up to
// the first frame on maps of several sizes and depths, with the thumbnail made or the file's own.
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "e2e.h"
#include "map/geometry.h"
#include "map/memory.h"
#include "robust.h"
#include "support/fixture.h"

namespace {

// A complete bitmap whose rows are a hole in the file: SDL still reads and holds every row.
void write_sparse_bmp(const std::string &path, int w, int h, int bits)
{
    badbmp::bmp_fields s;
    s.width = w;
    s.height = h;
    s.bits = static_cast<std::uint32_t>(bits);
    fixture::write_sparse_bmp(path, s);
}

struct memory_case {
    int w, h, bits;
    int thumb_w, thumb_h, thumb_bits;  // 0 x 0: the viewer makes the thumbnail
};

void PrintTo(const memory_case &c, std::ostream *os)
{
    *os << c.w << "x" << c.h << " " << c.bits << "-bit";
    if (c.thumb_w)
        *os << ", thumbnail " << c.thumb_w << "x" << c.thumb_h << " " << c.thumb_bits << "-bit";
}

class MemoryFigure : public ::testing::TestWithParam<memory_case> {};

TEST_P(MemoryFigure, IsWithinATenthOfTheViewersPeak)
{
    const memory_case &c = GetParam();
    if (robust::sanitized() || robust::emulated())
        GTEST_SKIP() << "resident memory here is the sanitizer's or the emulator's";
    e2e::data_folder data;
    data.add_map("map", "m", 0, 0, false);
    data.write_catalogue();
    write_sparse_bmp(data.at("subway/m/subway.bmp"), c.w, c.h, c.bits);
    int tw = c.thumb_w, th = c.thumb_h;
    if (tw > 0) {
        write_sparse_bmp(data.at("subway/m/thumb.bmp"), tw, th, c.thumb_bits);
    } else {
        double f = static_cast<double>(thumb_factor(c.w, c.h));
        tw = static_cast<int>(c.w * f + 0.5);  // within a pixel of zoomSurfaceSize's
        th = static_cast<int>(c.h * f + 0.5);
    }
    const std::string peak = data.at("peak");
    harness::run_result r = harness::run(
        robust::with_faults(data, "frame 1\nkey tab\n", {"SUBWAY_FAULT_PEAK_FILE=" + peak}));
    ASSERT_EQ(r.status, 64) << r.err;
    ASSERT_EQ(robust::count_lines(r, "Unable to load subway.bmp"), 0) << r.out;
    long measured_kb = robust::peak_field(peak, "VmHWM");
    ASSERT_GT(measured_kb, 0);
    map_memory m = map_memory_of(c.w, c.h, c.bits, tw, th, c.thumb_w ? c.thumb_bits : 0);
    double figure_kb = static_cast<double>(m.peak) / 1024;
    double real_kb = static_cast<double>(measured_kb);
    EXPECT_NEAR(figure_kb, real_kb, real_kb * 0.10)
        << "figure " << figure_kb / 1024 << " MiB, measured " << real_kb / 1024 << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Maps, MemoryFigure,
                         ::testing::Values(memory_case{1000, 1000, 24, 0, 0, 0},
                                           memory_case{2400, 1000, 24, 0, 0, 0},
                                           memory_case{4000, 3000, 24, 0, 0, 0},
                                           memory_case{1000, 1000, 8, 0, 0, 0},
                                           memory_case{2400, 1000, 8, 0, 0, 0},
                                           memory_case{4000, 3000, 8, 0, 0, 0},
                                           memory_case{2400, 1000, 4, 0, 0, 0},
                                           memory_case{2400, 1000, 32, 0, 0, 0},
                                           memory_case{4000, 3000, 24, 3000, 2000, 24},
                                           memory_case{2400, 1000, 8, 2400, 1000, 8}));

}  // namespace
