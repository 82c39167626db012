// Node geometry as the renderer sees it: the size a node's picture is
// rendered at, and the drawing space of a node on the surface (its origin
// and the mirroring of its own and its ancestors' render flips), through
// which a cell is carried from one node's space into another's.
//
// Positions and bounds are the laid-out ones where the layout pass set them.
// A larger z moves a node up the screen. A flip mirrors the node's whole
// subtree within its bounds: column c becomes 2 × X + width − 1 − c.
#pragma once

#include <cstdint>
#include <optional>

#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"

namespace qartore::renderer {

// Maps a walk-space cell (x, y) to the surface cell (scale_x × x + offset_x,
// scale_y × y + offset_y); each scale is 1 or −1. Arithmetic wraps in 32 bits.
struct FlipTransform {
  std::int32_t scale_x = 1;
  std::int32_t scale_y = 1;
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;

  core::Vec2i map_point(core::Vec2i p) const {
    return {core::wrapping_add(core::wrapping_mul(scale_x, p.x), offset_x),
            core::wrapping_add(core::wrapping_mul(scale_y, p.y), offset_y)};
  }
  // The same rectangle, mirrored where a scale is −1: its far column (row)
  // becomes its near one. The size is kept.
  core::Rect2i map_rect(const core::Rect2i& r) const;

  friend constexpr bool operator==(const FlipTransform&, const FlipTransform&) = default;
};

// Where one node's drawing space lies on the surface: its cell p, counted
// from its bounds origin in its unflipped space, is the surface cell
// transform.map_point(p + origin).
struct NodeSpace {
  // The node's drawing origin before any flip: its bounds' x and y plus the
  // local positions of the node and its ancestors, with z taken off y.
  core::Vec2i origin;
  FlipTransform transform;
  friend constexpr bool operator==(const NodeSpace&, const NodeSpace&) = default;
};

// The width and height of the node's bounds, each at least 1; 1 by 1 for a
// node that is not in the scene.
core::Size2i node_size(const scene::Scene& scene, core::NodeId node);

// None when the node or one of its ancestors is not in the scene.
std::optional<NodeSpace> node_space(const scene::Scene& scene, core::NodeId node);

// The cell (x, y) of node `from`'s space, taken at its centre, in node `to`'s
// space, rounded to the nearest cell. A point mapped into its own node comes
// back unchanged, flips or not. None when either node's space is.
std::optional<core::Vec2i> node_point_in(const scene::Scene& scene, core::NodeId from, core::NodeId to,
                                         std::int32_t x, std::int32_t y);

}  // namespace qartore::renderer
