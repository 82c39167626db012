/*
 * Draws a bar from its stored lengths and turns pointer positions and arrow keys into a new
 * offset. Both paths go through scrollbar_metrics first, so they agree on the limits even when the
 * stored numbers are out of range. Drawing then maps the offset to cells with scrollbar_thumb, and
 * pointer input maps a cell back to an offset with scrollbar_offset_at, which the scroll pane uses
 * for its own bar areas too.
 */
#include "qartore/gui/scrollbar.hpp"

#include <algorithm>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using attributes::stored_int;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::EventResponse;
using scene::SceneEvent;
using scene::SceneEventKind;
using scene::SceneNode;
namespace spec = attributes::spec;

namespace {

bool scrollbar_vertical(const SceneNode& node) { return axis_vertical(node, true); }

// a × b / c truncating, in 64 bits; c > 0 and the result within 0 … b's range.
std::int32_t scaled(std::int64_t a, std::int64_t b, std::int64_t c) {
  return core::clamp_cast<std::int32_t>(a * b / c);
}

}  // namespace

attributes::NodeTypeId scrollbar_type() { return attributes::NodeTypeId("gui.scrollbar"); }

std::vector<AttributeSpec> scrollbar_attributes() {
  return {
      orientation_attr("vertical"),
      spec::int_attr(attr_gui_content_len(), "content length", 100),
      spec::int_attr(attr_gui_visible_len(), "visible length", 10),
      spec::int_attr(attr_gui_offset(), "offset", 0),
      spec::string_attr(attr_gui_action(), "action", ""),
      fg_attr(render::Color{255, 255, 255}),
      bg_attr(render::Color{0, 0, 0}),
  };
}

// The order matters: the visible length is capped by the content, which keeps the largest offset
// at 0 or more and the final clamp valid. Content 100 and visible 10 give a largest offset of 90,
// so a stored 95 reads as 90.
ScrollbarMetrics scrollbar_metrics(const SceneNode& node) {
  ScrollbarMetrics m;
  m.content = std::max(stored_int(node, attr_gui_content_len()), 1);
  const std::int32_t visible = stored_int(node, attr_gui_visible_len());
  m.visible = visible >= 1 ? std::min(visible, m.content) : 1;
  m.max_offset = m.content - m.visible;
  m.offset = std::clamp(stored_int(node, attr_gui_offset()), 0, m.max_offset);
  return m;
}

// Content 100, visible 10 and a track of 20 give a thumb of 2 cells; offset 45 starts it at 18 ×
// 45 / 90 = 9, and offset 90 at 18, flush with the end. The thumb keeps at least one cell however
// long the content is.
ScrollbarThumb scrollbar_thumb(const ScrollbarMetrics& m, std::int32_t track_len) {
  const std::int32_t length = std::max(track_len, 1);
  const std::int32_t thumb = std::clamp(scaled(m.visible, length, m.content), 1, length);
  // When everything is visible the largest offset is 0, so this test also prevents a division by
  // zero.
  const std::int32_t start = m.visible == m.content ? 0 : scaled(length - thumb, m.offset, m.max_offset);
  return {start, start + thumb};
}

// Dividing by extent − 1 lets the last cell reach the largest offset: cell 3 of 10 with a largest
// offset of 90 gives 30. The early return keeps that divisor above 0.
std::int32_t scrollbar_offset_at(std::int32_t position, std::int32_t extent, std::int32_t max_offset) {
  if (extent < 2) return 0;
  const std::int32_t p = std::clamp(position, 0, extent - 1);
  return scaled(p, max_offset, extent - 1);
}

std::optional<LayerRequest> render_scrollbar(const SceneNode& node, const RenderContext&) {
  auto filled = filled_builder(node);
  if (!filled) return std::nullopt;
  const bool vertical = scrollbar_vertical(node);
  const std::int32_t length = std::max(vertical ? filled->builder.height() : filled->builder.width(), 1);
  const ScrollbarThumb thumb = scrollbar_thumb(scrollbar_metrics(node), length);
  draw_axis_track(filled->builder, vertical, length, filled->fg, filled->bg, thumb.start, thumb.end);
  return LayerRequest::make(std::move(filled->builder).into_buffer());
}

EventResponse handle_scrollbar_event(const SceneNode& node, const SceneEvent& event) {
  const bool vertical = scrollbar_vertical(node);
  const ScrollbarMetrics m = scrollbar_metrics(node);
  std::int32_t next = 0;
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) {
    // Phases other than Scroll all pass, and positions beyond the track are clamped to its ends.
    if (pointer->button != scene::PointerButton::Primary || pointer->phase == scene::PointerPhase::Scroll) return {};
    const core::Size2i size = node_size(node);
    const std::int32_t position = vertical ? pointer->position.y : pointer->position.x;
    next = scrollbar_offset_at(position, vertical ? size.height : size.width, m.max_offset);
  } else if (const auto* key = event.kind.get_if<SceneEventKind::Key>()) {
    const std::string* name = key->key.name();
    if (name == nullptr || key->phase == scene::KeyPhase::Release) return {};
    std::int32_t step = 0;
    if (*name == (vertical ? "up" : "left")) step = -1;
    else if (*name == (vertical ? "down" : "right")) step = 1;
    else return {};
    // The sum cannot overflow: the visible length is at least 1, so the offset stays below the
    // int32 maximum.
    next = std::clamp(m.offset + step, 0, m.max_offset);
  } else {
    return {};
  }
  return set_value_changed(node, event.target, attr_gui_offset(), attributes::AttributeValue(next));
}

scene::NodeTypeRegistration scrollbar_registration() {
  auto registration =
      scene::NodeTypeRegistration(scrollbar_type(), "scrollbar").with_attributes(scrollbar_attributes());
  registration.render = render_scrollbar;
  registration.event_handler = handle_scrollbar_event;
  return registration;
}

}  // namespace qartore::gui
