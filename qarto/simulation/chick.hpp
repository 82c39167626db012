// Chicks: hatched `chick.node` actors that snakes eat. Each step a chick
// stands still unless a snake that could eat it is about; then it steps to
// the neighbouring cell that takes it farthest from the nearest such snake,
// with a little randomness. It only writes its velocity and facing; the
// movement of bodies carries it there.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qarto/simulation/eating.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// The snakes, chicks and chickens among a list of nodes, each in list order
// (a listed id whose node is missing is left out).
struct WorldActors {
  std::vector<NodeId> snakes;
  std::vector<NodeId> chicks;
  std::vector<NodeId> chickens;
};
// Node types change only with the scene's lookup counter, so the lists are
// found again only when that counter, the scene or the list differs from
// the last ones asked on this thread: the actor rules ask at every step, and
// walking the whole world to find a handful of actors cost more than their
// rules. The answer stays valid for as long as it is held.
std::shared_ptr<const WorldActors> world_actors(const qartore::scene::Scene& scene, std::span<const NodeId> ids);

// What the chicks of one step look at, gathered once per call. Blocked cells
// are asked of the step's index cell by cell, as the chicks look at them: a
// chick looks at a handful of cells, while turning every blocking region
// into cells would cost far more than all the chicks' moves.
struct ChickWorldSnapshot {
  const WorldIndex* index = nullptr;  // the step's; the snapshot lives no longer than the step
  // The head and eating profile of every living snake with a trail; none
  // when no chick acts, as then nobody asks.
  std::vector<std::pair<Vec2i, Eating>> predators;
  // The acting chicks of the step, in step order.
  std::vector<NodeId> chicks;
  // Each cell under an acting chick's regions with a chick there, once per
  // pair, sorted by row, column and chick: one list, not a node per cell.
  std::vector<std::pair<Vec2i, NodeId>> occupants;

  static ChickWorldSnapshot build(const qartore::scene::Scene& scene, const StepView& step);
  // The same over the listed nodes and an index of the world as it stands.
  // Without an index no cell is blocked and no chick stands anywhere, so
  // every move inside the world counts as open.
  static ChickWorldSnapshot build(const qartore::scene::Scene& scene, std::span<const NodeId> ids,
                                  const WorldIndex* index);
  // The same into this snapshot, which keeps its lists' storage.
  void rebuild(const qartore::scene::Scene& scene, std::span<const NodeId> ids, const WorldIndex* index);
  // The cell lies under a snake segment, or under a solid, whole, enabled
  // region that bodies bump into (filter and categories accept "body", no top
  // at or below 0).
  bool blocked(Vec2i cell) const;
  // The regions that may block a cell inside `area`, asked of the index once
  // for all of them (a chick looks at the eight cells around its own); valid
  // until the next call. `blocked_among` them answers as `blocked` for a
  // cell inside the area.
  std::span<const std::size_t> blockers_near(const BodyBounds& area) const;
  bool blocked_among(std::span<const std::size_t> blockers, Vec2i cell) const;
  // A chick other than `id` stands on the cell.
  bool occupied_by_other(Vec2i cell, NodeId id) const;

 private:
  mutable std::vector<std::size_t> candidates_;
};

// Whether the chick's next decision, in the world the snapshot saw, keeps
// to what it does now whatever the generator draws: standing, or running on
// the way it faces at the speed it runs, with no other open choice that can
// outscore it. A snapshot without an index leaves every move open, so its
// yes holds in any world with the same snakes and chicks.
bool chick_keeps_on(const qartore::scene::Scene& scene, const ChickWorldSnapshot& snapshot,
                    const std::optional<qartore::core::Box3i>& bounds, NodeId chick);

// A chick acts when its `chick.stage` is exactly "chick". For each acting
// chick of the step, in order: its `sim.velocity` (6 cells a second up or
// down, 12 sideways, or still) and, when it moves, its `node.direction`.
// Each open move draws the world generator once, and staying does too while
// the chick flees (its nearest threat closer than 7).
SceneCommands chick_commands(const qartore::scene::Scene& scene, NodeId world, const StepView& step, SimpleRng& rng);

}  // namespace qarto::simulation
