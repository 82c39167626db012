// Point paths with a table of cumulative arc lengths: the position at a
// distance along a path, and the stretch between two distances (snake poses,
// portraits, frame drawings). Beside them, helpers on plain point lists.
// All arithmetic is single precision.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "qartore/core/segment_buckets.hpp"
#include "qartore/core/vec.hpp"

namespace qartore::core {

class PolylinePath {
 public:
  // A path without points; it samples as (0, 0).
  PolylinePath() = default;

  // The path through `start` and then `further`, dropping each point equal to
  // the one kept just before it (a NaN coordinate never equals anything).
  static PolylinePath build(Vec2f start, std::span<const Vec2f> further);

  // The point at `distance` along the path, clamped to its ends.
  Vec2f sample(float distance) const;
  // The stretch from `start` to `end` (both clamped; an end before the start
  // gives the single point at the start).
  std::vector<Vec2f> slice(float start, float end) const;
  // The same vertices, last first.
  PolylinePath reversed() const;

  const std::vector<Vec2f>& points() const { return points_; }
  // Entry i is the arc length from the first vertex to vertex i.
  const std::vector<float>& cumulative() const { return cumulative_; }
  float total_length() const { return cumulative_.empty() ? 0.0f : cumulative_.back(); }

 private:
  std::vector<Vec2f> points_;
  std::vector<float> cumulative_;
};

// The summed lengths of consecutive segments; 0 below two points.
float polyline_length(std::span<const Vec2f> points);

// A line longer than a 4096 × 4096 grid has cells reaches far beyond anything
// drawn: its end points come from broken data.
inline constexpr std::uint64_t max_grid_line_points = std::uint64_t{1} << 24;

// Appends the integer grid points of the straight line from `from` to `to`
// (both included), skipping a point equal to the list's last one. A line of
// more than `max_grid_line_points` points is refused and appends nothing.
std::expected<void, GeometryLimitError> append_grid_line(Vec2i from, Vec2i to, std::vector<Vec2i>& out);

// The centre of the bounding box, ignoring NaN coordinates; none when empty.
std::optional<Vec2f> point_bounds_center(std::span<const Vec2f> points);

// Cuts the list from its start until it is `length` long, keeping its end.
std::vector<Vec2f> trim_polyline_to_length(std::span<const Vec2f> points, float length);

}  // namespace qartore::core
