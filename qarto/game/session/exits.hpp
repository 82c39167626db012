// Adventure pages and exits. An exit is a sensor area below a page's world
// that names a target page (`exit.page`) and an entrance marker there
// (`exit.entrance`); a human snake whose head is inside it while facing its
// direction takes it. The session then enters the target page (building it
// anew, or resuming it when the player left it before), carrying the snake's
// length and width, the scores and the lives. The page left behind is kept
// frozen as a `DormantArea`.
//
//   DormantArea        the frozen state of a page left behind
//   prepare_entrance   keeps only the chosen player marker of a new page
//   invalid_exit       the "exit: " errors
//
// The session's own steps live in exits.cpp: `GameSession::check_adventure_exits`,
// `enter_page` (also winner-stays-on's move to the next arena), `resume_area`
// and `set_adventure_max_width`.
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

// The invalid-content error "exit: " + message.
qartore::scene::SceneError invalid_exit(std::string_view message);

// Readies the page's entrance for the arriving snake: of the player-slot
// markers below the world (`spawn.player_slot` anything but false), keeps the
// one named `entrance` (the first when empty) and removes the others. No such
// marker is the error "exit: missing player entrance \"name\"".
qartore::scene::SceneResult<void> prepare_entrance(qartore::scene::Scene& scene, std::optional<NodeId> world_node,
                                                   std::string_view entrance);

}  // namespace qarto::game::session
