// Contents: building (cleaning the centerline, spans with rounded corners,
// boxes, grid) and sampling (nearest span, local width, half width).
#include "qartore/core/ribbon.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "qartore/core/numbers.hpp"

namespace qartore::core {

using geometry_detail::nan_clamp;
using geometry_detail::nan_max;
using geometry_detail::nan_min;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;      // 2^-23
constexpr float kTiny = 9.9999997e-6f;         // 0.00001: repeats, straight-on turns
constexpr float kBoxPad = 9.9999997e-5f;       // 0.0001
constexpr float kMaxTurn = 3.1414928f;         // π − 0.0001: sharper turns stay corners
constexpr float kInfinity = std::numeric_limits<float>::infinity();

float dot(Vec2f a, Vec2f b) { return a.x * b.x + a.y * b.y; }
float cross(Vec2f a, Vec2f b) { return a.x * b.y - a.y * b.x; }
float length(Vec2f v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float sign(float v) { return std::copysign(1.0f, v); }

// Drops repeats (closer than kTiny to the point kept before) and vertices over
// which the path runs straight on; reversals stay.
std::vector<Vec2f> clean_centerline(std::span<const Vec2f> centerline) {
  std::vector<Vec2f> q;
  q.reserve(centerline.size());
  for (Vec2f p : centerline) {
    if (q.empty()) {
      q.push_back(p);
      continue;
    }
    if (length(p - q.back()) < kTiny) continue;
    while (q.size() >= 2) {
      const Vec2f ahead = p - q[q.size() - 1];
      const Vec2f back = q[q.size() - 1] - q[q.size() - 2];
      const float along = dot(ahead, back);
      if (along <= 0.0f) break;
      const float turn = std::atan2(ahead.y * back.x - ahead.x * back.y, along);
      if (std::fabs(turn) > kTiny) break;
      q.pop_back();
    }
    q.push_back(p);
  }
  return q;
}

Span line_span(Vec2f from, Vec2f to, float from_along, float to_along) {
  return Span{Span::Kind::Line, {}, 0.0f, from, to, from_along, to_along};
}

// Straight spans between corners rounded with arcs of radius up to `radius`
// (shorter where the segments are short). Distances along are those of the
// unrounded centerline: an arc covers the two tangent stretches it replaces.
std::vector<Span> make_spans(const std::vector<Vec2f>& q, float radius) {
  std::vector<Span> spans;
  const std::size_t n = q.size();
  if (n < 2) return spans;
  spans.reserve(2 * n - 3);
  float s = 0.0f;
  Vec2f start = q[0];
  float start_s = 0.0f;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const Vec2f d0 = q[i] - q[i - 1];
    const Vec2f d1 = q[i + 1] - q[i];
    const float l0 = length(d0);
    const float l1 = length(d1);
    s = s + l0;
    const Vec2f u0 = d0 * (1.0f / l0);
    const Vec2f u1 = d1 * (1.0f / l1);
    const float theta = std::atan2(cross(u0, u1), dot(u0, u1));
    const float turn = std::fabs(theta);
    if (turn >= kTiny && turn <= kMaxTurn) {
      const float t = std::tan(turn * 0.5f);
      const float k = nan_min(nan_min(radius * t, l0 * 0.5f), l1 * 0.5f);
      const Vec2f t0 = q[i] - u0 * k;
      const Vec2f t1 = q[i] + u1 * k;
      if (length(t0 - start) > kTiny) spans.push_back(line_span(start, t0, start_s, s - k));
      const float r = sign(theta) * k / t;
      const Vec2f center{t0.x - r * u0.y, t0.y + r * u0.x};
      spans.push_back(Span{Span::Kind::Arc, center, theta, t0, t1, s - k, s + k});
      start = t1;
      start_s = s + k;
    } else {
      if (length(q[i] - start) > kTiny) spans.push_back(line_span(start, q[i], start_s, s));
      start = q[i];
      start_s = s;
    }
  }
  if (length(q[n - 1] - start) > kTiny) {
    s = s + length(q[n - 1] - q[n - 2]);
    spans.push_back(line_span(start, q[n - 1], start_s, s));
  }
  return spans;
}

// An arc's box is that of its whole circle.
Bounds2f span_box(const Span& span) {
  Vec2f lo = nan_min(span.start, span.end);
  Vec2f hi = nan_max(span.start, span.end);
  if (span.kind == Span::Kind::Arc) {
    const float rho = length(span.start - span.center);
    lo = nan_min(lo, span.center - Vec2f{rho, rho});
    hi = nan_max(hi, span.center + Vec2f{rho, rho});
  }
  return {lo - Vec2f{kBoxPad, kBoxPad}, hi + Vec2f{kBoxPad, kBoxPad}};
}

// The span's own box in exact arithmetic: its ends and, for an arc, the
// points of its circle farthest along each axis that its sweep passes. An
// axis point within a small angle of an end counts as passed, which only
// widens the box.
struct OwnBox {
  double min_x, min_y, max_x, max_y;
};
OwnBox own_box(const Span& span) {
  OwnBox b{std::min(double(span.start.x), double(span.end.x)), std::min(double(span.start.y), double(span.end.y)),
           std::max(double(span.start.x), double(span.end.x)), std::max(double(span.start.y), double(span.end.y))};
  if (span.kind != Span::Kind::Arc) return b;
  const double cx = span.center.x, cy = span.center.y;
  const double dx = double(span.start.x) - cx, dy = double(span.start.y) - cy;
  const double radius = std::hypot(dx, dy);
  const double from = std::atan2(dy, dx);
  const double sweep = span.sweep;
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kAngleMargin = 1e-3;
  for (int quarter = 0; quarter < 4; ++quarter) {
    double turn = std::remainder(quarter * (kPi / 2.0) - from, 2.0 * kPi);
    if (sweep < 0.0) turn = -turn;
    if (turn < -kAngleMargin) turn += 2.0 * kPi;
    if (!(turn <= std::fabs(sweep) + kAngleMargin)) continue;
    const double px = cx + (quarter == 0 ? radius : quarter == 2 ? -radius : 0.0);
    const double py = cy + (quarter == 1 ? radius : quarter == 3 ? -radius : 0.0);
    b = {std::min(b.min_x, px), std::min(b.min_y, py), std::max(b.max_x, px), std::max(b.max_y, py)};
  }
  return b;
}

// atan2f and sincosf answered from small per-thread tables. The corners of
// a cell-aligned body meet the same arguments over and over (every corner of
// one radius sees the same offsets from its centre, and a body that steps
// keeps its corners), and a remembered answer is the call's own to the bit:
// slots are matched on the arguments' exact bits. A slot is one cache line
// quarter; a clash only recomputes.
class TrigMemo {
 public:
  static float atan2(float y, float x) {
    const std::uint32_t yb = std::bit_cast<std::uint32_t>(y), xb = std::bit_cast<std::uint32_t>(x);
    AngleSlot& slot = angles_[slot_of((std::uint64_t{yb} << 32) | xb)];
    if (!slot.filled || slot.y != yb || slot.x != xb) slot = {yb, xb, std::atan2(y, x), true};
    return slot.value;
  }
  static void sincos(float angle, float& sn, float& cs) {
    const std::uint32_t ab = std::bit_cast<std::uint32_t>(angle);
    TurnSlot& slot = turns_[slot_of(ab)];
    if (!slot.filled || slot.angle != ab) slot = {ab, std::sin(angle), std::cos(angle), true};
    sn = slot.sn;
    cs = slot.cs;
  }

 private:
  static constexpr int kBits = 10;
  static std::size_t slot_of(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
  }
  struct AngleSlot {
    std::uint32_t y;
    std::uint32_t x;
    float value;
    bool filled;
  };
  struct TurnSlot {
    std::uint32_t angle;
    float sn;
    float cs;
    bool filled;
  };
  // Zero-initialised, so the thread's first use costs no set-up.
  static thread_local AngleSlot angles_[std::size_t{1} << kBits];
  static thread_local TurnSlot turns_[std::size_t{1} << kBits];
};
thread_local TrigMemo::AngleSlot TrigMemo::angles_[std::size_t{1} << TrigMemo::kBits]{};
thread_local TrigMemo::TurnSlot TrigMemo::turns_[std::size_t{1} << TrigMemo::kBits]{};

// The arc's radius vector turned to parameter t, and the unit tangent there.
// `build` works out both ends with them and `sample` the rest, so that the
// ends come out to the bit as `sample` would compute them; `sample` asks for
// the tangent only when the arc is the nearest span so far.
Vec2f arc_turned(Vec2f rho, float sweep, float t) {
  const float angle = sweep * t;
  float sn = 0.0f, cs = 0.0f;
  TrigMemo::sincos(angle, sn, cs);
  return {rho.x * cs - rho.y * sn, rho.x * sn + rho.y * cs};
}
Vec2f arc_tangent(Vec2f turned, float sweep) {
  const float g = sign(sweep);
  const float len = length(turned);
  return {g * -turned.y / len, g * turned.x / len};
}

// 0 when `p` lies nearer `a` than `b`, else 1 (a tie goes to `b`), as
// comparing the two lengths decides it. The squares decide it alone unless
// they lie so close that their roots may round to one value, or so small
// that they may be subnormal; the roots are taken only then.
float nearer_end(Vec2f p, Vec2f a, Vec2f b) {
  const Vec2f ea = p - a, eb = p - b;
  const float sa = ea.x * ea.x + ea.y * ea.y;
  const float sb = eb.x * eb.x + eb.y * eb.y;
  if (sa >= sb) return 1.0f;
  if (sb >= 0x1p-100f && sa < sb * 0.999f) return 0.0f;
  return std::sqrt(sa) < std::sqrt(sb) ? 0.0f : 1.0f;
}

bool finite(Vec2f v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Margins of the shortcuts, far above the few units in the last place that
// single-precision rounding, atan2f, sinf and cosf can be off by:
// - an angle (radians) by which a point must lie outside an arc's sweep for
//   its parameter to come out below 0 or above 1 (small enough that a sweep
//   of at most kMaxTurn widened by it on both sides stays below π);
// - how far, relative to the sizes of the coordinates involved, a measured
//   arc point may stray from the exact circle;
// - the relative shortfall a single-precision squared distance may have
//   against the exact one, and the smallest bound trusted (smaller ones
//   could meet underflow).
constexpr double kWedgeMargin = 4e-5;
constexpr double kStray = 0x1p-16;
constexpr double kSquareShortfall = 0x1p-18;
constexpr double kSmallestBound = 0x1p-100;

// The part of a grid line (cell `index` of `count`, part `part` of `split`)
// whose points land there when their cell is found as SegmentBuckets finds
// it, widened for rounding; the outer parts of the border cells reach on to
// infinity because points off the grid land there.
struct Range {
  double lo;
  double hi;
};
Range part_range(float origin, float cell, std::int32_t index, std::int32_t part, std::int32_t split,
                 std::int32_t count) {
  const double u0 = index + double(part) / split;
  const double u1 = index + double(part + 1) / split;
  const double slack = kStray * (std::fabs(double(origin)) + (std::fabs(u0) + std::fabs(u1) + 1.0) * cell);
  return {index == 0 && part == 0 ? -double(kInfinity) : origin + u0 * cell - slack,
          index == count - 1 && part == split - 1 ? double(kInfinity) : origin + u1 * cell + slack};
}

// A span's box is sure to fail the box test at `reach_sq` at every point of
// a grid part when the part's squared gap to it passes `gap_beyond`. The gap
// splits by axis: `axis_gap_sq` is the squared gap along one axis between the
// box and a range of part lines, NaN when either difference is NaN, and a
// part's squared gap is its column's term plus its row's (NaN then keeps the
// span, as data that is not a number must). A cell's parts so need each
// span's terms for their few columns and rows only, not one whole test per part.
double axis_gap_sq(float box_min, float box_max, Range range) {
  const double d1 = box_min - range.hi, d2 = range.lo - box_max;
  if (std::isnan(d1) || std::isnan(d2)) return std::numeric_limits<double>::quiet_NaN();
  const double g = std::max({0.0, d1, d2});
  return g * g;
}

bool gap_beyond(double gap_sq, float reach_sq) {
  return gap_sq > kSmallestBound && gap_sq * (1.0 - kSquareShortfall) > reach_sq;
}

// At most this many grid parts: big shapes split their cells less.
constexpr std::uint64_t kMaxNearParts = std::uint64_t{1} << 22;

float smoothstep_mix(float from, float to_minus_from, float u) {
  return from + to_minus_from * (u * u) * (3.0f - 2.0f * u);
}

}  // namespace

DebugRepr debug_repr(const Span& span) {
  DebugRepr kind = span.kind == Span::Kind::Line
                       ? DebugRepr::leaf("Line")
                       : DebugRepr::record("Arc", {debug_field("center", span.center), debug_field("sweep", span.sweep)});
  return DebugRepr::record("Span", {debug_field("kind", kind), debug_field("start", span.start),
                                    debug_field("end", span.end), debug_field("start_along", span.start_along),
                                    debug_field("end_along", span.end_along)});
}

DebugRepr debug_repr(const RibbonSample& sample) {
  return DebugRepr::record("RibbonSample", {debug_field("along", sample.along), debug_field("across", sample.across),
                                            debug_field("width", sample.width), debug_field("length", sample.length)});
}

float width_at(float base, const std::optional<RibbonTaper>& taper, float along) {
  if (!taper) return base;
  if (taper->length <= kEpsilon) return along >= taper->start ? base : taper->width;
  const float u = nan_clamp((along - taper->start) / taper->length, 0.0f, 1.0f);
  return smoothstep_mix(taper->width, base - taper->width, u);
}

std::expected<RibbonShape, GeometryLimitError> RibbonShape::build(std::span<const Vec2f> centerline,
                                                                  const RibbonParams& params,
                                                                  const RibbonStyle& style) {
  // The widest the band can be drawn: the coverage width, also the radius of
  // the corner arcs. A present empty list hides the taper here on purpose:
  // the shape's reach follows the list, as its owner chose it.
  float widest = params.base_width;
  if (params.widths) {
    for (std::int32_t w : *params.widths) widest = nan_max(widest, static_cast<float>(w));
  } else if (params.taper) {
    widest = nan_max(widest, params.taper->width);
  }
  const float coverage = nan_max(style.width_scale * widest, style.min_pixels / params.pixel_scale);

  std::vector<Span> spans = make_spans(clean_centerline(centerline), coverage);
  if (spans.size() > max_spans) {
    return std::unexpected(GeometryLimitError{GeometryLimitError::Kind::Spans, spans.size(), max_spans});
  }

  std::vector<SegmentPiece> pieces;
  pieces.reserve(spans.size());
  for (const Span& span : spans) pieces.push_back({span.start, span.end});
  auto grid = SegmentBuckets::build(pieces, 1.5f * coverage);
  if (!grid) return std::unexpected(grid.error());

  RibbonShape shape(std::move(*grid));
  shape.span_bounds_.reserve(spans.size());
  shape.probes_.reserve(spans.size());
  for (const Span& span : spans) {
    shape.span_bounds_.push_back(span_box(span));
    Probe probe;
    probe.a = span.start;
    probe.b = span.end;
    probe.start_along = span.start_along;
    probe.along_span = span.end_along - span.start_along;
    if (span.kind == Span::Kind::Arc) {
      probe.arc = true;
      probe.d = span.start - span.center;
      probe.tau = span.center;
      probe.sweep = span.sweep;
      probe.shortcuts = finite(span.center) && finite(probe.d) && finite(span.start) && finite(span.end) &&
                        std::isfinite(span.sweep);
      if (probe.shortcuts) {
        for (int end = 0; end < 2; ++end) {
          const Vec2f turned = arc_turned(probe.d, span.sweep, end == 0 ? 0.0f : 1.0f);
          probe.end_q[end] = span.center + turned;
          probe.end_tau[end] = arc_tangent(turned, span.sweep);
        }
        // Edges at −g·margin and sweep + g·margin, times g, in the frame where
        // `d` points along x: a point outside lies beyond one of them.
        const double g = span.sweep < 0.0f ? -1.0 : 1.0;
        const double from = -g * kWedgeMargin;
        const double to = span.sweep + g * kWedgeMargin;
        probe.wedge_from = {float(g * std::cos(from)), float(g * std::sin(from))};
        probe.wedge_to = {float(g * std::cos(to)), float(g * std::sin(to))};
        probe.radius = std::hypot(double(probe.d.x), double(probe.d.y));
        probe.stray = kStray * (std::fabs(double(span.center.x)) + std::fabs(double(span.center.y)) +
                                std::fabs(double(probe.d.x)) + std::fabs(double(probe.d.y)));
      }
    } else {
      probe.d = span.end - span.start;
      probe.dd = dot(probe.d, probe.d);
      const float len = length(probe.d);
      probe.tau = {probe.d.x / len, probe.d.y / len};
    }
    shape.probes_.push_back(probe);
  }
  shape.total_length_ = spans.empty() ? 0.0f : spans.back().end_along;
  shape.spans_ = std::move(spans);

  Bounds2f bounds{{kInfinity, kInfinity}, {-kInfinity, -kInfinity}};
  for (Vec2f p : centerline) {
    bounds.min = nan_min(bounds.min, p);
    bounds.max = nan_max(bounds.max, p);
  }
  const float margin = 1.5f * coverage;
  shape.bounds_ = {bounds.min - Vec2f{margin, margin}, bounds.max + Vec2f{margin, margin}};

  shape.reach_ = coverage * 0.5f + kBoxPad;
  shape.reach_sq_ = shape.reach_ * shape.reach_;
  if (params.widths) shape.widths_.emplace(params.widths->begin(), params.widths->end());
  shape.taper_ = params.taper;
  shape.style_ = style;
  shape.base_width_ = params.base_width;
  shape.pixel_scale_ = params.pixel_scale;
  shape.start_length_ = params.start_length;
  // The terms of the half width that depend on the settings alone.
  shape.floor_width_ = style.min_pixels / params.pixel_scale;
  shape.period_ = nan_max(style.segment_period * params.base_width, kEpsilon);
  shape.pinch_span_ = nan_max(style.pinch_length * params.base_width, kEpsilon);
  shape.end_span_ = nan_max(style.end_length * params.base_width, kEpsilon);
  const double widest_half = shape.widest_half();
  shape.cut_sq_ = widest_half <= shape.reach_ ? shape.reach_sq_ : kInfinity;
  shape.widest_sq_ = widest_half * widest_half;
  shape.build_near_boxes();
  shape.build_near_lists();
  shape.build_row_reaches();
  shape.build_inside_bounds();
  return shape;
}

// A bound on |half_width| over every distance along (NaN when unknown):
// the local width is at most the first entry or end of its ramp plus the
// ramp's rise, and the opening, the pinches and the closing ends only
// shrink it (pinches only while the pinch floor lies in [0, 1]). The margin
// covers the single-precision rounding of those few steps.
double RibbonShape::widest_half() const {
  double w = std::fabs(double(base_width_));
  if (widths_ && !widths_->empty()) {
    const std::vector<std::int32_t>& list = *widths_;
    w = 0.0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::int32_t next = list[std::min(i + 1, list.size() - 1)];
      w = std::max(w, std::fabs(double(list[i])) + std::fabs(double(static_cast<float>(wrapping_sub(next, list[i])))));
    }
  } else if (taper_) {
    w = std::fabs(double(taper_->width)) + std::fabs(double(base_width_ - taper_->width));
  }
  const double scale = std::fabs(double(style_.width_scale));
  const bool shrinks = !style_.segmented || (style_.pinch_floor >= 0.0f && style_.pinch_floor <= 1.0f);
  const double drawn = shrinks ? scale * w : std::max(scale, 1.0) * w;
  const double floor_width = std::fabs(double(style_.min_pixels / pixel_scale_));
  if (std::isnan(drawn) || std::isnan(floor_width)) return std::numeric_limits<double>::quiet_NaN();
  return 0.5 * std::max(drawn, floor_width) * (1.0 + 0x1p-16);
}

// An arc's circle box is far larger than the arc, so it passes the box test
// at points the arc cannot decide. A span whose box lies beyond the reach is
// passed over in any case, and no span beyond the best so far can win, so
// its own box serves as well as long as no half width exceeds the reach (else
// a span beyond it may still decide a sample, and the circle box stays). The
// measured arc points stray from the exact arc by a few units in the last
// place; the padding is far above that, and the box never grows past the
// circle's, so no arc is measured that was passed over before.
void RibbonShape::build_near_boxes() {
  near_boxes_ = span_bounds_;
  if (cut_sq_ != reach_sq_) return;
  const auto down = [](double v) {
    const float f = static_cast<float>(v);
    return double(f) > v ? std::nextafter(f, -kInfinity) : f;
  };
  const auto up = [](double v) {
    const float f = static_cast<float>(v);
    return double(f) < v ? std::nextafter(f, kInfinity) : f;
  };
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const Probe& probe = probes_[i];
    if (!probe.arc || !probe.shortcuts) continue;
    const OwnBox own = own_box(spans_[i]);
    const double pad = double(kBoxPad) + kStray * (std::fabs(double(probe.tau.x)) + std::fabs(double(probe.tau.y)) +
                                                    probe.radius);
    Bounds2f& box = near_boxes_[i];
    const Bounds2f tight{{down(own.min_x - pad), down(own.min_y - pad)}, {up(own.max_x + pad), up(own.max_y + pad)}};
    if (!finite(tight.min) || !finite(tight.max)) continue;
    box = {nan_max(box.min, tight.min), nan_min(box.max, tight.max)};
  }
}

void RibbonShape::build_near_lists() {
  const std::int32_t cols = grid_.cols();
  const std::int32_t rows = grid_.rows();
  const std::uint64_t cells = std::uint64_t(cols) * std::uint64_t(rows);
  std::int32_t shift = 2;
  while (shift > 0 && (cells << (2 * shift)) > kMaxNearParts) --shift;
  const std::int32_t split = 1 << shift;
  near_.shift = shift;
  near_.cols = cols << shift;
  near_.rows = rows << shift;
  near_.starts.reserve((cells << (2 * shift)) + 1);
  near_.starts.push_back(0);
  const Vec2f origin = grid_.origin();
  const float cell = grid_.cell();
  std::vector<Range> column_ranges;
  column_ranges.reserve(std::size_t(near_.cols));
  for (std::int32_t x = 0; x < near_.cols; ++x)
    column_ranges.push_back(part_range(origin.x, cell, x >> shift, x & (split - 1), split, cols));
  std::vector<Range> row_ranges(static_cast<std::size_t>(split));
  // One grid row at a time: each listed span's terms for every part column
  // of its cell and every part row of the grid row, then the part rows
  // listed from them in order.
  std::vector<std::span<const std::uint16_t>> buckets(static_cast<std::size_t>(cols));
  std::vector<std::size_t> firsts(static_cast<std::size_t>(cols) + 1);
  std::vector<double> x_terms, y_terms;
  const auto usplit = std::size_t(split);
  for (std::int32_t gy = 0; gy < rows; ++gy) {
    for (std::int32_t sy = 0; sy < split; ++sy) row_ranges[std::size_t(sy)] = part_range(origin.y, cell, gy, sy, split, rows);
    std::size_t listed = 0;
    for (std::int32_t gx = 0; gx < cols; ++gx) {
      buckets[std::size_t(gx)] = grid_.bucket(gx, gy);
      firsts[std::size_t(gx)] = listed;
      listed += buckets[std::size_t(gx)].size();
    }
    firsts[std::size_t(cols)] = listed;
    x_terms.resize(listed * usplit);
    y_terms.resize(listed * usplit);
    for (std::int32_t gx = 0; gx < cols; ++gx) {
      std::size_t at = firsts[std::size_t(gx)] * usplit;
      for (const std::uint16_t id : buckets[std::size_t(gx)]) {
        const Bounds2f& box = near_boxes_[id];
        for (std::size_t s = 0; s < usplit; ++s, ++at) {
          x_terms[at] = axis_gap_sq(box.min.x, box.max.x, column_ranges[(std::size_t(gx) << shift) + s]);
          y_terms[at] = axis_gap_sq(box.min.y, box.max.y, row_ranges[s]);
        }
      }
    }
    // Written through pointers into room made for every span of the grid
    // row listed in every part, then cut to what was listed.
    std::size_t count = near_.ids.size();
    near_.ids.resize(count + listed * usplit * usplit);
    std::uint16_t* const ids = near_.ids.data();
    const std::size_t parts_before = near_.starts.size();
    near_.starts.resize(parts_before + std::size_t(cols) * usplit * usplit);
    std::uint32_t* start = near_.starts.data() + parts_before;
    for (std::size_t sy = 0; sy < usplit; ++sy) {
      for (std::int32_t gx = 0; gx < cols; ++gx) {
        const std::span<const std::uint16_t> bucket = buckets[std::size_t(gx)];
        if (bucket.empty()) {
          start = std::fill_n(start, usplit, static_cast<std::uint32_t>(count));
          continue;
        }
        const double* const xs = x_terms.data() + firsts[std::size_t(gx)] * usplit;
        const double* const ys = y_terms.data() + firsts[std::size_t(gx)] * usplit + sy;
        for (std::size_t sx = 0; sx < usplit; ++sx) {
          for (std::size_t i = 0; i < bucket.size(); ++i) {
            if (!gap_beyond(xs[i * usplit + sx] + ys[i * usplit], reach_sq_)) ids[count++] = bucket[i];
          }
          *start++ = static_cast<std::uint32_t>(count);
        }
      }
    }
    near_.ids.resize(count);
  }
}

// A bound from below on the half width over each span's stretch along, for
// bands without pinches: the local width is at least the least width list
// entry (or ramp end) the stretch can read, the opening at least its value
// where the stretch starts, and the pixel floor holds throughout. The
// stretch is widened and the bound lowered by margins far above the few
// units in the last place that measuring `along` and the half width's own
// steps can be off by. Odd data (NaN, widths near the integer limits) gets
// no bound.
void RibbonShape::build_inside_bounds() {
  if (style_.segmented || !(style_.width_scale > 0.0f) || !std::isfinite(style_.width_scale)) return;
  const double floor_width = floor_width_;
  const double total = total_length_;
  if (!std::isfinite(floor_width) || !std::isfinite(total)) return;
  const std::vector<std::int32_t>* list = widths_ && !widths_->empty() ? &*widths_ : nullptr;
  if (list) {
    for (std::int32_t w : *list) {
      if (w < -(1 << 30) || w > (1 << 30)) return;
    }
  } else if (!std::isfinite(base_width_) || (taper_ && !std::isfinite(taper_->width))) {
    return;
  }
  const double start_length = start_length_;
  if (!std::isfinite(start_length)) return;
  for (Probe& probe : probes_) {
    const double a0 = probe.start_along, a1 = double(probe.start_along) + double(probe.along_span);
    if (!std::isfinite(a0) || !std::isfinite(a1)) continue;
    const double pad = 1e-3 + 1e-5 * (std::fabs(a0) + std::fabs(a1) + std::fabs(total));
    const double lo = std::min(a0, a1) - pad, hi = std::max(a0, a1) + pad;
    double w = 0.0;
    if (list) {
      const double last = double(list->size() - 1);
      const auto index = [&](double rem) { return std::size_t(std::clamp(std::floor(rem), 0.0, last)); };
      const std::size_t from = index(total - hi), to = std::min(index(total - lo) + 1, list->size() - 1);
      std::int32_t least = (*list)[from];
      std::int32_t most = least;
      for (std::size_t i = from; i <= to; ++i) {
        least = std::min(least, (*list)[i]);
        most = std::max(most, (*list)[i]);
      }
      w = double(least) - 1e-5 * (std::fabs(double(least)) + std::fabs(double(most)));
    } else {
      w = taper_ ? std::min(double(base_width_), double(taper_->width)) : double(base_width_);
      w -= 1e-5 * std::fabs(w);
    }
    double opening = 1.0;
    if (start_length > 0.0 && lo < start_length) opening = std::clamp(std::max(lo / start_length, 0.0) * 0.85 + 0.15, 0.0, 1.0);
    const double opened = w >= 0.0 ? w * opening : w;
    const double half = 0.5 * std::max(double(style_.width_scale) * opened, floor_width) * (1.0 - 1e-5);
    if (half > 0.0 && std::isfinite(half)) probe.inside_sq = half * half * (1.0 - 1e-5);
  }
}

// Sampled points are single-precision sums a few units in the last place off
// the exact geometry, and the widest half width is itself a bound with a
// margin: widening by kStray relative to every magnitude involved keeps each
// stretch sound however large the coordinates, while costing a few hundredths
// of a pixel at the sizes of a world.
void RibbonShape::build_row_reaches() {
  const double half = widest_half();
  rows_bounded_ = std::isfinite(half);
  row_reaches_.clear();
  row_reaches_.reserve(spans_.size());
  for (const Span& span : spans_) {
    const OwnBox box = own_box(span);
    RowReach r{box.min_x, box.max_x, box.min_y, box.max_y};
    double size = 0.0;
    if (span.kind == Span::Kind::Arc) {
      r.center_x = span.center.x;
      r.center_y = span.center.y;
      r.radius = std::hypot(double(span.start.x) - r.center_x, double(span.start.y) - r.center_y);
      size = std::fabs(r.center_x) + std::fabs(r.center_y) + r.radius;
    }
    size += std::max({std::fabs(r.min_x), std::fabs(r.max_x), std::fabs(r.min_y), std::fabs(r.max_y)});
    r.pad = half + kStray * (4.0 * (size + half) + 1.0);
    if (!std::isfinite(r.pad) || !std::isfinite(r.min_x) || !std::isfinite(r.max_x) || !std::isfinite(r.min_y) ||
        !std::isfinite(r.max_y) || !std::isfinite(r.center_x) || !std::isfinite(r.center_y) ||
        !std::isfinite(r.radius))
      rows_bounded_ = false;
    row_reaches_.push_back(r);
  }
}

void RibbonShape::row_stretches(float y, std::vector<RowStretch>& out) const {
  out.clear();
  if (spans_.empty()) return;
  if (!rows_bounded_ || y != y) {
    out.push_back({-double(kInfinity), double(kInfinity)});
    return;
  }
  const double row = y;
  for (const RowReach& r : row_reaches_) {
    if (row < r.min_y - r.pad || row > r.max_y + r.pad) continue;
    RowStretch s{r.min_x - r.pad, r.max_x + r.pad};
    if (r.radius >= 0.0) {
      const double dy = row - r.center_y, outer = r.radius + r.pad;
      const double room = outer * outer - dy * dy;
      if (room < 0.0) continue;
      const double chord = std::sqrt(room);
      s.from = std::max(s.from, r.center_x - chord);
      s.to = std::min(s.to, r.center_x + chord);
      if (s.from > s.to) continue;
    }
    out.push_back(s);
  }
  std::ranges::sort(out, {}, &RowStretch::from);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (kept > 0 && out[i].from <= out[kept - 1].to) {
      out[kept - 1].to = std::max(out[kept - 1].to, out[i].to);
    } else {
      out[kept++] = out[i];
    }
  }
  out.resize(kept);
}

// The spans of the grid part holding `p`: always a part of the list of the
// cell SegmentBuckets::candidates would pick.
inline std::span<const std::uint16_t> RibbonShape::near_candidates(Vec2f p) const {
  const std::size_t part = std::size_t(part_row(p.y)) * std::size_t(near_.cols) + std::size_t(part_column(p.x));
  return {near_.ids.data() + near_.starts[part], near_.ids.data() + near_.starts[part + 1]};
}

std::int32_t RibbonShape::next_listed_part(std::int32_t row, std::int32_t column) const {
  const std::size_t first = std::size_t(row) * std::size_t(near_.cols);
  while (column < near_.cols && near_.starts[first + column] == near_.starts[first + column + 1]) ++column;
  return column;
}

// The half width of the band at `along`.
float RibbonShape::half_width(float along) const {
  const float rem = total_length_ - along;

  float w = 0.0f;
  if (widths_ && !widths_->empty()) {
    const std::vector<std::int32_t>& list = *widths_;
    const std::size_t last = list.size() - 1;
    const float x = nan_clamp(rem, 0.0f, static_cast<float>(last));
    // The float of a huge last index may round above it: keep i in range.
    const std::size_t i = std::min(static_cast<std::size_t>(x), last);
    const float f = x - static_cast<float>(i);
    const std::size_t j = std::min(i + 1, last);
    w = smoothstep_mix(static_cast<float>(list[i]), static_cast<float>(wrapping_sub(list[j], list[i])), f);
  } else {
    w = width_at(base_width_, taper_, along);
  }

  float opened = w;
  if (start_length_ > 0.0f && along < start_length_) {
    opened = nan_min(nan_max(along / start_length_, 0.0f) * 0.85f + 0.15f, 1.0f) * w;
  }

  const float floor_width = floor_width_;
  if (!style_.segmented) return 0.5f * nan_max(style_.width_scale * opened, floor_width);

  const float period = period_;
  const float pinch_span = pinch_span_;
  const float end_span = end_span_;
  // Pinches lie at the end of the centerline and every period before it.
  float r = std::fmod(rem, period);
  if (r < 0.0f) r = r + period;
  const float to_pinch = nan_min(r, period - r);
  const float pinch = style_.pinch_floor + (1.0f - style_.pinch_floor) * nan_min(to_pinch / pinch_span, 1.0f);
  const float factor = nan_min(nan_min(pinch, nan_clamp(rem / end_span, 0.0f, 1.0f)),
                               nan_clamp(along / end_span, 0.0f, 1.0f));
  const float h1 = 0.5f * nan_max(style_.width_scale * opened * factor, floor_width);
  // Both ends close to nothing, below the pixel floor.
  const float h2 = 0.5f * w * nan_clamp(nan_min(along, rem) / end_span, 0.0f, 1.0f);
  return nan_min(h1, h2);
}

std::optional<RibbonSample> RibbonShape::sample(Vec2f p) const {
  if (spans_.empty() || base_width_ <= 0.0f || pixel_scale_ <= 0.0f || style_.width_scale <= 0.0f) {
    return std::nullopt;
  }
  // A NaN coordinate makes every squared distance NaN, never the best.
  if (p.x != p.x || p.y != p.y) return std::nullopt;
  return measure(p, near_candidates(p));
}

std::optional<RibbonSample> RibbonShape::locate_in_part(Vec2f p, std::int32_t row, std::int32_t column) const {
  if (spans_.empty() || base_width_ <= 0.0f || pixel_scale_ <= 0.0f || style_.width_scale <= 0.0f) {
    return std::nullopt;
  }
  if (p.x != p.x || p.y != p.y) return std::nullopt;
  const std::size_t part = std::size_t(row) * std::size_t(near_.cols) + std::size_t(column);
  return measure<false>(p, {near_.ids.data() + near_.starts[part], near_.ids.data() + near_.starts[part + 1]});
}

// Without `across` the winner's tangent and offset are never needed: the
// nearest span, its distance along and the inside test are the same steps.
template <bool kAcross>
inline std::optional<RibbonSample> RibbonShape::measure(Vec2f p, std::span<const std::uint16_t> candidates) const {
  float best = kInfinity;
  float along = 0.0f;
  float offset = 0.0f;
  std::uint16_t nearest = 0;
  for (std::uint16_t index : candidates) {
    // Most candidates fail this box test, so it is kept branch-free: with the
    // boxes finite, these selects give the NaN-ignoring maxima exactly.
    const Bounds2f& box = near_boxes_[index];
    const float lx = box.min.x - p.x, hx = p.x - box.max.x;
    const float ly = box.min.y - p.y, hy = p.y - box.max.y;
    const float mx = lx > hx ? lx : hx;
    const float my = ly > hy ? ly : hy;
    const float ex = mx > 0.0f ? mx : 0.0f;
    const float ey = my > 0.0f ? my : 0.0f;
    if (ex * ex + ey * ey > (best < reach_sq_ ? best : reach_sq_)) continue;
    const Probe& s = probes_[index];

    float t = 0.0f;
    Vec2f q;
    Vec2f tau;
    // A fully measured arc leaves its tangent to be worked out from `turned`
    // when it wins.
    bool turned_tau = false;
    Vec2f turned;
    if (!s.arc) {
      t = nan_clamp(dot(p - s.a, s.d) / s.dd, 0.0f, 1.0f);
      q = s.a + s.d * t;
      tau = s.tau;
    } else {
      const Vec2f center = s.tau;
      const Vec2f rho = s.d;
      const Vec2f delta = p - center;
      const float y = cross(rho, delta);
      const float x = dot(rho, delta);
      // The shortcuts skip atan2, sin and cos where their outcome is sure:
      // well outside the sweep the parameter falls outside [0, 1] and the
      // nearer end is taken; an arc whose circle lies surely farther than the
      // best so far cannot win (nor change anything by losing). Nor can one
      // surely beyond the cut: while the best lies beyond it too, the box
      // test is the same with or without the arc, and a sample decided by
      // such spans alone is none anyway.
      bool outside = false;
      if (s.shortcuts) {
        const double wx = x, wy = y;
        outside = s.wedge_from.x * wy - s.wedge_from.y * wx < 0.0 || wx * s.wedge_to.y - wy * s.wedge_to.x < 0.0;
        if (!outside) {
          const double dx = double(p.x) - double(center.x);
          const double dy = double(p.y) - double(center.y);
          const double gap = std::fabs(std::sqrt(dx * dx + dy * dy) - s.radius) - s.stray;
          if (gap > 0.0) {
            const double bound = gap * gap * (1.0 - kSquareShortfall);
            if (bound > kSmallestBound && bound > (best < cut_sq_ ? best : cut_sq_)) continue;
          }
        }
      }
      if (outside) {
        // The nearer end, the end itself on a tie.
        t = nearer_end(p, s.a, s.b);
        const int end = t == 0.0f ? 0 : 1;
        q = s.end_q[end];
        tau = s.end_tau[end];
      } else {
        t = TrigMemo::atan2(y, x) / s.sweep;
        // Outside the sweep: the nearer end, the end itself on a tie.
        if (!(t >= 0.0f && t <= 1.0f)) t = nearer_end(p, s.a, s.b);
        turned = arc_turned(rho, s.sweep, t);
        q = center + turned;
        turned_tau = true;
      }
    }

    const Vec2f e = p - q;
    const float dd = e.x * e.x + e.y * e.y;
    // `<=`: on a tie the later span wins.
    if (dd <= best) {
      nearest = index;
      along = s.start_along + t * s.along_span;
      if constexpr (kAcross) {
        if (turned_tau) tau = arc_tangent(turned, s.sweep);
        offset = tau.x * e.y - tau.y * e.x;
      }
      best = dd;
    }
  }
  if (best == kInfinity) return std::nullopt;
  // Beyond the widest the band can be, whatever the half width there.
  if (double(best) > widest_sq_) return std::nullopt;

  if constexpr (!kAcross) {
    if (double(best) <= probes_[nearest].inside_sq) return RibbonSample{along, 0.0f, base_width_, total_length_};
  }
  const float h = half_width(along);
  if (!(best <= h * h)) return std::nullopt;
  if constexpr (!kAcross) return RibbonSample{along, 0.0f, base_width_, total_length_};
  const float across = h > 0.0f ? nan_clamp(offset / h, -1.0f, 1.0f) : 0.0f;
  return RibbonSample{along, across, base_width_, total_length_};
}

}  // namespace qartore::core
