// Keeping the timeline panel in step with the selection. The rows are
// compared by everything a bar shows and the node it stands for, not by
// label alone: a changed delay must move its bar, and another owner whose
// animators happen to carry the same labels must not keep rows that point
// at the old owner's nodes.
#include "qarto/editor/page/timeline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "qarto/editor/page/page.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/scene/layout.hpp"

namespace qarto::editor {

using qartore::core::NodeId;

namespace {

// The empty text for a missing attribute or one of another kind.
std::string text_of(const qartore::scene::SceneNode& node, const qartore::attributes::AttributeId& id) {
  const auto value = node.get_attribute(id);
  if (!value) return {};
  const auto* text = value->get_if<std::string>();
  return text != nullptr ? *text : std::string();
}

// Seconds as an integer or a float; `fallback` when missing or of another kind.
float seconds_of(const qartore::scene::SceneNode& node, const qartore::attributes::AttributeId& id, float fallback) {
  const auto value = node.get_attribute(id);
  if (!value) return fallback;
  if (const auto* whole = value->get_if<std::int32_t>()) return static_cast<float>(*whole);
  if (const auto* real = value->get_if<float>()) return *real;
  return fallback;
}

// NaN compares false, so it falls to the floor.
float at_least(float value, float floor) { return value >= floor ? value : floor; }

TimelineRow row_for(const qartore::scene::SceneNode& animator) {
  namespace a = qartore::animator;
  const std::string kind = text_of(animator, a::attr_animator_kind());
  const std::string animation = text_of(animator, a::attr_animator_animation());
  return TimelineRow{
      animation.empty() ? kind : fmt::format("{} {}", kind, animation),
      animator.id(),
      at_least(seconds_of(animator, a::attr_animator_delay(), 0.0f), 0.0f),
      at_least(seconds_of(animator, a::attr_animator_duration(), 1.0f), 0.001f),
      text_of(animator, a::attr_animator_loop()) == "loop",
  };
}

// One entry per row: the node, the quoted label (so that no label can pass
// for two), the times in their shortest exact text and the loop flag.
std::string rows_signature(const std::vector<TimelineRow>& rows) {
  std::string joined;
  for (const auto& row : rows) {
    if (!joined.empty()) joined += '|';
    fmt::format_to(std::back_inserter(joined), "{} {} {} {} {}", row.node.value, qartore::core::debug_quote(row.label),
                   row.delay, row.duration, row.looping ? 1 : 0);
  }
  return joined;
}

}  // namespace

EditorResult<> PageWorkspace::sync_timeline(const qartore::scene::TypeRegistry& registry) {
  const auto panel = shell.find_by_name("editor.timeline");
  if (!panel) return {};
  if (const auto* panel_node = shell.node(*panel); panel_node != nullptr && panel_node->children().empty()) {
    auto canvas = add_shell_node(registry, *panel, canvas_type());
    if (!canvas) return std::unexpected(std::move(canvas.error()));
    set_node_string(*canvas, qartore::scene::attr_node_name(), "editor.timeline_canvas");
  }

  const auto& scene = document.scene;
  const auto animator_type = qartore::animator::animator_node_type();
  std::optional<NodeId> owner;
  if (document.primary_selection) {
    if (const auto* selected = scene.node(*document.primary_selection)) {
      owner = selected->node_type() == animator_type ? selected->parent() : std::optional<NodeId>(selected->id());
    }
  }
  std::vector<TimelineRow> rows;
  if (const auto* owner_node = owner ? scene.node(*owner) : nullptr) {
    for (const NodeId child : owner_node->children()) {
      const auto* animator = scene.node(child);
      if (animator != nullptr && animator->node_type() == animator_type) rows.push_back(row_for(*animator));
    }
  }

  std::string signature = rows_signature(rows);
  if (timeline.signature == signature) return {};

  if (rows.empty()) {
    timeline.preview_time.reset();
    timeline.playback_start.reset();
    timeline.scrubbing = false;
  }
  const auto panel_size = rows.empty() ? 0 : static_cast<std::int32_t>(std::min<std::size_t>(rows.size() + 2, INT32_MAX));
  set_node_int(*panel, qartore::scene::attr_layout_fixed_main(), panel_size);
  float length = 2.0f;
  for (const auto& row : rows) {
    const float end = row.delay + row.duration;
    if (end > length) length = end;
  }
  timeline.length = length;
  timeline.rows = std::move(rows);
  timeline.signature = std::move(signature);
  return {};
}

bool PageWorkspace::stop_timeline_preview() {
  if (!timeline.playback_start && !timeline.preview_time) return false;
  timeline.playback_start.reset();
  timeline.preview_time.reset();
  timeline.scrubbing = false;
  status = "timeline preview stopped";
  return true;
}

}  // namespace qarto::editor
