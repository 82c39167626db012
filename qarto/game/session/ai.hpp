// The computer snakes. One decision each time the world is about to move a
// snake: read the snake and its world's navigation grid, choose one of the
// three directions that are not a reversal, and answer with the one command
// that sets its pending direction, as a human turn would. The decision keeps
// to safe cells, keeps enough room for the body, wanders now and then, heads
// for the nearest food or prey, flees dangerous heads close by, and
// otherwise keeps its course.
//
//   NavCache                      the grids and search workspace of one controller pass
//   snake_ai_controller_commands  one decision (scope "ai.snake")
//   pick, flee_sources, threat_heads, head_threatened, snake_intent   its pieces
//   unreached_distance            what an unreached cell ranks as
//   chicken_ai_controller_commands  one chicken decision (chicken_ai.cpp)
//   chicken_target, chicken_protection_focus, chicken_hop_choice   its pieces
//
// Random draws come from the session's AI stream (the MMIX step of
// `SimpleRng`) in a fixed order: a wander roll (when the wander chance is
// above 0), then at most one index from `pick`; so a decision follows from
// the world and the seed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "qarto/game/session/state.hpp"
#include "qarto/simulation/nav/grid.hpp"
#include "qarto/simulation/nav/search.hpp"
#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::game::session {

using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using simulation::SimpleRng;
using simulation::nav::NavGrid;
using simulation::nav::SearchWorkspace;

// The smallest box around a footprint's cells, relative to its head; inclusive.
struct FootprintBox {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// A head that threatens a deciding snake, gathered once for all its
// candidates: the other snake, its footprint's box, the cell the head stands
// on and the one it reaches next, each with whether it and the box lie near
// enough the origin for the box test.
struct ThreatHead {
  std::size_t snake = 0;
  FootprintBox box;
  Vec2i head;
  std::optional<Vec2i> next;
  bool head_modest = false, next_modest = false;
};

// The lists one decision fills, kept by the cache so that a warm decision
// allocates nothing.
struct DecisionScratch {
  std::vector<Vec2i> targets;
  std::vector<Vec2i> goals;
  std::vector<ThreatHead> threats;
};

// Shared by every controller of one pass: at most one grid per world (a
// failed build remembered as none), the session's search workspace, and the
// session's memo of the ground, which outlives the pass. With the session's
// scratch the decisions' lists keep their room from pass to pass.
class NavCache {
 public:
  NavCache(const qartore::scene::Scene& scene, SearchWorkspace& workspace,
           simulation::nav::GroundMemo* ground = nullptr, DecisionScratch* scratch = nullptr)
      : scene_(&scene),
        workspace_(&workspace),
        ground_(ground),
        scratch_(scratch != nullptr ? scratch : &own_scratch_) {}
  NavCache(const NavCache&) = delete;
  NavCache& operator=(const NavCache&) = delete;
  // The first world's grid goes back to the memo, whose next build reuses its room.
  ~NavCache();

  // The world's grid, built on first demand; null when the world is not navigable.
  const NavGrid* grid(NodeId world);
  SearchWorkspace& workspace() { return *workspace_; }
  DecisionScratch& scratch() { return *scratch_; }

 private:
  const qartore::scene::Scene* scene_;
  // A pass nearly always asks for one world only: its grid sits here, and
  // only further worlds take a node of the map.
  std::optional<std::pair<NodeId, std::optional<NavGrid>>> first_;
  std::unordered_map<NodeId, std::optional<NavGrid>, simulation::NodeIdFnvHash> grids_;
  SearchWorkspace* workspace_;
  simulation::nav::GroundMemo* ground_;
  DecisionScratch own_scratch_;
  DecisionScratch* scratch_;
};

// A direction and the cell the head would reach by it.
struct Candidate {
  Direction2 direction;
  Vec2i cell;
  friend constexpr bool operator==(const Candidate&, const Candidate&) = default;
};

// At most three candidates, in the order up, down, left, right.
struct Candidates {
  std::array<Candidate, 4> items{};
  std::size_t size = 0;

  std::span<const Candidate> span() const { return {items.data(), size}; }
  void push(Candidate c) { items[size++] = c; }
};

// The settings a snake's node carries, read at every decision.
struct AiSettings {
  float bravery = 0.5f;        // "ai.bravery"
  float wander_chance = 0.1f;  // "ai.wander_chance"

  // round((1 - clamp(bravery, 0, 1)) × 2) + 1: 1, 2 or 3.
  std::int32_t margin() const;
  float wander() const;
};

// The lowest-scoring candidates (lower is better, in candidate order): the
// current direction when among them, else one by a random index. With no
// candidates the current direction, and nothing drawn.
template <typename Score>
Direction2 pick(std::span<const Candidate> candidates, Direction2 current, SimpleRng& random, Score&& score);

// The head cells of every other snake with a trail whose head threatens this one, in snake order.
std::vector<Vec2i> flee_sources(const NavGrid& grid, std::size_t snake);
void flee_sources(const NavGrid& grid, std::size_t snake, std::vector<Vec2i>& out);  // replaces out

// Some threatening head, or the cell it reaches next, lies too close to the
// snake's footprint placed at the cell: within 2 × margin columns and margin rows.
bool head_threatened(const NavGrid& grid, std::size_t snake, Vec2i cell, std::int32_t margin);
// The same over the heads `threat_heads` gathered for the snake.
bool head_threatened(const NavGrid& grid, std::size_t snake, std::span<const ThreatHead> threats, Vec2i cell,
                     std::int32_t margin);
// Every other snake's head that threatens this one, in snake order (replaces out).
void threat_heads(const NavGrid& grid, std::size_t snake, std::vector<ThreatHead>& out);

// The decision for a snake the grid holds, heading `current`.
Direction2 snake_intent(const NavGrid& grid, std::size_t snake, Direction2 current, const AiSettings& settings,
                        SearchWorkspace& workspace, DecisionScratch& scratch, SimpleRng& random);

// The one command that sets the snake's `snake.pending_direction` to `d`:
// how every controller, computer or human, steers a snake.
simulation::SceneCommands pending_direction_command(NodeId snake, Direction2 d);

// No command for a missing, non-snake, not alive or parentless node, or one
// its world's grid does not hold; otherwise the one command that sets
// `snake.pending_direction`.
simulation::SceneCommands snake_ai_controller_commands(const qartore::scene::Scene& scene, NavCache& cache,
                                                       SimpleRng& random, NodeId snake);

// ---- Computer chickens (chicken_ai.cpp) ----
//
// Each time its cooldown runs out a chicken may hesitate, then picks where it
// wants to go (guard a threatened egg, strut up to a snake head, walk to a
// meal) and the hop among its four that brings it closest. Draws, in order:
// the hesitation roll, a wander roll when it has no target, then one index
// when it hops.

// A hop: vertical hops count rows, horizontal ones columns.
struct ChickenHop {
  Direction2 direction = Direction2::Left;
  std::int32_t length = 1;
  friend constexpr bool operator==(const ChickenHop&, const ChickenHop&) = default;
};

// An egg seen from a chicken: the lattice distance to the cell left of the
// egg, where a guard stands, and that cell.
struct ProtectionFocus {
  std::int64_t distance = 0;
  Vec2i cell;
  friend constexpr bool operator==(const ProtectionFocus&, const ProtectionFocus&) = default;
};
ProtectionFocus chicken_protection_focus(Vec2i chicken, Vec2i egg);

// Where the chicken wants to go: the guard cell of the nearest threatened egg
// (hens only), else the nearest snake head within its strutting reach
// (cockiness above 0), else none.
std::optional<Vec2i> chicken_target(const NavGrid& grid, Vec2i position, float cockiness, bool hen);

// The hop to take toward the target; without one, a random open hop when the
// wander roll is below `wander`, else none (it rests).
std::optional<ChickenHop> chicken_hop_choice(const NavGrid& grid, SearchWorkspace& workspace,
                                             const simulation::nav::ChickenProbe& probe, Vec2i position,
                                             Direction2 facing, std::optional<Vec2i> target, float wander,
                                             SimpleRng& random);

// The commands of one decision for the chicken (empty while it waits, hops,
// rests, or cannot be steered); `memory` carries its cooldown.
simulation::SceneCommands chicken_ai_controller_commands(const qartore::scene::Scene& scene, NavCache& cache,
                                                         SimpleRng& random, NodeId chicken, ChickenMemory& memory,
                                                         float elapsed);

// ---- Templates ----

// The distance an unreached cell counts as when candidates are ranked by distance.
inline constexpr std::uint16_t unreached_distance = UINT16_MAX;

// A random index below n (n > 0): the high half of the next state, modulo n.
inline std::size_t random_index(SimpleRng& random, std::size_t n) {
  return static_cast<std::size_t>((random.next() >> 32) % n);
}

template <typename Score>
Direction2 pick(std::span<const Candidate> candidates, Direction2 current, SimpleRng& random, Score&& score) {
  if (candidates.empty()) return current;
  std::uint16_t best = UINT16_MAX;
  for (const Candidate& c : candidates) best = std::min<std::uint16_t>(best, score(c));
  std::size_t lowest = 0;
  for (const Candidate& c : candidates) {
    if (score(c) != best) continue;
    if (c.direction == current) return current;
    ++lowest;
  }
  std::size_t k = random_index(random, lowest);
  for (const Candidate& c : candidates) {
    if (score(c) == best && k-- == 0) return c.direction;
  }
  return current;
}

}  // namespace qarto::game::session
