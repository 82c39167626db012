// Adventure pages and exits. An exit is a sensor area below a page's world
// that names a target page (`exit.page`) and an entrance marker there
// (`exit.entrance`); a human snake whose head is inside it while facing its
// direction takes it. The session then enters the target page (building it
// anew, or resuming it when the player left it before), carrying the snake's
// length and width, the scores and the lives. The page left behind is kept
// frozen as a `DormantArea`.
//
//   DormantArea        the frozen state of a page left behind
//   ExitWatch          the exits below a world, kept from step to step
//   prepare_entrance   keeps only the chosen player marker of a new page
//   invalid_exit       the "exit: " errors
//
// The session's own steps live in exits.cpp: `GameSession::check_adventure_exits`,
// `enter_page` (also winner-stays-on's move to the next arena), `resume_area`
// and `set_adventure_max_width`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qartore/core/direction.hpp"
#include "qartore/core/version.hpp"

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

// The exits below a page's world: areas (`area_type`) that name a target
// page, are switched on (`contact.enabled` not false) and are sensors
// (`contact.sensor` true), in id order, each with the direction a snake must
// face to take it. The session looks for them at every step, and they
// rarely change: the areas are listed again only when the scene's structure
// or its types changed, and an area is read again only when its own version
// moved.
class ExitWatch {
 public:
  struct Exit {
    NodeId id;
    qartore::core::Direction2 facing = qartore::core::Direction2::Right;
    friend bool operator==(const Exit&, const Exit&) = default;
  };
  // Valid until the next call.
  std::span<const Exit> exits(const qartore::scene::Scene& scene, NodeId world);

 private:
  struct Area {
    NodeId id;
    std::uint64_t version = 0;  // the node's version + 1 when read; 0: never
    std::optional<qartore::core::Direction2> facing;  // none: not an exit
  };
  qartore::core::ContentVersion scene_;
  std::uint64_t structure_ = UINT64_MAX;
  std::uint64_t lookup_ = UINT64_MAX;
  std::optional<NodeId> world_;
  std::vector<Area> areas_;
  std::vector<Exit> exits_;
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
