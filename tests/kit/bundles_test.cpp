// Bundles of lines on shared legs: who shares a leg, in which order, and each line's course
// moved across.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kit/draw/bundles.h"

namespace {

// Distance of p from the infinite line through a and b.
double off_line(shift_point p, shift_point a, shift_point b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    return ((p.x - a.x) * -dy + (p.y - a.y) * dx) / std::sqrt(dx * dx + dy * dy);
}

}  // namespace

TEST(Bundles, AShiftedCourseRunsParallelAtTheShiftRoundEveryBend)
{
    struct course {
        const char *what;
        std::vector<shift_point> pts;
    };
    const std::vector<course> courses = {
        {"a straight leg east", {{0, 0}, {40, 0}}},
        {"a straight diagonal", {{0, 0}, {30, -30}}},
        {"east, then a quarter turn south", {{0, 0}, {40, 0}, {40, 40}}},
        {"east, then 45 degrees south-east", {{0, 0}, {40, 0}, {80, 40}}},
        {"north, north-west, west, south-west", {{0, 0}, {0, -40}, {-30, -70}, {-70, -70}, {-100, -40}}},
        {"a bend to the left and one to the right", {{0, 0}, {40, 0}, {80, -40}, {120, -40}}},
    };
    for (const course &c : courses)
        for (double shift : {-16.0, -8.0, 8.0, 24.0}) {
            SCOPED_TRACE(std::string(c.what) + ", shift " + std::to_string(shift));
            std::vector<shift_point> moved = shifted_polyline(c.pts, shift);
            ASSERT_EQ(moved.size(), c.pts.size());
            for (std::size_t i = 0; i + 1 < c.pts.size(); i++) {
                // Both ends of the moved piece lie at the shift to the right of the piece's line.
                EXPECT_NEAR(off_line(moved[i], c.pts[i], c.pts[i + 1]), shift, 1e-9) << "piece " << i;
                EXPECT_NEAR(off_line(moved[i + 1], c.pts[i], c.pts[i + 1]), shift, 1e-9) << "piece " << i;
            }
        }
    // Right of a course east is south, as y grows downwards.
    std::vector<shift_point> east = shifted_polyline({{0, 0}, {40, 0}}, 8);
    EXPECT_DOUBLE_EQ(east[0].y, 8);
    EXPECT_DOUBLE_EQ(east[1].x, 40);
}

TEST(Bundles, LinesAlongTheSameBendsShareABundleInTheRecordsOrder)
{
    map_source m;
    m.stations.resize(3);
    auto add = [&](std::vector<int> stops, std::vector<std::vector<grid_point>> legs) {
        line l;
        l.stops = stops;
        l.legs = legs;
        m.lines.push_back(l);
    };
    add({0, 1, 2}, {{{5, 5}}, {}});   // 0: by the bend (5,5), then on to 2
    add({1, 0}, {{{5, 5}}});          // 1: the same leg the other way, the same bend
    add({0, 1}, {{{5, -5}}});         // 2: the same stations by another bend
    add({2, 1}, {{}});                // 3: shares the straight leg 1-2 with line 0

    std::vector<std::vector<leg_place>> by_index = bundle_places(m);
    EXPECT_EQ(by_index[0][0].size, 2);
    EXPECT_EQ(by_index[0][0].place, 0);
    EXPECT_EQ(by_index[1][0].place, 1);
    EXPECT_EQ(by_index[2][0].size, 1) << "another course is no part of the bundle";
    EXPECT_EQ(by_index[0][1].size, 2);
    EXPECT_EQ(by_index[3][0].place, 1);

    // Left to right looking from station 1 to 0: line 0 then line 1; looking from 0, reversed.
    m.bundles.push_back({1, 0, {0, 1}, 1});
    std::vector<std::vector<leg_place>> ordered = bundle_places(m);
    EXPECT_EQ(ordered[1][0].place, 0);
    EXPECT_EQ(ordered[0][0].place, 1);
    EXPECT_EQ(ordered[0][1].place, 0) << "a leg without a record keeps the order by index";

    std::vector<int> widest = widest_bundle_at(m, ordered);
    EXPECT_EQ(widest, (std::vector<int>{2, 2, 2}));
    m.lines.pop_back();
    EXPECT_EQ(widest_bundle_at(m, bundle_places(m)), (std::vector<int>{2, 2, 1}));
}
