/*
 * Maps a float value to a marker cell for drawing, and pointer cells or arrow keys back to a
 * value. Drawing and input both take their limits from slider_range, so they work with an ordered,
 * finite range whatever is stored. Input runs in a fixed order: candidate value, snapping to the
 * step, then clamping to the range. On a vertical slider the cell index is mirrored in both
 * directions, so the low end lies at the bottom.
 */
#include "qartore/gui/slider.hpp"

#include <algorithm>
#include <cmath>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::EventResponse;
using scene::SceneEvent;
using scene::SceneEventKind;
using scene::SceneNode;
namespace spec = attributes::spec;

namespace {

// 2^−23: below it a range counts as empty and a default step goes no lower.
constexpr float epsilon = 1.1920929e-7f;

// The fallback covers a missing value, but a stored NaN or infinity can come through, so the
// callers test with isfinite.
float number(const SceneNode& node, const attributes::AttributeId& id) {
  return attributes::float_or(node.stored_attribute(id), 0.0f);
}

// round(n × (value − low) / (high − low)) in cells, the low end on an empty
// range or a track of one cell; the index counts from the left or the top.
std::int32_t marker_index(float value, float low, float high, std::int32_t track_len, bool vertical) {
  const std::int32_t n = track_len < 2 ? 0 : track_len - 1;
  // Both cases would otherwise divide by zero or nearly so; the low end is the last row when
  // vertical and the first column when horizontal.
  if (track_len < 2 || std::fabs(high - low) <= epsilon) return vertical ? n : 0;
  const float scaled = static_cast<float>(n) * (value - low) / (high - low);
  const std::int32_t r = core::saturating_cast<std::int32_t>(core::round_half_away(scaled));
  // On a track of 11 cells from 0 to 1, a value of 0.3 gives r = 3: column 3, or row 10 − 3 = 7
  // when vertical.
  return vertical ? std::clamp(n - r, 0, n) : std::clamp(r, 0, n);
}

}  // namespace

attributes::NodeTypeId slider_type() { return attributes::NodeTypeId("gui.slider"); }

std::vector<AttributeSpec> slider_attributes() {
  return {
      spec::float_attr(attr_gui_value(), "value", 0.0f),
      spec::float_attr(attr_gui_min(), "minimum", 0.0f),
      spec::float_attr(attr_gui_max(), "maximum", 1.0f),
      spec::float_attr(attr_gui_step(), "step", 0.0f),
      orientation_attr("horizontal"),
      spec::string_attr(attr_gui_action(), "action", ""),
      fg_attr(render::Color{255, 255, 255}),
      bg_attr(render::Color{0, 0, 0}),
  };
}

bool slider_vertical(const SceneNode& node) { return axis_vertical(node, false); }

// Non-finite ends are replaced before the two are ordered, so a NaN never reaches the comparison.
// A minimum of 5 with a maximum of 2 becomes 2 to 5, which gives later std::clamp calls the low ≤
// high they require.
std::pair<float, float> slider_range(const SceneNode& node) {
  float min = number(node, attr_gui_min());
  float max = number(node, attr_gui_max());
  if (!std::isfinite(max)) max = 1.0f;
  if (!std::isfinite(min)) min = 0.0f;
  return {std::min(min, max), std::max(min, max)};
}

// Without a usable step a key moves by a hundredth of the range, 0.5 on 0 to 50. The floor keeps
// the step positive on an empty range.
float slider_step(const SceneNode& node, float low, float high) {
  const float step = number(node, attr_gui_step());
  if (std::isfinite(step) && step > 0.0f) return step;
  return std::max(std::fabs(high - low) * 0.01f, epsilon);
}

// The finite test comes first because std::clamp would hand a NaN straight back.
float normalized_slider_value(float value, float low, float high) {
  if (!std::isfinite(value)) return low;
  return std::clamp(value, low, high);
}

// The grid starts at the low end, not at 0: with low 1 and step 2, 4.2 becomes 1 + 2 × 2 = 5. It
// reads the raw attribute instead of slider_step, so the default key step does not restrict values
// to a grid. The result may lie above the range, and the caller has to clamp it.
float snapped_slider_value(float value, const SceneNode& node) {
  const float step = number(node, attr_gui_step());
  if (!std::isfinite(step) || step <= 0.0f) return value;
  const float low = slider_range(node).first;
  const float steps = core::round_half_away((value - low) / step);
  return low + steps * step;
}

std::int32_t slider_track_len(std::int32_t width, std::int32_t height, bool vertical) {
  const std::int32_t length = vertical ? height : width;
  // A track of 1 makes slider_value_at answer with the low end, which avoids dividing by 0 there.
  return length < 2 ? 1 : length;
}

// The counterpart of marker_index: on 11 cells from 0 to 1, column 3 gives 0.3 while row 3 gives
// 0.7, since rows count downwards.
float slider_value_at(std::int32_t column, std::int32_t row, float low, float high, std::int32_t track_len,
                      bool vertical) {
  if (track_len < 2) return low;
  const std::int32_t n = track_len - 1;
  const std::int32_t position = vertical ? n - std::clamp(row, 0, n) : std::clamp(column, 0, n);
  return low + (high - low) * static_cast<float>(position) / static_cast<float>(n);
}

std::int32_t slider_marker(float value, float low, float high, std::int32_t track_len, bool vertical) {
  return marker_index(value, low, high, track_len, vertical);
}

std::optional<LayerRequest> render_slider(const SceneNode& node, const RenderContext&) {
  auto filled = filled_builder(node);
  if (!filled) return std::nullopt;
  const bool vertical = slider_vertical(node);
  const auto [low, high] = slider_range(node);
  float value = number(node, attr_gui_value());
  if (!std::isfinite(value)) value = low;
  const std::int32_t length = vertical ? filled->builder.height() : filled->builder.width();
  // The value is clamped but not snapped, so a stored value between two steps is shown where it
  // lies.
  const std::int32_t marker = marker_index(std::clamp(value, low, high), low, high, length, vertical);
  draw_axis_track(filled->builder, vertical, std::max(length, 1), filled->fg, filled->bg, marker, marker + 1);
  return LayerRequest::make(std::move(filled->builder).into_buffer());
}

EventResponse handle_slider_event(const SceneNode& node, const SceneEvent& event) {
  const bool vertical = slider_vertical(node);
  const auto [low, high] = slider_range(node);
  const float value = normalized_slider_value(number(node, attr_gui_value()), low, high);
  float next = 0.0f;
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) {
    if (pointer->button != scene::PointerButton::Primary || pointer->phase == scene::PointerPhase::Scroll) return {};
    const core::Size2i size = node_size(node);
    next = slider_value_at(pointer->position.x, pointer->position.y, low, high,
                           slider_track_len(size.width, size.height, vertical), vertical);
  } else if (const auto* key = event.kind.get_if<SceneEventKind::Key>()) {
    const std::string* name = key->key.name();
    if (name == nullptr || key->phase == scene::KeyPhase::Release) return {};
    // Keys move on from the normalised stored value, while the pointer branch ignores it and takes
    // the value under the pointer.
    const float step = slider_step(node, low, high);
    if (*name == (vertical ? "down" : "left")) next = value - step;
    else if (*name == (vertical ? "up" : "right")) next = value + step;
    else return {};
  } else {
    return {};
  }
  // Clamping comes last so that the high end can be reached off the grid: on 0 to 10 with step 4,
  // "right" from 8 gives 12, which is cut to 10. "left" from there gives 6, which snaps to 8.
  const float result = normalized_slider_value(snapped_slider_value(next, node), low, high);
  return set_value_changed(node, event.target, attr_gui_value(), attributes::AttributeValue(result));
}

scene::NodeTypeRegistration slider_registration() {
  auto registration = scene::NodeTypeRegistration(slider_type(), "slider").with_attributes(slider_attributes());
  registration.render = render_slider;
  registration.event_handler = handle_slider_event;
  return registration;
}

}  // namespace qartore::gui
