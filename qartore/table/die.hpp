// The die `table.die`, drawn in one of four ways chosen by its size: an
// isometric cube showing three shaded faces when m = min(H/(1/√3), W) ≥ 16,
// else a flat rounded face with drawn pips (a = min(2W, 4H) ≥ 16), with one
// braille dot per pip (8 ≤ a ≤ 15), or the value as a digit.
#pragma once

#include <optional>

#include "qartore/attributes/ids.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::table::die {

attributes::NodeTypeId die_type();        // table.die
attributes::AttributeId attr_die_value();  // die.value
attributes::AttributeId attr_die_body();   // die.body
attributes::AttributeId attr_die_pips();   // die.pips

enum class DieMode : std::uint8_t { Cube, FlatPips, FlatBraille, Digit };
// The way a die of W × H cells is drawn.
DieMode die_mode(std::int32_t width, std::int32_t height);

// W × H cells; cells outside the die stay blank. None below one cell.
std::optional<renderer::LayerRequest> render_die(const scene::SceneNode& node, const renderer::RenderContext& context);

scene::SceneResult<void> register_type(scene::TypeRegistry& registry);

}  // namespace qartore::table::die
