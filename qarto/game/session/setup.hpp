// The steps of putting a session together that read and change only its
// scene and its cast records: the phase it starts in, the computer snakes
// nobody steers yet, the spotlight on the human actors, animators put at
// their start, and the shell's view of an entrant.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "qarto/game/session/state.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::game::session {

struct StartingPhase {
  SessionPhase phase = SessionPhase::Over;
  // Seconds of the get-ready phase.
  float countdown = 0.0f;
  friend constexpr bool operator==(const StartingPhase&, const StartingPhase&) = default;
};

// No entrants: over. All computer-run, or no pause: running. Else get ready
// for the longest pause of the human slots.
StartingPhase starting_phase(std::span<const EntrantState> entrants, float ready_delay);

// Appends a computer entry for every snake of the world that no entrant is
// and no entry steers yet, in ascending id order, after dropping the entries
// whose nodes are gone.
void register_uncontrolled_snakes(const qartore::scene::Scene& scene, std::optional<NodeId> world_node,
                                  std::span<const EntrantState> entrants,
                                  std::vector<ControlledActorState>& controlled);

// Sets `actor.spotlight` on the human entrants' actors; a node that is gone
// or refuses the value is passed over.
void set_human_spotlight(qartore::scene::Scene& scene, std::span<const EntrantState> entrants, bool on);

// Poses the world's animators (every animator of the scene without a world)
// at time 0; the events applying them emits are dropped.
std::expected<void, qartore::scene::RuntimeError> initialize_animators(qartore::scene::Scene& scene,
                                                                       std::optional<NodeId> world_node);

// The shell's view of an entrant: its line, and the length of its live actor
// ("snake.length" when it is an integer, else 0).
EntrantView entrant_view(const qartore::scene::Scene& scene, const EntrantState& entrant, const ScorerState& line);

}  // namespace qarto::game::session
