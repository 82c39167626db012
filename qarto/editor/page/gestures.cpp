// The pointer on the page canvas and on the timeline.
//
// On the canvas a left press grabs, in this order: the handle one cell
// beyond the selected node's last cell, a handle of the selected node (or of
// the page when nothing is selected), a handle of the page, and otherwise the
// node under the pointer, which is resized by its own handle or moved with
// the rest of the selection. The drag runs inside one open transaction, so
// a whole drag is one undo step; a drag that changed nothing puts the view
// back as it was. Canvas points are document cells: the pointer's cell in
// the canvas plus the page's origin.
//
// On the timeline the ruler row's first cells play and stop, a press on the
// track of any other row scrubs, and a press left of the track selects that
// row's animator.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "qarto/editor/page/page.hpp"
#include "qarto/editor/widgets.hpp"

namespace qarto::editor {

using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::scene::PointerPhase;

namespace {

EditorError scene_error_of(qartore::scene::SceneError error) { return EditorError{EditorError::Scene{std::move(error)}}; }

EditorResult<> from_document_result(DocumentResult<> result) {
  if (!result) return std::unexpected(EditorError{EditorError::Document{std::move(result.error())}});
  return {};
}

}  // namespace

Vec2i PageWorkspace::canvas_point(Vec2i position) const {
  const auto bounds = canvas_scene().global_bounds(active_page_node());
  if (!bounds) return position;
  return {position.x + bounds->origin.x, position.y + bounds->origin.y};
}

qartore::scene::SceneResult<Box3i> PageWorkspace::canvas_rect_of(NodeId node) const {
  const NodeId page = active_page_node();
  const auto& placed = canvas_scene();
  auto rect = placed.rendered_rect_within(page, node);
  if (!rect) return rect;
  if (const auto bounds = placed.global_bounds(page)) {
    rect->origin.x += bounds->origin.x;
    rect->origin.y += bounds->origin.y;
  }
  return rect;
}

std::optional<NodeId> PageWorkspace::canvas_pick(Vec2i point) const {
  const NodeId page = active_page_node();
  const auto picked = canvas_scene().pick_at_within(page, point.x, point.y);
  if (!picked) return std::nullopt;
  const NodeId chosen = redirect_editor_pick(*picked);
  // The view may still show a node the document has since lost.
  if (chosen == page || document.scene.node(chosen) == nullptr) return std::nullopt;
  return chosen;
}

EditorResult<> PageWorkspace::start_canvas_drag(NodeId node, std::uint8_t handle,
                                            std::vector<std::pair<NodeId, qartore::core::Vec3i>> moves, Vec2i point) {
  const auto* pressed = document.scene.node(node);
  if (pressed == nullptr) return std::unexpected(scene_error_of(qartore::scene::SceneError::missing_node(node)));
  const auto* placed = canvas_scene().node(node);
  if (placed == nullptr) placed = pressed;
  if (auto opened = document.begin_transaction(); !opened) return from_document_result(std::move(opened));
  canvas_drag = CanvasDrag{std::move(moves),
                           node,
                           point,
                           point,
                           placed->layout_bounds().value_or(pressed->bounds()),
                           placed->layout_position().value_or(pressed->local_position()),
                           handle};
  status = fmt::format("{} {}", handle == no_resize_handle ? "moving" : "resizing", document.node_label(node));
  return {};
}

EditorResult<> PageWorkspace::press_canvas(const qartore::scene::TypeRegistry&, Vec2i point) {
  const NodeId page = active_page_node();
  const auto primary = document.primary_selection;
  const auto handle_of = [&](NodeId node) -> std::uint8_t {
    if (document.scene.node(node) != nullptr && is_instance_node(node)) return no_resize_handle;
    const auto rect = canvas_rect_of(node);
    return rect ? resize_handle_at(*rect, point) : no_resize_handle;
  };
  const auto resize = [&](NodeId node, std::uint8_t handle) -> EditorResult<> {
    if (document.scene.node(node) == nullptr) {
      return std::unexpected(scene_error_of(qartore::scene::SceneError::missing_node(node)));
    }
    document.select_node(node);
    return start_canvas_drag(node, handle, {}, point);
  };

  // The corner one cell beyond the node: the handle drawn there.
  if (primary && !is_instance_node(*primary)) {
    if (const auto rect = canvas_rect_of(*primary);
        rect && point == Vec2i{rect->origin.x + rect->size.width, rect->origin.y + rect->size.height}) {
      return resize(*primary, 7);
    }
  }
  const NodeId first = primary.value_or(page);
  if (const auto handle = handle_of(first); handle != no_resize_handle) return resize(first, handle);
  if (primary) {
    if (const auto handle = handle_of(page); handle != no_resize_handle) return resize(page, handle);
  }

  const auto picked = canvas_pick(point);
  if (!picked) {
    document.select_node(std::nullopt);
    status = "selection cleared";
    return {};
  }
  if (!document.is_selected(*picked)) document.select_node(*picked);
  if (document.scene.node(*picked) == nullptr) {
    return std::unexpected(scene_error_of(qartore::scene::SceneError::missing_node(*picked)));
  }
  const auto rect = canvas_rect_of(*picked);
  if (!rect) return std::unexpected(scene_error_of(rect.error()));
  if (!is_instance_node(*picked)) {
    if (const auto handle = resize_handle_at(*rect, point); handle != no_resize_handle) {
      return start_canvas_drag(*picked, handle, {}, point);
    }
  }
  return start_canvas_drag(*picked, no_resize_handle, selected_move_starts(), point);
}

EditorResult<> PageWorkspace::release_canvas(const qartore::scene::TypeRegistry& registry, Vec2i point,
                                         qartore::scene::EventModifiers modifiers) {
  if (!canvas_drag) {
    const auto clicked = canvas_pick(point);
    if (modifiers.ctrl || modifiers.shift) {
      if (!clicked) return {};
      document.toggle_in_selection(*clicked);
      status = fmt::format("{} selected", document.selection.size());
      return {};
    }
    document.select_node(clicked);
    status = document.primary_selection ? fmt::format("selected node {}", document.primary_selection->value)
                                        : "selection cleared";
    return {};
  }
  if (auto updated = update_canvas_drag(registry, point); !updated) return from_document_result(std::move(updated));
  const auto drag = std::exchange(canvas_drag, std::nullopt);
  const std::string verb = !drag ? "edited" : drag->handle == no_resize_handle ? "moved" : "resized";
  const std::optional<std::string> label =
      drag ? std::optional<std::string>(document.node_label(drag->node)) : std::nullopt;
  EditorNodeRemap view = capture_node_remap();
  auto changed = document.commit_transaction(registry);
  if (!changed) return std::unexpected(EditorError{EditorError::Document{std::move(changed.error())}});
  if (*changed) {
    status = label ? fmt::format("{} {}", verb, *label) : fmt::format("{} canvas", verb);
  } else {
    restore_node_remap(std::move(view));
    if (label) status = fmt::format("selected {}", *label);
  }
  return {};
}

EditorResult<> PageWorkspace::handle_canvas_pointer(const qartore::scene::TypeRegistry& registry,
                                                const qartore::scene::SceneEventKind::Pointer& pointer) {
  // An edit earlier in the batch may have moved what the pointer lands on.
  if (auto laid = apply_document_layout_for_canvas(registry); !laid) return std::unexpected(scene_error_of(laid.error()));
  const Vec2i point = canvas_point(pointer.position);
  switch (pointer.phase) {
    case PointerPhase::Press:
      if (pointer.modifiers.ctrl || pointer.modifiers.shift) return {};
      return press_canvas(registry, point);
    case PointerPhase::Move:
      return from_document_result(update_canvas_drag(registry, point));
    case PointerPhase::Release:
      return release_canvas(registry, point, pointer.modifiers);
    case PointerPhase::Scroll:
      return {};
  }
  return {};
}

// --- the timeline ----------------------------------------------------------------

void PageWorkspace::set_timeline_time_from(std::int32_t x) {
  const auto canvas = shell.find_by_name("editor.timeline_canvas");
  if (!canvas) return;
  const auto* node = shell.node(*canvas);
  const std::int32_t span = node != nullptr ? timeline_track_width(node->effective_bounds().size.width) : 1;
  const float along = static_cast<float>(std::min(x - timeline_track_start, span - 1)) / static_cast<float>(span);
  timeline.preview_time = std::max(timeline.length, 0.001f) * along;
}

void PageWorkspace::handle_timeline_pointer(const qartore::scene::SceneEventKind::Pointer& pointer) {
  const auto [x, y] = pointer.position;
  switch (pointer.phase) {
    case PointerPhase::Press:
      if (pointer.button != qartore::scene::PointerButton::Primary) return;
      if (y == 0) {
        if (x >= 8) return;
        // The start is fixed by the first frame that plays.
        if (timeline.playback_start) {
          timeline.playback_start.reset();
        } else {
          timeline.playback_start = std::nanf("");
        }
      } else if (x >= timeline_track_start) {
        timeline.scrubbing = true;
        timeline.playback_start.reset();
        set_timeline_time_from(x);
      } else if (y >= 2 && static_cast<std::size_t>(y - 2) < timeline.rows.size()) {
        document.select_node(timeline.rows[static_cast<std::size_t>(y - 2)].node);
      }
      return;
    case PointerPhase::Move:
      if (timeline.scrubbing) set_timeline_time_from(std::max(x, timeline_track_start));
      return;
    case PointerPhase::Release:
      timeline.scrubbing = false;
      return;
    case PointerPhase::Scroll:
      return;
  }
}

}  // namespace qarto::editor
