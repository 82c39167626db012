// The step checks of the navigation grid: may a snake put its head on a cell
// (cached per snake, cell and hazard choice), and may a chicken hop. Cells
// next to the head get the world's own move check; cells farther away the
// projected check, which places the head region alone and answers most
// empty cells from the summed-area table.
#include <algorithm>
#include <array>
#include <cmath>

#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/nav/grid.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/shape.hpp"
#include "qarto/simulation/shape_moves.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation::nav {

namespace {

constexpr std::uint8_t unknown = 255;

// What a region does to a snake's head over it (`NavGrid::head_effect`).
constexpr std::uint8_t head_hazard = 1;   // hurts it: blocks when hazards are avoided
constexpr std::uint8_t head_bite = 2;     // stops it, and the snake may eat the owner
constexpr std::uint8_t head_blocked = 4;  // stops it for good

Vec2f xy(Vec3f v) { return {v.x, v.y}; }

bool strictly_overlap(const BodyBounds& a, const BodyBounds& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

BodyBounds placed(const BodyBounds& r, Vec2f at) { return {r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y}; }

// Some head-segment region of the move overlaps some region of the owner.
bool head_meets_owner(const WorldIndex& index, const PreparedSnakeMove& move, NodeId owner) {
  for (const RegionSnapshot& q : move.regions) {
    if (!q.segment || q.segment->index != 0) continue;
    for (const RegionSnapshot& r : index.owner_regions(owner)) {
      if (intersects(q, r)) return true;
    }
  }
  return false;
}

// The widest segment of the blocker's body that a head region of the move touches.
std::optional<std::int32_t> touched_width(const WorldIndex& index, const PreparedSnakeMove& move, NodeId blocker) {
  std::optional<std::int32_t> widest;
  std::vector<std::size_t> candidates;
  for (const RegionSnapshot& q : move.regions) {
    if (!q.segment || q.segment->index != 0) continue;
    index.candidate_indices_for_bounds(world_bounds(q), candidates);
    for (const std::size_t i : candidates) {
      const RegionSnapshot& p = index.region(i);
      if (p.owner != blocker || !p.segment || !intersects(q, p)) continue;
      widest = std::max(widest.value_or(p.segment->width), p.segment->width);
    }
  }
  return widest;
}

// How many segments from the head the projected head may overlap: the run of
// segments, empty ones included, that the projected head keeps touching.
std::size_t neck_allowance(const NavSnake& snake, const RegionSnapshot& projected, const BodyBounds& placed_head) {
  if (!snake.coverage) return 0;
  const Vec2f at = xy(projected.position);
  std::size_t n = 0;
  for (const Coverage& segment : *snake.coverage) {
    if (segment.runs.empty()) {
      ++n;
      continue;
    }
    const std::optional<BodyBounds> extent = segment.bounds();
    if (!extent || !strictly_overlap(*extent, placed_head)) break;
    const bool touches = std::ranges::any_of(projected.mask->runs, [&](const BodyBounds& r) {
      const BodyBounds p = placed(r, at);
      return std::ranges::any_of(segment.runs, [&](const BodyBounds& s) { return strictly_overlap(p, s); });
    });
    if (!touches) break;
    ++n;
  }
  return n;
}

// A step of a thin body into its own neck, which the world's move check
// refuses: answered from the body as it stands, without previewing the move.
// A thin body draws its new head as the whole cell whatever its skin; the
// head it leaves, a lattice step away, does not touch that cell, so the new
// head may overlap none of the body it keeps, and the neck's segment is kept
// (the body keeps three cells or more). Its region in the index overlapping
// the cell is then a blocker of the snake's own, which refuses the move
// whatever else the check finds. False when any of that is not so, and for
// cells far out, where the check's float sums might round.
bool refused_neck_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell) {
  if (snake.width != 1 || !snake.coverage || snake.coverage->empty()) return false;
  const auto shape = index.snake_shapes().find(snake.node);
  if (shape == index.snake_shapes().end()) return false;
  const SnakeShapeState& state = shape->second;
  const std::span<const Vec2i> trail = state.trail.span();
  if (trail.size() < 2 || cell != trail[1] || std::min(trail.size() + 1, state.length) < 3) return false;
  if (!std::ranges::all_of(state.widths.span(), [](std::int32_t w) { return w == 1; })) return false;
  constexpr std::int32_t near = 1 << 20;
  const auto near_origin = [](Vec2i c) { return c.x > -near && c.x < near && c.y > -near && c.y < near; };
  const Vec2i head = trail[0];
  const std::int64_t dx = std::int64_t{cell.x} - head.x, dy = std::int64_t{cell.y} - head.y;
  const bool lattice_step = (dy == 0 && (dx == 2 || dx == -2)) || (dx == 0 && (dy == 1 || dy == -1));
  if (!lattice_step || !near_origin(cell) || !near_origin(head)) return false;
  // The whole cell as a thin body's head covers it: one run per pixel row.
  const float x = static_cast<float>(cell.x), y = static_cast<float>(cell.y);
  const std::array<BodyBounds, 2> whole{{{x, y, x + 2.0f, y + 0.5f}, {x, y + 0.5f, x + 2.0f, y + 1.0f}}};
  const Coverage& head_now = snake.coverage->front();
  if (head_now.runs.empty() ||
      std::ranges::any_of(whole, [&](const BodyBounds& run) { return head_now.intersects_bounds({}, run); }))
    return false;
  return std::ranges::any_of(index.owner_regions(snake.node), [&](const RegionSnapshot& r) {
    return r.segment && r.segment->index == 1 &&
           std::ranges::any_of(whole, [&](const BodyBounds& run) { return intersects_bounds(r, run); });
  });
}

}  // namespace

namespace {

// The index regions that hurt snakes, with their owners and world
// rectangles, taken out of the cache (gathered there at the first ask); the
// caller hands them back when done.
std::vector<std::pair<NodeId, BodyBounds>> take_snake_hazards(
    std::optional<std::vector<std::pair<NodeId, BodyBounds>>>& kept, const WorldIndex& index) {
  if (!kept) {
    kept.emplace();
    for (const RegionSnapshot& p : index.regions()) {
      if (hazard_targets(p, "snake")) kept->emplace_back(p.owner, world_bounds(p));
    }
  }
  return std::move(*kept);
}

// A snake's kept answers: one byte per even-column cell (an odd column is
// Blocked at once and never kept), the plain answer in the low half and the
// hazard-avoiding one in the high half, 15 for unknown. A quarter of one
// byte per cell and slot: a grid is built in most passes and every deciding
// snake's list is filled anew, while a decision asks about a few hundred cells.
constexpr std::uint8_t unknown_half = 15;

std::int64_t lattice_column(std::int64_t x) { return x >> 1; }

}  // namespace

std::size_t NavGrid::lattice_columns() const {
  if (bounds.size.width < 1) return 0;
  return static_cast<std::size_t>(
      lattice_column(std::int64_t{bounds.origin.x} + bounds.size.width - 1) -
      lattice_column(bounds.origin.x) + 1);
}

std::size_t NavGrid::lattice_slot(Vec2i cell) const {
  return static_cast<std::size_t>(std::int64_t{cell.y} - bounds.origin.y) * lattice_columns() +
         static_cast<std::size_t>(lattice_column(cell.x) - lattice_column(bounds.origin.x));
}

std::vector<std::uint8_t> NavGrid::cached_steps(std::size_t snake) const {
  return steps_->read([&](const StepCache& cache) {
    std::vector<std::uint8_t> out;
    if (snake >= cache.steps.size() || cache.steps[snake].empty()) return out;
    const std::vector<std::uint8_t>& kept = cache.steps[snake];
    out.assign(cell_count() * 2, unknown);
    const auto wide = [](std::uint8_t half) { return half == unknown_half ? unknown : half; };
    for (std::int32_t r = 0; r < bounds.size.height; ++r) {
      for (std::int32_t c = 0; c < bounds.size.width; ++c) {
        const Vec2i cell{static_cast<std::int32_t>(std::int64_t{bounds.origin.x} + c),
                         static_cast<std::int32_t>(std::int64_t{bounds.origin.y} + r)};
        if ((cell.x & 1) != 0) continue;
        const std::uint8_t both = kept[lattice_slot(cell)];
        out[cell_index(cell) * 2] = wide(both & 15);
        out[cell_index(cell) * 2 + 1] = wide(static_cast<std::uint8_t>(both >> 4));
      }
    }
    return out;
  });
}

Step NavGrid::snake_step(std::size_t snake, bool avoid_hazards, Vec2i cell) const {
  if (!contains(cell) || (cell.x & 1) != 0) return Step::Blocked;
  const std::size_t slot = lattice_slot(cell);
  const unsigned shift = avoid_hazards ? 4 : 0;
  const std::optional<std::uint8_t> known = steps_->write([&](StepCache& cache) -> std::optional<std::uint8_t> {
    cache.steps.resize(snakes.size());
    if (snake >= snakes.size()) return static_cast<std::uint8_t>(Step::Blocked);
    std::vector<std::uint8_t>& answers = cache.steps[snake];
    if (answers.empty()) answers.assign(lattice_columns() * static_cast<std::size_t>(bounds.size.height), unknown);
    const std::uint8_t half = (answers[slot] >> shift) & 15;
    if (half == unknown_half) return std::nullopt;
    return half;
  });
  if (known) return static_cast<Step>(*known);
  const Step step = computed_step(snake, avoid_hazards, cell);
  steps_->write([&](StepCache& cache) {
    std::uint8_t& both = cache.steps[snake][slot];
    both = static_cast<std::uint8_t>((both & ~(15u << shift)) | (static_cast<unsigned>(step) << shift));
  });
  return step;
}

Step NavGrid::computed_step(std::size_t i, bool avoid_hazards, Vec2i cell) const {
  const NavSnake& snake = snakes[i];
  if ((cell.x & 1) != 0) return Step::Blocked;
  if (!snake.trail.empty() && cell == snake.trail.front()) return Step::Blocked;
  if (!world_index || !snake.shaped) return Step::Blocked;
  const Box3i world{{bounds.origin.x, bounds.origin.y, 0}, {bounds.size.width, bounds.size.height, 1}};
  if (!snake.trail.empty() && lattice_distance(cell, snake.trail.front()) > 1) {
    if (!snake.head_region) return Step::Blocked;
    const RegionSnapshot& head = *snake.head_region;
    return placed_head_step(*world_index, snake, cell, world, avoid_hazards,
                            [&](std::size_t region) { return region_effect_on_head(snake, i, head, region); });
  }
  if (refused_neck_step(*world_index, snake, cell)) {
    qarto::perf::count("nav.neck_refused", 1);
    return Step::Blocked;
  }
  return exact_step(*world_index, snake, cell, world, avoid_hazards);
}

std::uint8_t NavGrid::region_effect_on_head(const NavSnake& snake, std::size_t snake_index,
                                            const RegionSnapshot& head, std::size_t region) const {
  const std::optional<std::uint8_t> known = steps_->write([&](StepCache& cache) -> std::optional<std::uint8_t> {
    cache.regions.resize(snakes.size());
    std::vector<std::uint8_t>& effects = cache.regions[snake_index];
    if (effects.empty()) effects.assign(world_index->regions().size(), unknown);
    if (effects[region] == unknown) return std::nullopt;
    return effects[region];
  });
  if (known) return *known;
  const std::uint8_t effect = head_effect(snake, head, world_index->region(region));
  steps_->write([&](StepCache& cache) { cache.regions[snake_index][region] = effect; });
  return effect;
}

Step NavGrid::exact_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell, const Box3i& world,
                         bool avoid_hazards) const {
  if (clear_thin_step(index, snake, cell, world, avoid_hazards)) {
    qarto::perf::count("nav.step_unpreviewed", 1);
    return Step::Open;
  }
  return previewed_step(index, snake, cell, world, avoid_hazards);
}

bool NavGrid::clear_thin_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell, const Box3i& world,
                              bool avoid_hazards) const {
  if (snake.width != 1) return false;
  const auto shape = index.snake_shapes().find(snake.node);
  if (shape == index.snake_shapes().end()) return false;
  // The scratch lists, as the cache keeps them between checks.
  std::vector<Vec2i> cells, redrawn;
  std::vector<std::size_t> candidates;
  std::vector<std::pair<NodeId, BodyBounds>> hazards;
  steps_->write([&](StepCache& cache) {
    cells = std::move(cache.cells);
    redrawn = std::move(cache.redrawn);
    candidates = std::move(cache.candidates);
    if (avoid_hazards) hazards = take_snake_hazards(cache.snake_hazards, index);
  });
  const bool clear = [&] {
    if (!thin_step_cells(shape->second, cell, snake.width, cells, redrawn)) return false;
    // Far out, float sums might round where the preview's would not.
    constexpr std::int64_t near = std::int64_t{1} << 20;
    const auto near_origin = [](std::int64_t v) { return v > -near && v < near; };
    if (!near_origin(world.origin.x) || !near_origin(world.origin.y) || !near_origin(world.size.width) ||
        !near_origin(world.size.height))
      return false;
    for (const Vec2i c : cells) {
      if (!near_origin(c.x) || !near_origin(c.y)) return false;
    }
    const auto box = [](Vec2i c) {
      const float x = static_cast<float>(c.x), y = static_cast<float>(c.y);
      return BodyBounds{x, y, x + 2.0f, y + 1.0f};
    };
    // What the step newly claims lies in the redrawn cells: inside the world...
    for (const Vec2i c : redrawn) {
      if (c.x < world.origin.x || std::int64_t{c.x} + 2 > std::int64_t{world.origin.x} + world.size.width ||
          c.y < world.origin.y || std::int64_t{c.y} + 1 > std::int64_t{world.origin.y} + world.size.height)
        return false;
    }
    // ...and meeting no region of another. The new head also meets none of
    // its own body's segments (the world's check weighs those against the
    // stretch of body the head keeps touching).
    for (std::size_t k = 0; k < redrawn.size(); ++k) {
      const BodyBounds at = box(redrawn[k]);
      index.candidate_indices_for_bounds(at, candidates);
      for (const std::size_t i : candidates) {
        const RegionSnapshot& r = index.region(i);
        if (!strictly_overlap(world_bounds(r), at)) continue;
        if (r.owner != snake.node || (k == 0 && r.segment)) return false;
      }
    }
    // Every region of the stepped body lies in its cell: no hurting region
    // of another overlaps any of those cells.
    if (avoid_hazards && !hazards.empty()) {
      for (const Vec2i c : cells) {
        const BodyBounds at = box(c);
        for (const auto& [owner, bounds] : hazards) {
          if (owner != snake.node && strictly_overlap(bounds, at)) return false;
        }
      }
    }
    return true;
  }();
  steps_->write([&](StepCache& cache) {
    cache.cells = std::move(cells);
    cache.redrawn = std::move(redrawn);
    cache.candidates = std::move(candidates);
    if (avoid_hazards) cache.snake_hazards = std::move(hazards);
  });
  return clear;
}

Step NavGrid::previewed_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell, const Box3i& world,
                             bool avoid_hazards) const {
  if (!snake_shape_inside_world(index, snake.node, world, cell.x, cell.y, snake.width)) return Step::Blocked;
  SnakeMovePreviews planned;
  SnakeMovePreview& move = planned[snake.node];
  if (!snake.trail.empty()) move.vacated_tail = snake.trail.back();
  move.head = snake.trail.empty() ? cell : snake.trail.front();
  move.next = cell;
  const auto prepared = index.prepared_snake_move(snake.node, cell.x, cell.y, snake.width);
  if (!prepared) qartore::core::fatal("no prepared move for a snake the index holds");
  if (avoid_hazards && hazardous_move(index, snake, *prepared)) return Step::Blocked;
  const std::vector<RegionHit> blockers = shape_move_blockers(index, snake.node, cell.x, cell.y, snake.width, planned);
  if (blockers.empty()) return Step::Open;
  // A bite only when the snake may eat every blocker: the world's move test
  // goes past a body that steps away, and a wall behind a meal still stops it.
  for (const RegionHit& blocker : blockers) {
    if (blocker.owner == snake.node) return Step::Blocked;
    const std::optional<std::int32_t> width = touched_width(index, *prepared, blocker.owner);
    if (!can_eat_actor(snake, blocker.owner, width)) return Step::Blocked;
  }
  return Step::Bite;
}

bool NavGrid::hazardous_move(const WorldIndex& index, const NavSnake& snake, const PreparedSnakeMove& move) const {
  // The cache's scratch list, as the projected check takes it: a move asks
  // the index once per region of the body, and a pass checks a few moves per snake.
  std::vector<std::size_t> candidates;
  std::vector<std::pair<NodeId, BodyBounds>> hazards;
  steps_->write([&](StepCache& cache) {
    candidates = std::move(cache.candidates);
    hazards = take_snake_hazards(cache.snake_hazards, index);
  });
  // A region the move meets overlaps it strictly in world rectangles first.
  const auto may_meet_hazard = [&](const BodyBounds& at) {
    return std::ranges::any_of(hazards, [&](const auto& h) {
      return h.first != snake.node && strictly_overlap(h.second, at);
    });
  };
  const bool hazardous = [&] {
    if (hazards.empty()) return false;
    for (const RegionSnapshot& q : move.regions) {
      const BodyBounds at = world_bounds(q);
      if (!may_meet_hazard(at)) continue;
      index.candidate_indices_for_bounds(at, candidates);
      for (const std::size_t i : candidates) {
        const RegionSnapshot& p = index.region(i);
        if (!hazard_targets(p, "snake") || p.owner == snake.node) continue;
        if (!intersects(p, q) || region_can_break(p, q) || !levels_meet(p, q)) continue;
        if (!snake_eats(snake, p.owner) || !head_meets_owner(index, move, p.owner)) return true;
      }
    }
    return false;
  }();
  steps_->write([&](StepCache& cache) {
    cache.candidates = std::move(candidates);
    cache.snake_hazards = std::move(hazards);
  });
  return hazardous;
}

template <typename Effect>
Step NavGrid::placed_head_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell, const Box3i& world,
                               bool avoid_hazards, Effect&& effect) const {
  const auto scope = qarto::perf::scope("nav.projected");
  const RegionSnapshot& head = *snake.head_region;
  const float cx = static_cast<float>(cell.x), cy = static_cast<float>(cell.y);
  const auto f = [](std::int64_t v) { return static_cast<float>(v); };

  // 2. The head's mask stays inside the world.
  if (snake.head_extent) {
    const BodyBounds& e = *snake.head_extent;
    if (!(f(world.origin.x) <= e.left + cx && e.right + cx <= f(std::int64_t{world.origin.x} + world.size.width) &&
          f(world.origin.y) <= e.top + cy && e.bottom + cy <= f(std::int64_t{world.origin.y} + world.size.height)))
      return Step::Blocked;
  }

  // 3. Nothing occupied under the head's bounds: open.
  const float x0 = static_cast<float>(head.bounds.origin.x) + cx, y0 = static_cast<float>(head.bounds.origin.y) + cy;
  const BodyBounds under{x0, y0, x0 + static_cast<float>(head.bounds.size.width),
                         y0 + static_cast<float>(head.bounds.size.height)};
  const auto column = [&](float v, auto round) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{qartore::core::saturating_cast<std::int32_t>(round(v))} - bounds.origin.x, 0, bounds.size.width));
  };
  const auto row = [&](float v, auto round) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{qartore::core::saturating_cast<std::int32_t>(round(v))} - bounds.origin.y, 0, bounds.size.height));
  };
  const auto floor_f = [](float v) { return std::floor(v); };
  const auto ceil_f = [](float v) { return std::ceil(v); };
  if (occupied_in(row(under.top, floor_f), column(under.left, floor_f), row(under.bottom, ceil_f),
                  column(under.right, ceil_f)) == 0)
    return Step::Open;

  // 4. The head region placed at the cell, and what it overlaps.
  RegionSnapshot projected = head;
  projected.position = {cx, cy, 0.0f};
  if (!projected.mask) qartore::core::fatal("snake head region without a mask");
  std::vector<std::size_t> candidates = steps_->write([](StepCache& cache) { return std::move(cache.candidates); });
  index.candidate_indices_for_bounds(under, candidates);
  std::erase_if(candidates, [&](std::size_t i) { return !intersects(projected, index.region(i)); });

  // 5 and 7. Hazards under the head and blocking regions of others, then
  // 6. its own body past the neck. Any of them blocks; a bite counts only
  // when nothing does.
  const auto answer = [&] {
    Step found = Step::Open;
    bool own = false;
    for (const std::size_t i : candidates) {
      if (index.region(i).owner == snake.node) {
        own = true;
        continue;
      }
      const std::uint8_t e = effect(i);
      if ((avoid_hazards && (e & head_hazard)) || (e & head_blocked)) return Step::Blocked;
      if (e & head_bite) found = Step::Bite;
    }
    if (!own) return found;
    const std::size_t neck = neck_allowance(snake, projected, under);
    for (const std::size_t i : candidates) {
      const RegionSnapshot& r = index.region(i);
      if (r.owner == snake.node && r.segment && neck <= r.segment->index && r.segment->index + 1 < snake.trail.size())
        return Step::Blocked;
    }
    return found;
  }();
  steps_->write([&](StepCache& cache) { cache.candidates = std::move(candidates); });
  return answer;
}

Step NavGrid::projected_step(const WorldIndex& index, const NavSnake& snake, Vec2i cell, const Box3i& world,
                             bool avoid_hazards) const {
  if (!snake.head_region) return Step::Blocked;
  const RegionSnapshot& head = *snake.head_region;
  return placed_head_step(index, snake, cell, world, avoid_hazards,
                          [&](std::size_t region) { return head_effect(snake, head, index.region(region)); });
}

std::uint8_t NavGrid::head_effect(const NavSnake& snake, const RegionSnapshot& head, const RegionSnapshot& r) const {
  if (r.owner == snake.node) return 0;
  std::uint8_t effect = 0;
  // A hazard under the head.
  if (hazard_targets(r, "snake") && !snake_eats(snake, r.owner) && !region_can_break(r, head) && levels_meet(r, head))
    effect |= head_hazard;
  // A blocking region of another.
  if (region_blocks(r, head)) {
    const Eating* entry = actor_eating(r.owner);
    const std::int32_t width = !entry ? 0 : r.segment ? r.segment->width : entry->width;
    const bool edible = entry && Eating::can_eat(snake.eating, snake.width, *entry, width);
    effect |= edible ? head_bite : head_blocked;
  }
  return effect;
}

bool NavGrid::hop_cell_open(const ChickenProbe& probe, Vec2i cell, bool landing, std::optional<std::int32_t> min_y) const {
  if (min_y && cell.y < *min_y) return false;
  if (!chicken_ground(probe, cell.x, cell.y)) return false;
  if (landing || probe.skip_bodies) return true;
  return !chicken_overlaps_body(probe, cell.x, cell.y);
}

bool NavGrid::hop_open(const ChickenProbe& probe, Vec2i from, Direction2 direction, std::int32_t distance,
                       std::optional<std::int32_t> min_y) const {
  const Vec2i step = qartore::core::step(direction);
  Vec2i cell = from;
  for (std::int32_t i = 1; i <= distance; ++i) {
    cell += step;
    if (!hop_cell_open(probe, cell, i == distance, min_y)) return false;
  }
  return true;
}

}  // namespace qarto::simulation::nav
