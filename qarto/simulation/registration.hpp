// Registration of the world's node types into the game's one node-type
// registry: the eleven world types with their attribute lists and event
// hooks, the animator and actor types, spawn provenance on every type, and
// the eating attributes on the types that eat or are eaten.
//
//   order   world.node, sim.body, effect.splash, lightning.node, snake.node,
//           food.node, chick.node, chicken.node, spawner.node, road.band, sim.area
//   then    register_animator_types, register_spawn_provenance,
//           register_eating_attributes
// Each step stops at its first registry error and returns it; what was
// registered before stays. The render hooks are those of `render` and `area`.
#pragma once

#include "qartore/scene/registry.hpp"

namespace qarto::simulation {

qartore::scene::SceneResult<void> register_simulation_types(qartore::scene::TypeRegistry& registry);

// Gives `spawn.source` to every registered type that lacks it, in the
// registry's order. Running it again changes nothing, so the application runs
// it once more after the other subsystems' types are in.
qartore::scene::SceneResult<void> register_spawn_provenance(qartore::scene::TypeRegistry& registry);

// Extends snake.node, food.node, chick.node, chicken.node, sim.body and
// actor.node, in that order, with the meal pair (all but food) and the eating
// list with each type's kind, diet and size rule.
qartore::scene::SceneResult<void> register_eating_attributes(qartore::scene::TypeRegistry& registry);

}  // namespace qarto::simulation
