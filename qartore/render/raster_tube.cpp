/*
 * Prepares a tube once, then answers pixel by pixel whether a centre is covered and where it lies
 * on the tube. Planning cuts the points into straight pieces with running arc lengths, works out
 * the window to visit and sorts the pieces into buckets. Sampling takes the piece numbers offered
 * for a pixel, finds the nearest piece and compares its distance with the local radius.
 */
#include "qartore/render/raster_tube.hpp"

#include <cfloat>
#include <cmath>

namespace qartore::render::tube_detail {

using core::Vec2f;
using core::geometry_detail::nan_max;
using core::geometry_detail::nan_min;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23: shorter pieces are dropped

}  // namespace

std::optional<TubePlan> plan_tube(const PixelGrid& grid, std::span<const Vec2f> points, const TubeStyle& style) {
  // Written so that NaN settings draw nothing too.
  if (points.size() < 2 || !(style.width > 0.0f) || !(style.scale > 0.0f)) return std::nullopt;

  std::vector<TubeSegment> segments;
  std::vector<core::SegmentPiece> pieces;
  segments.reserve(points.size() - 1);
  pieces.reserve(points.size() - 1);
  float total = 0.0f;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2f a = points[i];
    const Vec2f d = points[i + 1] - a;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // A NaN length comes from a NaN coordinate: such a piece has no place.
    if (len <= kEpsilon || std::isnan(len)) continue;
    const Vec2f dir{d.x / len, d.y / len};
    segments.push_back({a, dir, len, total});
    // Pushed in step with `segments`, so a number from the buckets indexes both lists.
    pieces.push_back({a, a + dir * len});
    total = total + len;
  }
  if (segments.empty()) return std::nullopt;

  // The tip may be wider than the body, and the margin follows whichever is larger: width 2 with a
  // tip of 4 gives a reach of 3.
  float widest = style.width;
  if (style.taper) widest = nan_max(widest, style.taper->tip_width);
  const float reach = widest * 0.5f + 1.0f;

  Vec2f lo{FLT_MAX, FLT_MAX};
  Vec2f hi{-FLT_MAX, -FLT_MAX};
  for (const Vec2f p : points) {
    lo = nan_min(lo, p);
    hi = nan_max(hi, p);
  }
  const float scale = style.scale;
  const PixelWindow window =
      window_from_scaled(grid, {(lo.x - reach) * scale, (lo.y - reach) * scale},
                         {(hi.x + reach) * scale, (hi.y + reach) * scale}, WindowEnd::Inclusive);
  if (window.empty()) return std::nullopt;

  // A tube of more pieces than the grid can number draws nothing.
  auto buckets = core::SegmentBuckets::build(pieces, reach);
  if (!buckets) return std::nullopt;

  std::optional<core::RibbonTaper> taper;
  if (style.taper) taper = core::RibbonTaper{style.taper->start, style.taper->tip_width, style.taper->length};
  return TubePlan{std::move(segments), std::move(*buckets), taper, style, total, window};
}

std::optional<TubeSample> TubePlan::sample(Vec2f p, std::span<const std::uint16_t> candidates) const {
  // The nearest candidate; a later one wins only when strictly nearer.
  const TubeSegment* nearest = nullptr;
  // Holds a plain distance for square caps but a squared one for round caps, where only the order
  // matters here; the root is taken once, for the winner.
  float best = 0.0f;
  float best_t = 0.0f;
  float best_cross = 0.0f;
  for (const std::uint16_t index : candidates) {
    const TubeSegment& segment = segments[index];
    const Vec2f rel = p - segment.start;
    const float along = rel.x * segment.dir.x + rel.y * segment.dir.y;
    const float cross = rel.y * segment.dir.x - rel.x * segment.dir.y;
    const float t = nan_min(segment.len, nan_max(0.0f, along));
    float measure = 0.0f;
    if (style.square_caps) {
      // On a piece 4 long, a pixel at along 5 and cross 0.5 measures max(0.5, 1) = 1.
      measure = nan_max(std::fabs(cross), nan_max(0.0f, nan_max(-along, along - segment.len)));
    } else {
      const Vec2f off = p - (segment.start + segment.dir * t);
      measure = off.x * off.x + off.y * off.y;
    }
    if (nearest == nullptr || measure < best) {
      nearest = &segment;
      best = measure;
      best_t = t;
      best_cross = cross;
    }
  }
  if (nearest == nullptr) return std::nullopt;

  const float s = best_t + nearest->offset;
  float half = core::width_at(style.width, taper, s) * 0.5f;
  if (style.point_length > 0.0f && s < style.point_length) {
    // The factor runs from 0.15 at s = 0 through 0.575 halfway to 1 at the full distance, so the
    // outline has no step there.
    half = half * nan_min(1.0f, nan_max(0.0f, s / style.point_length) * 0.85f + 0.15f);
  }
  // Pixel centres are 1 / scale apart, so a line can run 0.5 / scale from the nearest row or
  // column of centres; the slightly larger floor keeps thin tubes unbroken.
  const float r = nan_max(half, 0.55f / style.scale);
  if (r <= 0.0f) return std::nullopt;
  const float distance = style.square_caps ? best : std::sqrt(best);
  if (distance > r) return std::nullopt;

  // A NaN offset stays NaN rather than taking the sign of the clamp.
  const float across =
      std::isnan(best_cross) ? best_cross : std::copysign(nan_min(std::fabs(best_cross) / r, 1.0f), best_cross);
  const bool at_end = best_t >= nearest->len || best_t <= 0.0f;
  return TubeSample{s, across, style.width, total_length, at_end};
}

}  // namespace qartore::render::tube_detail
