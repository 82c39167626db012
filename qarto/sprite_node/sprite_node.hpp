// The game's sprite node: the engine's `sprite.node` with the attributes the
// world adds to every sprite. The world's contact and lifecycle groups join
// later, on either side of `node.render_boundary`; for now the extension adds
// `node.render_boundary` alone.
#pragma once

#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::sprite_node {

// `node.render_boundary`: Bool, false, "render boundary", plain, saved.
qartore::attributes::AttributeSpec render_boundary_attribute();

// Appends the game's attributes to a registered `sprite.node`; the registry's
// error unchanged.
qartore::scene::SceneResult<void> extend_game_sprite_attributes(qartore::scene::TypeRegistry& registry);

// The engine registration, then the game's extension.
qartore::scene::SceneResult<void> register_sprite_types(qartore::scene::TypeRegistry& registry);

}  // namespace qarto::sprite_node
