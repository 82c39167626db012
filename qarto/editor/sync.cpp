// Keeping the shell's dynamic widgets in step with the editor's state, once
// per frame between the two layout passes.
//
// Sections: the pure rules (widgets.hpp) · the entry (each workspace's
// room syncs its own widgets).
//
// Every write goes through `SceneNode::set_attribute`, which leaves an equal
// value alone, so a still frame changes no version and the renderers replay
// their caches. A widget that is missing is passed over without error.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "qarto/editor/core.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::editor {

using qartore::core::NodeId;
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

// --- the entry -------------------------------------------------------------------

EditorResult<> EditorCore::sync_dynamic_widgets(const TypeRegistry& registry) {
  if (WorkspaceRoom* room = active_room()) return room->sync_workspace_widgets(registry);
  return {};
}

}  // namespace qarto::editor
