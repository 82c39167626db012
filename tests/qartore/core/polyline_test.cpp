/*
 * Checks polyline geometry on small shapes whose answers can be worked out by hand, mostly sides
 * of 10 and 3-4-5 triangles. A path is built from points into vertices plus cumulative lengths,
 * and sampling, slicing and reversing are then measured along those lengths. The free functions
 * for total length, grid lines, bounds centre and trimming are tested on plain point lists. Most
 * results are compared exactly; a tolerance appears only where rounding is expected, and the last
 * test pins the bits of oblique results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "qartore/core/polyline.hpp"

using namespace qartore::core;

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The first point becomes the start and the rest are passed as a span, so the list must not be
// empty: front() on an empty vector is undefined. The span views the by-value parameter, which
// lives until the build returns.
PolylinePath path_of(std::vector<Vec2f> points) {
  return PolylinePath::build(points.front(), std::span(points).subspan(1));
}

}  // namespace

TEST(PolylinePath, BuildDropsOnlyConsecutiveRepeats) {
  struct Case {
    const char* name;
    std::vector<Vec2f> input;
    std::vector<Vec2f> points;
    std::vector<float> cumulative;
  };
  // A point is compared only with the one before it. In A B A the second A is therefore kept, and
  // the length goes on growing: 5 out and 5 back make 10.
  const Case cases[] = {
      {"all repeats", {{1, 2}, {1, 2}, {1, 2}}, {{1, 2}}, {0}},
      {"A B A keeps the return", {{0, 0}, {3, 4}, {0, 0}}, {{0, 0}, {3, 4}, {0, 0}}, {0, 5, 10}},
      {"repeat in the middle", {{0, 0}, {3, 0}, {3, 0}, {3, 4}}, {{0, 0}, {3, 0}, {3, 4}}, {0, 3, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = path_of(c.input);
    EXPECT_EQ(path.points(), c.points);
    EXPECT_EQ(path.cumulative(), c.cumulative);
  }

  // A NaN coordinate never equals the point before it, so it is kept.
  const auto nan_path = path_of({{kNan, 0}, {kNan, 0}});
  EXPECT_EQ(nan_path.points().size(), 2u);
}

TEST(PolylinePath, SampleClampsAndInterpolates) {
  const auto path = path_of({{0, 0}, {10, 0}, {10, 10}});
  struct Case {
    float distance;
    Vec2f expected;
  };
  // The path is 20 long with its corner at 10, so 15 lies 5 into the second segment: t = 5 / 10
  // gives (10, 5).
  const Case cases[] = {
      {-5, {0, 0}}, {0, {0, 0}}, {2.5f, {2.5f, 0}}, {10, {10, 0}},
      {15, {10, 5}}, {20, {10, 10}}, {99, {10, 10}},
  };
  for (const auto& c : cases) EXPECT_EQ(path.sample(c.distance), c.expected) << c.distance;

  EXPECT_EQ(PolylinePath().sample(3), (Vec2f{0, 0}));
  EXPECT_EQ(path_of({{7, 8}}).sample(-1), (Vec2f{7, 8}));
  EXPECT_EQ(path_of({{7, 8}}).sample(4), (Vec2f{7, 8}));
}

TEST(PolylinePath, SampleAtAVertexUsesTheSegmentEndingThere) {
  // The interpolation t = 1 on the segment that ends at the vertex: with an
  // inexact segment length the result is the vertex up to rounding only.
  const auto path = path_of({{0, 0}, {0.1f, 0.2f}, {5, 5}});
  const float at = path.cumulative()[1];
  const Vec2f p = path.sample(at);
  EXPECT_NEAR(p.x, 0.1f, 1e-7f);
  EXPECT_NEAR(p.y, 0.2f, 1e-7f);
}

TEST(PolylinePath, SegmentsTooShortToDivideGiveTheirEnd) {
  // The first two points differ, so both are kept although they are only 1e-8 apart.
  const auto path = path_of({{0, 0}, {1e-8f, 0}, {1, 0}});
  ASSERT_EQ(path.points().size(), 3u);
  // Halfway into the tiny first segment: its end vertex, not an interpolation.
  EXPECT_EQ(path.sample(5e-9f), (Vec2f{1e-8f, 0}));
  EXPECT_NEAR(path.sample(0.5f).x, 0.5f, 1e-7f);
}

TEST(PolylinePath, Slice) {
  const auto path = path_of({{0, 0}, {10, 0}, {10, 10}});
  struct Case {
    const char* name;
    float start, end;
    std::vector<Vec2f> expected;
  };
  // Only vertices strictly inside the stretch are copied between its two sampled ends, so an end
  // on the corner at 10 does not repeat it. A stretch whose start is at or past its end gives just
  // the point at the start: 12 to 3 yields (10, 2).
  const Case cases[] = {
      {"whole path", 0, 20, {{0, 0}, {10, 0}, {10, 10}}},
      {"beyond both ends", -4, 50, {{0, 0}, {10, 0}, {10, 10}}},
      {"within one segment", 2, 6, {{2, 0}, {6, 0}}},
      {"across the corner", 5, 15, {{5, 0}, {10, 0}, {10, 5}}},
      {"end on the vertex", 5, 10, {{5, 0}, {10, 0}}},
      {"start on the vertex", 10, 12, {{10, 0}, {10, 2}}},
      {"start after end", 12, 3, {{10, 2}}},
      {"empty stretch", 4, 4, {{4, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path.slice(c.start, c.end), c.expected);
  }
  EXPECT_EQ(PolylinePath().slice(0, 5), (std::vector<Vec2f>{{0, 0}}));
}

TEST(PolylinePath, Reversed) {
  const auto path = path_of({{0, 0}, {3, 4}, {3, 4}, {3, 0}});
  const auto back = path.reversed();
  EXPECT_EQ(back.points(), (std::vector<Vec2f>{{3, 0}, {3, 4}, {0, 0}}));
  // Lengths are summed again from the new start: the forward path has 0, 5, 9 and the reversed one
  // 0, 4, 9.
  EXPECT_EQ(back.cumulative(), (std::vector<float>{0, 4, 9}));
  EXPECT_EQ(back.sample(2), (Vec2f{3, 2}));

  const auto empty = PolylinePath().reversed();
  EXPECT_EQ(empty.points(), (std::vector<Vec2f>{{0, 0}}));
  EXPECT_EQ(empty.cumulative(), (std::vector<float>{0}));
}

TEST(PolylineLength, SumsSegments) {
  EXPECT_EQ(polyline_length({}), 0.0f);
  const std::vector<Vec2f> one{{4, 4}};
  EXPECT_EQ(polyline_length(one), 0.0f);
  const std::vector<Vec2f> three{{0, 0}, {3, 4}, {3, 4}, {3, 0}};
  EXPECT_EQ(polyline_length(three), 9.0f);
}

TEST(AppendGridLine, RoundsHalvesAwayFromZero) {
  struct Case {
    Vec2i from, to;
    std::vector<Vec2i> expected;
  };
  // A line has one point per step along its longer axis, plus the start. From (0, 0) to (2, 1) the
  // middle y is 0.5 and becomes 1; the mirrored line has -0.5 and becomes -1, so both keep the
  // same shape.
  const Case cases[] = {
      {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {{0, 0}, {2, 1}, {{0, 0}, {1, 1}, {2, 1}}},
      {{0, 0}, {-2, -1}, {{0, 0}, {-1, -1}, {-2, -1}}},
      {{0, 0}, {-3, 1}, {{0, 0}, {-1, 0}, {-2, 1}, {-3, 1}}},
      {{5, 5}, {5, 2}, {{5, 5}, {5, 4}, {5, 3}, {5, 2}}},
      {{1, 1}, {1, 1}, {{1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug(c.from) + " to " + debug(c.to));
    std::vector<Vec2i> out;
    ASSERT_TRUE(append_grid_line(c.from, c.to, out));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(AppendGridLine, JoinsLinesWithoutRepeatingTheSharedPoint) {
  std::vector<Vec2i> out;
  ASSERT_TRUE(append_grid_line({0, 0}, {2, 0}, out));
  ASSERT_TRUE(append_grid_line({2, 0}, {2, 2}, out));
  // A line of no length that starts at the last point adds nothing.
  ASSERT_TRUE(append_grid_line({2, 2}, {2, 2}, out));
  EXPECT_EQ(out, (std::vector<Vec2i>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
}

TEST(AppendGridLine, RefusesLinesLongerThanAnyGrid) {
  struct Case {
    Vec2i from, to;
    std::uint64_t points;  // what the line would append
  };
  // A line of n steps has n + 1 points, so this many steps just reaches the bound and one more
  // exceeds it.
  constexpr std::int32_t longest = static_cast<std::int32_t>(max_grid_line_points) - 1;
  // In the last case x spans 2^32 - 1 steps, which overflows a signed 32-bit difference, and the
  // 2^32 points do not fit in 32 unsigned bits either.
  const Case cases[] = {
      {{0, 0}, {longest + 1, 0}, max_grid_line_points + 1},
      {{0, 0}, {3, -longest - 1}, max_grid_line_points + 1},
      {{INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, std::uint64_t{1} << 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug(c.from) + " to " + debug(c.to));
    std::vector<Vec2i> out{{7, 7}};
    const auto appended = append_grid_line(c.from, c.to, out);
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error(), (GeometryLimitError{GeometryLimitError::Kind::LinePoints, c.points, max_grid_line_points}));
    EXPECT_EQ(appended.error().message(),
              "too many grid line points: " + std::to_string(c.points) + " (at most 16777216)");
    EXPECT_EQ(out, (std::vector<Vec2i>{{7, 7}}));  // nothing appended, not even the start
  }
  // Long lines below the bound are drawn whole.
  std::vector<Vec2i> out;
  ASSERT_TRUE(append_grid_line({0, 0}, {99'999, 1}, out));
  EXPECT_EQ(out.size(), 100'000u);
  EXPECT_EQ(out.back(), (Vec2i{99'999, 1}));
}

TEST(PointBoundsCenter, IgnoresNaNCoordinates) {
  EXPECT_EQ(point_bounds_center({}), std::nullopt);
  const std::vector<Vec2f> two{{0, 0}, {4, 2}};
  EXPECT_EQ(point_bounds_center(two), (Vec2f{2, 1}));
  // NaN is skipped per coordinate, not per point: the 6 beside the NaN still widens y to 0..6,
  // giving 3, while x uses only 0 and 4.
  const std::vector<Vec2f> with_nan{{0, 0}, {kNan, 6}, {4, 2}};
  EXPECT_EQ(point_bounds_center(with_nan), (Vec2f{2, 3}));
  const std::vector<Vec2f> nan_first{{kNan, 1}, {2, 3}};
  EXPECT_EQ(point_bounds_center(nan_first), (Vec2f{2, 2}));
  const std::vector<Vec2f> all_nan{{kNan, 1}, {kNan, 3}};
  const auto c = point_bounds_center(all_nan);
  // With points present there is a centre, even if one axis has no number to offer and stays NaN.
  ASSERT_TRUE(c.has_value());
  EXPECT_TRUE(std::isnan(c->x));
  EXPECT_EQ(c->y, 2.0f);
}

TEST(TrimPolylineToLength, KeepsTheEnd) {
  const std::vector<Vec2f> bend{{0, 0}, {10, 0}, {10, 10}};
  struct Case {
    const char* name;
    std::vector<Vec2f> input;
    float length;
    std::vector<Vec2f> expected;
  };
  // Length is taken off the front. The bend is 20 long, so keeping 15 leaves the last segment
  // whole and 5 of the first, which then starts at (5, 0).
  const Case cases[] = {
      {"empty", {}, 3, {}},
      {"one point", {{1, 1}}, 0, {{1, 1}}},
      {"long enough", bend, 20, bend},
      {"longer", bend, 25, bend},
      {"cut in the first segment", bend, 15, {{5, 0}, {10, 0}, {10, 10}}},
      {"cut at the vertex", bend, 10, {{10, 0}, {10, 10}}},
      {"cut in the last segment", bend, 4, {{10, 6}, {10, 10}}},
      {"zero keeps the last point", bend, 0, {{10, 10}}},
      {"negative counts as zero", bend, -3, {{10, 10}}},
      {"NaN counts as zero", bend, kNan, {{10, 10}}},
      {"zero-length segment passed over", {{0, 0}, {0, 0}, {4, 0}}, 2, {{2, 0}, {4, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_polyline_to_length(c.input, c.length), c.expected);
  }
}

TEST(PolylinePath, ObliqueResultsAreBitExact) {
  // Single precision in the documented order: cumulative sums of square
  // roots, t = (d - C[seg]) / len, then P + (Q - P) × t per coordinate. A
  // rearranged interpolation or a reciprocal gives other bits here.
  const auto path = path_of({{0.3f, 0.7f}, {5.1f, 2.2f}, {7.9f, -3.3f}, {2.2f, -1.1f}});
  // Hexadecimal floats spell out the exact bits. They hold only while each operation rounds to
  // single precision: fusing a multiply and an add into one step can change the last bit.
  EXPECT_EQ(path.cumulative(), (std::vector<float>{0, 0x1.41d9c2p+2f, 0x1.666b86p+3f, 0x1.14f79ep+4f}));
  struct Case {
    float distance;
    Vec2f expected;
  };
  // The vertices lie at about 5.03, 11.2 and 17.3, so these distances fall in all three segments.
  const Case cases[] = {
      {0.7f, {0x1.efaf86p-1f, 0x1.d14d4p-1f}},    {3.3f, {0x1.b99286p+1f, 0x1.af2ec8p+0f}},
      {6.123f, {0x1.662ae2p+2f, 0x1.39991cp+0f}}, {9.9f, {0x1.d3d5dcp+2f, -0x1.1209fep+1f}},
      {14.2f, {0x1.46842p+2f, -0x1.1c28e8p+1f}}, {2.5f, {0x1.57d566p+1f, 0x1.721894p+0f}},
      {8.8f, {0x1.b3e568p+2f, -0x1.292074p+0f}},  {16.6f, {0x1.6e702cp+1f, -0x1.5b16d2p+0f}},
  };
  for (const auto& c : cases) EXPECT_EQ(path.sample(c.distance), c.expected) << c.distance;

  const std::vector<Vec2f> points = path.points();
  // Keeping 9.5 of about 17.31 starts some 7.81 along, inside the second segment, so the new start
  // is followed by the last two vertices.
  EXPECT_EQ(trim_polyline_to_length(points, 9.5f),
            (std::vector<Vec2f>{{0x1.9729f8p+2f, -0x1.1d7ebp-2f}, {7.9f, -3.3f}, {2.2f, -1.1f}}));
  EXPECT_EQ(trim_polyline_to_length(points, 4.4f),
            (std::vector<Vec2f>{{0x1.9382dcp+2f, -0x1.579836p+1f}, {2.2f, -1.1f}}));
  EXPECT_EQ(trim_polyline_to_length(points, 16.6f),
            (std::vector<Vec2f>{{0x1.f4cb44p-1f, 0x1.d2e5ecp-1f}, {5.1f, 2.2f}, {7.9f, -3.3f}, {2.2f, -1.1f}}));
}
