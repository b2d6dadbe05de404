// Tests of the mark view --pick draws at a picked point: its pixels, cut to the screen and kept
// off the thumbnail and the title.
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "mark.h"

namespace {

struct marked {
    std::set<std::pair<int, int>> bright, dark;
};

marked mark_at(int x, int y, area thumb, area title)
{
    mark_pixel pixels[MOST_MARK_PIXELS];
    int n = pick_mark(x, y, 480, 272, thumb, title, pixels);
    marked m;
    for (int i = 0; i < n; i++)
        (pixels[i].outline ? m.dark : m.bright).insert({pixels[i].x - x, pixels[i].y - y});
    EXPECT_EQ(m.bright.size() + m.dark.size(), static_cast<std::size_t>(n)) << "a pixel given twice";
    return m;
}

const area no_thumb = {480, 0, 0, 0}, no_title = {0, 0, 0, 0};

TEST(PickMark, ACrossOutlinedInDarkThatLeavesThePickedPixelToShowTheMap)
{
    marked m = mark_at(200, 150, no_thumb, no_title);
    // Two to six pixels out along each axis, bright; the ends and the sides dark.
    std::set<std::pair<int, int>> cross;
    for (int d = 2; d <= 6; d++)
        for (std::pair<int, int> p : {std::pair<int, int>{d, 0}, {-d, 0}, {0, d}, {0, -d}})
            cross.insert(p);
    EXPECT_EQ(m.bright, cross);
    for (std::pair<int, int> p : {std::pair<int, int>{7, 0}, {-7, 0}, {0, 7}, {0, -7}, {2, 1}, {6, -1},
                                  {-1, 4}, {7, 1}})
        EXPECT_EQ(m.dark.count(p), 1u) << p.first << "," << p.second;
    // The picked pixel and its eight neighbours, the quarters between the arms and past the
    // ends are left alone.
    for (std::pair<int, int> p : {std::pair<int, int>{0, 0}, {1, 0}, {1, 1}, {0, -1}, {-1, -1}, {3, 3},
                                  {8, 0}, {0, -8}, {2, 2}})
        EXPECT_EQ(m.dark.count(p) + m.bright.count(p), 0u) << p.first << "," << p.second;
    EXPECT_EQ(m.dark.size(), 4u * 13u);
}

TEST(PickMark, CutToTheScreenAndKeptOffTheThumbnailAndTheTitle)
{
    const area thumb = {360, 0, 120, 65}, title = {0, 0, 100, 20};
    struct row {
        const char *what;
        int x, y;
        std::size_t pixels;
    } rows[] = {
        {"in the open", 240, 136, 72},
        {"at the left edge", 0, 136, 42},            // the column of the point, and right of it
        {"at the bottom right corner", 479, 271, 24}, // a quarter and its two half arms
        {"beside the thumbnail", 358, 30, 54},        // nothing from x 360 on
        {"under the title", 50, 22, 57},              // rows 15 to 19 belong to the title
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        marked m = mark_at(r.x, r.y, thumb, title);
        EXPECT_EQ(m.bright.size() + m.dark.size(), r.pixels);
        for (const std::set<std::pair<int, int>> *s : {&m.bright, &m.dark})
            for (const std::pair<int, int> &p : *s) {
                int px = r.x + p.first, py = r.y + p.second;
                EXPECT_TRUE(px >= 0 && py >= 0 && px < 480 && py < 272) << px << "," << py;
                EXPECT_FALSE(px >= 360 && py < 65) << "on the thumbnail at " << px << "," << py;
                EXPECT_FALSE(px < 100 && py < 20) << "on the title at " << px << "," << py;
            }
    }
}

TEST(PickMark, ItsSquareOnTheScreen)
{
    struct row {
        int x, y;
        area bounds;
    } rows[] = {
        {240, 136, {233, 129, 15, 15}},
        {0, 0, {0, 0, 8, 8}},
        {479, 271, {472, 264, 8, 8}},
        {-20, 100, {0, 0, 0, 0}},
        {490, 100, {0, 0, 0, 0}},
    };
    for (const row &r : rows) {
        area got = mark_bounds(r.x, r.y, 480, 272);
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.w, got.h}),
                  (std::vector<int>{r.bounds.x, r.bounds.y, r.bounds.w, r.bounds.h}))
            << r.x << "," << r.y;
    }
}

}  // namespace
