/*
 * Finds the node a pick stands for and the rectangle that frames a node, both read from the
 * document scene. Instances are treated as units: a pick inside one climbs to it, and its frame
 * joins the rectangles of its descendants.
 */
#include "qarto/editor/canvas.hpp"

#include <algorithm>

#include "qarto/editor/app.hpp"
#include "qartore/scene/instance_attributes.hpp"

namespace qarto::editor {

using qartore::core::Box3i;
using qartore::core::NodeId;

Box3i union_box(const Box3i& a, const Box3i& b) {
  const qartore::core::Rect2i joined =
      qartore::core::Rect2i{{a.origin.x, a.origin.y}, {a.size.width, a.size.height}}.union_with(
          qartore::core::Rect2i{{b.origin.x, b.origin.y}, {b.size.width, b.size.height}});
  // Spans 2 to 5 and 10 to 14 in x give x 2 and width 12; the z and depth of `b` are dropped.
  return Box3i{{joined.origin.x, joined.origin.y, a.origin.z},
               {joined.size.width, joined.size.height, std::max(a.size.depth, 1)}};
}

bool EditorApp::is_instance_node(NodeId node) const {
  const auto* found = document.scene.node(node);
  return found != nullptr && found->node_type() == qartore::scene::instance_node_type();
}

NodeId EditorApp::redirect_editor_pick(NodeId picked) const {
  const auto& scene = document.scene;
  NodeId candidate = picked;
  const auto* current = scene.node(picked);
  // Parent links are bounded by the scene's own depth limit; the walk stops
  // at the root or at a broken link.
  while (current != nullptr) {
    // Tested before the parent step, so a picked instance returns itself and the nearest one wins.
    if (current->node_type() == qartore::scene::instance_node_type()) return current->id();
    const auto parent = current->parent();
    if (!parent) return candidate;
    // Only an internal node passes the pick to its parent, but the walk goes on, since an instance
    // may still enclose it.
    if (current->internal()) candidate = *parent;
    current = scene.node(*parent);
  }
  return candidate;
}

std::optional<Box3i> EditorApp::selection_rect_within(NodeId root, NodeId node) const {
  const auto& scene = document.scene;
  const auto own = scene.rendered_rect_within(root, node);
  if (!own) return std::nullopt;
  if (!is_instance_node(node)) return *own;
  std::optional<Box3i> joined;
  for (const NodeId part : scene.descendants(node)) {
    const auto rect = scene.rendered_rect_within(root, part);
    // Parts without a rectangle or with no area are left out of the union.
    if (!rect || rect->size.width <= 0 || rect->size.height <= 0) continue;
    joined = joined ? union_box(*joined, *rect) : *rect;
  }
  return joined.value_or(*own);
}

}  // namespace qarto::editor
