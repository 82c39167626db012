// Keeping the shell's dynamic widgets in step with the editor's state, once
// per frame between the two layout passes.
//
// Sections: the pure rules (widgets.hpp) · the per-workspace table · the
// Page workspace's steps.
//
// Every write goes through `SceneNode::set_attribute`, which leaves an equal
// value alone, so a still frame changes no version and the renderers replay
// their caches. A widget that is missing is passed over without error.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "qarto/editor/core.hpp"
#include "qarto/editor/node_types.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

using qartore::core::NodeId;
using qartore::core::Size2i;
using qartore::scene::TypeRegistry;

// --- the pure rules ------------------------------------------------------------

std::optional<PageColumnWidths> page_column_widths(std::int32_t root_width) {
  if (root_width <= 0) return std::nullopt;
  const std::int32_t canvas = std::max(root_width * 45 / 100, 30);
  const std::int32_t rest = root_width - canvas;
  return PageColumnWidths{std::clamp(rest * 28 / 62, 14, 28), std::clamp(rest * 34 / 62, 20, 48)};
}

std::int32_t page_panel_height(std::size_t rows) {
  return static_cast<std::int32_t>(std::clamp<std::size_t>(rows + 2, 4, 14));
}

std::string canvas_panel_title(std::int32_t panel_width) {
  if (panel_width < 72) return "page";
  return fmt::format("page  ·  {}", "b library  g geometry  p preview  F2 rename  del delete");
}

qartore::render::Color pulsing_backdrop_color(float time) {
  float phase = std::fmod(time * 0.5f, 1.0f);
  if (phase < 0.0f) phase += 1.0f;
  const float tri = phase < 0.5f ? phase : 1.0f - phase;
  const auto level = static_cast<std::uint8_t>(
      std::clamp(qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(tri * 2.0f * 180.0f)), 0,
                 255));
  return qartore::render::Color{level, level, 0};
}

qartore::render::Cell pulsing_backdrop(float time) {
  return qartore::render::Cell::narrow(" ", std::nullopt, pulsing_backdrop_color(time), 0);
}

std::optional<NodeId> first_page(const std::vector<TreeRow>& rows) {
  for (const TreeRow& row : rows) {
    if (const auto* node = std::get_if<TreeEntryKind::Node>(&row.entry.value)) return node->node;
  }
  return std::nullopt;
}

std::int32_t timeline_track_width(std::int32_t width) {
  return width >= timeline_track_start + 2 ? width - timeline_track_start : 1;
}

// --- the per-workspace table ---------------------------------------------------

namespace {

using SyncStep = EditorResult<> (EditorCore::*)(const TypeRegistry&);

struct WidgetSync {
  Workspace workspace;
  SyncStep step;
};

// In the order of the writes; a workspace without rows syncs nothing. The
// timeline takes its height before the node tree scrolls to a new
// selection: selecting an animator opens the timeline, and a tree scrolled
// against its old height would leave that row below its view.
constexpr WidgetSync widget_syncs[] = {
    {Workspace::Page, &EditorCore::sync_page_column_widths},
    {Workspace::Page, &EditorCore::sync_document_layout},
    {Workspace::Page, &EditorCore::sync_page_tree},
    {Workspace::Page, &EditorCore::sync_timeline},
    {Workspace::Page, &EditorCore::lay_out_shell_again},
    {Workspace::Page, &EditorCore::sync_node_tree},
    {Workspace::Page, &EditorCore::sync_inspector_widget},
    {Workspace::Page, &EditorCore::sync_page_canvas},
};

using qartore::attributes::stored_int;

}  // namespace

EditorResult<> EditorCore::sync_dynamic_widgets(const TypeRegistry& registry) {
  for (const WidgetSync& row : widget_syncs) {
    if (static_cast<std::uint32_t>(row.workspace) != active_workspace) continue;
    if (auto synced = (this->*row.step)(registry); !synced) return synced;
  }
  if (WorkspaceRoom* room = active_room()) return room->sync_workspace_widgets(registry);
  return {};
}

// --- the Page workspace --------------------------------------------------------

EditorResult<> EditorCore::sync_page_column_widths(const TypeRegistry&) {
  const auto* root = shell.node(shell.root());
  if (root == nullptr) return {};
  const auto widths = page_column_widths(root->effective_bounds().size.width);
  if (!widths) return {};
  const auto fixed = qartore::scene::attr_layout_fixed_main();
  if (const auto side = shell.find_by_name("editor.side_column")) set_node_int(*side, fixed, widths->side);
  if (const auto inspector = shell.find_by_name("editor.inspector")) set_node_int(*inspector, fixed, widths->inspector);
  return {};
}

EditorResult<> EditorCore::sync_document_layout(const TypeRegistry& registry) {
  if (auto laid = apply_document_layout_for_canvas(registry); !laid) {
    return std::unexpected(EditorError{EditorError::Scene{std::move(laid.error())}});
  }
  return {};
}

EditorResult<> EditorCore::sync_page_tree(const TypeRegistry& registry) {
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

EditorResult<> EditorCore::lay_out_shell_again(const TypeRegistry& registry) {
  const auto* root = shell.node(shell.root());
  if (root == nullptr) return {};
  // Nothing written since the first pass leaves its stamp as it was, and
  // the pass returns at once.
  if (auto laid = shell.apply_layout(registry, root->effective_bounds()); !laid) {
    return std::unexpected(EditorError{EditorError::Scene{std::move(laid.error())}});
  }
  return {};
}

EditorResult<> EditorCore::sync_node_tree(const TypeRegistry& registry) {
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

Size2i EditorCore::active_page_extent() const {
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

EditorResult<> EditorCore::sync_page_canvas(const TypeRegistry& registry) {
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
