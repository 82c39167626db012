// Spawners: `spawner.node`s that every so often ask the world resolver to
// create one of their candidate actors, keeping their population below
// "spawner.max_active". A spawner counts down a random period between
// "spawner.min_period" and "spawner.max_period"; when it runs out it sends
// itself a `SpawnRequest` and draws the next period. While the population is
// full the countdown stands still. The spawn itself happens when the
// resolver handles the request.
#pragma once

#include <span>

#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// For each spawner among `ids`, in order. Draws one period per spawner whose
// countdown is re-armed.
SceneCommands spawner_commands(const qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> ids,
                               float dt, SimpleRng& rng);
// The same with the spawners looked for among `spawners` and the living
// nodes counted among `sources`, each list holding at least the nodes of
// `ids` that can count there (a spawner; a living node naming a source: a
// source text is a spawner's id, never empty).
SceneCommands spawner_commands(const qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> spawners,
                               std::span<const qartore::core::NodeId> sources, float dt, SimpleRng& rng);

}  // namespace qarto::simulation
