// Preparing a polyline before it is drawn on a pixel grid: smoothing corners,
// evening out wobbles, shifting it sideways, and finding the point at a
// distance along it. Single precision throughout; y points down, so "right of
// the direction of travel" is clockwise on screen.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "qartore/core/vec.hpp"

namespace qartore::render {

// Corner cutting, `iterations` times or until fewer than three points remain:
// each pass keeps both end points and puts the points a quarter and three
// quarters along every piece between them, so n points become 2n.
std::vector<core::Vec2f> smooth_polyline(std::span<const core::Vec2f> points, std::size_t iterations);

// Moving average: point i becomes the mean of points i − k … i + k with
// k = min(radius, i, n − 1 − i), so the window shrinks towards the ends and
// both end points stay. Radius 0 or fewer than three points change nothing.
std::vector<core::Vec2f> relax_polyline(std::span<const core::Vec2f> points, std::size_t radius);

// The parallel curve `distance` units to the right of the direction of travel
// (left when negative): each point moves along the normal of the chord between
// its neighbours; a point whose chord has no length stays. Fewer than two
// points or a distance of exactly 0 change nothing.
std::vector<core::Vec2f> offset_polyline(std::span<const core::Vec2f> points, float distance);

struct PolylinePoint {
  core::Vec2f point;
  core::Vec2f direction;  // unit direction of the piece the point lies on
  friend constexpr bool operator==(const PolylinePoint&, const PolylinePoint&) = default;
};

// The point `distance` units along the polyline (a negative or NaN distance
// counts as 0), skipping pieces no longer than 1.1920929e-7. None with fewer
// than two points or beyond the end; the exact total length gives the end.
std::optional<PolylinePoint> point_at(std::span<const core::Vec2f> points, float distance);

}  // namespace qartore::render
