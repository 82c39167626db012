/*
 * Pins down four functions over a list of points: corner cutting, neighbour averaging, sideways
 * offset and lookup by distance along the line. The tests share no state, and each feeds short
 * polylines whose results can be worked out by hand. Degenerate input sits beside the ordinary
 * cases: too few points, pieces without length, and zero, negative or NaN distances.
 */
#include "qartore/render/pixel_polyline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qartore/core/debug.hpp"

using namespace qartore::render;
using qartore::core::Vec2f;

namespace {

using Points = std::vector<Vec2f>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string points_text(const Points& points) { return qartore::core::debug(points); }

TEST(SmoothPolyline, CutsCornersDoublingThePoints) {
  const Points corner = {{0, 0}, {2, 0}, {2, 2}};
  // Each piece gives its points at 1/4 and 3/4, and both ends are kept: 2(n - 1) + 2 = 2n, so 3
  // points become 6 and then 12.
  EXPECT_EQ(points_text(smooth_polyline(corner, 1)), points_text({{0, 0}, {0.5f, 0}, {1.5f, 0}, {2, 0.5f}, {2, 1.5f}, {2, 2}}));

  const Points twice = smooth_polyline(corner, 2);
  ASSERT_EQ(twice.size(), 12u);
  EXPECT_EQ(twice.front(), corner.front());
  EXPECT_EQ(twice.back(), corner.back());
  EXPECT_EQ(twice[1], (Vec2f{0.125f, 0}));

  EXPECT_EQ(smooth_polyline(corner, 0), corner);
  // Fewer than three points stop the passes, however many are asked for.
  const Points two = {{0, 0}, {1, 1}};
  EXPECT_EQ(smooth_polyline(two, std::numeric_limits<std::size_t>::max()), two);
  EXPECT_TRUE(smooth_polyline({}, 3).empty());
}

TEST(RelaxPolyline, AveragesOverAWindowThatShrinksAtTheEnds) {
  const Points five = {{0, 0}, {1, 2}, {2, 0}, {3, 4}, {4, 0}};
  // k = 0, 1, 2, 1, 0; each mean is the sum in index order times 1 / (2k + 1).
  const float third = 1.0f / 3.0f;
  // Multiplying by a rounded reciprocal can differ from dividing in the last bit, and the lists
  // are compared with ==.
  const float fifth = 1.0f / 5.0f;
  EXPECT_EQ(relax_polyline(five, 5), (Points{{0, 0},
                                             {3.0f * third, 2.0f * third},
                                             {10.0f * fifth, 6.0f * fifth},
                                             {9.0f * third, 4.0f * third},
                                             {4, 0}}));
  // The second argument caps the neighbours on each side: with 1, index 2 sums x = 1 + 2 + 3 and y
  // = 2 + 0 + 4.
  EXPECT_EQ(relax_polyline(five, 1)[2], (Vec2f{6.0f * third, 6.0f * third}));
  EXPECT_EQ(relax_polyline(five, 0), five);
  const Points two = {{0, 0}, {1, 5}};
  EXPECT_EQ(relax_polyline(two, 3), two);
}

TEST(OffsetPolyline, MovesPointsToTheRightOfTravel) {
  struct Case {
    std::string name;
    Points points;
    float distance;
    Points expected;
  };
  // With y pointing down, the right of direction (dx, dy) is (-dy, dx). For the bent line the
  // chord (0, 0) to (1, 1) gives (-1, 1) / sqrt(2), which is doubled and added to (1, 0).
  const std::vector<Case> cases = {
      {"right of a left-to-right line is down", {{0, 0}, {1, 0}}, 1.0f, {{0, 1}, {1, 1}}},
      {"a negative distance goes left", {{0, 0}, {1, 0}}, -1.0f, {{0, -1}, {1, -1}}},
      {"a middle point follows its neighbours' chord", {{0, 0}, {1, 0}, {1, 1}}, 2.0f,
       {{0, 2}, {1.0f - 2.0f / std::sqrt(2.0f), 2.0f / std::sqrt(2.0f)}, {-1, 1}}},
      {"a point whose chord has no length stays", {{0, 0}, {1, 0}, {0, 0}}, 1.0f, {{0, 1}, {1, 0}, {0, -1}}},
      {"distance 0 changes nothing", {{0, 0}, {1, 0}}, 0.0f, {{0, 0}, {1, 0}}},
      {"one point stays", {{3, 4}}, 1.0f, {{3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(points_text(offset_polyline(c.points, c.distance)), points_text(c.expected));
  }
  // NaN is not 0: the points are moved, by NaN.
  const Points moved = offset_polyline(Points{{0, 0}, {1, 0}}, kNaN);
  EXPECT_TRUE(std::isnan(moved[0].y));
}

TEST(PointAt, WalksThePiecesToADistance) {
  const Points line = {{0, 0}, {2, 0}};
  struct Case {
    float distance;
    std::optional<PolylinePoint> expected;
  };
  // The far end still counts as on the line and a distance past it gives no point, while negative
  // and NaN distances give the start.
  const Case cases[] = {
      {0.5f, PolylinePoint{{0.5f, 0}, {1, 0}}},
      {2.0f, PolylinePoint{{2, 0}, {1, 0}}},
      {3.0f, std::nullopt},
      {-1.0f, PolylinePoint{{0, 0}, {1, 0}}},
      {kNaN, PolylinePoint{{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_EQ(point_at(line, c.distance), c.expected);
  }
  // Pieces without length are stepped over; one point has no direction.
  const Points bent = {{0, 0}, {0, 0}, {0, 2}, {3, 2}};
  EXPECT_EQ(point_at(bent, 1.0f), (PolylinePoint{{0, 1}, {0, 1}}));
  // The piece of length 2 is used up, which leaves 1 along the last.
  EXPECT_EQ(point_at(bent, 3.0f), (PolylinePoint{{1, 2}, {1, 0}}));
  EXPECT_EQ(point_at(Points{{1, 1}}, 0.0f), std::nullopt);
}

}  // namespace
