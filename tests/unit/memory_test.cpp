// The memory figure's arithmetic: SDL's padded rows per depth and what is held at once.
#include <gtest/gtest.h>

#include "base/config.h"
#include "map/memory.h"

namespace {

TEST(MemoryFigure, RowsAsSdlLoadsThem)
{
    struct c {
        int w, h, bits;
        long long bytes;
    };
    const c cases[] = {
        {5, 3, 24, 16 * 3},    // 15 bytes padded to 16
        {4, 3, 24, 12 * 3},
        {5, 3, 8, 8 * 3},
        {5, 3, 4, 4 * 3},      // kept at 4 bits: 3 bytes padded to 4
        {9, 3, 4, 8 * 3},
        {5, 3, 1, 4 * 3},
        {33, 2, 1, 8 * 2},
        {3, 2, 16, 8 * 2},
        {3, 2, 32, 12 * 2},
        {5, -3, 24, 16 * 3},   // top-down
    };
    for (const c &t : cases)
        EXPECT_EQ(loaded_bytes(t.w, t.h, t.bits), t.bytes) << t.w << "x" << t.h << " " << t.bits;
}

TEST(MemoryFigure, ThePeakIsWhatIsHeldAtOnce)
{
    const long long view = SCREEN_W * SCREEN_H * 2;
    struct c {
        const char *what;
        int w, h, bits, tw, th, tbits;
        long long copy, thumb, peak;
    };
    const c cases[] = {
        {"24-bit: read as loaded, no copy", 1000, 1000, 24, 65, 65, 0, 0, 65 * 65 * 4,
         3000000 + view + 65 * 65 * 4},
        {"8-bit: read as loaded, no copy", 1000, 1000, 8, 65, 65, 0, 0, 65 * 65 * 4,
         1000000 + view + 65 * 65 * 4},
        {"8-bit with a large thumbnail of its own", 1000, 1000, 8, 1000, 1000, 8, 0, 1000000,
         1000000 + view + 1000000},
        {"4-bit: read as loaded at its depth", 1000, 1000, 4, 65, 65, 0, 0, 65 * 65 * 4,
         500000 + view + 65 * 65 * 4},
        {"16-bit: read as loaded through its tables", 1000, 1000, 16, 65, 65, 0, 0, 65 * 65 * 4,
         2000000 + TABLES_16_BYTES + view + 65 * 65 * 4},
        {"32-bit: read as loaded", 1000, 1000, 32, 65, 65, 0, 0, 65 * 65 * 4,
         4000000 + view + 65 * 65 * 4},
        {"a 24-bit thumbnail of its own counts as loaded", 2000, 1000, 24, 3000, 2000, 24, 0,
         18000000, 6000000 + view + 18000000},
    };
    for (const c &t : cases) {
        map_memory m = map_memory_of(t.w, t.h, t.bits, t.tw, t.th, t.tbits);
        EXPECT_EQ(m.copy, t.copy) << t.what;
        EXPECT_EQ(m.view, view) << t.what;
        EXPECT_EQ(m.thumb, t.thumb) << t.what;
        EXPECT_EQ(m.peak, t.peak + VIEWER_OWN_BYTES) << t.what;
    }
}

}  // namespace
