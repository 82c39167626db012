// The scrollbar `gui.scrollbar`: a one-cell-thick track ("│", or "─" when
// horizontal) with a "█" thumb showing which part of a longer content is
// visible. It scrolls nothing itself: arrow keys ("up"/"down", or
// "left"/"right" when horizontal) and the primary pointer set its
// `gui.offset` and emit a value-changed event with `gui.action`, also when
// the offset stays; the owner (usually a scroll pane) does the scrolling.
//
// Lengths are read as ints (anything else counts as 0) and clamped the same
// way for drawing and input; products are formed in 64 bits so that long
// contents cannot overflow.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::gui {

attributes::NodeTypeId scrollbar_type();  // gui.scrollbar

// orientation "vertical", content length 100, visible length 10, offset 0,
// action "", fg white, bg black.
std::vector<attributes::AttributeSpec> scrollbar_attributes();

// The numbers drawing and input share: content C = max(content_len, 1);
// visible V = min(visible_len, C) when visible_len >= 1, else 1; the largest
// offset M = C − V; the offset O clamped to 0 … M.
struct ScrollbarMetrics {
  std::int32_t content = 1;
  std::int32_t visible = 1;
  std::int32_t max_offset = 0;
  std::int32_t offset = 0;
  friend bool operator==(const ScrollbarMetrics&, const ScrollbarMetrics&) = default;
};
ScrollbarMetrics scrollbar_metrics(const scene::SceneNode& node);

// The thumb on a track of `track_len` cells: [start, end).
struct ScrollbarThumb {
  std::int32_t start = 0;
  std::int32_t end = 1;
  friend bool operator==(const ScrollbarThumb&, const ScrollbarThumb&) = default;
};
ScrollbarThumb scrollbar_thumb(const ScrollbarMetrics& metrics, std::int32_t track_len);

// The offset a pointer at `position` along a track of `extent` cells picks:
// the first cell gives 0 and the last the largest offset; 0 on a track
// shorter than 2.
std::int32_t scrollbar_offset_at(std::int32_t position, std::int32_t extent, std::int32_t max_offset);

std::optional<renderer::LayerRequest> render_scrollbar(const scene::SceneNode& node,
                                                       const renderer::RenderContext& context);
scene::EventResponse handle_scrollbar_event(const scene::SceneNode& node, const scene::SceneEvent& event);

scene::NodeTypeRegistration scrollbar_registration();

}  // namespace qartore::gui
