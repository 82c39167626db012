// The render hooks of the three effects that draw one buffer of their node's
// size: the shaded box (`effect.box`), television snow (`effect.static`) and
// an elliptical hole in half-block pixels (`effect.hole`). Each gives no layer
// for a node without area.
#pragma once

#include <optional>

#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::effect {

// Cells without glyphs in `effect.fg` and `effect.bg`, composed through
// `effect.material` (desaturate) and `effect.depth_mode` (always); never
// writes depth.
std::optional<renderer::LayerRequest> render_effect_box(const scene::SceneNode& node,
                                                        const renderer::RenderContext& context);

// Grey snow on near-black spaces, `effect.noise` the share of noisy cells,
// changing 30 times a second of the context's time and differing per node
// id. No layer while `effect.active` holds false.
std::optional<renderer::LayerRequest> render_static(const scene::SceneNode& node,
                                                    const renderer::RenderContext& context);
// Snow that is switched off, has no cells or no noisy cells draws the same
// at any time, so only live snow asks for the time.
scene::RenderContextSensitivity static_render_context_sensitivity(const scene::SceneNode& node);

// The ellipse touching the middle of each edge, filled with `effect.fg`
// (black when none).
std::optional<renderer::LayerRequest> render_hole(const scene::SceneNode& node,
                                                  const renderer::RenderContext& context);

}  // namespace qartore::effect
