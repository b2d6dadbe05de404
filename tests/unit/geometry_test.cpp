// Map view arithmetic: centring, limits, pans, thumbnail taps, zoom steps, marker, reach.
#include <vector>

#include <gtest/gtest.h>

#include "chooser/chooser.h"
#include "map/geometry.h"

namespace {

TEST(CentreOffset, TruncatesTowardZero)
{
    struct c { int picture, screen, offset; };
    const c cases[] = {
        {2400, 480, 960}, {1000, 272, 364}, {1200, 480, 360}, {500, 272, 114},
        {400, 480, -40}, {200, 272, -36}, {401, 480, -39}, {480, 480, 0},
    };
    for (const auto &t : cases)
        EXPECT_EQ(centre_offset(t.picture, t.screen), t.offset) << t.picture;
}

TEST(RatioLimit, IsTheLargerSideRatioInSinglePrecision)
{
    // A single-precision quotient is the float nearest to the exact one.
    EXPECT_EQ(ratio_limit(2400, 1000, 480, 272), 0.272f);
    EXPECT_FLOAT_EQ(ratio_limit(2400, 1000, 480, 272), 0.272f);
    EXPECT_EQ(ratio_limit(400, 200, 480, 272), 1.36f);
    EXPECT_EQ(ratio_limit(4800, 544, 480, 272), 0.5f);
}

TEST(ThumbFactor, FitsThe120By65Box)
{
    EXPECT_EQ(thumb_factor(2400, 1000), 0.05f);
    EXPECT_EQ(thumb_factor(1000, 1000), 0.065f);
    EXPECT_EQ(thumb_factor(480, 272), 0.238970588f);  // 65 / 272 = 0.2389705882...
}

TEST(Pan, ClampsOnlyInTheDirectionOfTheStep)
{
    struct c { int offset, delta, picture, screen, result; };
    const c cases[] = {
        {15, -20, 2400, 480, 0},      // Left from 15
        {0, -20, 2400, 480, 0},       // Left at 0 stays
        {100, -20, 2400, 480, 80},
        {1910, 20, 2400, 480, 1920},  // Right up to width - 480
        {1920, 20, 2400, 480, 1920},
        {700, 20, 1000, 272, 720},    // Down to height - 272
        {720, 20, 1000, 272, 728},
        {-40, 20, 400, 480, -80},     // narrower than the screen: Right goes negative
        {-40, -20, 400, 480, 0},      // while Left gives 0
    };
    for (const auto &t : cases)
        EXPECT_EQ(pan(t.offset, t.delta, t.picture, t.screen), t.result)
            << t.offset << " " << t.delta;
}

TEST(OnThumbnail, TestsOnlyTheLeftAndBottomEdges)
{
    const area thumb = {360, 0, 120, 50};
    struct c { int x, y; bool on; };
    const c cases[] = {
        {360, 10, false}, {361, 10, true}, {479, 0, true}, {479, 49, true},
        {479, 50, false}, {400, 200, false}, {100, 10, false},
    };
    for (const auto &t : cases)
        EXPECT_EQ(on_thumbnail(t.x, t.y, thumb), t.on) << t.x << "," << t.y;
}

TEST(ThumbCentre, CentresThenClampsLowThenHigh)
{
    struct c { int tap, origin, thumb, picture, screen, result; };
    const c cases[] = {
        {420, 360, 120, 2400, 480, 960},   // (60 x 2400 / 120) - 240
        {361, 360, 120, 2400, 480, 0},     // clamped low
        {479, 360, 120, 2400, 480, 1920},  // clamped high
        {25, 0, 50, 1000, 272, 364},       // y: 25 x 1000 / 50 - 136
        {1, 0, 50, 1000, 272, 0},
        {49, 0, 50, 1000, 272, 728},
        {400, 360, 120, 400, 480, -80},    // narrower map: the high clamp comes last
        {1, 0, 0, 1000, 272, 0},           // no thumbnail height: no division
    };
    for (const auto &t : cases)
        EXPECT_EQ(thumb_centre(t.tap, t.origin, t.thumb, t.picture, t.screen), t.result)
            << t.tap;
}

std::vector<float> zoom_sequence(float limit, int steps)
{
    std::vector<float> out;
    float r = 1.0f;
    for (int i = 0; i < steps; i++)
        out.push_back(r = zoom_next(r, limit));
    return out;
}

TEST(ZoomNext, StepsDownInSinglePrecisionAndWraps)
{
    const std::vector<float> expected = {0.89999998f, 0.79999995f, 0.69999993f, 0.5999999f,
                                         0.49999991f, 0.39999992f, 0.29999992f, 0.19999993f,
                                         1.0f, 0.89999998f};
    EXPECT_EQ(zoom_sequence(0.0f, 10), expected);
    EXPECT_EQ(zoom_sequence(0.19999993f, 9).back(), 1.0f);
    EXPECT_EQ(zoom_sequence(0.19999993f, 8).back(), 0.19999993f);
}

TEST(ZoomNext, TheLimitWrapsEarlier)
{
    const std::vector<float> at_272 = {0.89999998f, 0.79999995f, 0.69999993f, 0.5999999f,
                                       0.49999991f, 0.39999992f, 0.29999992f, 1.0f};
    EXPECT_EQ(zoom_sequence(0.272f, 8), at_272);
    // 0.49999991 is below 0.5: there is no 50 % level.
    const std::vector<float> at_half = {0.89999998f, 0.79999995f, 0.69999993f, 0.5999999f, 1.0f};
    EXPECT_EQ(zoom_sequence(0.5f, 5), at_half);
    EXPECT_EQ(zoom_sequence(0.95f, 3), std::vector<float>(3, 1.0f));
    EXPECT_EQ(zoom_sequence(1.36f, 2), std::vector<float>(2, 1.0f));
}

TEST(ZoomPercent, ShowsTheFactorAsThePercentageAfterTheSmallNudge)
{
    struct c { float ratio; int percent; };
    const c cases[] = {
        {1.0f, 100}, {0.89999998f, 90}, {0.79999995f, 80}, {0.69999993f, 70}, {0.5999999f, 60},
        {0.49999991f, 50}, {0.39999992f, 40}, {0.29999992f, 30}, {0.19999993f, 20},
        {0.999f, 100}, {0.25f, 25}, {0.0f, 0},
    };
    for (const auto &t : cases)
        EXPECT_EQ(zoom_percent(t.ratio), t.percent) << t.ratio;
}

TEST(ZoomRecentre, KeepsTheCentrePointAndClamps)
{
    area view = {760, 364, 480, 272};
    zoom_recentre(&view, 2000, 1800, 900);
    EXPECT_EQ(view.x, 660);
    EXPECT_EQ(view.y, 314);

    view = {0, 0, 480, 272};  // centre (240, 136) x 0.5 lands left of the origin
    zoom_recentre(&view, 2000, 1000, 500);
    EXPECT_EQ(view.x, 0);
    EXPECT_EQ(view.y, 0);

    view = {1520, 728, 480, 272};  // bottom-right corner of 2000 x 1000
    zoom_recentre(&view, 2000, 1800, 900);
    EXPECT_EQ(view.x, 1320);
    EXPECT_EQ(view.y, 628);

    view = {900, 364, 480, 272};  // back to a picture narrower than the screen
    zoom_recentre(&view, 1000, 400, 200);
    EXPECT_EQ(view.x, -80);
    EXPECT_EQ(view.y, -72);
}

TEST(Marker, ProductsBeforeDivisionsTruncatingTowardZero)
{
    struct c { area view, thumb; int pw, ph; area m; };
    const c cases[] = {
        {{960, 364, 480, 272}, {360, 0, 120, 50}, 2400, 1000, {408, 18, 24, 13}},
        {{0, 0, 480, 272}, {360, 0, 120, 50}, 2400, 1000, {360, 0, 24, 13}},
        {{-40, -36, 480, 272}, {360, 0, 120, 60}, 400, 200, {348, -10, 144, 81}},
        {{-41, 0, 480, 272}, {360, 0, 120, 60}, 400, 200, {348, 0, 144, 81}},
        {{1920, 728, 480, 272}, {360, 0, 120, 50}, 2400, 1000, {456, 36, 24, 13}},
    };
    for (const auto &t : cases) {
        area m = marker(t.view, t.thumb, t.pw, t.ph, 480, 272);
        EXPECT_EQ(m.x, t.m.x) << t.view.x;
        EXPECT_EQ(m.y, t.m.y) << t.view.y;
        EXPECT_EQ(m.w, t.m.w);
        EXPECT_EQ(m.h, t.m.h);
    }
}

TEST(OnTitle, TheTopRowDoesNotCountTheLeftColumnDoes)
{
    const area title = {0, 0, 60, 16};
    struct c { int x, y; bool on; };
    const c cases[] = {
        {0, 1, true}, {59, 15, true}, {30, 0, false}, {60, 5, false}, {10, 16, false},
    };
    for (const auto &t : cases)
        EXPECT_EQ(on_title(t.x, t.y, title), t.on) << t.x << "," << t.y;
    EXPECT_FALSE(on_title(0, 1, area{0, 0, 0, 0}));
}

TEST(StationAt, ReachesSixPixelsOfTheFullSizeMapAndTheFirstWins)
{
    const int xs[] = {1000, 1003, 50};
    const int ys[] = {500, 500, 60};
    struct c { int tap_x, tap_y, view_x, view_y; float ratio; int hit; };
    const c cases[] = {
        {40, 136, 960, 364, 1.0f, 0},    // exactly on station 0
        {46, 142, 960, 364, 1.0f, 0},    // 6 away on both axes
        {47, 136, 960, 364, 1.0f, 1},    // 7 from station 0, 4 from station 1
        {50, 143, 960, 364, 1.0f, -1},   // 7 below both
        {40, 142, 960, 364, 1.0f, 0},    // 6 straight below station 0
        {40, 143, 960, 364, 1.0f, -1},   // 7 straight below station 0, 3 left of station 1
        {40, 130, 960, 364, 1.0f, 0},    // 6 straight above
        {40, 129, 960, 364, 1.0f, -1},   // 7 straight above
        {33, 136, 960, 364, 1.0f, -1},   // 7 left of station 0
        {20, 30, 0, 0, 0.5f, -1},        // (20, 30) / 0.5 = (40, 60): 10 left of station 2
        {22, 30, 0, 0, 0.5f, 2},         // 44: 6 left
        {28, 33, 0, 0, 0.5f, 2},         // 56, 66: 6 away
        {29, 30, 0, 0, 0.5f, -1},        // 58: 8 away
        {16, 38, -40, -36, 1.0f, -1},
        // At 80 %: 40 / 0.8 = 50 on station 2's column; 53 / 0.8 = 66.25, 54 / 0.8 = 67.5.
        {40, 53, 0, 0, 0.8f, 2},         // 6 below
        {40, 54, 0, 0, 0.8f, -1},        // 7 below
        {40, 44, 0, 0, 0.8f, 2},         // 55: 5 above
        {40, 43, 0, 0, 0.8f, -1},        // 53.75, truncated to 53: 7 above
    };
    for (const auto &t : cases)
        EXPECT_EQ(station_at(t.tap_x, t.tap_y, t.view_x, t.view_y, t.ratio, xs, ys, 3), t.hit)
            << t.tap_x << "," << t.tap_y << " at " << t.ratio;
    EXPECT_EQ(station_at(40, 136, 960, 364, 1.0f, xs, ys, 0), -1);
}

TEST(StationAt, FarAwayPositionsDoNotOverflow)
{
    const int xs[] = {-2147483647 - 1, 2147483647};
    const int ys[] = {0, 0};
    EXPECT_EQ(station_at(0, 0, 0, 0, 1.0f, xs, ys, 2), -1);
}

TEST(MenuColumn, AllFourEdgesAreStrict)
{
    // Column 50 wide at x 50, rows of 16, 3 maps.
    struct c { int x, y; bool in; };
    const c cases[] = {
        {50, 10, false}, {51, 10, true}, {99, 10, true}, {100, 10, false},
        {60, 0, false}, {60, 1, true}, {60, 47, true}, {60, 48, false},
    };
    for (const auto &t : cases)
        EXPECT_EQ(in_menu_column(t.x, t.y, 50, 16, 3), t.in) << t.x << "," << t.y;
}

}  // namespace
