// The counter `table.counter`: a flat disc seen obliquely from above, alone
// or stacked up to 32 high. The bottom counter fills the node; the rest of
// the stack rises above the node's top edge, so its layer is moved up by the
// rows the stack adds.
#pragma once

#include <cstdint>
#include <optional>

#include "qartore/attributes/ids.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::table::counter {

attributes::NodeTypeId counter_type();             // table.counter
attributes::AttributeId attr_counter_colour();     // counter.colour
attributes::AttributeId attr_counter_thickness();  // counter.thickness
attributes::AttributeId attr_counter_stack();      // counter.stack

// A stack's sizes, in sub-pixels: P the node's height, D the diameter, U one
// counter's thickness, k the face's half height, and the rows the stack adds.
struct CounterGeometry {
  float p = 0.0f;
  float d = 0.0f;
  float u = 1.0f;
  float k = 0.0f;
  std::int32_t extra = 0;
};
// Thickness clamped to 0.04…0.5 (not finite: 0.16), count to 1…32.
CounterGeometry counter_geometry(std::int32_t width, std::int32_t height, float thickness, std::int32_t stack);

// W × (H + extra) cells, offset extra rows up. None below one cell or for
// a stack too tall for a buffer.
std::optional<renderer::LayerRequest> render_counter(const scene::SceneNode& node,
                                                     const renderer::RenderContext& context);

scene::SceneResult<void> register_type(scene::TypeRegistry& registry);

}  // namespace qartore::table::counter
