// The game's sprite node: the engine's `sprite.node` with the attributes the
// world adds to every sprite, so that a sprite can be a wall, a hazard or a
// timed decoration of a world: the world's contact attributes, then
// `node.render_boundary`, then the world's lifecycle attributes.
#pragma once

#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::sprite_node {

// `node.render_boundary`: Bool, false, "render boundary", plain, saved.
qartore::attributes::AttributeSpec render_boundary_attribute();

// What the game appends to the engine's list, in that order.
std::vector<qartore::attributes::AttributeSpec> game_sprite_attributes();

// Appends the game's attributes to a registered `sprite.node`; the registry's
// error unchanged.
qartore::scene::SceneResult<void> extend_game_sprite_attributes(qartore::scene::TypeRegistry& registry);

// The engine registration, then the game's extension.
qartore::scene::SceneResult<void> register_sprite_types(qartore::scene::TypeRegistry& registry);

}  // namespace qarto::sprite_node
