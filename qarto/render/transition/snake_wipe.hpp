// The snake wipes: the new page comes in along a jagged front, one lane per
// pair of columns (up, down) or per row (left, right), with a snake running
// at the front of every lane. Everything about a lane (its jitter, skin,
// colours and length) comes from fixed mixing of the lane number and the
// transition's seed, so the same seed gives the same snakes in every frame.
#pragma once

#include "qartore/core/direction.hpp"
#include "qartore/render/transition.hpp"
#include "qartore/render/transition_plan.hpp"

namespace qarto::render::transition {

// Fills `plan` for the wipe toward `direction` at the transition's step; a
// plan with no columns or no rows stays as it is.
void compose_snake_wipe(const qartore::render::Transition& transition, qartore::render::TransitionPlan& plan,
                        qartore::core::Direction2 direction);

// The plan functions of the four named styles.
void wipe_up(const qartore::render::Transition& transition, qartore::render::TransitionPlan& plan);
void wipe_down(const qartore::render::Transition& transition, qartore::render::TransitionPlan& plan);
void wipe_left(const qartore::render::Transition& transition, qartore::render::TransitionPlan& plan);
void wipe_right(const qartore::render::Transition& transition, qartore::render::TransitionPlan& plan);

}  // namespace qarto::render::transition
