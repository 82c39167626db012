/*
 * Checks how a centerline becomes a ribbon and how points are measured against it.
 * RibbonShape::build joins the points into line and arc spans that carry a running distance. From
 * these, sample() turns a point into its distance along the ribbon and its signed offset as a
 * fraction of the local half width, or into nothing when the point is outside the band. The tests
 * go from span geometry and boxes through samples and local widths to the span limit, much of it
 * with numbers that can be worked out by hand; the last one pins exact single-precision results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qartore/core/ribbon.hpp"

using namespace qartore::core;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265f;
const float kSqrt2 = std::sqrt(2.0f);

// Base width 2, 2 pixels per unit, minimum 1 pixel: W = 2 and the half width
// is 1 everywhere.
constexpr RibbonParams kPlain{.base_width = 2, .pixel_scale = 2, .start_length = 0};
constexpr RibbonStyle kPlainStyle{.width_scale = 1, .min_pixels = 1};

RibbonShape build_ok(const std::vector<Vec2f>& centerline, const RibbonParams& params = kPlain,
                     const RibbonStyle& style = kPlainStyle) {
  auto shape = RibbonShape::build(centerline, params, style);
  if (!shape) ADD_FAILURE() << shape.error().message();
  return *std::move(shape);
}

// The braces fill Span by position. A line leaves center and sweep at zero, and since spans are
// compared whole, the lines that build() makes must hold zeros there too.
Span line(Vec2f a, Vec2f b, float from, float to) { return {Span::Kind::Line, {}, 0, a, b, from, to}; }
Span arc(Vec2f center, float sweep, Vec2f a, Vec2f b, float from, float to) {
  return {Span::Kind::Arc, center, sweep, a, b, from, to};
}

void expect_near(Vec2f actual, Vec2f expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Single-precision arithmetic in the documented order gives these spans to the
// bit, so they are compared exactly.
void expect_spans(const std::vector<Span>& actual, const std::vector<Span>& expected) {
  // Returns from this helper only, so the calling test goes on; it also keeps the loop from
  // indexing past the shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("span " + std::to_string(i));
    EXPECT_EQ(debug(actual[i]), debug(expected[i]));
    EXPECT_EQ(actual[i], expected[i]);
  }
}

// The half width that sample() used, read back through `across` at a point
// straight off the centerline point at `along` of a straight shape along x.
float half_width_at(const RibbonShape& shape, float along, float offset) {
  // Across is the offset divided by the half width, so the division is undone below: offset 0.5
  // with across 0.25 means a half width of 2. The offset must be nonzero, and must lie within both
  // the band and the reach, or there is no sample to read.
  const auto s = shape.sample({along, offset});
  if (!s) {
    ADD_FAILURE() << "no sample at along " << along << " offset " << offset;
    return 0;
  }
  EXPECT_NEAR(s->along, along, 1e-5f);
  return offset / s->across;
}

}  // namespace

TEST(RibbonShape, SpansRoundCornersWithArcs) {
  // With W = 2 a right angle is rounded with radius 2, so the arc runs from 2 before the vertex to
  // 2 after it, distance 8 to 12. An arc advances the distance by the two tangents it replaces, 4
  // here, not by its own length of about 3.14, so the total stays 10 + 10 = 20. A tangent takes at
  // most half of a neighboring segment: segments of 1 allow 0.5, and a segment of 2 between two
  // corners gives 1 to each.
  struct Case {
    const char* name;
    std::vector<Vec2f> centerline;
    std::vector<Span> spans;
    float total_length;
  };
  // Points 5e-6 apart count as one, so the repeat adds neither a span nor length. A turn of 180
  // degrees has no finite tangent length, so its vertex stays and the distance runs 10 out and 5
  // back.
  const Case cases[] = {
      {"straight", {{0, 0}, {10, 0}}, {line({0, 0}, {10, 0}, 0, 10)}, 10},
      {"right angle",
       {{0, 0}, {10, 0}, {10, 10}},
       {line({0, 0}, {8, 0}, 0, 8), arc({8, 2}, kPi / 2, {8, 0}, {10, 2}, 8, 12), line({10, 2}, {10, 10}, 12, 20)},
       20},
      {"left turn",
       {{0, 0}, {10, 0}, {10, -10}},
       {line({0, 0}, {8, 0}, 0, 8), arc({8, -2}, -kPi / 2, {8, 0}, {10, -2}, 8, 12),
        line({10, -2}, {10, -10}, 12, 20)},
       20},
      {"short segments limit the tangent",
       {{0, 0}, {1, 0}, {1, 1}},
       {line({0, 0}, {0.5f, 0}, 0, 0.5f), arc({0.5f, 0.5f}, kPi / 2, {0.5f, 0}, {1, 0.5f}, 0.5f, 1.5f),
        line({1, 0.5f}, {1, 1}, 1.5f, 2)},
       2},
      {"arcs meeting leave no line between them",
       {{0, 0}, {4, 0}, {4, 2}, {8, 2}},
       {line({0, 0}, {3, 0}, 0, 3), arc({3, 1}, kPi / 2, {3, 0}, {4, 1}, 3, 5),
        arc({5, 1}, -kPi / 2, {4, 1}, {5, 2}, 5, 7), line({5, 2}, {8, 2}, 7, 10)},
       10},
      {"straight-on vertices are cleaned away", {{0, 0}, {5, 0}, {10, 0}}, {line({0, 0}, {10, 0}, 0, 10)}, 10},
      {"near repeats are skipped", {{0, 0}, {10, 0}, {10, 5e-6f}}, {line({0, 0}, {10, 0}, 0, 10)}, 10},
      {"a reversal stays sharp",
       {{0, 0}, {10, 0}, {5, 0}},
       {line({0, 0}, {10, 0}, 0, 10), line({10, 0}, {5, 0}, 10, 15)},
       15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shape = build_ok(c.centerline);
    expect_spans(shape.spans(), c.spans);
    EXPECT_NEAR(shape.total_length(), c.total_length, 1e-5f);
    EXPECT_EQ(shape.span_bounds().size(), shape.spans().size());
    // Reach is the largest half width plus a slack of 0.0001; it is the same for all these paths
    // because the settings are.
    EXPECT_EQ(shape.reach(), 1.0001f);
  }
}

TEST(RibbonShape, BoxesAndBounds) {
  const auto shape = build_ok({{0, 0}, {10, 0}, {10, 10}});
  // An arc's box is the box of its whole circle.
  const float pad = 9.9999997e-5f;
  // These boxes hold the centerline, not the band: the first leg's box extends 0.0001 to either
  // side while the band extends 1, so a search through them has to add the half width itself.
  const std::vector<Bounds2f> boxes{
      {{0 - pad, 0 - pad}, {8 + pad, 0 + pad}},
      {{6 - pad, 0 - pad}, {10 + pad, 4 + pad}},
      {{10 - pad, 2 - pad}, {10 + pad, 10 + pad}},
  };
  ASSERT_EQ(shape.span_bounds().size(), boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    expect_near(shape.span_bounds()[i].min, boxes[i].min, 1e-6f);
    expect_near(shape.span_bounds()[i].max, boxes[i].max, 1e-6f);
  }
  EXPECT_EQ(shape.bounds(), (Bounds2f{{-3, -3}, {13, 13}}));
  // Bounds follow the points before cleaning.
  EXPECT_EQ(build_ok({{0, 0}, {10, 0}, {5, 0}, {5, 0}}).bounds(), (Bounds2f{{-3, -3}, {13, 3}}));
}

// Rows far from the band have no stretches; a corner's stretch ends where its
// arc's outer circle meets the row, not at the circle's box.
TEST(RibbonShape, RowStretchesHoldTheBandTightly) {
  const auto shape = build_ok({{0, 0}, {10, 0}, {10, 10}});
  struct Case {
    float y;
    std::vector<RowStretch> want;
  };
  // At y = 0 the corner's outer circle, center {8, 2} and radius 2 + 1, reaches sqrt(9 - 4) = 2.24
  // past x = 8, while its box would go on to 11. The left end at -1 comes from the round start.
  // Rows -1.5 and 11.5 pass half a unit outside the band.
  const Case cases[] = {
      {-1.5f, {}},
      {0.0f, {{-1.0, 8.0 + std::sqrt(5.0)}}},
      {5.0f, {{9.0, 11.0}}},
      {11.5f, {}},
  };
  // The first row expects no stretches, so this stale entry shows that row_stretches() replaces
  // what the vector held.
  std::vector<RowStretch> got{{1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    shape.row_stretches(c.y, got);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].from, c.want[i].from, 5e-3);
      EXPECT_NEAR(got[i].to, c.want[i].to, 5e-3);
    }
  }
  build_ok({}).row_stretches(0.0f, got);
  EXPECT_TRUE(got.empty());
}

TEST(RibbonShape, SamplesOfPlainShapes) {
  const auto straight = build_ok({{0, 0}, {10, 0}});
  const auto corner = build_ok({{0, 0}, {10, 0}, {10, 10}});
  const auto reversal = build_ok({{0, 0}, {10, 0}, {5, 0}});
  // The outer corner {10, 0} is 2.83 from the arc's center, 0.83 beyond its radius of 2, and
  // halfway through the turn, hence along 8 + 2 = 10. On the reversal, {7, 0} is at 7 going out
  // and at 10 + 3 = 13 coming back.
  struct Case {
    const char* name;
    const RibbonShape& shape;
    Vec2f point;
    std::optional<RibbonSample> expected;
  };
  // Across is positive toward +y when heading along +x, and the sign turns with the heading: on
  // the second leg, x = 10.5 gives -0.5. Past an end, along is clamped and across keeps just the
  // sideways part, so {11, 0} has across 0 although it is 1 away from the end.
  const Case cases[] = {
      {"above the middle", straight, {5, 0.5f}, RibbonSample{5, 0.5f, 2, 10}},
      {"below the middle", straight, {5, -0.5f}, RibbonSample{5, -0.5f, 2, 10}},
      {"on the edge", straight, {5, 1}, RibbonSample{5, 1, 2, 10}},
      {"outside the edge", straight, {5, 1.5f}, std::nullopt},
      {"in the round end", straight, {11, 0}, RibbonSample{10, 0, 2, 10}},
      {"past the round end", straight, {11.5f, 0}, std::nullopt},
      {"before the start", straight, {-0.5f, 0.5f}, RibbonSample{0, 0.5f, 2, 10}},
      {"outer corner", corner, {10, 0}, RibbonSample{10, -(2 * kSqrt2 - 2), 2, 20}},
      {"inner side of the corner", corner, {9, 1}, RibbonSample{10, 2 - kSqrt2, 2, 20}},
      {"on the second leg", corner, {10, 5}, RibbonSample{15, 0, 2, 20}},
      {"off the second leg", corner, {10.5f, 5}, RibbonSample{15, -0.5f, 2, 20}},
      {"far from the corner", corner, {3, 3}, std::nullopt},
      {"on both legs: the later wins", reversal, {7, 0}, RibbonSample{13, 0, 2, 15}},
      {"beside both legs: the later wins", reversal, {7, 0.5f}, RibbonSample{13, -0.5f, 2, 15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = c.shape.sample(c.point);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << (got ? debug(*got) : "None");
    if (!got) continue;
    EXPECT_NEAR(got->along, c.expected->along, 1e-5f);
    EXPECT_NEAR(got->across, c.expected->across, 1e-5f);
    EXPECT_EQ(got->width, c.expected->width);
    EXPECT_EQ(got->length, c.expected->length);
  }
}

TEST(RibbonShape, SamplesFollowTheArcAlongItsAngle) {
  // Along grows with the angle on an arc, whatever the arc's own length.
  const auto corner = build_ok({{0, 0}, {10, 0}, {10, 10}});
  // Distance on an arc is interpolated by angle: 15 degrees is a sixth of the quarter turn, so
  // along is 8 + 4 / 6. The angles 0 and 90 probe the joints, where line and arc must agree.
  for (float deg : {0.0f, 15.0f, 45.0f, 80.0f, 90.0f}) {
    const float a = deg * kPi / 180;
    const Vec2f on_arc{8 + 2 * std::sin(a), 2 - 2 * std::cos(a)};
    const auto s = corner.sample(on_arc);
    ASSERT_TRUE(s.has_value()) << deg;
    EXPECT_NEAR(s->along, 8 + 4 * deg / 90, 2e-5f) << deg;
    EXPECT_NEAR(s->across, 0, 2e-5f) << deg;
  }
}

TEST(RibbonShape, EmptyCenterlinesSampleNothing) {
  struct Case {
    const char* name;
    std::vector<Vec2f> centerline;
    Bounds2f bounds;
  };
  // No points give an inverted infinite box, which changes nothing when merged into another by min
  // and max. One point, or repeats within 5e-6, leave no span, so even the point itself samples
  // nothing, yet the bounds still follow the raw points.
  const Case cases[] = {
      {"empty", {}, {{kInf, kInf}, {-kInf, -kInf}}},
      {"one point", {{3, 4}}, {{0, 1}, {6, 7}}},
      {"repeats only", {{3, 4}, {3, 4}, {3.000005f, 4}}, {{0, 1}, {3.000005f + 3, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shape = build_ok(c.centerline);
    EXPECT_TRUE(shape.spans().empty());
    EXPECT_EQ(shape.total_length(), 0.0f);
    EXPECT_EQ(shape.bounds(), c.bounds);
    EXPECT_EQ(shape.sample({3, 4}), std::nullopt);
    EXPECT_EQ(shape.sample({0, 0}), std::nullopt);
  }
}

TEST(RibbonShape, NonPositiveSettingsSampleNothing) {
  struct Case {
    const char* name;
    RibbonParams params;
    RibbonStyle style;
  };
  const Case cases[] = {
      {"base width 0", {.base_width = 0, .pixel_scale = 2}, kPlainStyle},
      {"negative base width", {.base_width = -1, .pixel_scale = 2}, kPlainStyle},
      {"pixel scale 0", {.base_width = 2, .pixel_scale = 0}, kPlainStyle},
      {"width scale 0", kPlain, {.width_scale = 0, .min_pixels = 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shape = build_ok({{0, 0}, {10, 0}, {10, 10}}, c.params, c.style);
    // The spans are built even so: line, arc, line. The points below lie on the centerline, where
    // a band of positive width would hold them, and with width scale 0 the 1-pixel minimum does
    // not bring the band back.
    EXPECT_EQ(shape.spans().size(), 3u);
    for (Vec2f p : {Vec2f{0, 0}, Vec2f{5, 0}, Vec2f{10, 5}}) EXPECT_EQ(shape.sample(p), std::nullopt) << debug(p);
  }
}

TEST(RibbonShape, LocalWidths) {
  // Half widths read back at points half a half width off the centerline.
  const std::vector<Vec2f> straight{{0, 0}, {10, 0}};
  // Entry i is the full width i units before the end; values between entries are blended and the
  // last one is held back to the start. On a length of 10 this gives half widths of 2 at 10, 1.5
  // at 9.5 and 1 from 9 down.
  const std::vector<std::int32_t> four_two{4, 2};
  const std::vector<std::int32_t> none;

  struct Probe {
    float along, half_width;
  };
  // A taper's three values are the distance where it ends, its width, and the length of the ramp
  // to the base width. The ramp is eased by 3t² - 2t³: for {0, 4, 5} over base 1, along 1 is t =
  // 0.2, eased 0.104, so the width is 4 - 3 × 0.104 = 3.688 and its half 1.844.
  struct Case {
    const char* name;
    RibbonParams params;
    RibbonStyle style;
    float reach;
    std::vector<Probe> probes;
  };
  // The pixel floor is min_pixels / pixel_scale: 1.2 / 2 = 0.6 beats the scaled width 2 × 0.24 =
  // 0.48, giving a half width of 0.3. The narrowing tapers use 20 pixels per unit, which keeps the
  // floor at 0.05, well below their width of 0.5.
  const Case cases[] = {
      {"width list counted from the end",
       {.widths = four_two, .base_width = 2, .pixel_scale = 2},
       kPlainStyle,
       2.0001f,
       {{10, 2}, {9.5f, 1.5f}, {9, 1}, {4, 1}, {0, 1}}},
      {"taper ramp",
       {.taper = RibbonTaper{2, 0.5f, 4}, .base_width = 2, .pixel_scale = 20},
       kPlainStyle,
       1.0001f,
       {{1, 0.25f}, {2, 0.25f}, {4, 0.625f}, {6, 1}, {8, 1}}},
      {"taper step",
       {.taper = RibbonTaper{2, 0.5f, 1e-7f}, .base_width = 2, .pixel_scale = 20},
       kPlainStyle,
       1.0001f,
       {{1.9f, 0.25f}, {2, 1}, {3, 1}}},
      {"taper wider than the base",
       {.taper = RibbonTaper{0, 4, 5}, .base_width = 1, .pixel_scale = 2},
       kPlainStyle,
       2.0001f,
       {{1, 1.844f}, {5, 0.5f}}},
      {"an empty list hides the taper from the reach",
       {.taper = RibbonTaper{0, 4, 5}, .widths = none, .base_width = 1, .pixel_scale = 2},
       kPlainStyle,
       0.5001f,
       {{1, 1.844f}, {7, 0.5f}}},
      {"opening at the start",
       {.base_width = 2, .pixel_scale = 2, .start_length = 2},
       kPlainStyle,
       1.0001f,
       // 0.15 of the width at the start, held up by the 1-pixel floor.
       {{0, 0.25f}, {1, 0.575f}, {2, 1}, {6, 1}}},
      {"width scale and pixel floor",
       {.base_width = 2, .pixel_scale = 2},
       {.width_scale = 0.24f, .min_pixels = 1.2f},
       0.3001f,
       {{5, 0.3f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shape = build_ok(straight, c.params, c.style);
    EXPECT_NEAR(shape.reach(), c.reach, 1e-6f);
    for (const auto& p : c.probes) {
      // Stay inside the reach, which can be narrower than the band.
      const float offset = std::min(p.half_width, c.reach) * 0.5f;
      EXPECT_NEAR(half_width_at(shape, p.along, offset), p.half_width, 1e-4f) << "along " << p.along;
    }
  }

  // Beyond the reach nothing is measured, however wide the taper makes the band.
  const auto hidden = build_ok(straight, {.taper = RibbonTaper{0, 4, 5}, .widths = none, .base_width = 1, .pixel_scale = 2});
  // In both shapes the half width at along 1 is 1.844. A list, even an empty one, keeps the taper
  // out of the reach, which is then 0.5001 and cuts off 1.2; without a list the reach is 4 / 2
  // plus the slack.
  EXPECT_EQ(hidden.sample({1, 1.2f}), std::nullopt);
  const auto shown = build_ok(straight, {.taper = RibbonTaper{0, 4, 5}, .base_width = 1, .pixel_scale = 2});
  EXPECT_TRUE(shown.sample({1, 1.2f}).has_value());
}

TEST(RibbonShape, KeepsItsOwnWidthList) {
  std::vector<std::int32_t> widths{4, 2};
  const auto shape = build_ok({{0, 0}, {10, 0}}, {.widths = widths, .base_width = 2, .pixel_scale = 2});
  // Changing the source after the build tells a copy from a view: a view would now see widths of
  // 1, while the copy still gives 1.5 at 9.5.
  widths = {1, 1, 1};
  EXPECT_EQ(shape.widths(), (std::vector<std::int32_t>{4, 2}));
  EXPECT_NEAR(half_width_at(shape, 9.5f, 0.5f), 1.5f, 1e-5f);

  const std::vector<std::int32_t> empty;
  const auto with_empty = build_ok({{0, 0}, {10, 0}}, {.widths = empty});
  ASSERT_TRUE(with_empty.widths().has_value());
  EXPECT_TRUE(with_empty.widths()->empty());
  EXPECT_FALSE(build_ok({{0, 0}, {10, 0}}).widths().has_value());
}

TEST(WidthAt, RampAndStep) {
  struct Case {
    std::optional<RibbonTaper> taper;
    float along, width;
  };
  const RibbonTaper ramp{2, 0.5f, 4};
  const RibbonTaper step{2, 0.5f, 1.1920929e-7f};
  // These are full widths. At along 2 the ramp still gives the taper's 0.5 while the step already
  // gives the base 2. At 4 the ramp is halfway, 0.5 + 1.5 × 0.5 = 1.25, which a float holds
  // exactly.
  const Case cases[] = {
      {std::nullopt, 3, 2}, {ramp, 0, 0.5f}, {ramp, 2, 0.5f}, {ramp, 4, 1.25f}, {ramp, 6, 2},
      {ramp, 9, 2},         {step, 1.9f, 0.5f}, {step, 2, 2},  {step, 2.1f, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(width_at(2, c.taper, c.along), c.width) << c.along;
}

TEST(RibbonShape, SegmentedBandsPinchAndClose) {
  const auto shape = build_ok({{0, 0}, {10, 0}}, {.base_width = 1, .pixel_scale = 10},
                              {.segmented = true,
                               .segment_period = 2,
                               .pinch_floor = 0.12f,
                               .pinch_length = 0.25f,
                               .end_length = 0.65f,
                               .width_scale = 1,
                               .min_pixels = 1});
  struct Probe {
    float along, half_width;
  };
  // Pinches sit at multiples of the period and narrow the half width of 0.5 to 0.12 of itself,
  // 0.06, just above the pixel floor of 0.05. At 6.125, half of pinch_length past a pinch, the
  // factor is 0.12 + 0.88 × 0.5 = 0.56, hence 0.28. Within 0.65 of either end the band closes
  // linearly.
  const Probe probes[] = {
      {5, 0.5f},     {2, 0.06f},    {4, 0.06f},         {6, 0.06f}, {8, 0.06f},
      {6.125f, 0.28f}, {9.9f, 0.1f / 0.65f * 0.5f}, {0.1f, 0.1f / 0.65f * 0.5f}, {1, 0.5f},
  };
  for (const auto& p : probes) {
    EXPECT_NEAR(half_width_at(shape, p.along, p.half_width * 0.5f), p.half_width, 2e-5f) << "along " << p.along;
  }
  // With an opening at the start the pixel floor holds the band up, yet the
  // closing end, taken from the width before the opening, stays wider.
  const auto opening = build_ok({{0, 0}, {10, 0}}, {.base_width = 1, .pixel_scale = 10, .start_length = 2},
                                {.segmented = true, .width_scale = 1, .min_pixels = 1});
  // At 0.1 the opening factor 0.1925 times the closing factor 0.154 leaves a half width of 0.015,
  // so the floor of 0.05 takes over; the closing alone would allow 0.077. At 0.5 the product is
  // above the floor and stands.
  EXPECT_NEAR(half_width_at(opening, 0.1f, 0.02f), 0.05f, 2e-5f);
  EXPECT_NEAR(half_width_at(opening, 0.5f, 0.05f), (0.5f / 2 * 0.85f + 0.15f) * (0.5f / 0.65f) * 0.5f, 2e-5f);

  // Both ends close to nothing: only points on the centerline remain.
  for (float end : {0.0f, 10.0f}) {
    const auto on = shape.sample({end, 0});
    ASSERT_TRUE(on.has_value()) << end;
    // The half width is 0 here, so a plain division would be 0 / 0; this comparison fails on NaN
    // as well.
    EXPECT_EQ(on->across, 0.0f);
    EXPECT_EQ(shape.sample({end, 0.001f}), std::nullopt) << end;
  }
}

TEST(RibbonShape, RefusesMoreSpansThanTheGridCanNumber) {
  // A zigzag of n points rounds every corner: 2n - 3 spans.
  auto zigzag = [](std::size_t n) {
    std::vector<Vec2f> points;
    for (std::size_t i = 0; i < n; ++i) points.push_back({float(i), float(i % 2)});
    return points;
  };
  // A base width of 0.1 keeps the tangents far shorter than half of each 1.41-long segment. With a
  // wide ribbon the arcs would meet, the lines between them would vanish and the count of 2n - 3
  // would not hold.
  const RibbonParams thin{.base_width = 0.1f, .pixel_scale = 100};
  const RibbonStyle style{.width_scale = 1, .min_pixels = 1};

  // The count is odd for any n, so the zigzag steps over the limit of 65536 itself: 65535 spans
  // here, 65537 with one more point.
  const auto fits = RibbonShape::build(zigzag(32769), thin, style);
  ASSERT_TRUE(fits.has_value()) << fits.error().message();
  EXPECT_EQ(fits->spans().size(), 65535u);
  const auto last = fits->sample({32768, 0});
  ASSERT_TRUE(last.has_value());
  EXPECT_NEAR(last->along, fits->total_length(), 1e-2f);

  const auto refused = RibbonShape::build(zigzag(32770), thin, style);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (GeometryLimitError{GeometryLimitError::Kind::Spans, 65537, 65536}));
  EXPECT_EQ(refused.error().message(), "too many ribbon spans: 65537 (at most 65536)");
}

TEST(RibbonShape, SamplesAreBitExactOnAnIrregularPath) {
  // Oblique segments, arcs of both turns, a width list, an opening and the
  // segmented style: the results below are those of single-precision
  // arithmetic in the documented order. A tolerance would let a reordered
  // or precomputed expression (a reciprocal for a division, a fused
  // multiply-add) slip through; the pixels it moves are what players see.
  const std::vector<Vec2f> centerline{{0.3f, 0.7f}, {5.1f, 2.2f}, {7.9f, -3.3f}, {2.2f, -1.1f}};
  const std::vector<std::int32_t> widths{3, 2, 2, 1};
  struct Probe {
    Vec2f point;
    float along, across;
  };
  struct Case {
    const char* name;
    RibbonParams params;
    RibbonStyle style;
    std::vector<Span> spans;
    std::vector<Probe> probes;
  };
  // The second corner's tangent is limited to half the last segment, about 3.05, so its arc is the
  // same in both cases. The first corner's tangent follows the base width, about 1.27 for 1.5 and
  // 1.10 for 1.3, and is not shrunk by the width scale of 0.5.
  const Case cases[] = {
      {"width list with an opening",
       {.widths = widths, .base_width = 1.5f, .pixel_scale = 8, .start_length = 1.5f},
       {.width_scale = 0.5f, .min_pixels = 1.1f},
       {line({0x1.333334p-2f, 0x1.666666p-1f}, {0x1.f20146p+1f, 0x1.d274p+0f}, 0, 0x1.e1862p+1f),
        arc({0x1.15a30cp+2f, 0x1.8fbb3p-2f}, -0x1.671d12p+0f, {0x1.f20146p+1f, 0x1.d274p+0f},
            {0x1.6b3044p+2f, 0x1.1225aap+0f}, 0x1.e1862p+1f, 0x1.92f074p+2f),
        line({0x1.6b3044p+2f, 0x1.1225aap+0f}, {0x1.a0e5fcp+2f, -0x1.27b7bp-1f}, 0x1.92f074p+2f, 0x1.04a9acp+3f),
        arc({0x1.5e2ap+2f, -0x1.1bc10ap+0f}, -0x1.347c2ap+1f, {0x1.a0e5fcp+2f, -0x1.27b7bp-1f},
            {0x1.433334p+2f, -0x1.199998p+1f}, 0x1.04a9acp+3f, 0x1.c82d6p+3f),
        line({0x1.433334p+2f, -0x1.199998p+1f}, {0x1.19999ap+1f, -0x1.19999ap+0f}, 0x1.c82d6p+3f, 0x1.14f79ep+4f)},
       {{{0x1.28f9e8p+2f, 0x1.036954p+1f}, 0x1.28e414p+2f, 0x1.4fc8cp-1f},
        {{0x1.5f4a32p+1f, 0x1.a25c38p+0f}, 0x1.4e5096p+1f, 0x1.4cf42ep-1f},
        {{0x1.8be4d8p+2f, -0x1.260214p+1f}, 0x1.7e61e6p+3f, 0x1.bbcedp-1f},
        {{0x1.4fd64ep+1f, -0x1.4d906p+0f}, 0x1.0d7912p+4f, 0x1.d95018p-5f},
        {{0x1.33312p+2f, 0x1.95eda8p+0f}, 0x1.3e66fp+2f, -0x1.bfb156p-1f},
        {{0x1.dcb1d2p+1f, 0x1.ee7ba8p+0f}, 0x1.d15d2ap+1f, 0x1.3bbbdp-1f},
        {{0x1.a73b84p+2f, -0x1.8e642p-2f}, 0x1.00b93cp+3f, 0x1.63caecp-1f},
        {{0x1.9aae2p+2f, -0x1.737a4p-1f}, 0x1.0ba702p+3f, -0x1.330f6p-1f}}},
      {"segmented",
       {.base_width = 1.3f, .pixel_scale = 7},
       {.segmented = true, .width_scale = 1, .min_pixels = 1.1f},
       {line({0x1.333334p-2f, 0x1.666666p-1f}, {0x1.035278p+2f, 0x1.df5a4cp+0f}, 0, 0x1.f725c6p+1f),
        arc({0x1.1c237cp+2f, 0x1.43675p-1f}, -0x1.671d12p+0f, {0x1.035278p+2f, 0x1.df5a4cp+0f},
            {0x1.66488ep+2f, 0x1.38bp+0f}, 0x1.f725c6p+1f, 0x1.8820ap+2f),
        line({0x1.66488ep+2f, 0x1.38bp+0f}, {0x1.a0e5fcp+2f, -0x1.27b7bp-1f}, 0x1.8820ap+2f, 0x1.04a9acp+3f),
        arc({0x1.5e2ap+2f, -0x1.1bc10ap+0f}, -0x1.347c2ap+1f, {0x1.a0e5fcp+2f, -0x1.27b7bp-1f},
            {0x1.433334p+2f, -0x1.199998p+1f}, 0x1.04a9acp+3f, 0x1.c82d6p+3f),
        line({0x1.433334p+2f, -0x1.199998p+1f}, {0x1.19999ap+1f, -0x1.19999ap+0f}, 0x1.c82d6p+3f, 0x1.14f79ep+4f)},
       {{{0x1.b5ac0ep+1f, 0x1.48061p+0f}, 0x1.934adap+1f, -0x1.27ce0ap-1f},
        {{0x1.cd422ep+1f, -0x1.faf8fp-1f}, 0x1.00a624p+4f, -0x1.decc3ap-1f},
        {{0x1.881fa8p+2f, -0x1.3d0abp-1f}, 0x1.003b06p+3f, -0x1.1e9de4p-1f},
        {{0x1.948cbp+2f, 0x1.0e91ap-2f}, 0x1.d3b622p+2f, 0x1.4ac4bap-2f},
        {{0x1.2742fcp+2f, 0x1.df3ed8p+0f}, 0x1.27deap+2f, -0x1.35a906p-4f},
        {{0x1.67e4cap+1f, 0x1.80cf88p+0f}, 0x1.518608p+1f, 0x1.b78cdap-6f},
        {{0x1.85464p+2f, -0x1.189774p+1f}, 0x1.80a42cp+3f, 0x1.3fd322p-2f},
        {{0x1.59350ep+1f, -0x1.41ff84p+0f}, 0x1.0ca3fap+4f, -0x1.447a22p-4f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shape = build_ok(centerline, c.params, c.style);
    expect_spans(shape.spans(), c.spans);
    EXPECT_EQ(shape.total_length(), 0x1.14f79ep+4f);
    for (const auto& p : c.probes) {
      const auto got = shape.sample(p.point);
      ASSERT_TRUE(got.has_value()) << debug(p.point);
      EXPECT_EQ(got->along, p.along) << debug(p.point);
      EXPECT_EQ(got->across, p.across) << debug(p.point);
    }
  }
}
