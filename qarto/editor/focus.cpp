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

namespace qarto::editor {

namespace {

using qartore::core::NodeId;

struct FocusStop {
  NodeId node;
  std::string_view label;
};

// The active workspace's stops that can be drawn, in ring order.
std::vector<FocusStop> focus_stops(const EditorCore& app) {
  std::vector<FocusStop> stops;
  if (const auto* room = app.active_room()) {
    for (const auto& [node, label] : room->workspace_focus_stops()) stops.push_back({node, label});
  }
  if (const auto tabs = app.shell.find_by_name("editor.tabs")) stops.push_back({*tabs, "workspace tabs"});
  std::erase_if(stops, [&](const FocusStop& stop) { return !app.can_render_node(stop.node); });
  return stops;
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
  if (!finish_open_edit()) {
    if (const auto widget = open_edit_widget()) gui.set_focused(*widget);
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
  if (WorkspaceRoom* room = active_room()) room->workspace_focus_arrived(stop.node, stop.label);
  // On a toolbar group the arrows are what moves next, so the hint says so.
  status = group_of(stop.node) != groups.end()
               ? fmt::format("focus: {} | arrows move; enter applies; tab next", stop.label)
               : fmt::format("focus: {}  (tab: next panel, shift+tab: previous)", stop.label);
}

}  // namespace qarto::editor
