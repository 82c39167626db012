// The page canvas: which node a pointer designates (a pick is redirected to
// the node the editor works on: the nearest enclosing instance, or the owner
// of a widget's internal nodes), the rectangle a node is framed by (an
// instance by the union of its parts), and the drag in progress: a move of
// the selection or a resize of the pressed node by one of its handles,
// applied inside one open transaction from the press until the release (or
// put back by a cancel). The picking operations are `EditorApp` methods
// (app.hpp).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"

namespace qarto::editor {

// The handle code of a drag that moves instead of resizing.
inline constexpr std::uint8_t no_resize_handle = 255;

// Positions are document-scene cells: the canvas cell plus the active page's origin.
struct CanvasDrag {
  // For a move: each moving node with its `node.local_position` at the press,
  // in selection order. Empty for a resize.
  std::vector<std::pair<qartore::core::NodeId, qartore::core::Vec3i>> move_starts;
  // Under the pointer at the press; a resize changes it.
  qartore::core::NodeId node;
  qartore::core::Vec2i start;
  // The press position until the first update.
  qartore::core::Vec2i last;
  // The pressed node's laid-out box when it has one, else its bounds.
  qartore::core::Box3i start_box;
  // The pressed node's laid-out position when it has one, else its local one.
  qartore::core::Vec3i start_position;
  // 0..7 an edge or corner, `no_resize_handle` for a move.
  std::uint8_t handle = no_resize_handle;
  friend bool operator==(const CanvasDrag&, const CanvasDrag&) = default;
};

// The bounding rectangle of the two in x, y, width and height; z of `a`, and
// the depth of `a` raised to at least 1.
qartore::core::Box3i union_box(const qartore::core::Box3i& a, const qartore::core::Box3i& b);

}  // namespace qarto::editor
