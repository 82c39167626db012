// RibbonShape::sample against a plain reference: every candidate of the
// point's grid cell measured in list order, with atan2, sine and cosine on
// every arc, exactly as the documented rule reads. The shape's own sampling
// skips work by bounds and precomputed terms; over many random shapes and
// points, including the awkward ones, every field must agree to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qartore/core/numbers.hpp"
#include "qartore/core/ribbon.hpp"

using namespace qartore::core;
using geometry_detail::nan_clamp;
using geometry_detail::nan_max;
using geometry_detail::nan_min;

namespace {

constexpr float kReferenceInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kEps = 1.1920929e-7f;

float dot(Vec2f a, Vec2f b) { return a.x * b.x + a.y * b.y; }
float cross(Vec2f a, Vec2f b) { return a.x * b.y - a.y * b.x; }
float length(Vec2f v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float mix(float from, float to_minus_from, float u) { return from + to_minus_from * (u * u) * (3.0f - 2.0f * u); }

float reference_half_width(const RibbonShape& shape, float along) {
  const float rem = shape.total_length() - along;
  float w = 0.0f;
  if (shape.widths() && !shape.widths()->empty()) {
    const std::vector<std::int32_t>& list = *shape.widths();
    const std::size_t last = list.size() - 1;
    const float x = nan_clamp(rem, 0.0f, static_cast<float>(last));
    const std::size_t i = std::min(static_cast<std::size_t>(x), last);
    const float f = x - static_cast<float>(i);
    const std::size_t j = std::min(i + 1, last);
    w = mix(static_cast<float>(list[i]), static_cast<float>(wrapping_sub(list[j], list[i])), f);
  } else {
    w = width_at(shape.base_width(), shape.taper(), along);
  }
  float opened = w;
  if (shape.start_length() > 0.0f && along < shape.start_length()) {
    opened = nan_min(nan_max(along / shape.start_length(), 0.0f) * 0.85f + 0.15f, 1.0f) * w;
  }
  const RibbonStyle& style = shape.style();
  const float floor_width = style.min_pixels / shape.pixel_scale();
  if (!style.segmented) return 0.5f * nan_max(style.width_scale * opened, floor_width);
  const float base = shape.base_width();
  const float period = nan_max(style.segment_period * base, kEps);
  const float pinch_span = nan_max(style.pinch_length * base, kEps);
  const float end_span = nan_max(style.end_length * base, kEps);
  float r = std::fmod(rem, period);
  if (r < 0.0f) r = r + period;
  const float to_pinch = nan_min(r, period - r);
  const float pinch = style.pinch_floor + (1.0f - style.pinch_floor) * nan_min(to_pinch / pinch_span, 1.0f);
  const float factor =
      nan_min(nan_min(pinch, nan_clamp(rem / end_span, 0.0f, 1.0f)), nan_clamp(along / end_span, 0.0f, 1.0f));
  const float h1 = 0.5f * nan_max(style.width_scale * opened * factor, floor_width);
  const float h2 = 0.5f * w * nan_clamp(nan_min(along, rem) / end_span, 0.0f, 1.0f);
  return nan_min(h1, h2);
}

std::optional<RibbonSample> reference_sample(const RibbonShape& shape, Vec2f p) {
  if (shape.spans().empty() || shape.base_width() <= 0.0f || shape.pixel_scale() <= 0.0f ||
      shape.style().width_scale <= 0.0f) {
    return std::nullopt;
  }
  const float reach_sq = shape.reach() * shape.reach();
  float best = kReferenceInf;
  float along = 0.0f;
  float offset = 0.0f;
  for (std::uint16_t index : shape.grid().candidates(p)) {
    const Bounds2f& box = shape.span_bounds()[index];
    const float lx = box.min.x - p.x, hx = p.x - box.max.x;
    const float ly = box.min.y - p.y, hy = p.y - box.max.y;
    const float mx = lx > hx ? lx : hx;
    const float my = ly > hy ? ly : hy;
    const float ex = mx > 0.0f ? mx : 0.0f;
    const float ey = my > 0.0f ? my : 0.0f;
    if (ex * ex + ey * ey > (best < reach_sq ? best : reach_sq)) continue;
    const Span& s = shape.spans()[index];
    float t = 0.0f;
    Vec2f q;
    Vec2f tau;
    if (s.kind == Span::Kind::Line) {
      const Vec2f d = s.end - s.start;
      t = nan_clamp(dot(p - s.start, d) / dot(d, d), 0.0f, 1.0f);
      q = s.start + d * t;
      const float len = length(d);
      tau = {d.x / len, d.y / len};
    } else {
      const Vec2f rho = s.start - s.center;
      const Vec2f delta = p - s.center;
      t = std::atan2(cross(rho, delta), dot(rho, delta)) / s.sweep;
      if (!(t >= 0.0f && t <= 1.0f)) t = length(p - s.start) < length(p - s.end) ? 0.0f : 1.0f;
      const float angle = s.sweep * t;
      const float sn = std::sin(angle);
      const float cs = std::cos(angle);
      const Vec2f turned{rho.x * cs - rho.y * sn, rho.x * sn + rho.y * cs};
      q = s.center + turned;
      const float g = std::copysign(1.0f, s.sweep);
      const float len = length(turned);
      tau = {g * -turned.y / len, g * turned.x / len};
    }
    const Vec2f e = p - q;
    const float dd = e.x * e.x + e.y * e.y;
    if (dd <= best) {
      along = s.start_along + t * (s.end_along - s.start_along);
      offset = tau.x * e.y - tau.y * e.x;
      best = dd;
    }
  }
  if (best == kReferenceInf) return std::nullopt;
  const float h = reference_half_width(shape, along);
  if (!(best <= h * h)) return std::nullopt;
  const float across = h > 0.0f ? nan_clamp(offset / h, -1.0f, 1.0f) : 0.0f;
  return RibbonSample{along, across, shape.base_width(), shape.total_length()};
}

std::string bits(float v) { return std::to_string(std::bit_cast<std::uint32_t>(v)); }

// Empty when both agree in presence and in every field's bits.
std::string difference(const std::optional<RibbonSample>& got, const std::optional<RibbonSample>& want) {
  if (got.has_value() != want.has_value()) return got ? "sampled, reference says none" : "none, reference sampled";
  if (!got) return {};
  const float g[] = {got->along, got->across, got->width, got->length};
  const float w[] = {want->along, want->across, want->width, want->length};
  const char* names[] = {"along", "across", "width", "length"};
  for (int i = 0; i < 4; ++i) {
    if (std::bit_cast<std::uint32_t>(g[i]) != std::bit_cast<std::uint32_t>(w[i])) {
      return std::string(names[i]) + " bits " + bits(g[i]) + ", reference " + bits(w[i]);
    }
  }
  return {};
}

struct Generator {
  std::mt19937 rng;
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // Lattice walks like the game's (exact ties between legs), free walks with
  // turns of both signs, short steps, repeats and reversals.
  std::vector<Vec2f> centerline(Vec2f origin) {
    std::vector<Vec2f> points{origin};
    const int n = 2 + below(40);
    const bool lattice = below(2) == 0;
    float heading = uniform(-3.2f, 3.2f);
    for (int i = 1; i < n; ++i) {
      Vec2f step;
      if (lattice) {
        const Vec2f dirs[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        step = dirs[below(4)] * static_cast<float>(1 + below(3));
      } else {
        switch (below(8)) {
          case 0: step = {0, 0}; break;                                           // a repeat
          case 1: heading += 3.14159265f; step = {std::cos(heading), std::sin(heading)}; break;  // reversal
          case 2: heading += uniform(-3.2f, 3.2f); step = Vec2f{std::cos(heading), std::sin(heading)} * 0.05f; break;
          default:
            heading += uniform(-1.6f, 1.6f);
            step = Vec2f{std::cos(heading), std::sin(heading)} * uniform(0.2f, 4.0f);
        }
      }
      points.push_back(points.back() + step);
    }
    return points;
  }

  RibbonParams params(std::vector<std::int32_t>& widths) {
    RibbonParams params{.base_width = uniform(0.3f, 6.0f), .pixel_scale = uniform(0.5f, 8.0f)};
    if (below(3) == 0) {
      widths.clear();
      for (int i = below(30); i > 0; --i) widths.push_back(1 + below(8));
      params.widths = widths;
    }
    if (below(3) == 0) params.taper = RibbonTaper{uniform(0.0f, 10.0f), uniform(0.2f, 8.0f), uniform(0.0f, 4.0f)};
    if (below(2) == 0) params.start_length = uniform(0.0f, 4.0f);
    return params;
  }

  RibbonStyle style() {
    RibbonStyle style;
    style.segmented = below(3) == 0;
    style.width_scale = below(2) == 0 ? 1.0f : uniform(0.2f, 1.5f);
    style.min_pixels = uniform(0.5f, 2.0f);
    return style;
  }

  // Random points near the shape, and points placed where rounding decides:
  // span ends, arc centres, midpoints between spans, the grid's cell and part
  // borders (and the floats next to them), off the grid, NaN and infinities.
  std::vector<Vec2f> points(const RibbonShape& shape) {
    std::vector<Vec2f> out;
    const Bounds2f b = shape.bounds();
    const auto next = [](Vec2f p, float toward) {
      return Vec2f{std::nextafter(p.x, toward), std::nextafter(p.y, toward)};
    };
    const auto& spans = shape.spans();
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const Span& s = spans[i];
      for (Vec2f p : {s.start, s.end, (s.start + s.end) * 0.5f}) {
        out.push_back(p);
        out.push_back(next(p, kReferenceInf));
        out.push_back(next(p, -kReferenceInf));
      }
      if (s.kind == Span::Kind::Arc) {
        out.push_back(s.center);
        const Vec2f rho = s.start - s.center;
        for (float k : {-1.0f, 0.5f, 2.0f}) out.push_back(s.center + rho * k);
        // Behind the centre, outside the sweep and (nearly) as far from
        // either end: which end is nearer is decided by the last bits.
        const Vec2f back = s.center - (s.start + s.end) * 0.5f;
        for (float k : {1.0f, 3.0f}) {
          const Vec2f p = s.center + back * k;
          out.push_back(p);
          out.push_back(next(p, kReferenceInf));
          out.push_back(next(p, -kReferenceInf));
          out.push_back({std::nextafter(p.x, kReferenceInf), p.y});
          out.push_back({p.x, std::nextafter(p.y, -kReferenceInf)});
        }
      }
      const Span& o = spans[static_cast<std::size_t>(below(static_cast<int>(spans.size())))];
      out.push_back((s.start + o.end) * 0.5f);
      out.push_back((s.end + o.start) * 0.5f);
    }
    const SegmentBuckets& grid = shape.grid();
    for (int i = 0; i < 40; ++i) {
      const float fx = static_cast<float>(below(4 * grid.cols() + 3) - 1) * 0.25f;
      const float fy = static_cast<float>(below(4 * grid.rows() + 3) - 1) * 0.25f;
      const Vec2f p{grid.origin().x + fx * grid.cell(), grid.origin().y + fy * grid.cell()};
      out.push_back(p);
      out.push_back(next(p, kReferenceInf));
      out.push_back(next(p, -kReferenceInf));
    }
    if (std::isfinite(b.min.x) && std::isfinite(b.max.x)) {
      const Vec2f size = b.max - b.min;
      for (int i = 0; i < 300; ++i) out.push_back({b.min.x + uniform(-0.1f, 1.1f) * size.x, b.min.y + uniform(-0.1f, 1.1f) * size.y});
      // A half-unit lattice: on lattice walks many of these lie equally far
      // from two legs.
      for (int i = 0; i < 100; ++i) {
        out.push_back({std::round(b.min.x) + 0.5f * static_cast<float>(below(static_cast<int>(2 * size.x) + 1)),
                       std::round(b.min.y) + 0.5f * static_cast<float>(below(static_cast<int>(2 * size.y) + 1))});
      }
    }
    for (Vec2f p : {Vec2f{kNaN, 0}, Vec2f{0, kNaN}, Vec2f{kNaN, kNaN}, Vec2f{kReferenceInf, 0}, Vec2f{0, -kReferenceInf},
                    Vec2f{kReferenceInf, kReferenceInf}, Vec2f{-kReferenceInf, kReferenceInf}, Vec2f{1e30f, -1e30f}}) {
      out.push_back(p);
    }
    return out;
  }
};

// Whether `x` lies in one of the stretches, which must rise and stay apart.
bool in_stretches(const std::vector<RowStretch>& stretches, float x) {
  for (std::size_t i = 1; i < stretches.size(); ++i) {
    if (!(stretches[i - 1].to < stretches[i].from)) return false;
  }
  return std::ranges::any_of(stretches, [&](const RowStretch& s) { return s.from <= x && x <= s.to; });
}

// Besides the samples (and the row walker's `locate_in_part`): a point whose
// grid part lists no span, or that lies outside its row's stretches, is
// outside, and part indices never fall as a coordinate rises, as callers
// passing runs of empty parts rely on.
void expect_same_everywhere(const RibbonShape& shape, Generator& gen, const std::string& name) {
  std::vector<RowStretch> stretches;
  for (Vec2f p : gen.points(shape)) {
    const std::optional<RibbonSample> expected = reference_sample(shape, p);
    shape.row_stretches(p.y, stretches);
    if (expected && !in_stretches(stretches, p.x)) {
      ADD_FAILURE() << name << " at (" << bits(p.x) << ", " << bits(p.y) << ") = " << debug(p)
                    << ": inside, yet outside its row's stretches";
      return;
    }
    const std::int32_t column = shape.part_column(p.x), row = shape.part_row(p.y);
    // A row walker's query gives the same answer but the offset across.
    std::optional<RibbonSample> located = expected;
    if (located) located->across = 0.0f;
    std::string diff = difference(shape.sample(p), expected);
    if (const std::string d = difference(shape.locate_in_part(p, row, column), located); diff.empty() && !d.empty())
      diff = "located: " + d;
    const bool unlisted = shape.next_listed_part(row, column) != column;
    const float inf = std::numeric_limits<float>::infinity();
    const bool falls = std::isfinite(p.x) && std::isfinite(p.y) &&
                       (shape.part_column(std::nextafter(p.x, inf)) < column ||
                        shape.part_row(std::nextafter(p.y, inf)) < row);
    if (!diff.empty() || (unlisted && expected) || falls) {
      ADD_FAILURE() << name << " at (" << bits(p.x) << ", " << bits(p.y) << ") = " << debug(p) << ": " << diff
                    << (unlisted && expected ? " inside an unlisted part" : "") << (falls ? " part index falls" : "");
      return;
    }
  }
}

TEST(RibbonShapeReference, RandomShapesSampleToTheBit) {
  Generator gen{std::mt19937(20261213)};
  std::vector<std::int32_t> widths;
  // Small coordinates as the game uses, then far from the origin where one
  // unit in the last place outgrows the boxes' padding.
  for (const float scale : {1.0f, 1000.0f, 200000.0f}) {
    for (int i = 0; i < 300; ++i) {
      const Vec2f origin{gen.uniform(-scale, scale), gen.uniform(-scale, scale)};
      const std::vector<Vec2f> centerline = gen.centerline(origin);
      const RibbonParams params = gen.params(widths);
      const RibbonStyle style = gen.style();
      const auto shape = RibbonShape::build(centerline, params, style);
      ASSERT_TRUE(shape.has_value());
      expect_same_everywhere(*shape, gen, "shape " + std::to_string(i) + " at scale " + std::to_string(scale));
    }
  }
}

TEST(RibbonShapeReference, HandPickedShapesSampleToTheBit) {
  // Reversals and U-turns (points on both legs, or midway between them),
  // corners of both turns, a near-reversal that stays sharp, and a single
  // zero-length step.
  const std::vector<std::vector<Vec2f>> centerlines{
      {{0, 0}, {10, 0}, {5, 0}},
      {{0, 0}, {10, 0}, {10, 2}, {0, 2}},
      {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 3}},
      {{0, 0}, {10, 0}, {0, 0.0001f}},
      {{3, 4}, {3, 4}, {6, 4}},
      {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 1}},
  };
  Generator gen{std::mt19937(7)};
  const RibbonParams plain{.base_width = 2, .pixel_scale = 2};
  for (std::size_t i = 0; i < centerlines.size(); ++i) {
    for (const bool segmented : {false, true}) {
      const auto shape = RibbonShape::build(centerlines[i], plain, {.segmented = segmented, .min_pixels = 1});
      ASSERT_TRUE(shape.has_value());
      expect_same_everywhere(*shape, gen, "centerline " + std::to_string(i));
    }
    // A present empty width list hides a wider taper from the reach: spans
    // beyond the reach still decide samples.
    const std::vector<std::int32_t> none;
    const RibbonParams hidden{.taper = RibbonTaper{100, 6, 1}, .widths = none, .base_width = 2, .pixel_scale = 2};
    const auto shape = RibbonShape::build(centerlines[i], hidden, {.min_pixels = 1});
    ASSERT_TRUE(shape.has_value());
    expect_same_everywhere(*shape, gen, "hidden taper, centerline " + std::to_string(i));
  }
}

TEST(RibbonShapeReference, LargeGridsSplitTheirCellsLessAndStillSampleToTheBit) {
  // A narrow band spread over a grid of more than 2^18 and more than 2^20
  // cells: its cells split in two, then not at all, and the parts list the
  // same spans the per-part test would.
  Generator gen{std::mt19937(11)};
  const RibbonParams narrow{.base_width = 0.5f, .pixel_scale = 2};
  for (const auto& [side, split] : {std::pair{600.0f, 2}, std::pair{1100.0f, 1}}) {
    const std::vector<Vec2f> centerline{{0, 0}, {side, 0}, {side, side}, {side * 0.5f, side * 0.5f + 0.25f}};
    for (const bool segmented : {false, true}) {
      const auto shape = RibbonShape::build(centerline, narrow, {.segmented = segmented, .min_pixels = 1});
      ASSERT_TRUE(shape.has_value());
      EXPECT_EQ(shape->part_columns(), shape->grid().cols() * split) << "side " << side;
      expect_same_everywhere(*shape, gen, "side " + std::to_string(side));
    }
  }
}

}  // namespace
