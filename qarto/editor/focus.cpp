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
#include <vector>

#include "qarto/editor/app.hpp"
#include "qartore/gui/button.hpp"

namespace qarto::editor {

namespace {

using qartore::core::NodeId;

struct StopName {
  std::string_view node;
  std::string_view label;
};

struct FocusStop {
  NodeId node;
  std::string_view label;
};

constexpr std::array<StopName, 4> assets_stops{{
    {"editor.asset_filter", "filter"},
    {"editor.asset_kinds", "asset kinds"},
    {"editor.asset_width", "results width"},
    {"editor.asset_tree", "assets"},
}};

constexpr std::array<StopName, 3> page_stops{{
    {"editor.page_tree", "pages"},
    {"editor.tree", "nodes"},
    {"editor.canvas", "page"},
}};

constexpr std::array<StopName, 9> texture_stops{{
    {"editor.texture_open", "open texture"},
    {"editor.texture_tool", "tool"},
    {"editor.texture_palette", "view"},
    {"editor.texture_layer_hits", "layers"},
    {"editor.texture_glyph_family", "brush glyph"},
    {"editor.texture_glyph_picker", "glyph picker"},
    {"editor.texture_glyph", "glyph"},
    {"editor.texture_fg", "brush colours"},
    {"editor.texture_canvas", "texture"},
}};

void push_named(const EditorApp& app, std::span<const StopName> names, std::vector<FocusStop>& stops) {
  for (const StopName& name : names) {
    if (const auto node = app.shell.find_by_name(name.node)) stops.push_back({*node, name.label});
  }
}

// The active workspace's stops that can be drawn, in ring order.
std::vector<FocusStop> focus_stops(const EditorApp& app) {
  std::vector<FocusStop> stops;
  switch (static_cast<Workspace>(app.active_workspace)) {
    case Workspace::Assets:
      push_named(app, assets_stops, stops);
      if (const auto actions = app.shell.find_by_name("editor.asset_actions")) {
        if (const auto first = app.first_descendant_of_type(*actions, qartore::gui::button_type())) {
          stops.push_back({*first, "asset actions"});
        }
      }
      break;
    case Workspace::Page:
      push_named(app, page_stops, stops);
      // (One "inspector" stop per widget of `inspector_focus_order` of
      // "editor.inspector" that is a text input, a button or a select.)
      break;
    case Workspace::Texture:
      push_named(app, texture_stops, stops);
      break;
    case Workspace::Teletext:
      for (const auto& [node, label] : app.teletext_focus_stops()) stops.push_back({node, label});
      break;
  }
  if (const auto tabs = app.shell.find_by_name("editor.tabs")) stops.push_back({*tabs, "workspace tabs"});
  std::erase_if(stops, [&](const FocusStop& stop) { return !app.can_render_node(stop.node); });
  return stops;
}

}  // namespace

void EditorApp::cycle_focus(qartore::gui::GuiState& gui, bool backward) {
  // (A pending inspector edit is finished first; when its text does not
  // commit, the focus goes back to its field and nowhere else.)
  if (open_modal || open_context_menu || open_dropdown || import_sheet) return;
  const std::vector<FocusStop> stops = focus_stops(*this);
  if (stops.empty()) return;

  // The focus counts as on a stop when it sits on the stop's node or
  // anywhere inside it (a row of a tree, a button of a row).
  // (In the Teletext workspace a button of a toolbar group stands for the
  // group's first button.)
  std::optional<std::size_t> current;
  if (gui.focused) {
    const auto chain = shell.parent_chain(*gui.focused);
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
  teletext.pending_replace.reset();
  gui.set_focused(stop.node);
  // (An "inspector" stop scrolls the inspector's pane to the stop's row.)
  status = fmt::format("focus: {}  (tab: next panel, shift+tab: previous)", stop.label);
}

}  // namespace qarto::editor
