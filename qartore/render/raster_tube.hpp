// A tube on a pixel grid: a thick polyline with rounded or square ends whose
// width may open from a narrow tip, coloured pixel by pixel by the caller from
// where the pixel lies along and across the tube (snake bodies, tongues).
//   Taper, TubeStyle     the settings of one tube
//   TubeSample           what the colour function learns about one pixel
//   TubeSegment          one straight piece of a tube
//   rasterize_tube       the drawing
//   tube_detail          the per-call plan, shared with the benchmarks
//
// A pixel belongs to the piece nearest its centre (the earlier piece on a
// tie), measured either as the Euclidean distance to the piece (round caps and
// joins) or as the larger of the distance across the piece's line and the
// distance beyond its ends (square caps). The pieces near a pixel come from a
// bucket grid, so a pixel is measured against a few pieces, not all of them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qartore/core/ribbon.hpp"
#include "qartore/core/segment_buckets.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/pixel.hpp"
#include "qartore/render/raster_window.hpp"

namespace qartore::render {

// The tube's start opens from `tip_width` to the full width over `length`
// units, beginning `start` units from the start (a smoothstep ramp).
struct Taper {
  float start = 0.0f;
  float tip_width = 0.0f;
  float length = 0.0f;
  friend constexpr bool operator==(const Taper&, const Taper&) = default;
};

struct TubeStyle {
  std::optional<Taper> taper = std::nullopt;
  float width = 1.0f;  // full width in units; nothing is drawn unless positive
  float scale = 1.0f;  // pixels per unit; nothing is drawn unless positive
  // When positive, the half-width shrinks towards the start over this
  // distance, to 15 % at the very start.
  float point_length = 0.0f;
  bool square_caps = false;
  friend constexpr bool operator==(const TubeStyle&, const TubeStyle&) = default;
};

struct TubeSample {
  float distance = 0.0f;  // arc length from the start to the nearest centreline point
  // −1 … 1: the offset from the nearest piece's line over the pixel's local
  // radius, positive to the right of the direction of travel (y down).
  float across = 0.0f;
  float width = 0.0f;   // the style's full width
  float length = 0.0f;  // the tube's total length
  bool at_end = false;  // the nearest point ends its piece: a join or an end of the tube
  friend constexpr bool operator==(const TubeSample&, const TubeSample&) = default;
};

struct TubeSegment {
  core::Vec2f start;
  core::Vec2f dir;      // unit direction
  float len = 0.0f;     // above 1.1920929e-7
  float offset = 0.0f;  // arc length of the tube before this piece
  friend constexpr bool operator==(const TubeSegment&, const TubeSegment&) = default;
};

namespace tube_detail {

// Everything one call works out before it visits pixels.
struct TubePlan {
  std::vector<TubeSegment> segments;
  core::SegmentBuckets buckets;  // over `segments`, with the reach as margin
  std::optional<core::RibbonTaper> taper;
  TubeStyle style;
  float total_length = 0.0f;
  PixelWindow window;

  // The sample of the pixel centred at `p` (in units) when it is covered,
  // measured against the pieces `candidates` numbers, in that order.
  std::optional<TubeSample> sample(core::Vec2f p, std::span<const std::uint16_t> candidates) const;
};

// None when the tube draws nothing: fewer than two points, a width or scale
// that is not positive, no piece longer than 1.1920929e-7, a window off the
// grid, or more pieces than the bucket grid can number (or pieces spread so
// far apart that the grid would be refused). Pieces whose length is NaN are
// skipped.
std::optional<TubePlan> plan_tube(const PixelGrid& grid, std::span<const core::Vec2f> points, const TubeStyle& style);

}  // namespace tube_detail

// Draws the tube through `points` (in units): `color` is called with the
// sample of every covered pixel, in row order, and the pixel is set when it
// returns a colour. No tube is drawn thinner than about one pixel.
template <typename F>
  requires PixelColorFunction<F, TubeSample>
void rasterize_tube(PixelGrid& grid, std::span<const core::Vec2f> points, const TubeStyle& style, F&& color) {
  const std::optional<tube_detail::TubePlan> plan = tube_detail::plan_tube(grid, points, style);
  if (!plan) return;
  paint_window(grid, plan->window, style.scale, [&](core::Vec2f p) -> std::optional<Color> {
    const std::optional<TubeSample> sample = plan->sample(p, plan->buckets.candidates(p));
    if (!sample) return std::nullopt;
    return color(*sample);
  });
}

}  // namespace qartore::render
