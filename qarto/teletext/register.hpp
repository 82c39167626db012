// The game's teletext node types: the engine's four, registered with the
// game's options, and the viewer drawn with the thread's render resources.
#pragma once

#include <optional>

#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::teletext {

// Step 7 of the game's registry chain.
qartore::scene::SceneResult<void> register_teletext_types(qartore::scene::TypeRegistry& registry);

// `render_teletext` with this thread's render resources in the context.
std::optional<qartore::renderer::LayerRequest> render_teletext(const qartore::scene::SceneNode& node,
                                                               const qartore::renderer::RenderContext& context);

}  // namespace qarto::teletext
