// Ribbon shapes: a band of varying width along a centerline, with straight
// spans and circular arcs at the corners, tested point by point. Snake bodies
// are ribbons: the pixel rasteriser, skins and the simulation sample one per
// pixel or cell, so all per-shape work happens in `build` and `sample`
// allocates nothing and measures only the spans of the point's grid cell.
// All geometry is single precision, in the centerline's units.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/segment_buckets.hpp"
#include "qartore/core/vec.hpp"

namespace qartore::core {

// A smooth ramp of the width: `width` before `start`, the base width from
// `start + length` on.
struct RibbonTaper {
  float start = 0.0f;
  float width = 0.0f;
  float length = 0.0f;
  friend bool operator==(const RibbonTaper&, const RibbonTaper&) = default;
};

// The width settings of one shape; `build` copies what it keeps.
struct RibbonParams {
  std::optional<RibbonTaper> taper = std::nullopt;
  // Band width per unit of length counted back from the end of the centerline
  // (entry 0 at the end). When present and non-empty it alone gives the local
  // width.
  std::optional<std::span<const std::int32_t>> widths = std::nullopt;
  float base_width = 1.0f;
  float pixel_scale = 1.0f;  // pixels per unit of length
  // Distance from the start over which the band opens from 15 % to full
  // width; 0 or less starts at full width.
  float start_length = 0.0f;
};

// Drawing style; the defaults are the game's usual settings.
struct RibbonStyle {
  bool segmented = false;
  float segment_period = 2.0f;  // distance between pinches, × base width
  float pinch_floor = 0.12f;    // width factor at the narrowest point of a pinch
  float pinch_length = 0.25f;   // distance over which a pinch widens back, × base width
  float end_length = 0.65f;     // distance over which a segmented band closes, × base width
  float width_scale = 1.0f;
  float min_pixels = 1.1f;  // narrowest drawn band in pixels (not at segmented ends)
  friend bool operator==(const RibbonStyle&, const RibbonStyle&) = default;
};

// One piece of the band's centerline: a straight line or a circular arc that
// turns by `sweep` radians (signed) around `center`.
struct Span {
  enum class Kind : std::uint8_t { Line, Arc };
  Kind kind = Kind::Line;
  Vec2f center;        // Arc only
  float sweep = 0.0f;  // Arc only
  Vec2f start;
  Vec2f end;
  float start_along = 0.0f;
  float end_along = 0.0f;
  friend bool operator==(const Span&, const Span&) = default;
};
DebugRepr debug_repr(const Span& span);

struct Bounds2f {
  Vec2f min;
  Vec2f max;
  friend bool operator==(const Bounds2f&, const Bounds2f&) = default;
};

// The answer for a point inside the band.
struct RibbonSample {
  float along = 0.0f;   // distance along the centerline of the nearest centerline point
  float across = 0.0f;  // signed offset from it over the local half width, in [-1, 1]
  float width = 0.0f;   // the shape's base width
  float length = 0.0f;  // the shape's total length
  friend bool operator==(const RibbonSample&, const RibbonSample&) = default;
};
DebugRepr debug_repr(const RibbonSample& sample);

// A closed stretch of a row's x coordinates.
struct RowStretch {
  double from = 0.0;
  double to = 0.0;
  friend bool operator==(const RowStretch&, const RowStretch&) = default;
};

// The local width without a width list: the taper's ramp, or `base`.
float width_at(float base, const std::optional<RibbonTaper>& taper, float along);

class RibbonShape {
 public:
  // Spans are the grid's 16-bit numbered pieces.
  static constexpr std::uint64_t max_spans = SegmentBuckets::max_pieces;

  // Refused only when the centerline needs more spans than the grid can
  // number, or a grid too large to build.
  static std::expected<RibbonShape, GeometryLimitError> build(std::span<const Vec2f> centerline,
                                                              const RibbonParams& params, const RibbonStyle& style);

  // Present when `point` lies inside the band.
  std::optional<RibbonSample> sample(Vec2f point) const;
  // `sample` with `across` left 0, for a row walker that asks only whether
  // and where along a point lies and has found its grid part already: `row`
  // and `column` must be `part_row(point.y)` and `part_column(point.x)`.
  std::optional<RibbonSample> locate_in_part(Vec2f point, std::int32_t row, std::int32_t column) const;

  // The stretches of the row at height `y`, rising and apart, outside which
  // no point of that row is inside the band, so a row sampler passes the rest
  // without measuring it; one unbounded stretch when the band's data is not
  // finite. Each is the span's own box (an arc's, not its circle's) and, for
  // an arc, its outer circle, widened by the widest half width and a margin
  // far above rounding, so large coordinates only widen them.
  void row_stretches(float y, std::vector<RowStretch>& out) const;

  // The grid part of a point as `sample` finds it: no point of a part that
  // lists no span is inside the band. The indices never fall as a coordinate
  // rises, so a caller walking a row can pass a run of empty parts without
  // sampling each point.
  std::int32_t part_column(float x) const {
    return clamped_part((x - grid_.origin().x) / grid_.cell(), near_.cols);
  }
  std::int32_t part_row(float y) const { return clamped_part((y - grid_.origin().y) / grid_.cell(), near_.rows); }
  std::int32_t part_columns() const { return near_.cols; }
  // The first part at or right of `column` in `row` that lists a span, or
  // `part_columns()` when none does.
  std::int32_t next_listed_part(std::int32_t row, std::int32_t column) const;

  const std::vector<Span>& spans() const { return spans_; }
  const std::vector<Bounds2f>& span_bounds() const { return span_bounds_; }
  const SegmentBuckets& grid() const { return grid_; }
  const std::optional<std::vector<std::int32_t>>& widths() const { return widths_; }
  const std::optional<RibbonTaper>& taper() const { return taper_; }
  // No point outside this box is inside the band.
  const Bounds2f& bounds() const { return bounds_; }
  const RibbonStyle& style() const { return style_; }
  // A span whose box lies farther than this from a point is not measured.
  float reach() const { return reach_; }
  float base_width() const { return base_width_; }
  float pixel_scale() const { return pixel_scale_; }
  float start_length() const { return start_length_; }
  float total_length() const { return total_length_; }

 private:
  // What `sample` measures of one span, with the per-span terms worked out
  // once (the same single-precision values `sample` would compute from the
  // span). The boxes stay in their own compact list for the box test.
  struct Probe {
    Vec2f a;            // start
    Vec2f b;            // end
    Vec2f d;            // Line: end − start; Arc: start − center
    Vec2f tau;          // Line: unit tangent; Arc: center
    float dd = 0.0f;    // Line: d · d
    float sweep = 0.0f; // Arc: sweep
    float start_along = 0.0f;
    float along_span = 0.0f;  // end_along − start_along
    bool arc = false;
    // Arc only, and only when all its data is finite (`shortcuts`): the
    // nearest point and tangent at either end, as the exact measurement
    // gives them for t = 0 and t = 1; the wedge edges, widened by a margin
    // and turned to the sweep's side, in the frame of `d`; and the radius
    // with a bound on how far a measured point strays from the circle.
    bool shortcuts = false;
    Vec2f end_q[2];
    Vec2f end_tau[2];
    Vec2f wedge_from;
    Vec2f wedge_to;
    double radius = 0.0;
    double stray = 0.0;
    // A squared distance at or below this lies inside the band wherever
    // along the span the nearest point is, without working out the half
    // width there; below 0 when no such bound is known.
    double inside_sq = -1.0;
  };

  // Every grid cell split into 2^shift × 2^shift parts, each listing, in
  // rising order, the spans of its cell whose box can lie within `reach` of
  // a point of the part: the rest would fail the box test whatever the best
  // distance so far, so `sample` skips them without reading their boxes.
  // The parts form one row-major grid of `cols` × `rows`.
  struct NearLists {
    std::int32_t shift = 0;
    std::int32_t cols = 1;
    std::int32_t rows = 1;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint16_t> ids;
  };
  std::span<const std::uint16_t> near_candidates(Vec2f p) const;
  // The nearest of the candidate spans and the band's answer there.
  template <bool kAcross = true>
  std::optional<RibbonSample> measure(Vec2f p, std::span<const std::uint16_t> candidates) const;
  // Scaling the grid's quotient by the split (a power of two) is exact, so
  // its floor holds the cell the grid would pick in its high bits and the
  // part in its low bits, and clamping it clamps both as the grid clamps
  // points off the grid.
  std::int32_t clamped_part(float quotient, std::int32_t count) const {
    const std::int32_t i = geometry_detail::floor_to_i32(quotient * static_cast<float>(1 << near_.shift));
    return i < 0 ? 0 : (i >= count ? count - 1 : i);
  }
  void build_near_boxes();
  void build_near_lists();
  void build_row_reaches();
  void build_inside_bounds();

  // What `row_stretches` tests per span: its box, and for an arc (radius not
  // below 0) its circle, with the pad by which both are widened.
  struct RowReach {
    double min_x = 0.0;
    double max_x = 0.0;
    double min_y = 0.0;
    double max_y = 0.0;
    double center_x = 0.0;
    double center_y = 0.0;
    double radius = -1.0;
    double pad = 0.0;
  };

  explicit RibbonShape(SegmentBuckets grid) : grid_(std::move(grid)) {}
  float half_width(float along) const;
  double widest_half() const;

  std::vector<Span> spans_;
  std::vector<Bounds2f> span_bounds_;
  // The boxes `sample` and the near lists test: `span_bounds_`, with an
  // arc's narrowed to the arc where that changes no sample.
  std::vector<Bounds2f> near_boxes_;
  std::vector<Probe> probes_;
  SegmentBuckets grid_;
  NearLists near_;
  std::vector<RowReach> row_reaches_;
  bool rows_bounded_ = false;
  std::optional<std::vector<std::int32_t>> widths_;
  std::optional<RibbonTaper> taper_;
  Bounds2f bounds_;
  RibbonStyle style_;
  float reach_ = 0.0f;
  float reach_sq_ = 0.0f;
  // `reach_sq_` when no half width can exceed `reach` (then no span farther
  // than that can decide a sample), else +∞.
  float cut_sq_ = 0.0f;
  // The square of `widest_half` (NaN when unknown): no sample is farther.
  double widest_sq_ = 0.0;
  float floor_width_ = 0.0f;  // min_pixels / pixel_scale
  float period_ = 0.0f;       // of the pinches
  float pinch_span_ = 0.0f;
  float end_span_ = 0.0f;
  float base_width_ = 0.0f;
  float pixel_scale_ = 0.0f;
  float start_length_ = 0.0f;
  float total_length_ = 0.0f;
};

}  // namespace qartore::core
