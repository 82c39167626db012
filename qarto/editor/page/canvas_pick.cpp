// The page canvas's picking: which document node a pointer designates, the
// rectangle a node is framed by, and the context menus of the canvas and the
// trees.
#include "qarto/editor/canvas.hpp"

#include <algorithm>

#include "qarto/editor/page/page.hpp"
#include "qartore/scene/instance_attributes.hpp"

namespace qarto::editor {

using qartore::core::Box3i;
using qartore::core::NodeId;

// Joins the two in x and y only; z and depth come from a, with a depth of at least 1, so the order
// of the arguments matters. A 4x2 box at (0, 0) and a 2x3 box at (6, 1) give 8x4 at (0, 0).
Box3i union_box(const Box3i& a, const Box3i& b) {
  const qartore::core::Rect2i joined =
      qartore::core::Rect2i{{a.origin.x, a.origin.y}, {a.size.width, a.size.height}}.union_with(
          qartore::core::Rect2i{{b.origin.x, b.origin.y}, {b.size.width, b.size.height}});
  return Box3i{{joined.origin.x, joined.origin.y, a.origin.z},
               {joined.size.width, joined.size.height, std::max(a.size.depth, 1)}};
}

// Asks the document and not the canvas's view, so a node that exists only in the view is not an
// instance here.
bool PageWorkspace::is_instance_node(NodeId node) const {
  const auto* found = document.scene.node(node);
  return found != nullptr && found->node_type() == qartore::scene::instance_node_type();
}

// Turns a picked part into the node the user is meant to select. The nearest instance on the way
// up wins outright; failing that, the parent of the outermost internal node, or the pick itself
// when nothing on the way is internal.
NodeId PageWorkspace::redirect_editor_pick(NodeId picked) const {
  // Picks come from the canvas's view, whose composites have parts of their own.
  const auto& scene = canvas_scene();
  NodeId candidate = picked;
  const auto* current = scene.node(picked);
  // Parent links are bounded by the scene's own depth limit; the walk stops
  // at the root or at a broken link.
  while (current != nullptr) {
    if (current->node_type() == qartore::scene::instance_node_type()) return current->id();
    const auto parent = current->parent();
    if (!parent) return candidate;
    // The walk goes on after this, since a composite may itself be an internal part of a larger
    // one, whose parent then replaces the candidate.
    if (current->internal()) candidate = *parent;
    current = scene.node(*parent);
  }
  return candidate;
}

// An instance is framed by the joined rectangles of its descendants that have an area, and by its
// own rectangle when none has. Its own must be obtainable in either case.
std::optional<Box3i> PageWorkspace::selection_rect_within(NodeId root, NodeId node) const {
  const auto& scene = canvas_scene();
  const auto own = scene.rendered_rect_within(root, node);
  if (!own) return std::nullopt;
  if (!is_instance_node(node)) return *own;
  std::optional<Box3i> joined;
  for (const NodeId part : scene.descendants(node)) {
    const auto rect = scene.rendered_rect_within(root, part);
    if (!rect || rect->size.width <= 0 || rect->size.height <= 0) continue;
    joined = joined ? union_box(*joined, *rect) : *rect;
  }
  return joined.value_or(*own);
}

EditorResult<> PageWorkspace::open_context_menu_at(const qartore::scene::TypeRegistry& registry, NodeId widget,
                                            std::int32_t x, std::int32_t y, std::int32_t row) {
  const bool on_pages = widget == shell.find_by_name("editor.page_tree");
  if (widget == shell.find_by_name("editor.canvas")) {
    // Layout has to be current before picking, or the pick would go by outdated rectangles.
    if (auto laid = apply_document_layout_for_canvas(registry); !laid) {
      return std::unexpected(EditorError{EditorError::Scene{std::move(laid.error())}});
    }
    const NodeId page = active_page_node();
    const auto origin = canvas_scene().global_bounds(page);
    const std::int32_t ox = origin ? origin->origin.x : 0;
    const std::int32_t oy = origin ? origin->origin.y : 0;
    // x and y count from the canvas, so the page's origin is added for the pick but not for the
    // add target below. A hit on the page itself, or on a node the document lacks, keeps the
    // present selection.
    if (const auto picked = canvas_scene().pick_at_within(page, x + ox, y + oy)) {
      const NodeId chosen = redirect_editor_pick(*picked);
      if (chosen != page && document.scene.node(chosen) != nullptr) document.select_node(chosen);
    }
    context_add_target = {{page, qartore::core::Vec2i{x, y}}};
    context_target = document.primary_selection;
  } else {
    // The tree is sent a full click on the row first, so the selection and active page read below
    // are those the click leaves.
    for (const auto phase : {qartore::scene::PointerPhase::Press, qartore::scene::PointerPhase::Release}) {
      if (auto handled = handle_tree_pointer(registry, widget, phase, row, {}); !handled) {
        return std::unexpected(EditorError{EditorError::Document{std::move(handled.error())}});
      }
    }
    if (on_pages) {
      const NodeId page = active_page_node();
      context_add_target = {{page, std::nullopt}};
      // The document's root is never offered as the target, even when it is the active page.
      context_target = page == document.scene.root() ? std::nullopt : std::optional<NodeId>(page);
    } else {
      context_add_target.reset();
      context_target = document.primary_selection;
    }
  }
  const auto menu = shell.find_by_name(on_pages ? "editor.page_context_menu" : "editor.context_menu");
  if (!menu) return {};
  const auto place = shell.global_bounds(widget);
  const std::int32_t mx = place ? x + place->origin.x : x;
  const std::int32_t my = place ? y + place->origin.y : y;
  return open_menu(registry, *menu, mx, my);
}

}  // namespace qarto::editor
