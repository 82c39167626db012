// The world resolver: the game's `CommandResolver`. While a world step's
// events drain, each event's hook commands pass through it; it adds the
// world's own reaction (the end of a lifecycle, the death of a blocked snake,
// a blocked bolt's removal, a mouth effect, a lightning strike, a spawn, a
// destroy request, an eater's mouth effect), rewrites the hook's length
// additions of snakes and its moves, and returns one list: the reaction, the
// resolved moves, then the hook's rewritten commands.
//
//   WorldResolver                 the resolver over the world generator
//   event_reaction_commands       the reaction table
//   lifecycle_signal_commands     finished lifecycles by node type
//   weighted_spawn_candidate,
//   spawn_request_commands        a spawner's request
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::simulation {

class WorldResolver final : public qartore::scene::CommandResolver {
 public:
  // Lends the world's generator for the length of one drain.
  explicit WorldResolver(SimpleRng& rng) : rng_(rng) {}

  qartore::scene::CommandResult<std::vector<qartore::scene::SceneCommand>> resolve(
      const qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry,
      qartore::scene::SceneEvent event, std::vector<qartore::scene::SceneCommand> commands) override;

 private:
  SimpleRng& rng_;
};

// The world's own commands for the event alone. Fails only when a chosen
// spawn candidate cannot be serialized.
qartore::scene::CommandResult<SceneCommands> event_reaction_commands(const qartore::scene::Scene& scene,
                                                                     const qartore::scene::TypeRegistry& registry,
                                                                     const qartore::scene::SceneEvent& event,
                                                                     SimpleRng& rng);

// A finished lifecycle named `state` at `target`: a zapped snake recovers
// (once its zap timer is off), a chicken finishes by its own rule, a chick's
// egg hatches, its hatching ends, a zapped chick becomes a corpse.
SceneCommands lifecycle_signal_commands(const qartore::scene::Scene& scene, qartore::core::NodeId target,
                                        std::string_view state);

// The candidate drawn by weight ("spawn.weight", 1 by default) among the
// spawner's named candidates; none, without drawing, when no weight is
// above 0.
std::optional<qartore::core::NodeId> weighted_spawn_candidate(const qartore::scene::Scene& scene,
                                                              qartore::core::NodeId spawner, SimpleRng& rng);

// A copy of a drawn candidate, placed in a free cell of the spawner's area
// and marked with the spawner's id, added under the spawner's parent; none
// while the spawner's population is full. Fails when the candidate cannot be
// serialized.
qartore::scene::CommandResult<SceneCommands> spawn_request_commands(const qartore::scene::Scene& scene,
                                                                    const qartore::scene::TypeRegistry& registry,
                                                                    qartore::core::NodeId spawner, SimpleRng& rng);

}  // namespace qarto::simulation
