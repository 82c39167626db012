// Chickens: world actors that hop from cell to cell; hens lay eggs that hatch
// into chicks. `chicken_commands` is the chickens' part of each fixed step
// (hop and laying timers, eggs, stopping the dead); the builders move, stop
// and settle one chicken for its controller and for the damage rules.
//
// A hop writes the destination at once and shows the way there through three
// translate animators ("__chicken_hop.travel", ".lift", ".drop") added as
// children; settling removes them and snaps the chicken to its cell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qarto/simulation/index.hpp"
#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// One fixed step of every chicken among the step's nodes: the dead are
// stopped, hops count down and land, and a hen whose laying timer (20 to
// 40 s, drawn when first needed) has run out lays an egg next to her unless
// a snake head is within 5 cells, more than five chicks live, or no cell is
// free. Draws the world generator for timers and for the shuffle of cells.
SceneCommands chicken_commands(const qartore::scene::Scene& scene, NodeId world, const StepView& step, float dt,
                               SimpleRng& rng);

// A hop lands (and the chicken settles) in the step its time left in the
// air falls to this or below.
inline constexpr float chicken_settled_hop = 1.1920929e-7f;

// A hop of `distance` cells (at least 1) that way, `air_time` seconds long.
SceneCommands chicken_hop_commands(const qartore::scene::Scene& scene, NodeId chicken, float x, float y,
                                   qartore::core::Direction2 direction, std::int32_t distance, float air_time);
// max(distance, 1) × 0.14 seconds.
float chicken_hop_air_duration(std::int32_t distance);
// Still, on the ground and settled with its contact off.
SceneCommands chicken_stop_commands(const qartore::scene::Scene& scene, NodeId chicken);
// The foot contact set to `contact_enabled`, hop animators removed, snapped to its cell.
SceneCommands chicken_settle_commands(const qartore::scene::Scene& scene, NodeId chicken, bool contact_enabled);

// The node itself when it exists and stores a `contact.shape` other than "none".
std::optional<NodeId> chicken_foot_region(const qartore::scene::Scene& scene, NodeId node);
// The foot region's contact bounds in the chicken's own cells.
std::optional<qartore::core::Box3i> chicken_foot_bounds(const qartore::scene::Scene& scene, NodeId node);

// The head cell of every snake among the nodes: the first Vec2i of its
// stored trail (none when the stored list has none), else its rounded
// `sim.position` on an even column, else its node position.
std::vector<Vec2i> snake_head_cells(const qartore::scene::Scene& scene, std::span<const NodeId> nodes);
// |dy| + (|dx| + 1) / 2: a snake cell is two columns wide.
std::int64_t head_distance(Vec2i cell, Vec2i head);
// Whether a hen in that cell, her laying timer run out, lays nothing at this
// step whatever is drawn: a snake's head is within 5 cells, or more than
// five chicks (eggs and hatched, corpses not counted) live.
bool hen_holds_her_egg(Vec2i hen, std::span<const Vec2i> heads, std::size_t chicks);

}  // namespace qarto::simulation
