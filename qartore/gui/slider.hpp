// The slider `gui.slider`: a one-cell-thick track ("─", or "│" when
// vertical) with a "█" marker choosing a number between `gui.min` and
// `gui.max`. Arrow keys move it by a step ("left"/"right", or "down"/"up"
// when vertical: the top is the high end), the primary pointer sets it where
// it presses, drags or releases. Every handled event writes `gui.value` and
// emits a value-changed event with `gui.action`, also when the value stays.
//
// Numbers are read leniently (an int counts as itself, anything else as 0)
// and all arithmetic is in 32-bit floats.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::gui {

attributes::NodeTypeId slider_type();  // gui.slider

// value 0, min 0, max 1, step 0, orientation "horizontal", action "", fg
// white, bg black.
std::vector<attributes::AttributeSpec> slider_attributes();

// `axis_vertical` with the default false.
bool slider_vertical(const scene::SceneNode& node);
// (low, high): a non-finite max counts as 1, a non-finite min as 0, and a
// minimum above the maximum is swapped.
std::pair<float, float> slider_range(const scene::SceneNode& node);
// The keyboard step: `gui.step` when finite and positive, else a hundredth of
// the range, at least 2^−23.
float slider_step(const scene::SceneNode& node, float low, float high);
// NaN and infinities become low; everything else is clamped into the range.
float normalized_slider_value(float value, float low, float high);
// low + round((value − low) / step) × step (half away from zero) when
// `gui.step` itself is finite and positive, else the value; does not clamp.
float snapped_slider_value(float value, const scene::SceneNode& node);
// Cells along the track: the height when vertical, else the width; at least 1.
std::int32_t slider_track_len(std::int32_t width, std::int32_t height, bool vertical);
// The value under a cell of the track; low on a track shorter than 2.
float slider_value_at(std::int32_t column, std::int32_t row, float low, float high, std::int32_t track_len,
                      bool vertical);
// The marker's cell index along the track.
std::int32_t slider_marker(float value, float low, float high, std::int32_t track_len, bool vertical);

std::optional<renderer::LayerRequest> render_slider(const scene::SceneNode& node,
                                                    const renderer::RenderContext& context);
scene::EventResponse handle_slider_event(const scene::SceneNode& node, const scene::SceneEvent& event);

scene::NodeTypeRegistration slider_registration();

}  // namespace qartore::gui
