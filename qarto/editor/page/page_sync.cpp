// The Page workspace's widgets in step with the document and the view, once
// per frame between the two layout passes: the column widths, the document
// laid out for the canvas, the page tree, the timeline, the node tree, the
// inspector and the canvas's scroll extent.
//
// Every write goes through `SceneNode::set_attribute`, which leaves an equal
// value alone, so a still frame changes no version and the renderers replay
// their caches. A widget that is missing is passed over without error.
#include <algorithm>

#include "qarto/editor/node_types.hpp"
#include "qarto/editor/page/page.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

using qartore::core::NodeId;
using qartore::core::Size2i;
using qartore::scene::TypeRegistry;

// --- the steps, in order -------------------------------------------------------

namespace {

using PageSyncStep = EditorResult<> (PageWorkspace::*)(const TypeRegistry&);

// In the order of the writes. The
// timeline takes its height before the node tree scrolls to a new
// selection: selecting an animator opens the timeline, and a tree scrolled
// against its old height would leave that row below its view.
constexpr PageSyncStep page_syncs[] = {
    &PageWorkspace::sync_page_column_widths,
    &PageWorkspace::sync_document_layout,
    &PageWorkspace::sync_page_tree,
    &PageWorkspace::sync_timeline,
    &PageWorkspace::lay_out_shell_again,
    &PageWorkspace::sync_node_tree,
    &PageWorkspace::sync_inspector_widget,
    &PageWorkspace::sync_page_canvas,
};

using qartore::attributes::stored_int;

}  // namespace

EditorResult<> PageWorkspace::sync_workspace_widgets(const TypeRegistry& registry) {
  for (const PageSyncStep step : page_syncs) {
    if (auto synced = (this->*step)(registry); !synced) return synced;
  }
  return {};
}

EditorResult<> PageWorkspace::sync_page_column_widths(const TypeRegistry&) {
  const auto* root = shell.node(shell.root());
  if (root == nullptr) return {};
  const auto widths = page_column_widths(root->effective_bounds().size.width);
  if (!widths) return {};
  const auto fixed = qartore::scene::attr_layout_fixed_main();
  if (const auto side = shell.find_by_name("editor.side_column")) set_node_int(*side, fixed, widths->side);
  if (const auto inspector = shell.find_by_name("editor.inspector")) set_node_int(*inspector, fixed, widths->inspector);
  return {};
}

EditorResult<> PageWorkspace::sync_document_layout(const TypeRegistry& registry) {
  if (auto laid = apply_document_layout_for_canvas(registry); !laid) {
    return std::unexpected(EditorError{EditorError::Scene{std::move(laid.error())}});
  }
  return {};
}

EditorResult<> PageWorkspace::sync_page_tree(const TypeRegistry& registry) {
  const auto panel = shell.find_by_name("editor.page_panel");
  if (!panel) return {};
  // A tree that cannot be made is left unsynced this frame; the rest goes on.
  const auto tree = ensure_panel_content(registry, *panel, tree_type(), "editor.page_tree");
  if (!tree) return {};
  const SharedTreeRows listed = listed_page_rows();
  const std::vector<TreeRow>& rows = *listed;
  set_node_int(*panel, qartore::scene::attr_layout_fixed_main(), page_panel_height(rows.size()));

  const NodeId page = active_page_node();
  const bool reveal = followed_page != page;
  followed_page = page;
  const auto count = static_cast<std::int32_t>(rows.size());
  const auto found = std::ranges::find(rows, TreeEntryKind{TreeEntryKind::Node{page}}, &TreeRow::entry);
  if (found == rows.end()) {
    sync_tree_node(*tree, count, std::nullopt, false);
  } else {
    sync_tree_node(*tree, count, static_cast<std::int32_t>(found - rows.begin()), reveal);
  }
  return {};
}

EditorResult<> PageWorkspace::lay_out_shell_again(const TypeRegistry& registry) {
  const auto* root = shell.node(shell.root());
  if (root == nullptr) return {};
  // Nothing written since the first pass leaves its stamp as it was, and
  // the pass returns at once.
  if (auto laid = shell.apply_layout(registry, root->effective_bounds()); !laid) {
    return std::unexpected(EditorError{EditorError::Scene{std::move(laid.error())}});
  }
  return {};
}

EditorResult<> PageWorkspace::sync_node_tree(const TypeRegistry& registry) {
  const auto panel = shell.find_by_name("editor.tree_panel");
  if (!panel) return {};
  const auto tree = ensure_panel_content(registry, *panel, tree_type(), "editor.tree");
  if (!tree) return {};

  // Whatever selected the node also unfolds the way to it, up to the page
  // being edited.
  const auto primary = document.primary_selection;
  if (primary && document.scene.node(*primary) != nullptr) {
    auto parent = document.scene.node(*primary)->parent();
    while (parent) {
      collapsed.erase(*parent);
      if (active_page == parent) break;
      const auto* above = document.scene.node(*parent);
      parent = above != nullptr ? above->parent() : std::nullopt;
    }
  }

  const SharedTreeRows listed = listed_tree_rows();
  const std::vector<TreeRow>& rows = *listed;
  const auto count = static_cast<std::int32_t>(rows.size());
  if (!primary) {
    followed_tree_node.reset();
    sync_tree_node(*tree, count, std::nullopt, false);
    return {};
  }
  const bool reveal = followed_tree_node != primary;
  followed_tree_node = primary;
  const auto found = std::ranges::find(rows, TreeEntryKind{TreeEntryKind::Node{*primary}}, &TreeRow::entry);
  if (found == rows.end()) {
    sync_tree_node(*tree, count, std::nullopt, false);
  } else {
    sync_tree_node(*tree, count, static_cast<std::int32_t>(found - rows.begin()), reveal);
  }
  return {};
}

Size2i PageWorkspace::active_page_extent() const {
  const auto& scene = canvas_scene();
  const NodeId page = active_page_node();
  const auto* node = scene.node(page);
  if (node != nullptr && node->node_type() == qartore::scene::page_node_type()) {
    if (const auto extent = canvas_view.extent_within(page)) return *extent;
    const auto size = node->effective_bounds().size;
    return Size2i{std::max(size.width, 1), std::max(size.height, 1)};
  }
  if (const auto bounds = scene.global_bounds(page)) return Size2i{bounds->size.width, bounds->size.height};
  const auto* root = scene.node(scene.root());
  if (root == nullptr) return Size2i{1, 1};
  return Size2i{root->bounds().size.width, root->bounds().size.height};
}

EditorResult<> PageWorkspace::sync_page_canvas(const TypeRegistry& registry) {
  const auto panel = shell.find_by_name("editor.canvas_panel");
  if (!panel) return {};
  set_node_string(*panel, attr_editor_title(), canvas_panel_title(shell.node(*panel)->effective_bounds().size.width));
  auto canvas = ensure_panel_content(registry, *panel, canvas_type(), "editor.canvas");
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  const auto pane_id = shell.node(*canvas)->parent();
  if (!pane_id) qartore::core::fatal("panel content has pane");

  Size2i extent = active_page_extent();
  if (const auto primary = document.primary_selection; primary && !is_instance_node(*primary)) {
    if (const auto rect = canvas_scene().rendered_rect_within(active_page_node(), *primary)) {
      extent.width = std::max(extent.width, rect->origin.x + rect->size.width + 1);
      extent.height = std::max(extent.height, rect->origin.y + rect->size.height + 1);
    }
  }
  const auto* pane = shell.node(*pane_id);
  const auto shown = pane->effective_bounds().size;
  // Scrolling never shrinks the extent below what is on screen.
  extent.width = std::max(extent.width, stored_int(*pane, qartore::scene::attr_layout_scroll_offset_cross()) +
                                            std::max(shown.width, 1));
  extent.height = std::max(extent.height,
                           stored_int(*pane, qartore::scene::attr_layout_scroll_offset()) + std::max(shown.height, 1));
  set_node_int(*pane_id, qartore::scene::attr_layout_content_main(), extent.height);
  set_node_int(*pane_id, qartore::scene::attr_layout_content_cross(), extent.width);
  return {};
}

}  // namespace qarto::editor
