// The mouth effect: when a snake's tongue comes out or it eats an actor, a
// copy of the world's "world.mouth_effect" template node is added under the
// snake, in front of its mouth, so that it moves with the snake. What the
// copy does afterwards (its animation, its lifecycle) is the template's.
#pragma once

#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qarto::simulation {

// Nothing unless the node is a living snake in a world that names a mouth
// effect and the snake has a mouth. A name that no node carries is the
// invalid-content error "mouth effect template \"name\" is missing"; errors
// of the scene's position queries and of serializing are passed on.
qartore::scene::SceneResult<SceneCommands> effect_commands(const qartore::scene::Scene& scene,
                                                          qartore::core::NodeId snake);

}  // namespace qarto::simulation
