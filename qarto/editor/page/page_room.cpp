// The Page workspace as the core sees it: its questions answered from the
// workspace's own operations, and the hooks through which the core's event
// chain, Escape, commands and document changes reach the inspector, the
// canvas drag and the trees.
#include <algorithm>
#include <array>
#include <string_view>

#include "qarto/editor/page/page.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/select.hpp"
#include "qartore/gui/text_input.hpp"

namespace qarto::editor {

namespace {

using qartore::core::NodeId;

constexpr std::array<NamedStop, 3> page_stops{{
    {"editor.page_tree", "pages"},
    {"editor.tree", "nodes"},
    {"editor.canvas", "page"},
}};

}  // namespace

// ---- what the core asks of the workspace ----

std::optional<std::pair<std::string, bool>> PageWorkspace::workspace_file() const { return std::nullopt; }

DocumentResult<> PageWorkspace::save_workspace_file(const qartore::assets::AssetStore&) { return {}; }

std::optional<DocumentResult<>> PageWorkspace::apply_workspace_command(const qartore::assets::AssetStore&,
                                                                       EditorCommand) {
  return std::nullopt;
}

void PageWorkspace::open_workspace_asset(const qartore::assets::AssetStore&, const std::string&) {}

bool PageWorkspace::cancel_workspace_step(qartore::gui::GuiState&) {
  return active_workspace == static_cast<std::uint32_t>(Workspace::Page) && stop_timeline_preview();
}

std::vector<std::pair<NodeId, std::string_view>> PageWorkspace::workspace_focus_stops() const {
  auto stops = named_stops(page_stops);
  // Labels and layout rows in the inspector take no keys, so only its
  // fields and buttons are stops.
  if (const auto inspector = shell.find_by_name("editor.inspector")) {
    for (const NodeId widget : inspector_focus_order(*inspector)) {
      const auto* node = shell.node(widget);
      if (node == nullptr) continue;
      const auto& type = node->node_type();
      if (type == qartore::gui::text_input_type() || type == qartore::gui::button_type() ||
          type == qartore::gui::select_type()) {
        stops.emplace_back(widget, "inspector");
      }
    }
  }
  return stops;
}

std::vector<FocusGroup> PageWorkspace::workspace_focus_groups() const { return {}; }

void PageWorkspace::workspace_focus_moved() {}

// The inspector's rows sit in a column inside its scroll pane; the row
// holding the widget is scrolled into view so Tab never lands out of sight.
void PageWorkspace::workspace_focus_arrived(NodeId widget, std::string_view label) {
  if (label != "inspector") return;
  const auto inspector = shell.find_by_name("editor.inspector");
  if (!inspector) return;
  const auto chain = shell.parent_chain(widget);
  if (!chain) return;
  // chain: widget, …, row, column, pane, inspector, …
  for (std::size_t i = 1; i + 2 < chain->size(); ++i) {
    if ((*chain)[i + 2] != *inspector) continue;
    const auto* column = shell.node((*chain)[i]);
    if (column == nullptr) return;
    const auto& rows = column->children();
    const auto row = std::ranges::find(rows, (*chain)[i - 1]);
    if (row == rows.end()) return;
    scroll_tree_selection_into_view((*chain)[i + 1], static_cast<std::int32_t>(row - rows.begin()));
    return;
  }
}

bool PageWorkspace::handle_workspace_event(qartore::gui::GuiState&, const qartore::scene::SceneEvent&) {
  return false;
}

std::optional<std::optional<qartore::render::Color>> PageWorkspace::brush_colour(bool) const { return std::nullopt; }

bool PageWorkspace::set_brush_colour(bool, std::optional<qartore::render::Color>) { return false; }

// ---- the core's hooks for the document's views ----

bool PageWorkspace::finish_open_edit() { return finish_inspector_edit(); }

std::optional<NodeId> PageWorkspace::open_edit_widget() const {
  if (!inspector_edit) return std::nullopt;
  return inspector_edit->widget;
}

bool PageWorkspace::put_back_open_edit() { return cancel_inspector_edit(); }

bool PageWorkspace::finish_open_edit_before(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event) {
  return finish_inspector_edit_before(gui, event);
}

EditorResult<bool> PageWorkspace::handle_view_event(const qartore::scene::TypeRegistry& registry,
                                                    qartore::gui::GuiState& gui,
                                                    const qartore::scene::SceneEvent& event) {
  auto folded = handle_inspector_section_event(registry, gui, event);
  if (!folded || *folded) return folded;
  // Whatever reaches an inspector field's widget is the field's.
  auto field = inspector_field_of(event.target);
  if (!field) return false;
  if (auto handled = handle_inspector_field_event(registry, gui, event, std::move(*field)); !handled) {
    return std::unexpected(std::move(handled.error()));
  }
  return true;
}

void PageWorkspace::view_dropdown_picked(NodeId source, const qartore::attributes::AttributeValue& value) {
  const auto field = std::ranges::find(inspector_fields, source, &InspectorField::widget);
  if (field != inspector_fields.end() && document.primary_selection) {
    (void)commit_attribute_value(*document.primary_selection, field->attribute, field->list_index, value);
  }
}

void PageWorkspace::rebuild_views() { inspector_built_for.reset(); }

void PageWorkspace::reseed_views() { reseed_inspector_buttons(); }

void PageWorkspace::document_replaced(bool reloaded) {
  canvas_drag.reset();
  if (reloaded) {
    inspector_built_for.reset();
  } else {
    followed_tree_node.reset();
    followed_page.reset();
  }
}

bool PageWorkspace::gesture_in_progress() const { return canvas_drag.has_value(); }

DocumentResult<> PageWorkspace::cancel_gesture(const qartore::scene::TypeRegistry& registry) {
  return cancel_canvas_drag(registry);
}

}  // namespace qarto::editor
