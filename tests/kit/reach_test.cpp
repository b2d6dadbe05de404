// Tables of the tap reach arithmetic free of SDL: the screen's free pixels, where a station's
// whole hit area fits one pan, and the most of its points one pan lets a tap reach.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/reach.h"

namespace {

// The clean test map's view: a thumbnail of 87 x 65 at the right, a title label 39 x 13.
const area THUMB = {393, 0, 87, 65};
const area TITLE = {0, 0, 39, 13};

TEST(reach, the_title_leaves_the_top_row_to_taps_unless_told)
{
    tap_screen taps(THUMB, TITLE), finger(THUMB, TITLE, false);
    struct probe {
        int x, y;
        bool free, without_top_row;
    };
    for (probe p : {probe{20, 0, true, false}, probe{100, 0, true, false}, probe{20, 5, false, false},
                    probe{39, 5, true, true}, probe{20, 13, true, true}, probe{393, 10, true, true},
                    probe{394, 10, false, false}, probe{394, 65, true, true}, probe{-1, 100, false, false},
                    probe{480, 100, false, false}}) {
        EXPECT_EQ(taps.free_at(p.x, p.y), p.free) << p.x << ", " << p.y;
        EXPECT_EQ(finger.free_at(p.x, p.y), p.without_top_row) << p.x << ", " << p.y;
    }
    EXPECT_TRUE(taps.all_free(0, 13, 38, 20));
    EXPECT_FALSE(taps.all_free(0, 12, 38, 20));
    EXPECT_FALSE(taps.all_free(470, 100, 480, 105)) << "past the screen's edge";
}

TEST(reach, the_nearest_position_a_tap_reaches_whole)
{
    struct whole_case {
        const char *what;
        int map_w, map_h;
        area thumb;
        int x, y;
        bool found;
        int nx, ny;
    };
    const whole_case cases[] = {
        {"clear already", 800, 600, THUMB, 400, 300, true, 400, 300},
        // Panned right to x 320, the thumbnail takes picture columns from 714; panned up, rows
        // to 64: down by 66 beats left by 88, and the area must stay in the picture.
        {"under the thumbnail", 800, 600, THUMB, 795, 5, true, 793, 71},
        {"under the title, reached by the top row alone", 800, 600, THUMB, 10, 6, true, 10, 19},
        {"beside the title: right is nearer than down", 800, 600, THUMB, 34, 6, true, 45, 6},
        {"a screen-sized map does not pan", 480, 272, {360, 0, 120, 90}, 470, 10, true, 470, 96},
        {"a smaller map pans its black borders under the corners", 300, 200, THUMB, 5, 5, true, 5, 5},
        {"a thumbnail over the whole screen leaves no place", 800, 600, {0, 0, 480, 272}, 400, 300, false, 0, 0},
    };
    for (const whole_case &c : cases) {
        SCOPED_TRACE(c.what);
        tap_view view(c.map_w, c.map_h, c.thumb, TITLE);
        int nx = -1, ny = -1;
        ASSERT_EQ(view.nearest_whole(c.x, c.y, &nx, &ny), c.found);
        if (c.found) {
            EXPECT_EQ(nx, c.nx);
            EXPECT_EQ(ny, c.ny);
            EXPECT_TRUE(view.whole(nx, ny));
            EXPECT_EQ(view.whole(c.x, c.y), nx == c.x && ny == c.y);
        }
    }
}

TEST(reach, the_most_points_one_pan_reaches)
{
    std::vector<std::uint16_t> all(HIT_SIDE, (1u << HIT_SIDE) - 1);
    std::vector<std::uint16_t> right_half(HIT_SIDE, static_cast<std::uint16_t>(((1u << HIT_SIDE) - 1) & ~0x7Fu));
    struct once_case {
        const char *what;
        int x, y;
        const std::vector<std::uint16_t> &own;
        int count, under_thumb, under_title, off_screen;
    };
    const once_case cases[] = {
        {"in the open", 400, 300, all, 169, 0, 0, 0},
        {"under the title: one row on the screen's top", 10, 6, all, 13, 0, 156, 0},
        {"just outside the picture", 803, 300, all, 39, 0, 0, 130},
        {"on the picture's corner: a quarter", 799, 599, all, 49, 0, 0, 120},
        {"its right half beside the title", 34, 6, right_half, 30, 0, 48, 0},
        {"at the ends of int", 2147483647, -2147483647 - 1, all, 0, 0, 0, 169},
    };
    tap_view view(800, 600, THUMB, TITLE);
    for (const once_case &c : cases) {
        SCOPED_TRACE(c.what);
        pan_reach r = view.at_once(c.x, c.y, c.own.data());
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.under_thumb, c.under_thumb);
        EXPECT_EQ(r.under_title, c.under_title);
        EXPECT_EQ(r.off_screen, c.off_screen);
    }
    EXPECT_EQ(view.at_once(795, 5, all.data()).count, 0) << "under the thumbnail whatever the pan";

    // A thumbnail over all but the screen's first column: the rest is told as under it, not as
    // past the screen's edge, where other pans put it.
    pan_reach covered = tap_view(800, 600, {0, 0, 480, 272}, TITLE).at_once(100, 300, all.data());
    EXPECT_EQ(covered.count, 13);
    EXPECT_EQ(covered.under_thumb, 156);
    EXPECT_EQ(covered.off_screen, 0);
}

}  // namespace
