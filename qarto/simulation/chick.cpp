#include "qarto/simulation/chick.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/scene_stamp.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::scene::Scene;
using qartore::scene::SceneNode;

namespace {

struct Choice {
  Vec2i offset;
  Vec3f velocity;
  std::string_view facing;  // empty for staying
};

constexpr std::array<Choice, 5> choices{{
    {{0, 0}, {0.0f, 0.0f, 0.0f}, ""},
    {{0, -1}, {0.0f, -6.0f, 0.0f}, "up"},
    {{0, 1}, {0.0f, 6.0f, 0.0f}, "down"},
    {{-1, 0}, {-12.0f, 0.0f, 0.0f}, "left"},
    {{1, 0}, {12.0f, 0.0f, 0.0f}, "right"},
}};

// A chick flees a threat nearer than this.
constexpr std::int64_t flee_distance = 7;


// One lattice column counts 1: (|dx| + 1) / 2 + |dy|.
std::int64_t lattice_distance(Vec2i a, Vec2i b) {
  return (std::llabs(std::int64_t{a.x} - b.x) + 1) / 2 + std::llabs(std::int64_t{a.y} - b.y);
}

bool blocks_chicks(const RegionSnapshot& r) {
  if (r.segment) return true;
  return r.enabled && r.solid && !r.broken && (!r.top_z || *r.top_z > 0.0f) && string_mask_matches(r.filter, "body") &&
         string_mask_matches("body", r.categories);
}

auto occupant_key(const std::pair<Vec2i, NodeId>& o) { return std::tuple{o.first.y, o.first.x, o.second}; }

// The lists last found on this thread: the step's, and the foresight's
// (which lists the world node too), by turns.
struct KeptActors {
  SceneStamp stamp;
  std::vector<NodeId> ids;
  std::shared_ptr<const WorldActors> actors;

  bool holds(const Scene& s, std::span<const NodeId> listed) const {
    return actors && stamp.holds(s) && std::ranges::equal(ids, listed);
  }
};

}  // namespace

std::shared_ptr<const WorldActors> world_actors(const Scene& scene, std::span<const NodeId> ids) {
  thread_local std::array<KeptActors, 2> kept;
  if (kept[0].holds(scene, ids)) return kept[0].actors;
  std::swap(kept[0], kept[1]);
  if (kept[0].holds(scene, ids)) return kept[0].actors;
  // Type ids are made once: the list may hold hundreds of nodes.
  const NodeTypeId snake = snake_type(), chick = chick_type(), chicken = chicken_type();
  auto found = std::make_shared<WorldActors>();
  for (const NodeId id : ids) {
    const SceneNode* node = scene.node(id);
    if (!node) continue;
    if (node->node_type() == snake) {
      found->snakes.push_back(id);
    } else if (node->node_type() == chick) {
      found->chicks.push_back(id);
    } else if (node->node_type() == chicken) {
      found->chickens.push_back(id);
    }
  }
  kept[0].stamp.keep(scene);
  kept[0].ids.assign(ids.begin(), ids.end());
  kept[0].actors = std::move(found);
  return kept[0].actors;
}

ChickWorldSnapshot ChickWorldSnapshot::build(const Scene& scene, const StepView& step) {
  return build(scene, step.ids, step.index.get());
}

ChickWorldSnapshot ChickWorldSnapshot::build(const Scene& scene, std::span<const NodeId> ids, const WorldIndex* index) {
  ChickWorldSnapshot snapshot;
  snapshot.rebuild(scene, ids, index);
  return snapshot;
}

void ChickWorldSnapshot::rebuild(const Scene& scene, std::span<const NodeId> ids, const WorldIndex* index) {
  ChickWorldSnapshot& snapshot = *this;
  snapshot.index = index;
  snapshot.predators.clear();
  snapshot.chicks.clear();
  snapshot.occupants.clear();
  const std::shared_ptr<const WorldActors> actors = world_actors(scene, ids);
  for (const NodeId id : actors->chicks) {
    const SceneNode& node = *scene.node(id);
    if (node.attr_str(attr_chick_stage(), "egg") != "chick") continue;
    // Each list sized once, at the first acting chick, for all the chicks
    // (or snakes) rather than grown: a step builds the snapshot afresh, and
    // a world of eggs alone allocates nothing.
    if (snapshot.chicks.empty()) {
      snapshot.chicks.reserve(actors->chicks.size());
      if (index) snapshot.occupants.reserve(2 * actors->chicks.size());
    }
    snapshot.chicks.push_back(id);
    if (!index) continue;
    for (const RegionSnapshot& r : index->owner_regions(id)) {
      for_each_occupied_cell(r, [&](Vec2i c) { snapshot.occupants.emplace_back(c, id); });
    }
  }
  if (snapshot.chicks.empty()) return;
  snapshot.predators.reserve(actors->snakes.size());
  for (const NodeId id : actors->snakes) {
    const SceneNode& node = *scene.node(id);
    if (!actor_is_alive(node)) continue;
    // The head alone: copying every trail cost more than the chicks' moves.
    if (const std::optional<Vec2i> head = snake_head(node)) {
      snapshot.predators.emplace_back(*head, Eating::read_kept(scene, node));
    }
  }
  std::ranges::sort(snapshot.occupants, {}, occupant_key);
  const auto repeats = std::ranges::unique(snapshot.occupants);
  snapshot.occupants.erase(repeats.begin(), repeats.end());
}

bool ChickWorldSnapshot::occupied_by_other(Vec2i cell, NodeId id) const {
  const auto here = std::ranges::equal_range(occupants, std::tuple{cell.y, cell.x}, {}, [](const auto& o) {
    return std::tuple{o.first.y, o.first.x};
  });
  return std::ranges::any_of(here, [&](const auto& o) { return o.second != id; });
}

bool ChickWorldSnapshot::blocked(Vec2i cell) const {
  const auto x = static_cast<float>(cell.x), y = static_cast<float>(cell.y);
  return blocked_among(blockers_near({x, y, x + 1.0f, y + 1.0f}), cell);
}

std::span<const std::size_t> ChickWorldSnapshot::blockers_near(const BodyBounds& area) const {
  if (!index) return {};
  index->candidate_indices_for_bounds(area, candidates_);
  const auto away = std::ranges::remove_if(candidates_, [&](std::size_t i) {
    const RegionSnapshot& r = index->region(i);
    return !blocks_chicks(r) || !intersects_bounds(r, area);
  });
  candidates_.erase(away.begin(), away.end());
  return candidates_;
}

bool ChickWorldSnapshot::blocked_among(std::span<const std::size_t> blockers, Vec2i cell) const {
  const auto x = static_cast<float>(cell.x), y = static_cast<float>(cell.y);
  const BodyBounds square{x, y, x + 1.0f, y + 1.0f};
  return std::ranges::any_of(blockers, [&](std::size_t i) { return intersects_bounds(index->region(i), square); });
}

namespace {

// A chick's choices for its next decision: each open one with the part of
// its score that follows from the world, and whether chance adds to it.
struct ChickChoices {
  std::array<std::optional<float>, choices.size()> fixed;
  std::array<bool, choices.size()> drawn{};
};

ChickChoices chick_choices(const Scene& scene, const ChickWorldSnapshot& snapshot, const std::optional<Box3i>& bounds,
                           NodeId id, std::vector<Vec2i>& threats) {
  const SceneNode* node = scene.node(id);
  const Vec2i cell = sim_cell(*node);
  threats.clear();
  if (!snapshot.predators.empty()) {
    const Eating prey = Eating::read_kept(scene, *node);
    for (const auto& [head, eater] : snapshot.predators) {
      if (Eating::can_eat(eater, eater.width, prey, prey.width)) threats.push_back(head);
    }
  }
  const auto nearest = [&](Vec2i at) {
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const Vec2i head : threats) best = std::min(best, lattice_distance(at, head));
    return best;
  };
  const bool threatened = !threats.empty();
  const std::int64_t distance = threatened ? nearest(cell) : 0;
  const bool fleeing = threatened && distance < flee_distance;

  // The cells the moves below look at lie a row up or down, a column left or
  // two right (a chick is two columns wide): their blockers are asked of the
  // index once. The edges are made as each cell's square makes its own.
  const std::span<const std::size_t> blockers =
      snapshot.blockers_near({static_cast<float>(cell.x - 1), static_cast<float>(cell.y - 1),
                              static_cast<float>(cell.x + 2) + 1.0f, static_cast<float>(cell.y + 1) + 1.0f});
  const auto open = [&](Vec2i target) {
    for (const Vec2i c : {target, Vec2i{target.x + 1, target.y}}) {
      if ((bounds && !cell_in_box(*bounds, c)) || snapshot.blocked_among(blockers, c)) return false;
      if (snapshot.occupied_by_other(c, id)) return false;
    }
    return true;
  };

  ChickChoices out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const Choice& choice = choices[i];
    const bool stay = choice.facing.empty();
    const Vec2i target{cell.x + choice.offset.x, cell.y + choice.offset.y};
    if (!stay && !open(target)) continue;
    float score = 0.0f;
    if (threatened) score += 3.0f * static_cast<float>(nearest(target) - distance);
    out.drawn[i] = fleeing || !stay;
    if (!out.drawn[i]) score += 1.5f;
    out.fixed[i] = score;
  }
  return out;
}

}  // namespace

bool chick_keeps_on(const Scene& scene, const ChickWorldSnapshot& snapshot, const std::optional<Box3i>& bounds,
                    NodeId chick) {
  const SceneNode* node = scene.node(chick);
  if (!node) return false;
  // The choice the chick follows now: standing, or the move whose velocity
  // it has and whose way it faces.
  const qartore::attributes::AttributeValue* stored = node->stored_attribute(attr_sim_velocity());
  const Vec3f* moving = stored ? stored->get_if<Vec3f>() : nullptr;
  const Vec3f velocity = moving ? *moving : Vec3f{};
  const std::string_view facing = node->attr_str(qartore::scene::attr_node_direction(), "");
  const auto follows = [&](const Choice& choice) {
    return choice.velocity == velocity && (choice.facing.empty() || choice.facing == facing);
  };
  const auto* current = std::ranges::find_if(choices, follows);
  if (current == choices.end()) return false;
  const auto c = static_cast<std::size_t>(current - choices.begin());
  std::vector<Vec2i> threats;
  const ChickChoices scored = chick_choices(scene, snapshot, bounds, chick, threats);
  if (!scored.fixed[c]) return false;
  // Its least score must beat every other's most, where a draw adds less
  // than 0.6; an earlier choice keeps a tie.
  const float least = *scored.fixed[c];
  for (std::size_t j = 0; j < choices.size(); ++j) {
    if (j == c || !scored.fixed[j]) continue;
    const bool beaten = scored.drawn[j] ? *scored.fixed[j] + 1.0f <= least
                        : j < c        ? *scored.fixed[j] < least
                                       : *scored.fixed[j] <= least;
    if (!beaten) return false;
  }
  return true;
}

SceneCommands chick_commands(const Scene& scene, NodeId world, const StepView& step, SimpleRng& rng) {
  // Built again at every step into the lists of the last: a steady world
  // allocates none. Nothing here comes back into it.
  thread_local ChickWorldSnapshot kept;
  kept.rebuild(scene, step.ids, step.index.get());
  const ChickWorldSnapshot& snapshot = kept;
  std::optional<Box3i> bounds;
  if (const SceneNode* node = scene.node(world)) bounds = node->effective_bounds();

  SceneCommands out;
  out.reserve(2 * snapshot.chicks.size());
  thread_local std::vector<Vec2i> threats;
  for (const NodeId id : snapshot.chicks) {
    const ChickChoices scored = chick_choices(scene, snapshot, bounds, id, threats);
    const Choice* best = nullptr;
    float best_score = std::numeric_limits<float>::lowest();
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (!scored.fixed[i]) continue;
      float score = *scored.fixed[i];
      if (scored.drawn[i]) score += rng.unit_float() * 0.6f;
      if (!best || score > best_score) {
        best = &choices[i];
        best_score = score;
      }
    }
    out.push_back(set_attribute(id, attr_sim_velocity(), AttributeValue(best->velocity)));
    if (!best->facing.empty()) {
      out.push_back(set_attribute(id, qartore::scene::attr_node_direction(), text_value(best->facing)));
    }
  }
  return out;
}

}  // namespace qarto::simulation
