// The picture of an area (`sim.area`): a rectangle of the world whose floor
// marking "chevrons" draws a centred grid of arrow heads pointing along the
// node's direction, in the area's colour, at eighth-of-a-cell resolution with
// the block octant characters. Every other marking draws nothing.
#pragma once

#include <optional>

#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

// A plain layer at the node's origin: areas lie on the floor, below the
// world's row-ordered pictures, so they neither stamp row depths nor sort by
// row. The render context is not used.
std::optional<qartore::renderer::LayerRequest> render_area(const qartore::scene::SceneNode& node,
                                                           const qartore::renderer::RenderContext& context);

}  // namespace qarto::simulation
