// The computer chickens: one decision each time a chicken's cooldown runs out.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>

#include "qarto/game/session/ai.hpp"
#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/chicken.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game::session {

namespace {

using qartore::attributes::AttributeValue;
using qartore::scene::SceneNode;
using simulation::nav::ChickenProbe;
using simulation::nav::lattice_distance;

// A cooldown of at most this is spent.
constexpr float spent = std::numeric_limits<float>::epsilon();
// A threatened egg has a hungry head closer than this.
constexpr std::int64_t egg_threat_distance = 13;

using qartore::core::is_vertical;

// Rows grow downwards, so Up subtracts from y: (4, 7) moved Up by 3 is (4, 4). A value outside the
// four directions leaves the cell unchanged.
Vec2i moved(Vec2i from, Direction2 d, std::int32_t length) {
  switch (d) {
    case Direction2::Up: return {from.x, from.y - length};
    case Direction2::Down: return {from.x, from.y + length};
    case Direction2::Left: return {from.x - length, from.y};
    case Direction2::Right: return {from.x + length, from.y};
  }
  return from;
}

// The attributes a decision reads, found by place rather than by name: the
// chickens of a game share one layout.
struct ChickenSlots {
  simulation::AttributeSlot state{simulation::attr_actor_state()};
  simulation::AttributeSlot hop_remaining{simulation::attr_chicken_hop_remaining()};
  simulation::AttributeSlot height{simulation::attr_chicken_height()};
  simulation::AttributeSlot hesitation{simulation::attr_chicken_hesitation()};
  simulation::AttributeSlot speed{simulation::attr_chicken_speed()};
  simulation::AttributeSlot cockiness{simulation::attr_ai_cockiness()};
  simulation::AttributeSlot wander{simulation::attr_ai_wander_chance()};
  simulation::AttributeSlot sex{simulation::attr_chicken_sex()};
};
const ChickenSlots& chicken_slots() {
  // Each thread builds its own slots at first use and keeps them, so threads share none and a
  // decision does not set them up anew.
  thread_local const ChickenSlots slots;
  return slots;
}

// The stored number (Float as is, Int converted), else the default.
float setting(const SceneNode& node, const simulation::AttributeSlot& slot, float fallback) {
  return qartore::attributes::float_or(slot.find(node), fallback);
}

// The direction that closes the larger measure of the gap; equal measures go sideways.
std::optional<Direction2> preferred_direction(Vec2i position, Vec2i target) {
  // Rows are doubled because one row counts as much as two columns: a gap of 3 columns and 2 rows
  // compares 3 with 4 and goes vertical, while 4 columns and 2 rows is a tie and goes sideways.
  // Widening to 64 bits keeps the subtraction from overflowing at extreme cells.
  const std::int64_t dx = std::int64_t{target.x} - position.x;
  const std::int64_t dy2 = 2 * (std::int64_t{target.y} - position.y);
  if (dx == 0 && dy2 == 0) return std::nullopt;
  if (dx != 0 && std::abs(dx) >= std::abs(dy2)) return dx > 0 ? Direction2::Right : Direction2::Left;
  return dy2 > 0 ? Direction2::Down : Direction2::Up;
}

struct HopEntry {
  std::int32_t length = 1;
  Direction2 direction = Direction2::Up;
  Vec2i landing;
};

}  // namespace

// The cell to guard is one column left of the egg, so an egg at (10, 4) gives the focus (9, 4),
// and the distance is measured to that cell rather than to the egg.
ProtectionFocus chicken_protection_focus(Vec2i chicken, Vec2i egg) {
  const Vec2i focus{qartore::core::saturating_sub<std::int32_t>(egg.x, 1), egg.y};
  return {lattice_distance(focus, chicken), focus};
}

// Guarding comes before chasing: a hen with a threatened egg goes to the nearest focus, whatever
// its cockiness. Otherwise a chicken of positive cockiness goes for the nearest living snake's
// head within reach. An empty result leaves the choice of a meal to the caller.
std::optional<Vec2i> chicken_target(const NavGrid& grid, Vec2i position, float cockiness, bool hen) {
  if (hen && !grid.eggs.empty()) {
    std::optional<ProtectionFocus> best;
    for (const Vec2i egg : grid.eggs) {
      bool threatened = false;
      for (std::size_t k = 0; k < grid.snakes.size() && !threatened; ++k) {
        const auto& snake = grid.snakes[k];
        threatened = snake.alive && !snake.trail.empty() && grid.can_eat_food(k, egg) &&
                     lattice_distance(snake.trail.front(), egg) < egg_threat_distance;
      }
      if (!threatened) continue;
      const ProtectionFocus focus = chicken_protection_focus(position, egg);
      if (!best || focus.distance < best->distance) best = focus;
    }
    if (best) return best->cell;
  }
  if (cockiness <= 0.0f) return std::nullopt;
  // Cockiness below 0.25 counts as 0.25, so the reach is 5 at a cockiness of 0.1, 10 at 0.5 and 20
  // at 1.0. A head exactly at the reach still counts, and of equal distances the earlier snake in
  // the list wins.
  const auto reach = static_cast<std::int64_t>(std::ceil(std::max(cockiness, 0.25f) * 20.0f));
  std::optional<std::pair<std::int64_t, Vec2i>> nearest;
  for (const auto& snake : grid.snakes) {
    if (!snake.alive || snake.trail.empty()) continue;
    const Vec2i head = snake.trail.front();
    const std::int64_t distance = lattice_distance(head, position);
    if (distance <= reach && (!nearest || distance < nearest->first)) nearest = {distance, head};
  }
  if (!nearest) return std::nullopt;
  return nearest->second;
}

std::optional<ChickenHop> chicken_hop_choice(const NavGrid& grid, SearchWorkspace& workspace, const ChickenProbe& probe,
                                             Vec2i position, Direction2 facing, std::optional<Vec2i> target,
                                             float wander, SimpleRng& random) {
  if (!target && !(random.unit_float() < wander)) return std::nullopt;
  const std::optional<Direction2> preferred = target ? preferred_direction(position, *target) : std::nullopt;

  std::array<HopEntry, 4> entries{};
  std::size_t count = 0;
  for (const Direction2 d : qartore::core::all_directions) {
    const bool rows = is_vertical(d);
    std::int64_t wanted = rows ? 1 : 2;
    if (d == preferred) {
      wanted = rows ? std::abs(std::int64_t{target->y} - position.y) : std::abs(std::int64_t{target->x} - position.x);
    }
    // Other directions are tried at one row or two columns; the preferred one is stretched to the
    // gap, but to no more than 3 rows or 6 columns. A target 9 columns to the right starts at 6
    // and tries 5, 4 and so on until a hop is open.
    const auto longest = static_cast<std::int32_t>(wanted <= 0 ? 1 : std::min<std::int64_t>(wanted, rows ? 3 : 6));
    for (std::int32_t length = longest; length >= 1; --length) {
      if (grid.hop_open(probe, position, d, length, std::nullopt)) {
        entries[count++] = {length, d, moved(position, d, length)};
        break;
      }
    }
  }
  if (count == 0) return std::nullopt;
  if (!target) {
    const HopEntry& e = entries[random_index(random, count)];
    return ChickenHop{e.direction, e.length};
  }

  // A weighted search from the target: a row costs as much as two columns.
  const auto passable = [&](Vec2i c) {
    return grid.chicken_ground(probe, c.x, c.y) && !grid.chicken_overlaps_body(probe, c.x, c.y);
  };
  std::array<Vec2i, 4> landings{};
  for (std::size_t i = 0; i < count; ++i) landings[i] = entries[i].landing;
  std::array<std::optional<std::uint16_t>, 4> buffer{};
  const std::array<Vec2i, 1> targets{*target};
  // Only the first count landings are handed over, and the distances are read back in the same
  // order, so buffer[i] belongs to entries[i].
  workspace.distances_to(grid.search_grid(1, 1, 1, 2), targets,
                                                std::span<const Vec2i>(landings.data(), count),
                                                std::span<std::optional<std::uint16_t>>(buffer.data(), count), passable);

  // (free, distance, turned), lowest first: a landing on a snake body wins.
  using Key = std::tuple<bool, std::uint16_t, bool>;
  std::array<Key, 4> keys{};
  for (std::size_t i = 0; i < count; ++i) {
    const HopEntry& e = entries[i];
    // False sorts before true, so (false, 40, true), a landing on a body, beats (true, 3, false).
    // Among free landings the shorter way wins, and only at equal distance does keeping the
    // present facing count.
    keys[i] = {!grid.chicken_overlaps_body(probe, e.landing.x, e.landing.y), buffer[i].value_or(unreached_distance),
               e.direction != facing};
  }
  // The range must stop at count: an unused key is (false, 0, false), the lowest there can be, and
  // would win.
  const Key best = *std::min_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count));
  const auto lowest = static_cast<std::size_t>(std::count(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count), best));
  // Chooses one of the equal best entries. With ties at entries 0 and 2 and k = 1, entry 0 only
  // lowers k to 0 and entry 2 is returned; entries with another key leave k alone.
  std::size_t k = random_index(random, lowest);
  for (std::size_t i = 0; i < count; ++i) {
    if (keys[i] == best && k-- == 0) return ChickenHop{entries[i].direction, entries[i].length};
  }
  return std::nullopt;
}

simulation::SceneCommands chicken_ai_controller_commands(const qartore::scene::Scene& scene, NavCache& cache,
                                                         SimpleRng& random, NodeId chicken, ChickenMemory& memory,
                                                         float elapsed) {
  // The cooldown may end below zero, and later additions carry that overshoot: 0.05 less 0.08
  // leaves -0.03, and a rest of 1.0 then gives 0.97. An exit before any addition leaves it spent,
  // so the chicken is looked at again on the next call.
  if (memory.cooldown > 0.0f) {
    memory.cooldown -= std::max(elapsed, 0.0f);
    if (memory.cooldown > spent) return {};
  }
  const SceneNode* node = scene.node(chicken);
  if (node == nullptr || node->node_type() != simulation::chicken_type()) return {};
  const ChickenSlots& slots = chicken_slots();
  if (slots.state.read_str(*node, "alive") != "alive") return {};
  if (setting(*node, slots.hop_remaining, 0.0f) > 0.0f) return {};
  const auto scope = qarto::perf::scope("ai.chicken");

  const Direction2 facing =
      qartore::attributes::direction_or(node->stored_attribute(qartore::scene::attr_node_direction()), Direction2::Left);
  const Vec2i position = simulation::sim_cell(*node);
  const ChickenProbe probe{
      chicken,
      simulation::chicken_foot_bounds(scene, chicken).value_or(qartore::core::Box3i{{0, 0, 0}, {2, 1, 1}}),
      std::max(qartore::attributes::int_or(slots.height.find(*node), 3), 1),
      /*avoid_hazards=*/true,
      /*skip_bodies=*/false,
  };
  const float hesitation = qartore::core::clamp_f(setting(*node, slots.hesitation, 0.2f), 0.0f, 1.0f);
  // The floor of 0.1 bounds the divisions by speed: the rest below is at most 10 seconds.
  const float speed = std::max(setting(*node, slots.speed, 0.7f), 0.1f);
  const float cockiness = qartore::core::clamp_f(setting(*node, slots.cockiness, 0.0f), -1.0f, 1.0f);
  const float wander = qartore::core::clamp_f(setting(*node, slots.wander, 0.1f), 0.0f, 1.0f);
  const bool hen = qartore::attributes::string_or(slots.sex.find(*node), "f") == "f";
  if (!node->parent()) return {};
  const NavGrid* grid = cache.grid(*node->parent());
  if (grid == nullptr) return {};

  const float rest = std::max(1.0f / speed, 0.0f);
  // The roll comes before the choice of target and hop, so a hesitating chicken costs no path
  // search. It is also stopped, by setting its velocity to zero.
  if (hesitation > random.unit_float()) {
    memory.cooldown += rest;
    simulation::SceneCommands out;
    out.push_back(qartore::scene::SceneCommand::SetAttribute{chicken, simulation::attr_sim_velocity(),
                                                             AttributeValue(qartore::core::Vec3f{})});
    return out;
  }

  std::optional<Vec2i> target = chicken_target(*grid, position, cockiness, hen);
  if (!target) {
    std::optional<std::tuple<std::int64_t, std::int32_t, std::int32_t>> nearest;
    // Meals are the last resort. The key is distance, then y, then x, so a tie gives the same meal
    // in whatever order the list comes; x sits last in the tuple, hence the swapped reads below.
    for (const Vec2i meal : grid->meal_targets(simulation::Eating::read_kept(scene, *node))) {
      const std::tuple key{lattice_distance(meal, position), meal.y, meal.x};
      if (!nearest || key < *nearest) nearest = key;
    }
    if (nearest) target = Vec2i{std::get<2>(*nearest), std::get<1>(*nearest)};
  }

  const std::optional<ChickenHop> hop =
      chicken_hop_choice(*grid, cache.workspace(), probe, position, facing, target, wander, random);
  if (!hop) {
    memory.cooldown += rest;
    return {};
  }
  // Two columns count as one cell, rounded up: 5 or 6 columns make 3 cells and 0.42 seconds in the
  // air.
  const std::int32_t cells = is_vertical(hop->direction) ? hop->length : (hop->length + 1) / 2;
  const float air = static_cast<float>(std::max(cells, 1)) * 0.14f;
  // The air time is added to the pause, so the pause proper runs from the landing: at speed 0.7 a
  // hop of 6 columns costs about 1.07 + 0.42 = 1.49 seconds.
  memory.cooldown += std::max(0.75f / speed + air, 0.0f);
  return simulation::chicken_hop_commands(scene, chicken, static_cast<float>(position.x),
                                          static_cast<float>(position.y), hop->direction, hop->length, air);
}

}  // namespace qarto::game::session
