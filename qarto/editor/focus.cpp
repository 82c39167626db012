// Keyboard focus between the panels: each workspace has a fixed ring of
// focus stops, always ending on the workspace tabs, and Tab and Shift+Tab
// walk it. A stop whose node is missing or has no area (a panel folded away
// or not built yet) is passed over.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/editor/core.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/select.hpp"
#include "qartore/gui/text_input.hpp"

namespace qarto::editor {

namespace {

using qartore::core::NodeId;

struct FocusStop {
  NodeId node;
  std::string_view label;
};

constexpr std::array<NamedStop, 3> page_stops{{
    {"editor.page_tree", "pages"},
    {"editor.tree", "nodes"},
    {"editor.canvas", "page"},
}};

void push_named(const EditorCore& app, std::span<const NamedStop> names, std::vector<FocusStop>& stops) {
  for (const auto& [node, label] : app.named_stops(names)) stops.push_back({node, label});
}

// The active workspace's stops that can be drawn, in ring order.
std::vector<FocusStop> focus_stops(const EditorCore& app) {
  std::vector<FocusStop> stops;
  if (const auto* room = app.active_room()) {
    for (const auto& [node, label] : room->workspace_focus_stops()) stops.push_back({node, label});
  }
  switch (static_cast<Workspace>(app.active_workspace)) {
    case Workspace::Page:
      push_named(app, page_stops, stops);
      // Labels and layout rows in the inspector take no keys, so only its
      // fields and buttons are stops.
      if (const auto inspector = app.shell.find_by_name("editor.inspector")) {
        for (const NodeId widget : app.inspector_focus_order(*inspector)) {
          const auto* node = app.shell.node(widget);
          if (node == nullptr) continue;
          const auto& type = node->node_type();
          if (type == qartore::gui::text_input_type() || type == qartore::gui::button_type() ||
              type == qartore::gui::select_type()) {
            stops.push_back({widget, "inspector"});
          }
        }
      }
      break;
    case Workspace::Assets:
    case Workspace::Texture:
    case Workspace::Teletext:
      break;
  }
  if (const auto tabs = app.shell.find_by_name("editor.tabs")) stops.push_back({*tabs, "workspace tabs"});
  std::erase_if(stops, [&](const FocusStop& stop) { return !app.can_render_node(stop.node); });
  return stops;
}

// The inspector's rows sit in a column inside its scroll pane; the row
// holding `widget` is scrolled into view so Tab never lands out of sight.
void scroll_inspector_to(EditorCore& app, NodeId widget) {
  const auto inspector = app.shell.find_by_name("editor.inspector");
  if (!inspector) return;
  const auto chain = app.shell.parent_chain(widget);
  if (!chain) return;
  // chain: widget, …, row, column, pane, inspector, …
  for (std::size_t i = 1; i + 2 < chain->size(); ++i) {
    if ((*chain)[i + 2] != *inspector) continue;
    const auto* column = app.shell.node((*chain)[i]);
    if (column == nullptr) return;
    const auto& rows = column->children();
    const auto row = std::ranges::find(rows, (*chain)[i - 1]);
    if (row == rows.end()) return;
    app.scroll_tree_selection_into_view((*chain)[i + 1], static_cast<std::int32_t>(row - rows.begin()));
    return;
  }
}

}  // namespace

std::vector<std::pair<NodeId, std::string_view>> EditorCore::named_stops(std::span<const NamedStop> names) const {
  std::vector<std::pair<NodeId, std::string_view>> stops;
  for (const NamedStop& name : names) {
    if (const auto node = shell.find_by_name(name.node)) stops.emplace_back(*node, name.label);
  }
  return stops;
}

void EditorCore::cycle_focus(qartore::gui::GuiState& gui, bool backward) {
  // Typed text that does not parse keeps the user on its field until it is
  // corrected or cancelled.
  if (!finish_inspector_edit()) {
    if (inspector_edit) gui.set_focused(inspector_edit->widget);
    return;
  }
  if (open_modal || open_context_menu || open_dropdown) return;
  if (std::ranges::any_of(rooms(), [](const WorkspaceRoom* room) { return room->holds_focus(); })) return;
  const std::vector<FocusStop> stops = focus_stops(*this);
  if (stops.empty()) return;

  // A toolbar group is one stop however many chips it has: the arrows move
  // within it, so Tab from any chip goes on to the next stop.
  const WorkspaceRoom* const shown = active_room();
  const auto groups = shown != nullptr ? shown->workspace_focus_groups() : std::vector<FocusGroup>{};
  const auto group_of = [&](NodeId node) {
    return std::ranges::find_if(
        groups, [&](const auto& group) { return std::ranges::find(group.first, node) != group.first.end(); });
  };
  std::optional<NodeId> focused = gui.focused;
  if (focused) {
    if (const auto group = group_of(*focused); group != groups.end()) focused = group->first.front();
  }

  // The focus counts as on a stop when it sits on the stop's node or
  // anywhere inside it (a row of a tree, a button of a row).
  std::optional<std::size_t> current;
  if (focused) {
    const auto chain = shell.parent_chain(*focused);
    if (chain) {
      for (std::size_t i = 0; i < stops.size() && !current; ++i) {
        if (std::ranges::find(*chain, stops[i].node) != chain->end()) current = i;
      }
    }
  }
  const std::size_t count = stops.size();
  std::size_t next = backward ? count - 1 : 0;
  if (current) next = backward ? (*current + count - 1) % count : (*current + 1) % count;
  const FocusStop& stop = stops[next];

  // Moving away is what disarms a teletext overwrite waiting for its second click.
  for (WorkspaceRoom* room : rooms()) room->workspace_focus_moved();
  gui.set_focused(stop.node);
  if (stop.label == "inspector") scroll_inspector_to(*this, stop.node);
  // On a toolbar group the arrows are what moves next, so the hint says so.
  status = group_of(stop.node) != groups.end()
               ? fmt::format("focus: {} | arrows move; enter applies; tab next", stop.label)
               : fmt::format("focus: {}  (tab: next panel, shift+tab: previous)", stop.label);
}

}  // namespace qarto::editor
