// Unwinding dead snakes: a snake dying a plain death ("dying" with the "die"
// animation) loses cells from its head at its `snake.unwind_speed`, carrying
// the fraction of a cell in `snake.step_accumulator`; every third cell lost
// since the unwinding began leaves a burst of blocks in the snake's colours.
// `snake.length` stays as it was, so it still counts the cells already gone.
#pragma once

#include <span>

#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// One step of dt seconds for every unwinding snake among the nodes, in list
// order; other nodes are skipped. Chunks are added under the world node.
SceneCommands unwind_commands(const qartore::scene::Scene& scene, qartore::core::NodeId world,
                              std::span<const qartore::core::NodeId> nodes, float dt);

}  // namespace qarto::simulation
