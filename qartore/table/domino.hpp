// The domino `table.domino`: two square halves of 0 to 6 pips, a divider
// across the middle and rounded corners, turned by `node.direction` ("up"
// upright with the first half on top; "right", the default and any other
// text, a quarter turn clockwise; "down"; "left").
#pragma once

#include <optional>

#include "qartore/attributes/ids.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::table::domino {

attributes::NodeTypeId domino_type();           // table.domino
attributes::AttributeId attr_domino_first();    // domino.first
attributes::AttributeId attr_domino_second();   // domino.second
attributes::AttributeId attr_domino_body();     // domino.body
attributes::AttributeId attr_domino_pips();     // domino.pips

// The sizes of a tile, in sub-pixels: the half side s, the pip diameter and
// the divider's half thickness t (drawn only when s ≥ 16).
struct DominoGeometry {
  float s = 0.0f;
  float pip = 1.0f;
  float divider = 0.0f;
};
DominoGeometry domino_geometry(std::int32_t width, std::int32_t height, std::string_view direction);

// W × H cells; cells off the tile stay blank. None below one cell.
std::optional<renderer::LayerRequest> render_domino(const scene::SceneNode& node,
                                                    const renderer::RenderContext& context);

scene::SceneResult<void> register_type(scene::TypeRegistry& registry);

}  // namespace qartore::table::domino
