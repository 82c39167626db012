// The animation timeline under the page canvas: one bar per animator of the
// selected node (or of the selected animator's parent), the playhead the
// document is posed at, and playback. The rows are replaced only when what
// they show changes, so a steady frame touches no nodes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qartore/core/ids.hpp"

namespace qarto::editor {

// One animator's bar.
struct TimelineRow {
  // "{kind} {animation}", or the kind alone when the animation is empty.
  std::string label;
  // The animator in the document scene.
  qartore::core::NodeId node;
  // Seconds; at least 0.
  float delay = 0.0f;
  // Seconds; at least 0.001.
  float duration = 0.001f;
  bool looping = false;
  friend bool operator==(const TimelineRow&, const TimelineRow&) = default;
};

struct TimelineState {
  // In child order of the animators' owner.
  std::vector<TimelineRow> rows;
  // The rows of the last accepted sync (node, label, times and loop flag
  // of each) joined by "|"; none before the first.
  std::optional<std::string> signature;
  // Seconds the previewed document is posed at; none when not previewing.
  std::optional<float> preview_time;
  // The clock when playback began; none when not playing.
  std::optional<float> playback_start;
  // Seconds the timeline covers.
  float length = 0.0f;
  // The pointer is dragging the playhead.
  bool scrubbing = false;
  friend bool operator==(const TimelineState&, const TimelineState&) = default;
};

}  // namespace qarto::editor
