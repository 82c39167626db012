// Adventure pages and exits: the frozen state of a page the player left, and
// readying a page's entrance marker for the snake that arrives through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qarto/game/session/state.hpp"
#include "qarto/simulation/runtime.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qarto::game::session {

// A page left behind in an adventure, stopped as it was; entering the page
// again resumes it.
struct DormantArea {
  simulation::WorldRuntime world;
  qartore::scene::Scene scene;
  std::vector<EntrantState> entrants;
  std::vector<ScorerState> scorers;
  std::vector<ControlledActorState> controlled;
  std::optional<NodeId> world_node;
  // The page visit's "ai" seed.
  std::uint64_t ai_seed = 0;
};

// Readies the page's entrance marker named `entrance` (the first player slot
// when empty) for the arriving snake.
qartore::scene::SceneResult<void> prepare_entrance(qartore::scene::Scene& scene, std::optional<NodeId> world_node,
                                                   std::string_view entrance);

}  // namespace qarto::game::session
