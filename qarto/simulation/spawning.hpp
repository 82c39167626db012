// Spawning in free and visible cells: what the spawn request needs to place
// a copy of a candidate node. The heart is `random_free_spawn_cell`: a cell of
// the spawner's area where the copy's footprint overlaps no contact region of
// the world and, for food, where every drawn cell of the food would show over
// the world as the player sees it. Nothing is kept between calls: each builds
// its own spawn index and, for food, renders the spawner's parent once.
#pragma once

#include <cstdint>
#include <optional>

#include "qarto/simulation/rng.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::simulation {

// The largest spawn area visited, in cells a side; a larger one gives no
// cell (reported once) rather than billions of cells to test.
inline constexpr std::int32_t max_spawn_area_side = 4096;

// A free cell of the area (the spawner's box within its parent's), chosen
// with one draw of `rng` among all free cells in row order; none (and `rng`
// untouched) when there is none or anything needed is missing. Food and
// snakes take only even columns.
std::optional<qartore::core::Vec2i> random_free_spawn_cell(const qartore::scene::Scene& scene,
                                                           const qartore::scene::TypeRegistry& registry,
                                                           qartore::core::NodeId spawner,
                                                           qartore::core::NodeId parent,
                                                           qartore::core::NodeId candidate, SimpleRng& rng);

// Living spawns: without `spawner.population_kind`, the living nodes whose
// `spawn.source` names this spawner; with one, the living nodes of the
// spawner's world whose edible kind counts as that kind (chick corpses aside).
std::uint32_t active_spawn_count(const qartore::scene::Scene& scene, qartore::core::NodeId spawner);

// The node exists and has a `sim.position` of whatever kind.
bool has_sim_position(const qartore::scene::Scene& scene, qartore::core::NodeId node);

// Makes a serialized copy a fresh spawn at (x, y): drops its name and render
// boundary, sets `sim.position` when asked and `node.local_position`.
void place_spawned_node_at(qartore::scene::SerializedNode& node, qartore::core::Vec2i cell, bool sim_position);

}  // namespace qarto::simulation
