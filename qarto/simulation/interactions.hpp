// What two actors of the world do when they meet.
//
//   meetings            bite_allowed, meal, MeetingOutcome, snake_meeting_at,
//                       impact_event: who may bite whom when two movers of one
//                       step would share space, and the event that tells a
//                       mover its move was refused
//
// The rules read the scene and the step's index and return values or
// commands; nothing here changes the scene or reports anything.
#pragma once

#include <cstdint>
#include <optional>

#include "qarto/simulation/index.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// ---- Meetings ----

// The eater region may bite the prey region: it is no body segment but the
// head, the two can touch, both owners exist with their contacts not switched
// off, and the eater's diet and width allow the prey (a segment counts at its
// own width).
bool bite_allowed(const qartore::scene::Scene& scene, const RegionSnapshot& eater, const RegionSnapshot& prey);
// `bite_allowed`, with both owners alive.
bool meal(const qartore::scene::Scene& scene, const RegionSnapshot& eater, const RegionSnapshot& prey);

// Whether snake A, displaced, runs into node B, displaced, so that A may bite
// it. Only Bite has an effect: the batch lets A go on and stops B.
enum class MeetingOutcome : std::uint8_t {
  None,   // no snake meeting: a node missing, A no snake or headless, B no snake A can bite
  Bite,   // A's head may bite a region of B it touches, and B is alive
  Yield,  // B is dead, or a snake that could eat A's head, or A is dead and B a snake
  Clash,  // B is a snake and neither holds
};

// A displacement moves a snake's previewed head by its x and y rounded half
// away from zero; without A's displacement every region of B counts as
// touching.
MeetingOutcome snake_meeting_at(const qartore::scene::Scene& scene, const WorldIndex& index, NodeId a, NodeId b,
                                std::optional<Vec3f> a_displacement, std::optional<Vec3f> b_displacement);

// The command that sends the mover a `ContactImpact` with the displacement as
// its motion and the facing opposite to its dominant axis.
qartore::scene::SceneCommand impact_event(NodeId mover, NodeId blocker, std::optional<NodeId> region,
                                          Vec3f displacement);

}  // namespace qarto::simulation
