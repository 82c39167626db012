/*
 * Checks the geometry of snake bodies, from a list of cells to a centreline, a head pose, ribbon
 * settings and a shape that can be asked what lies at a point. The later tests do the same for
 * fixed poses, which carry a path, a head position along it and a length. Direction matters
 * throughout: cells are given head first, while centrelines and pose paths run from tail to head,
 * and only the functions for a pose's trail turn them round. Expected numbers are worked out by
 * hand, so a change of rounding or clamping shows up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qarto/skins/body.hpp"
#include "qarto/skins/posed.hpp"

using namespace qarto::skins;

namespace {

using Points = std::vector<Vec2f>;
using Cells = std::vector<Vec2i>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A straight snake of `n` cells heading right, head at (n + 9, 5).
Cells straight(int n) {
  Cells cells;
  // The head comes first, at x = n + 9, and the last cell, i = n - 1, is at x = 10 whatever the
  // length. A count of 0 gives no cells.
  for (int i = 0; i < n; ++i) cells.push_back({n + 9 - i, 5});
  return cells;
}

SnakeBodySpec spec_of(const Cells& cells, float width, float length, SnakeSkin skin = SnakeSkin::Solid) {
  SnakeBodySpec spec;
  spec.cells = cells;
  spec.width = width;
  spec.length = length;
  spec.skin = skin;
  return spec;
}

// Comparing the printed form lets a failed check show both lists of points.
std::string text(const Points& points) { return qartore::core::debug(points); }

TEST(SnakeBodySpec, CellAlignedCentreline) {
  // 4.35 rounds to 4 and gives 5 cells, while 4.9 rounds to 5 and gives 6. An odd width moves the
  // line by half a cell to the cell centres; an even width leaves it on whole numbers.
  const Cells cells = straight(8);  // head (17, 5) … tail (10, 5)
  // Width 3, length 5: T = 4.35, rnd(T) + 1 = 5 cells, centred in their cells.
  EXPECT_EQ(text(spec_of(cells, 3.0f, 5.0f).centerline()),
            text(Points{{13.5f, 5.5f}, {14.5f, 5.5f}, {15.5f, 5.5f}, {16.5f, 5.5f}, {17.5f, 5.5f}}));
  // Width 2: T = 4.9, six cells, along the cells' corners.
  EXPECT_EQ(text(spec_of(cells, 2.0f, 5.0f).centerline()),
            text(Points{{12, 5}, {13, 5}, {14, 5}, {15, 5}, {16, 5}, {17, 5}}));
  // A short snake takes the cells it has; T is at least 4.
  EXPECT_EQ(spec_of(cells, 1.0f, 0.0f).centerline().size(), 5u);
  EXPECT_EQ(spec_of(Cells{}, 1.0f, 5.0f).centerline().size(), 0u);
  // A NaN length gives the least target; a huge one all the cells.
  EXPECT_EQ(spec_of(cells, 1.0f, kNaN).centerline().size(), 5u);
  // The count is held to the 8 cells that exist, so a huge length must not overflow on its way to
  // an integer.
  EXPECT_EQ(spec_of(cells, 1.0f, 1e30f).centerline().size(), 8u);
}

TEST(SnakeBodySpec, SingleCellHeadsByItsHeading) {
  const Cells one{{4, 7}};
  SnakeBodySpec spec = spec_of(one, 1.0f, 0.0f);
  // One cell has no step to take a direction from, so the heading decides. Up is (0, -1), since y
  // grows downwards. With no cells there is no pose at all.
  spec.heading = Direction2::Up;
  EXPECT_EQ(text(spec.centerline()), text(Points{{4.5f, 7.5f}}));
  EXPECT_EQ(spec.head_pose(), (HeadPose{{4.5f, 7.5f}, {0.0f, -1.0f}}));
  EXPECT_EQ(spec_of(Cells{}, 1.0f, 0.0f).head_pose(), std::nullopt);
}

TEST(SnakeBodySpec, HeadPoseFollowsTheLastStep) {
  const Cells bent{{3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}};
  const std::optional<HeadPose> pose = spec_of(bent, 2.0f, 4.0f).head_pose();
  ASSERT_TRUE(pose);
  // The head is at (3, 1) and the cell behind it at (3, 2), so the direction is their difference,
  // (0, -1); the later bend plays no part.
  EXPECT_EQ(*pose, (HeadPose{{3.0f, 1.0f}, {0.0f, -1.0f}}));
  // A repeated head cell has no direction of its own.
  const Cells stalled{{3, 1}, {3, 1}};
  EXPECT_EQ(spec_of(stalled, 2.0f, 4.0f).head_pose(), (HeadPose{{3.0f, 1.0f}, {1.0f, 0.0f}}));
}

TEST(SnakeBodySpec, FreeCentrelineRunsOnByTheNoseAndIsTrimmed) {
  const Cells cells{{5, 5}, {4, 5}, {3, 5}, {2, 5}, {1, 5}, {0, 5}};
  SnakeBodySpec spec = spec_of(cells, 1.0f, 3.0f);
  spec.cell_aligned = false;
  spec.nose = 0.5f;
  // T = 4: the 5.5-long line loses its first 1.5.
  EXPECT_EQ(text(spec.centerline()), text(Points{{1.5f, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {5.5f, 5}}));
  // The nose follows the heading, not the last step between cells, so it can turn before the body
  // does.
  spec.heading = Direction2::Down;
  EXPECT_EQ(spec.centerline().back(), (Vec2f{5.0f, 5.5f}));
}

TEST(SnakeBodySpec, WidthSettings) {
  const Cells cells = straight(10);
  const Points line{{0, 0}, {10, 0}};
  struct Case {
    std::string name;
    SnakeBodySpec spec;
    float start_length;
  };
  SnakeBodySpec tapered = spec_of(cells, 3.0f, 9.0f);
  tapered.taper = true;
  tapered.tail_width = 1.0f;
  tapered.taper_trim = 4.0f;
  SnakeBodySpec nan_tail = tapered;
  nan_tail.tail_width = kNaN;
  // The specs hold only a view of these numbers, so the vectors must outlive the cases.
  const std::vector<std::int32_t> widths{3, 4, 5};
  SnakeBodySpec listed = spec_of(cells, 3.0f, 9.0f);
  listed.segment_widths = std::span<const std::int32_t>(widths);
  const std::vector<std::int32_t> no_widths;
  SnakeBodySpec empty_list = spec_of(cells, 3.0f, 9.0f);
  empty_list.segment_widths = std::span<const std::int32_t>(no_widths);
  const std::vector<Case> cases = {
      {"plain width", spec_of(cells, 3.0f, 9.0f), 3.0f},
      {"at least 2", spec_of(cells, 1.0f, 9.0f), 2.0f},
      {"noodle", spec_of(cells, 3.0f, 9.0f, SnakeSkin::Noodle), 0.0f},
      {"sausage", spec_of(cells, 3.0f, 9.0f, SnakeSkin::Sausage), 0.0f},
      {"the tail's segment", listed, 5.0f},
      {"an empty list", empty_list, 3.0f},
      {"taper: the narrower end", tapered, 2.0f},
      {"taper without a tail width", nan_tail, 3.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.spec.body_params(line).start_length, c.start_length) << c.name;
  }
  const qartore::core::RibbonParams params = tapered.body_params(line);
  // The taper starts at 10 - 4 = 6 along the line of length 10. With a trim of 20, as below, the
  // start is held at 0 instead of going negative.
  EXPECT_EQ(params.taper, (qartore::core::RibbonTaper{6.0f, 1.0f, 2.0f}));
  EXPECT_EQ(params.base_width, 3.0f);
  EXPECT_EQ(params.pixel_scale, 2.0f);
  EXPECT_FALSE(params.widths);
  SnakeBodySpec slight = tapered;
  slight.tail_width = 2.5f;
  slight.taper_trim = 20.0f;
  EXPECT_EQ(slight.body_params(line).taper, (qartore::core::RibbonTaper{0.0f, 2.5f, 1.5f}));
  EXPECT_EQ(listed.body_params(line).widths->size(), 3u);
}

TEST(SnakeBodySpec, ProfilePerSkin) {
  const qartore::core::RibbonStyle sausage = body_profile(SnakeSkin::Sausage);
  EXPECT_TRUE(sausage.segmented);
  EXPECT_EQ(sausage.segment_period, 2.0f);
  EXPECT_EQ(sausage.pinch_floor, 0.12f);
  EXPECT_EQ(sausage.pinch_length, 0.25f);
  EXPECT_EQ(sausage.end_length, 0.65f);
  EXPECT_EQ(sausage.width_scale, 1.0f);
  EXPECT_EQ(sausage.min_pixels, 1.1f);
  EXPECT_FALSE(body_profile(SnakeSkin::Scales).segmented);
  EXPECT_EQ(body_profile(SnakeSkin::Skinny).width_scale, 0.5f);
  // The noodle has the smallest width scale checked here, and also a higher pixel minimum than the
  // sausage, 1.2 against 1.1.
  EXPECT_EQ(body_profile(SnakeSkin::Noodle).width_scale, 0.24f);
  EXPECT_EQ(body_profile(SnakeSkin::Noodle).min_pixels, 1.2f);
}

TEST(SnakeBodySpec, HeadDiscs) {
  const Cells cells = straight(6);
  const auto disc = [&](float width, SnakeSkin skin, float scale = 2.0f) {
    SnakeBodySpec spec = spec_of(cells, width, 5.0f, skin);
    spec.scale = scale;
    auto shape = spec.shape();
    EXPECT_TRUE(shape);
    return shape->head_disc;
  };
  // The radius is half the body width, for the noodle too, whose thin ribbon does not shrink its
  // head. The sausage has no disc.
  EXPECT_EQ(disc(2.0f, SnakeSkin::Solid), (HeadDisc{{15.0f, 5.0f}, 1.0f}));
  EXPECT_EQ(disc(3.0f, SnakeSkin::Noodle), (HeadDisc{{15.5f, 5.5f}, 1.5f}));
  EXPECT_EQ(disc(4.0f, SnakeSkin::Sausage), std::nullopt);
  EXPECT_EQ(disc(1.0f, SnakeSkin::Solid), std::nullopt);  // 1 × 2 < 4
  // At scale 4 the same head is 1 × 4 = 4 pixels wide, which is just enough for a disc.
  EXPECT_EQ(disc(1.0f, SnakeSkin::Solid, 4.0f), (HeadDisc{{15.5f, 5.5f}, 0.5f}));
  EXPECT_EQ(spec_of(Cells{}, 3.0f, 5.0f).shape()->head_disc, std::nullopt);
}

TEST(SnakeBodyShape, SampleTellsDiscBodyAndOutside) {
  const Cells cells = straight(8);  // centreline (12, 5) … (17, 5) at width 2
  const auto shape = spec_of(cells, 2.0f, 5.0f).shape();
  ASSERT_TRUE(shape);
  // The head disc has its centre at (17, 5) and radius 1; this point is about 0.71 away. The disc
  // is reported even where the ribbon also covers the point.
  EXPECT_EQ(shape->sample({17.5f, 5.5f}).kind, BodySample::Kind::HeadDisc);
  const BodySample body = shape->sample({13.6f, 5.5f});
  ASSERT_EQ(body.kind, BodySample::Kind::Body);
  // Distance along the body is counted from the tail end at x = 12, so 13.6 gives 1.6.
  EXPECT_FLOAT_EQ(body.ribbon.along, 1.6f);
  EXPECT_EQ(body.cells_from_head, 3u);  // rnd(5 − 1.6)
  EXPECT_EQ(shape->sample({15.5f, 5.5f}).cells_from_head, 2u);  // rnd(5 − 3.5), halves away from zero
  EXPECT_EQ(shape->sample({13.0f, 9.0f}).kind, BodySample::Kind::Outside);
}

// A row walker's query answers as `sample` does, but the offset across, at
// every quarter point of a winding body with a head disc (cells back from
// the head rounded half away from zero, from the head to the far tail).
TEST(SnakeBodyShape, LocatingInAPartAgreesWithSampling) {
  Cells cells;
  Vec2i at{30, 12};
  // Eight legs of five cells go left, down, right, down and repeat. The level legs lie 5 rows
  // apart with a width of 4, so neighbouring parts of the body come within one cell of each other
  // and a wrong choice of part would show.
  const Vec2i steps[] = {{-1, 0}, {0, 1}, {1, 0}, {0, 1}};
  for (int leg = 0; leg < 8; ++leg) {
    for (int i = 0; i < 5; ++i) {
      cells.push_back(at);
      at = {at.x + steps[leg % 4].x, at.y + steps[leg % 4].y};
    }
  }
  const auto shape = spec_of(cells, 4.0f, 39.0f, SnakeSkin::Stripes).shape();
  ASSERT_TRUE(shape);
  ASSERT_TRUE(shape->head_disc);
  std::uint64_t farthest = 0;
  // Steps of 0.25 are exact in binary, so adding them up does not drift.
  for (float y = 5.0f; y < 30.0f; y += 0.25f) {
    for (float x = 5.0f; x < 40.0f; x += 0.25f) {
      const BodySample want = shape->sample({x, y});
      const BodySample got =
          shape->locate_in_part({x, y}, shape->ribbon.part_row(y), shape->ribbon.part_column(x));
      ASSERT_EQ(got.kind, want.kind) << x << ", " << y;
      ASSERT_EQ(got.cells_from_head, want.cells_from_head) << x << ", " << y;
      if (want.kind != BodySample::Kind::Body) continue;
      ASSERT_EQ(got.ribbon.along, want.ribbon.along) << x << ", " << y;
      ASSERT_EQ(got.ribbon.across, 0.0f) << x << ", " << y;
      ASSERT_EQ(want.cells_from_head, static_cast<std::uint64_t>(std::round(want.ribbon.length - want.ribbon.along)));
      farthest = std::max(farthest, want.cells_from_head);
    }
  }
  // Makes sure that the scan got close to the tail and did not compare points near the head only.
  EXPECT_GE(farthest, 35u);
}

// --- posed snakes ---------------------------------------------------------------

TEST(SnakePose, FittedPortraitOfASmallBox) {
  // 3 × 3 lays out as 4 × 6: up the left side, a step, the head right.
  const SnakePose pose = fitted_portrait(3, 3, true);
  // The path runs from the tail up to the head: 2 + 1 + 1 = 4, so the head sits at its end. The
  // trail runs the other way and fills in cells between the corners, such as (1, 3). Facing left
  // mirrors x within the width of 4: x becomes 3 - x.
  EXPECT_EQ(text(pose.path.points()), text(Points{{1, 4}, {1, 2}, {1, 1}, {2, 1}}));
  EXPECT_EQ(pose.head_at, 4.0f);
  EXPECT_EQ(pose.length, 4.0f);
  EXPECT_EQ(pose.cell_trail(), (Cells{{2, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}));
  EXPECT_EQ(text(fitted_portrait(3, 3, false).path.points()), text(Points{{2, 4}, {2, 2}, {2, 1}, {1, 1}}));
}

TEST(SnakePose, FittedPortraitOfALargerBox) {
  // w 20, h 12: y0 3, y3 max(6, 7, 6) = 7; a 15, b 13, c 12.
  EXPECT_EQ(text(fitted_portrait(20, 12, true).path.points()), text(Points{{12, 7}, {12, 4}, {13, 3}, {15, 3}}));
  // Rows chosen by the caller: a top row of 0 becomes 1; the bottom at least 3 below.
  EXPECT_EQ(text(fitted_portrait_span(20, 12, true, 0, 2).path.points()),
            text(Points{{12, 4}, {12, 2}, {13, 1}, {15, 1}}));
  // A top row of 50 is held to 10 in a box 12 high, while the bottom row of 20 is kept although it
  // lies below the box. Mirrored, x becomes 19 - x, so 12, 13 and 15 turn into 7, 6 and 4.
  EXPECT_EQ(text(fitted_portrait_span(20, 12, false, 50, 20).path.points()),
            text(Points{{7, 20}, {7, 11}, {6, 10}, {4, 10}}));
  // Sizes from data cannot overflow the layout.
  const SnakePose huge = fitted_portrait(INT32_MAX, 6, true);  // 3w/4 would overflow in 32 bits
  EXPECT_GT(huge.path.points().back().x, 1e9f);
}

TEST(SnakePose, HeadAndTailAreClampedToThePath) {
  SnakePose pose = fitted_jack(Cells{{0, 0}, {4, 0}}, true);
  pose.head_at = 100.0f;
  pose.length = 1.5f;
  // The path is 4 long, so a head at 100 is put at 4, and the tail at 4 - 1.5 = 2.5.
  EXPECT_EQ(text(pose.centerline_head_first()), text(Points{{4, 0}, {2.5f, 0}}));
  // A negative length counts as 0, which leaves the head alone, as one point and one cell.
  pose.length = -3.0f;
  EXPECT_EQ(text(pose.centerline_head_first()), text(Points{{4, 0}}));
  EXPECT_EQ(pose.cell_trail(), (Cells{{4, 0}}));
  pose.head_at = 2.0f;
  pose.length = 10.0f;
  // The head at 2 has just 2 of path behind it, so a length of 10 stops at the start of the path.
  EXPECT_EQ(text(pose.centerline_head_first()), text(Points{{2, 0}, {0, 0}}));
  EXPECT_EQ(pose.cell_trail(), (Cells{{2, 0}, {1, 0}, {0, 0}}));
}

TEST(SnakePose, FittedJackFollowsTheCells) {
  const Cells cells{{0, 0}, {2, 0}, {2, 2}};
  // Reversed: the path starts at the last cell, so the head sits on the first.
  const SnakePose reversed = fitted_jack(cells, false);
  EXPECT_EQ(reversed.head_at, 4.0f);
  EXPECT_EQ(reversed.cell_trail(), (Cells{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
  EXPECT_EQ(fitted_jack(cells, true).cell_trail(), (Cells{{2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}));
  // No cells give an empty pose that can still be asked for its points, and a single cell gives a
  // trail of one.
  EXPECT_TRUE(fitted_jack(Cells{}, true).centerline_head_first().empty());
  EXPECT_TRUE(fitted_jack(Cells{}, true).cell_trail().empty());
  EXPECT_EQ(fitted_jack(Cells{{3, 3}}, true).cell_trail(), (Cells{{3, 3}}));
}

}  // namespace
