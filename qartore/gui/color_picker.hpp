// The colour picker `gui.color_picker`: a framed panel that edits a colour
// in one of three modes (`gui.picker_mode`):
//
//   0 RGB   three channel sliders (internal `gui.slider` children "r", "g",
//           "b", kept in step by the composite sync), the channel values,
//           18 preset swatches and, when `gui.optional`, "x no colour"
//   1 16    the first 16 colours of the indexed palette, 8 × 2 swatches
//   2 256   the whole indexed palette, 16 × 16 swatches
//
// While the user adjusts channels the picker writes its own `gui.value`; a
// choice is announced by a value-changed event to the picker itself, action
// "commit" with the colour or "clear" with an unset optional colour. Whoever
// opened it listens for those two; the picker never closes itself.
//
// `gui.selected` is the focused row in RGB mode (0 red, 1 green, 2 blue, 3
// the mode row) and the palette cursor in the other two. Changing the mode
// resizes the node: 44 × 15, or 44 × 21 for the 256 grid.
//
//   ids and readings     color_picker_type, color_picker_attributes,
//                        picker_mode, picker_color, color_presets
//   drawing              render_color_picker, render_mode_row, render_palette_grid
//   sliders              sync_color_picker_composite and its helpers
//   input                handle_color_picker_event, the hit tests, adjust_channel
//   results              the six event results, all addressed to the picker
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/color.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qartore::gui {

attributes::NodeTypeId color_picker_type();  // gui.color_picker

// value white, channel 0, picker mode 0, title "colour", font "plain",
// optional false, fg white, bg black.
std::vector<attributes::AttributeSpec> color_picker_attributes();

// The swatches of the RGB mode, in index order.
inline constexpr std::array<render::Color, 18> color_presets{{
    {0, 0, 0},     {128, 128, 128}, {192, 192, 192}, {255, 255, 255}, {128, 0, 0},   {255, 0, 0},
    {128, 128, 0}, {255, 255, 0},   {0, 128, 0},     {0, 255, 0},     {0, 128, 128}, {0, 255, 255},
    {0, 0, 128},   {0, 0, 255},     {128, 0, 128},   {255, 0, 255},   {120, 70, 25}, {255, 180, 40},
}};

// `gui.picker_mode` (an int, else 0) clamped to 0 … 2.
std::int32_t picker_mode(const scene::SceneNode& node);
// `gui.value` when it holds a colour or a set optional colour, else white.
render::Color picker_color(const scene::SceneNode& node);

// The frame, title, mode row, swatch of the current colour and the mode's
// own part; none for a node without area or when the title cannot be drawn.
std::optional<renderer::LayerRequest> render_color_picker(const scene::SceneNode& node,
                                                          const renderer::RenderContext& context);
// "[ RGB ]", "[ 16 ]", "[ 256 ]" on row 2, bold; the current one black on
// cyan, the others light grey, on grey instead of black when the RGB mode's
// focus is on the mode row.
void render_mode_row(render::BufferBuilder& builder, std::int32_t mode, std::int32_t sel);
// The caption and the swatches of a palette mode (1 with 16 colours, 2 with
// 256); the swatch at `sel` carries a "●" in black or white, whichever
// contrasts more with it.
void render_palette_grid(render::BufferBuilder& builder, std::int32_t width, std::int32_t height, std::int32_t mode,
                         std::int32_t sel, std::int32_t count);

// Makes the three channel sliders once, then keeps their place, size, range,
// colours and value in step with the picker; hidden outside RGB mode. Fails
// on a missing picker, an unregistered `gui.slider` or a refused write; the
// first error ends the sync.
scene::SceneResult<void> sync_color_picker_composite(scene::Scene& scene, core::NodeId picker,
                                                     const scene::TypeRegistry& registry);
// The picker's internal slider whose `gui.action` is `name`.
std::optional<core::NodeId> find_internal_color_slider(const scene::Scene& scene, core::NodeId picker,
                                                       std::string_view name);
// Channel c's slider: column 5, row 9 + c, clamp(W − 7, 1, 24) wide, one row.
core::Rect2i color_slider_rect(std::int32_t width, std::int32_t height, std::int32_t channel);
// The write, an attribute error becoming SceneError::attribute.
scene::SceneResult<void> set_slider_attr(scene::SceneNode& slider, const attributes::AttributeId& id,
                                         attributes::AttributeValue value);

scene::EventResponse handle_color_picker_event(const scene::SceneNode& node, const scene::SceneEvent& event);
// The mode whose label covers the column of row 2.
std::optional<std::int32_t> mode_at_position(std::int32_t column);
// The palette index whose swatch covers the cell; none in RGB mode.
std::optional<std::int32_t> palette_index_at(std::int32_t mode, std::int32_t column, std::int32_t row);
// The colour with one channel (0 red, 1 green, anything else blue) moved by
// the step and clamped to 0 … 255.
render::Color adjust_channel(render::Color color, std::int32_t channel, std::int32_t step);

// One command: `gui.value` set to the colour.
scene::EventResponse set_color_value(core::NodeId node, render::Color color);
// One command: a value-changed event "commit" with the colour.
scene::EventResponse commit_color(core::NodeId node, render::Color color);
// One command: a value-changed event "clear" with an unset optional colour.
scene::EventResponse clear_color(core::NodeId node);
// The mode (clamped), the selection back to 0 and the bounds of the mode.
scene::EventResponse set_picker_mode(core::NodeId node, std::int32_t mode);
// In a palette mode the cursor moved by the step within the palette; not
// handled in RGB mode.
scene::EventResponse move_palette_cursor(core::NodeId node, std::int32_t mode, std::int32_t sel, std::int32_t step);
// In a palette mode `commit_color` with the colour under the cursor; not
// handled in RGB mode.
scene::EventResponse commit_palette_selection(core::NodeId node, std::int32_t mode, std::int32_t sel);

scene::NodeTypeRegistration color_picker_registration();

}  // namespace qartore::gui
