/*
 * Chooses the next direction for a computer snake and returns it as a command; the scene is only
 * read. The controller checks that the node is a living snake in a world with a navigation grid,
 * then passes grid, settings and reusable buffers to the decision. That narrows the three possible
 * steps by safety and then by room, and ranks the rest by the way to food, else by distance from
 * dangerous heads, else by course. The cache builds one grid per world on first request, so its
 * snakes all decide on the same picture for as long as the cache lives.
 */
#include "qarto/game/session/ai.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game::session {

using qartore::scene::SceneCommand;
using simulation::nav::NavSnake;
using simulation::nav::SearchGrid;
using simulation::nav::Step;

namespace {

// One lattice step: two columns sideways, one row up or down.
Vec2i lattice_step(Direction2 d) {
  // Because sideways steps cover two columns, a head keeps its column parity: from (10, 5) a step
  // right leads to (12, 5). The search lattice in snake_intent uses the same 2 by 1 spacing.
  switch (d) {
    case Direction2::Up: return {0, -1};
    case Direction2::Down: return {0, 1};
    case Direction2::Left: return {-2, 0};
    case Direction2::Right: return {2, 0};
  }
  return {};
}

// Read from each computer snake at each of its decisions.
struct DecisionSlots {
  simulation::AttributeSlot state{simulation::attr_actor_state()};
  simulation::AttributeSlot bravery{simulation::attr_ai_bravery()};
  simulation::AttributeSlot wander{simulation::attr_ai_wander_chance()};
};
const DecisionSlots& decision_slots() {
  // Built once per thread on first use, so threads share no slots.
  thread_local const DecisionSlots slots;
  return slots;
}

template <typename Keep>
Candidates filtered(const Candidates& from, Keep&& keep) {
  // Only the cell is tested, but the whole candidate is kept, and in its old order.
  Candidates out;
  for (const Candidate& c : from.span()) {
    if (keep(c.cell)) out.push(c);
  }
  return out;
}

}  // namespace

const NavGrid* NavCache::grid(NodeId world) {
  // The first world asked for is held outside the map, so a cache that serves a single world never
  // touches the map. A failed build is stored too, as an empty value: later calls return null
  // without trying again. The pointer leads into the cache and must not outlive it.
  if (!first_) first_.emplace(world, NavGrid::build(*scene_, world, ground_));
  if (first_->first == world) return first_->second ? &*first_->second : nullptr;
  auto it = grids_.find(world);
  if (it == grids_.end()) it = grids_.emplace(world, NavGrid::build(*scene_, world, ground_)).first;
  return it->second ? &*it->second : nullptr;
}

NavCache::~NavCache() {
  // Only the first world's grid is handed back for reuse; those in the map are simply destroyed.
  if (ground_ && first_ && first_->second) ground_->recycle(std::move(*first_->second));
}

std::int32_t AiSettings::margin() const {
  // Less bravery keeps heads farther away: bravery 1 gives a margin of 1, 0.5 gives 2 and 0 gives
  // 3. Values outside 0 to 1 are clamped first, so the margin stays within 1 to 3.
  const float caution = 1.0f - qartore::core::clamp_f(bravery, 0.0f, 1.0f);
  return static_cast<std::int32_t>(qartore::core::round_half_away(caution * 2.0f)) + 1;
}

float AiSettings::wander() const { return qartore::core::clamp_f(wander_chance, 0.0f, 1.0f); }

void flee_sources(const NavGrid& grid, std::size_t snake, std::vector<Vec2i>& out) {
  // Clears the list itself, so callers can pass a used buffer. It then receives every cell that a
  // threatening head covers, not just the head's anchor.
  out.clear();
  const NavSnake& me = grid.snakes[snake];
  for (std::size_t k = 0; k < grid.snakes.size(); ++k) {
    const NavSnake& other = grid.snakes[k];
    if (k == snake || other.trail.empty() || !other.head_threatens(me)) continue;
    for (const Vec2i o : other.block) out.push_back(other.trail.front() + o);
  }
}

std::vector<Vec2i> flee_sources(const NavGrid& grid, std::size_t snake) {
  std::vector<Vec2i> out;
  flee_sources(grid, snake, out);
  return out;
}

namespace {

FootprintBox box_of(const std::vector<Vec2i>& block) {
  // Needs a block that is not empty. As the cells are sorted by row, the first and last give top
  // and bottom, and only left and right need the scan.
  FootprintBox e{block.front().x, block.front().y, block.front().x, block.back().y};  // by (y, x)
  for (const Vec2i c : block) {
    e.left = std::min<std::int64_t>(e.left, c.x);
    e.right = std::max<std::int64_t>(e.right, c.x);
  }
  return e;
}

// Small enough that a cell plus an offset does not wrap.
bool modest(std::int64_t v) { return v > -(std::int64_t{1} << 29) && v < (std::int64_t{1} << 29); }
// Two values below 2^29 add up to less than 2^30, which still fits in 32 bits.
bool modest(const FootprintBox& e) { return modest(e.left) && modest(e.top) && modest(e.right) && modest(e.bottom); }
bool modest(Vec2i c) { return modest(c.x) && modest(c.y); }

}  // namespace

// The list depends on the grid and the snake but not on a candidate cell, so one gathering serves
// every candidate of a decision.
void threat_heads(const NavGrid& grid, std::size_t snake, std::vector<ThreatHead>& out) {
  out.clear();
  const NavSnake& me = grid.snakes[snake];
  for (std::size_t k = 0; k < grid.snakes.size(); ++k) {
    const NavSnake& other = grid.snakes[k];
    if (k == snake || other.trail.empty() || other.block.empty() || !other.head_threatens(me)) continue;
    ThreatHead& t = out.emplace_back();
    t.snake = k;
    t.box = box_of(other.block);
    t.head = other.trail.front();
    t.head_modest = modest(t.box) && modest(t.head);
    if (const auto d = other.direction()) {
      // The place the head reaches if it keeps its course, so a cell that is clear now but about
      // to be closed in on counts as threatened as well.
      t.next = t.head + lattice_step(*d);
      t.next_modest = modest(t.box) && modest(*t.next);
    }
  }
}

bool head_threatened(const NavGrid& grid, std::size_t snake, std::span<const ThreatHead> threats, Vec2i cell,
                     std::int32_t margin) {
  const NavSnake& me = grid.snakes[snake];
  if (me.block.empty()) return false;
  // Columns count double because a sideways step is two columns wide: margin 2 means 4 columns and
  // 2 rows.
  const std::int64_t columns = 2 * std::int64_t{margin}, rows = margin;
  const FootprintBox my_box = box_of(me.block);
  // The box test adds in 64 bits, while the cell test below adds Vec2i values. The shortcut is
  // taken only where neither can wrap, so that both give the same answer.
  const bool mine_modest = modest(cell) && modest(my_box);
  const auto too_close = [&](Vec2i head, bool head_modest, const FootprintBox& their_box, const NavSnake& other) {
    // Footprints whose boxes lie farther apart than the margin hold no pair
    // of cells close enough: most heads are far off.
    if (mine_modest && head_modest) {
      // The gap is positive when the boxes lie apart and negative when they overlap. If my right
      // edge is at 11 and their left edge at 20, the gap is 9, and a margin of 2 rejects the pair
      // at once.
      const std::int64_t gap_x = std::max(their_box.left + head.x - (my_box.right + cell.x),
                                          my_box.left + cell.x - (their_box.right + head.x));
      const std::int64_t gap_y = std::max(their_box.top + head.y - (my_box.bottom + cell.y),
                                          my_box.top + cell.y - (their_box.bottom + head.y));
      if (gap_x > columns || gap_y > rows) return false;
    }
    // Boxes that are close prove nothing yet, as their near corners may be empty; one pair of real
    // cells within the margin decides.
    for (const Vec2i a : me.block) {
      const Vec2i mine = cell + a;
      for (const Vec2i b : other.block) {
        const Vec2i theirs = head + b;
        // Widened before subtracting, so that far-apart cells cannot overflow the difference.
        if (std::abs(std::int64_t{mine.x} - theirs.x) <= columns && std::abs(std::int64_t{mine.y} - theirs.y) <= rows)
          return true;
      }
    }
    return false;
  };
  for (const ThreatHead& t : threats) {
    const NavSnake& other = grid.snakes[t.snake];
    if (too_close(t.head, t.head_modest, t.box, other)) return true;
    if (t.next && too_close(*t.next, t.next_modest, t.box, other)) return true;
  }
  return false;
}

bool head_threatened(const NavGrid& grid, std::size_t snake, Vec2i cell, std::int32_t margin) {
  std::vector<ThreatHead> threats;
  threat_heads(grid, snake, threats);
  return head_threatened(grid, snake, threats, cell, margin);
}

Direction2 snake_intent(const NavGrid& grid, std::size_t snake, Direction2 current, const AiSettings& settings,
                        SearchWorkspace& workspace, DecisionScratch& scratch, SimpleRng& random) {
  // The snake's trail must not be empty, since its front is the head; the controller checks this
  // before the call.
  const NavSnake& me = grid.snakes[snake];
  const Vec2i head = me.trail.front();
  const auto zero = [](const Candidate&) -> std::uint16_t { return 0; };

  // 4. The three directions that are not a reversal.
  Candidates all;
  for (const Direction2 d : qartore::core::all_directions) {
    if (d != qartore::core::opposite(current)) all.push({d, head + lattice_step(d)});
  }

  // 5. The safest level any candidate reaches.
  const auto level3 = [&](Vec2i c) { return grid.snake_step(snake, false, c) != Step::Blocked; };
  const auto level2 = [&](Vec2i c) { return grid.snake_step(snake, true, c) != Step::Blocked; };
  const std::int32_t margin = settings.margin();
  // The threatening heads are the same for every candidate: gathered at the first that asks.
  bool threats_gathered = false;
  const auto level1 = [&](Vec2i c) {
    // The step check goes first, so a blocked cell never causes the threats to be gathered.
    if (!level2(c)) return false;
    if (!threats_gathered) {
      threat_heads(grid, snake, scratch.threats);
      threats_gathered = true;
    }
    return !head_threatened(grid, snake, scratch.threats, c, margin);
  };
  // A weaker level is tried only when no candidate passes the stronger one, so a single safe step
  // outweighs any number of risky ones. If even the weakest leaves nothing, the snake keeps its
  // course.
  Candidates survivors = filtered(all, level1);
  if (survivors.size == 0) survivors = filtered(all, level2);
  if (survivors.size == 0) survivors = filtered(all, level3);
  if (survivors.size == 0) return current;

  // 6. Room for the body: keep the candidates with the most room, up to what is needed.
  const SearchGrid lattice = grid.search_grid(2, 1, 1, 1);
  // The body's length plus twice its width: a trail of 10 cells at width 3 asks for 16. Counting
  // can stop there, as more room makes no difference below.
  const std::size_t needed = me.trail.size() + 2 * static_cast<std::size_t>(std::max(me.width, 1));
  // The cells beside the head get the world's own move check, which previews
  // the whole moved body: the fills ask them last (the neck, mostly), and
  // most fills count the room they need before that.
  const auto beside_head = [&](Vec2i c) { return simulation::nav::lattice_distance(c, head) <= 1; };
  // Candidates a fill from a passable one reached share its room: the
  // workspace keeps the last fill, and no other is run for them.
  std::array<std::size_t, 4> rooms{};
  std::size_t largest = 0;
  std::optional<std::size_t> filled;  // the last fill's candidate, when passable
  for (std::size_t i = 0; i < survivors.size; ++i) {
    const Vec2i cell = survivors.items[i].cell;
    // Asks about the most recent fill only, so no other search may use the workspace inside this
    // loop.
    if (filled && workspace.reached(lattice, cell)) {
      rooms[i] = rooms[*filled];
    } else {
      rooms[i] = workspace.reachable_count(lattice, cell, needed, level2, beside_head);
      // A fill that starts on a cell failing level2 does not show that the cells it reached are
      // joined through it, so its count is not shared.
      filled = level2(cell) ? std::optional<std::size_t>(i) : std::nullopt;
    }
    largest = std::max(largest, rooms[i]);
  }
  // With 16 needed, rooms of 5 and 20 keep only the second, and rooms of 5 and 9 keep only the 9.
  // The candidate with the largest room always passes, so `roomy` is never empty.
  const std::size_t best = std::min(largest, needed);
  Candidates roomy;
  for (std::size_t i = 0; i < survivors.size; ++i) {
    if (rooms[i] >= best) roomy.push(survivors.items[i]);
  }

  // 7 and 8. A wander, or the only way left.
  const float wander = settings.wander();
  // The draw comes before the check for a single way left, so the number of candidates does not
  // decide whether a random number is used here. A wander chooses only among steps that passed
  // safety and room.
  if (wander > 0.0f && random.unit_float() < wander) return pick(roomy.span(), current, random, zero);
  if (roomy.size == 1) return pick(roomy.span(), current, random, zero);

  std::array<Vec2i, 4> cells{};
  for (std::size_t i = 0; i < roomy.size; ++i) cells[i] = roomy.items[i].cell;
  const std::span<const Vec2i> candidate_cells(cells.data(), roomy.size);
  std::array<std::optional<std::uint16_t>, 4> buffer{};
  const std::span<std::optional<std::uint16_t>> out(buffer.data(), roomy.size);

  // 9. The nearest food or prey.
  scratch.targets.clear();
  grid.food_targets(snake, scratch.targets);
  grid.prey_cells(me.width, snake, scratch.targets);
  if (!scratch.targets.empty()) {
    grid.snake_target_positions(snake, scratch.targets, scratch.goals);
    // One search answers for all candidates. If it reaches none of them, the food is ignored and
    // the decision goes on to fleeing.
    const auto distances = workspace.distances_to(lattice, scratch.goals, candidate_cells, out, level2);
    if (distances.any_reached()) {
      return pick(roomy.span(), current, random,
                  [&](const Candidate& c) { return distances.get(c.cell).value_or(unreached_distance); });
    }
  }

  // 10. Away from a dangerous head close by.
  flee_sources(grid, snake, scratch.targets);
  const bool near = std::ranges::any_of(scratch.targets, [&](Vec2i s) {
    // Measured from the present head: distance 8 counts as near, 9 does not.
    return simulation::nav::lattice_distance(s, head) < 9;
  });
  if (near) {
    grid.snake_target_positions(snake, scratch.targets, scratch.goals);
    const auto distances = workspace.distances_to(lattice, scratch.goals, candidate_cells, out, level2);
    return pick(roomy.span(), current, random, [&](const Candidate& c) -> std::uint16_t {
      const auto d = distances.get(c.cell);
      // Turns the distance round, as the food step favours low scores: a candidate 7 steps from
      // danger scores lower than one 3 steps away, and one the search never reached scores 0, the
      // best.
      return d ? static_cast<std::uint16_t>(unreached_distance - *d) : 0;
    });
  }

  // 11. Keep the course where it survived.
  return pick(roomy.span(), current, random, zero);
}

simulation::SceneCommands pending_direction_command(NodeId snake, Direction2 d) {
  simulation::SceneCommands out;
  out.push_back(qartore::scene::SceneCommand::SetAttribute{snake, simulation::attr_snake_pending_direction(),
                                                           qartore::attributes::AttributeValue::string(
                                                               std::string(qartore::core::direction_text(d)))});
  return out;
}

simulation::SceneCommands snake_ai_controller_commands(const qartore::scene::Scene& scene, NavCache& cache,
                                                       SimpleRng& random, NodeId snake) {
  const auto scope = qarto::perf::scope("ai.snake");
  const qartore::scene::SceneNode* node = scene.node(snake);
  // Every failed check here returns an empty list, which leaves the pending direction as it was.
  if (!node || node->node_type() != simulation::snake_type()) return {};
  const DecisionSlots& slots = decision_slots();
  if (slots.state.read_str(*node, "alive") != "alive" || !node->parent()) return {};
  const NavGrid* grid = cache.grid(*node->parent());
  if (!grid) return {};
  const std::optional<std::size_t> index = grid->snake_index(snake);
  if (!index) return {};
  const Direction2 current = node->attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
  // Without a trail there is no head to plan from, so the present course is sent as the decision.
  if (grid->snakes[*index].trail.empty()) return pending_direction_command(snake, current);
  // The fallbacks mean a margin of 2 and a wander in about one decision out of ten.
  const AiSettings settings{slots.bravery.read_float(*node, 0.5f), slots.wander.read_float(*node, 0.1f)};
  return pending_direction_command(
      snake, snake_intent(*grid, *index, current, settings, cache.workspace(), cache.scratch(), random));
}

}  // namespace qarto::game::session
