// The event hooks of the world's node types that answer scene events. A body
// is steered by direction keys; a living snake hisses and shows its mouth
// effect when its tongue comes out, and takes a direction key as its next
// turn unless the key points the way it goes or straight back.
#pragma once

#include "qartore/core/direction.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

// The hook of `sim.body`: a direction key sets `sim.velocity` to 8 cells a
// second that way, its release stops the body; handled. Anything else is not.
qartore::scene::EventResponse handle_body_event(const qartore::scene::SceneNode& node,
                                                const qartore::scene::SceneEvent& event);

// The hook of `snake.node`. A snake whose `actor.state` is not "alive"
// answers nothing. A hiss emits the hiss sound and the mouth effect to the
// snake itself, unhandled, so ancestors still hear it. A pressed direction
// key is handled, and written to `snake.pending_direction` when
// `snake_can_queue_direction` allows it.
qartore::scene::EventResponse handle_snake_event(const qartore::scene::SceneNode& node,
                                                 const qartore::scene::SceneEvent& event);

// Whether the snake may turn to `direction`: neither its current
// `node.direction` (right when unset) nor the opposite of it.
bool snake_can_queue_direction(const qartore::scene::SceneNode& node, qartore::core::Direction2 direction);

}  // namespace qarto::simulation
