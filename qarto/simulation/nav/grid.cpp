#include "qarto/simulation/nav/grid.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/geometry.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/diagnostics.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation::nav {

using qartore::scene::Scene;
using qartore::scene::SceneNode;

namespace {

std::atomic<bool> said_too_large{false};

void say_too_large(NodeId world, std::int32_t width, std::int32_t height) {
  if (said_too_large.exchange(true)) return;
  qartore::core::report("qarto nav: ", "world " + std::to_string(world.value) + " spans " + std::to_string(width) +
                                           " x " + std::to_string(height) +
                                           " cells, more than 4096 x 4096; it is not navigable");
}

// Read for every node of the world whenever a grid is built: a few times a
// step in play.
struct GridSlots {
  AttributeSlot state{attr_actor_state()};
  AttributeSlot contact{attr_contact_enabled()};
  AttributeSlot edible{attr_edible_kind()};
  AttributeSlot stage{attr_chick_stage()};
};
const GridSlots& grid_slots() {
  thread_local const GridSlots slots;
  return slots;
}

// Most nodes of a world (walls, areas, cars) are no food: their kind is the
// default text, known without matching it against every kind's name.
FoodKind edible_kind(const SceneNode& node) {
  const std::string_view word = grid_slots().edible.read_str(node, "none");
  return word == "none" ? FoodKind::None : parse_food_kind(word);
}

bool alive(const SceneNode& node) { return grid_slots().state.read_str(node, "alive") == "alive"; }
// A missing attribute or one of another kind counts as enabled.
bool contact_enabled(const SceneNode& node) { return grid_slots().contact.read_bool(node, true); }

std::int32_t floor_cell(float v) { return qartore::core::saturating_cast<std::int32_t>(std::floor(v)); }
std::int32_t ceil_cell(float v) { return qartore::core::saturating_cast<std::int32_t>(std::ceil(v)); }

// The head's footprint: the cells under its mask rectangles, by (y, x), distinct.
void footprint(const Coverage& mask, std::vector<Vec2i>& cells) {
  cells.clear();
  for (const BodyBounds& r : mask.runs) {
    for (std::int64_t y = floor_cell(r.top); y < ceil_cell(r.bottom); ++y) {
      for (std::int64_t x = floor_cell(r.left); x < ceil_cell(r.right); ++x) {
        cells.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
      }
    }
  }
  std::ranges::sort(cells, [](Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  const auto [first, last] = std::ranges::unique(cells);
  cells.erase(first, last);
}

}  // namespace

std::int64_t lattice_distance(Vec2i a, Vec2i b) {
  const std::int64_t dx = std::abs(std::int64_t{a.x} - b.x), dy = std::abs(std::int64_t{a.y} - b.y);
  return dy + (dx + 1) / 2;
}

bool hazard_targets(const RegionSnapshot& region, std::string_view category) {
  if (region.segment || region.broken || !region.damage) return false;
  const RegionEffect& effect = *region.damage;
  return effect.damage_in_force && !effect.damage.empty() && string_mask_matches(effect.damage_targets, category);
}

// ---- BodyCovers ----

namespace {

bool row_major(Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

}  // namespace

std::span<const BodyCover> BodyCovers::at(Vec2i cell) const {
  const auto it = std::ranges::lower_bound(cells_, cell, row_major);
  if (it == cells_.end() || *it != cell) return {};
  const auto i = static_cast<std::size_t>(it - cells_.begin());
  return {covers_.data() + starts_[i], starts_[i + 1] - starts_[i]};
}

BodyCovers BodyCovers::gather(std::vector<std::pair<Vec2i, BodyCover>> met) {
  BodyCovers out;
  out.assign(met);
  return out;
}

void BodyCovers::assign(std::vector<std::pair<Vec2i, BodyCover>>& met) {
  // The sort's lists are the thread's, kept with their room: a grid is built
  // in most controller passes.
  struct Sorting {
    std::vector<std::size_t> starts, next;
    std::vector<std::pair<Vec2i, BodyCover>> sorted;
  };
  thread_local Sorting sorting;
  // Stably by (y, x): counted into rows first, as bodies span a few rows of
  // a world and a row holds few segments, then each row by column.
  if (!met.empty()) {
    const auto [low, high] = std::ranges::minmax(met, {}, [](const auto& m) { return m.first.y; });
    const std::int64_t span = std::int64_t{high.first.y} - low.first.y + 1;
    if (span <= static_cast<std::int64_t>(met.size()) * 4) {
      std::vector<std::size_t>& starts = sorting.starts;
      starts.assign(static_cast<std::size_t>(span) + 1, 0);
      const auto row_of = [&](const Vec2i c) { return static_cast<std::size_t>(std::int64_t{c.y} - low.first.y); };
      for (const auto& m : met) ++starts[row_of(m.first) + 1];
      for (std::size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
      std::vector<std::pair<Vec2i, BodyCover>>& sorted = sorting.sorted;
      sorted.resize(met.size());
      std::vector<std::size_t>& next = sorting.next;
      next.assign(starts.begin(), starts.end() - 1);
      for (const auto& m : met) sorted[next[row_of(m.first)]++] = m;
      for (std::size_t r = 0; r + 1 < starts.size(); ++r) {
        if (starts[r + 1] - starts[r] > 32) {
          std::stable_sort(sorted.begin() + static_cast<std::ptrdiff_t>(starts[r]),
                           sorted.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]),
                           [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
          continue;
        }
        // Insertion keeps equal cells in the order met.
        for (std::size_t i = starts[r] + 1; i < starts[r + 1]; ++i) {
          const auto m = sorted[i];
          std::size_t j = i;
          for (; j > starts[r] && m.first.x < sorted[j - 1].first.x; --j) sorted[j] = sorted[j - 1];
          sorted[j] = m;
        }
      }
      met.swap(sorted);
    } else {
      std::ranges::stable_sort(met, row_major, &std::pair<Vec2i, BodyCover>::first);
    }
  }
  cells_.clear();
  starts_.clear();
  covers_.clear();
  cells_.reserve(met.size());
  starts_.reserve(met.size() + 1);
  covers_.reserve(met.size());
  for (const auto& [cell, cover] : met) {
    if (cells_.empty() || cells_.back() != cell) {
      cells_.push_back(cell);
      starts_.push_back(covers_.size());
    }
    covers_.push_back(cover);
  }
  starts_.push_back(covers_.size());
}

// ---- NavSnake ----

std::optional<Direction2> NavSnake::direction() const {
  if (trail.size() < 2) return std::nullopt;
  const Vec2i h = trail[0], n = trail[1];
  const std::int32_t d = geometry::snake_lattice_point(h.x) - geometry::snake_lattice_point(n.x);
  if (d == -1 && h.y == n.y) return Direction2::Left;
  if (d == 1 && h.y == n.y) return Direction2::Right;
  if (d == 0 && std::int64_t{n.y} == std::int64_t{h.y} + 1) return Direction2::Up;
  if (d == 0 && std::int64_t{h.y} == std::int64_t{n.y} + 1) return Direction2::Down;
  return std::nullopt;
}

std::vector<Vec2i> NavSnake::block_at(Vec2i at) const {
  std::vector<Vec2i> out;
  out.reserve(block.size());
  for (const Vec2i o : block) out.push_back(o + at);
  return out;
}

bool NavSnake::head_threatens(const NavSnake& other) const {
  if (!alive) return false;
  if (!Eating::can_eat(other.eating, other.width, eating, width)) return true;
  return Eating::can_eat(eating, width, other.eating, other.width);
}

// ---- Build ----

NavGrid::NavGrid()
    : steps_(std::make_unique<qartore::resources::BorrowCell<StepCache>>("navigation step cache", StepCache{})) {}

void NavGrid::clear_keeping_room() {
  bounds = {};
  cells.reset();
  occupied_sums.reset();
  // The snakes stay, each with its lists' room, for the build to fill in turn.
  for (NavSnake& snake : snakes) {
    std::vector<Vec2i> trail = std::move(snake.trail), block = std::move(snake.block);
    std::vector<std::int32_t> widths = std::move(snake.segment_widths);
    trail.clear();
    block.clear();
    widths.clear();
    snake = NavSnake{};
    snake.trail = std::move(trail);
    snake.block = std::move(block);
    snake.segment_widths = std::move(widths);
  }
  food.clear();
  eggs.clear();
  meals.clear();
  actors.clear();
  world_index.reset();
  steps_->write([](StepCache& cache) {
    for (std::vector<std::uint8_t>& answers : cache.steps) answers.clear();
    for (std::vector<std::uint8_t>& effects : cache.regions) effects.clear();
    cache.snake_hazards.reset();
  });
}

GroundMemo::Spare::Spare() = default;
GroundMemo::Spare::Spare(const Spare&) {}
GroundMemo::Spare::Spare(Spare&&) noexcept = default;
GroundMemo::Spare& GroundMemo::Spare::operator=(const Spare&) {
  grid.reset();
  return *this;
}
GroundMemo::Spare& GroundMemo::Spare::operator=(Spare&&) noexcept = default;
GroundMemo::Spare::~Spare() = default;

void GroundMemo::recycle(NavGrid&& grid) {
  if (!grid.steps_) return;
  grid.clear_keeping_room();
  if (!spare_.grid) spare_.grid = std::make_unique<std::optional<NavGrid>>();
  spare_.grid->emplace(std::move(grid));
}

namespace {

// A region that marks the ground: not a snake's segment, and standing or
// hurting snakes or chickens. The ground's marks depend on these alone, so a
// chicken or a meal that moves without either leaves them as they were.
bool marks_ground(const RegionSnapshot& region) {
  if (region.segment) return false;
  return (region.solid && !region.broken) || hazard_targets(region, "snake") || hazard_targets(region, "chicken");
}

}  // namespace

bool GroundMemo::matches(NodeId world, const Rect2i& bounds, std::span<const RegionSnapshot> regions) const {
  if (!kept_ || world != world_ || bounds != bounds_) return false;
  std::size_t k = 0;
  for (const RegionSnapshot& region : regions) {
    if (!marks_ground(region)) continue;
    if (k == regions_.size() || !(regions_[k] == region)) return false;
    ++k;
  }
  return k == regions_.size();
}

std::optional<NavGrid> NavGrid::build(const Scene& scene, NodeId world, GroundMemo* memo) {
  const auto scope = qarto::perf::scope("nav.build");
  // 1. The world and its bounds.
  const SceneNode* world_node = scene.node(world);
  if (!world_node) return std::nullopt;
  const Box3i box = world_node->effective_bounds();
  const std::int32_t width = box.size.width, height = box.size.height;
  if (width < 1 || height < 1) return std::nullopt;
  if (std::int64_t{width} * height > max_cells) {
    say_too_large(world, width, height);
    return std::nullopt;
  }

  // 2. Everything open and clear: the memo's spare grid, with its room, when it holds one.
  NavGrid grid = [&] {
    if (!memo || !memo->spare_.grid || !*memo->spare_.grid) return NavGrid();
    NavGrid spare = std::move(**memo->spare_.grid);
    memo->spare_.grid->reset();
    return spare;
  }();
  grid.bounds = {{box.origin.x, box.origin.y}, {width, height}};
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

  // 3. The contact index: its snake shapes are read from the snakes as they stand.
  WorldIndex index = WorldIndex::build(scene, world);

  // 4. Snakes, edible actors and eggs, in ascending id order.
  std::optional<qartore::core::Vec3i> world_origin;
  const std::shared_ptr<const std::vector<NodeId>> ids = shared_world_node_ids(scene, world);
  // The memo's reads of the nodes under the world, when they still hold.
  std::span<GroundMemo::ActorRead> kept_reads;
  if (memo) {
    if (const auto origin = scene.global_position(world)) {
      world_origin = *origin;
      const bool same = memo->actors_scene_ == scene.identity() && memo->actors_revision_ == scene.structure_revision() &&
                        memo->actors_world_ == world && memo->actors_origin_ == *origin &&
                        memo->actors_.size() == ids->size();
      if (!same) {
        memo->actors_scene_ = scene.identity();
        memo->actors_revision_ = scene.structure_revision();
        memo->actors_world_ = world;
        memo->actors_origin_ = *origin;
        memo->actors_.assign(ids->size(), {});
      }
      kept_reads = memo->actors_;
    }
  }
  if (memo) {
    grid.meals.reserve(memo->last_meals_);
    grid.actors.reserve(memo->last_actors_);
  }
  const auto use_read = [&](NodeId id, const GroundMemo::ActorRead& read) {
    if (read.meal) {
      const auto& [cell, eating] = *read.meal;
      grid.food.push_back(cell);
      grid.meals.emplace_back(cell, eating);
      grid.actors.emplace_back(id, eating);
    }
    if (read.egg) grid.eggs.push_back(*read.egg);
  };
  // A spare grid's snakes are filled in turn; those left over go at the end.
  std::size_t snakes_met = 0;
  for (std::size_t k = 0; k < ids->size(); ++k) {
    const NodeId id = (*ids)[k];
    GroundMemo::ActorRead* kept = kept_reads.empty() ? nullptr : &kept_reads[k];
    if (kept && kept->stamp != 0 && kept->stamp == scene.subtree_version(id)) {
      use_read(id, *kept);
      continue;
    }
    const SceneNode* node = scene.node(id);
    if (!node) continue;
    const bool is_snake = node->node_type() == snake_type();
    const bool living = alive(*node);
    if (is_snake) {
      if (snakes_met == grid.snakes.size()) grid.snakes.emplace_back();
      NavSnake& snake = grid.snakes[snakes_met++];
      snake.node = id;
      // The index read the trail and the segment widths for the shape it holds.
      if (const auto shape = index.snake_shapes().find(id); shape != index.snake_shapes().end()) {
        const std::span<const Vec2i> trail = shape->second.trail.span();
        const std::span<const std::int32_t> widths = shape->second.widths.span();
        snake.trail.assign(trail.begin(), trail.end());
        snake.segment_widths.assign(widths.begin(), widths.end());
      } else {
        snake.trail = snake_trail(*node);
        snake.segment_widths = snake_segment_widths(*node);
      }
      snake.width = snake_width(*node);
      snake.alive = living;
      snake.eating = Eating::read_kept(scene, *node);
    }
    const bool present = living && contact_enabled(*node);
    // The kind alone decides edibility; most nodes (walls, areas) have none,
    // and reading a whole profile costs its lists (a snake's is read above).
    const FoodKind kind = is_snake ? grid.snakes[snakes_met - 1].eating.kind : edible_kind(*node);
    if (is_snake) {
      if (present && kind != FoodKind::None) grid.actors.emplace_back(id, grid.snakes[snakes_met - 1].eating);
      continue;
    }
    GroundMemo::ActorRead read;
    if (present && kind != FoodKind::None) {
      if (!world_origin) {
        const auto origin = scene.global_position(world);
        if (!origin) return std::nullopt;
        world_origin = *origin;
      }
      const auto at = scene.global_position(id);
      if (!at) return std::nullopt;
      const qartore::core::Vec3i cell = *at - *world_origin;
      read.meal.emplace(Vec2i{cell.x, cell.y}, Eating::read(*node));
    }
    if (present && node->node_type() == chick_type()) {
      const std::string_view stage = grid_slots().stage.read_str(*node, "egg");
      if (stage == "egg" || stage == "hatching") read.egg = sim_cell(*node);
    }
    use_read(id, read);
    // Its place is its own position under the world's, which the memo's key holds.
    if (kept && node->parent() == world) {
      read.stamp = scene.subtree_version(id);
      *kept = std::move(read);
    }
  }
  grid.snakes.resize(snakes_met);

  // The meals by cell; met by ascending id, which stays each cell's order.
  // Few enough that sorting by insertion beats a stable sort's buffer.
  if (grid.meals.size() <= 64) {
    for (std::size_t i = 1; i < grid.meals.size(); ++i) {
      auto meal = grid.meals[i];
      std::size_t j = i;
      for (; j > 0 && row_major(meal.first, grid.meals[j - 1].first); --j) grid.meals[j] = grid.meals[j - 1];
      grid.meals[j] = meal;
    }
  } else {
    std::ranges::stable_sort(grid.meals, row_major, &std::pair<Vec2i, Eating>::first);
  }

  if (memo) {
    memo->last_meals_ = grid.meals.size();
    memo->last_actors_ = grid.actors.size();
  }

  // 5. Ground regions: occupied when they can stop or hurt anything, Blocked
  // when they stop a plain body.
  const auto mark = [&](const RegionSnapshot& region, auto&& also) {
    for_each_occupied_cell(region, [&](Vec2i cell) {
      if (!grid.contains(cell)) return;
      also(cell, grid.cell_index(cell));
    });
  };
  std::vector<std::uint8_t> own_ground;  // without a memo
  const std::vector<std::uint8_t>* ground = &own_ground;
  const bool ground_kept = memo && memo->matches(world, grid.bounds, index.regions());
  if (ground_kept) {
    grid.cells = memo->cells_;
    ground = &memo->occupied_;
  } else {
    auto cells = std::make_shared<std::vector<NavCell>>(count, NavCell::Open);
    own_ground.assign(count, 0);
    for (const RegionSnapshot& region : index.regions()) {
      if (!marks_ground(region)) continue;
      // Mask texts are the costly part: a standing region is occupied whatever it hurts.
      const bool stops = region.solid && !region.broken && region_blocks_profile(region, "body", "body", LevelProfile{});
      mark(region, [&](Vec2i, std::size_t i) {
        own_ground[i] = 1;
        if (stops) (*cells)[i] = NavCell::Blocked;
      });
    }
    grid.cells = std::move(cells);
    if (memo) {
      memo->kept_ = true;
      memo->world_ = world;
      memo->bounds_ = grid.bounds;
      memo->regions_.clear();
      for (const RegionSnapshot& region : index.regions()) {
        if (marks_ground(region)) memo->regions_.push_back(region);
      }
      memo->cells_ = grid.cells;
      memo->occupied_ = std::move(own_ground);
      ground = &memo->occupied_;
      // Sums made over another ground are no start for these.
      memo->last_sums_.reset();
    }
  }

  // 6. Snake bodies, heads and footprints. The build's lists are the
  // thread's, kept with their room.
  struct Scratch {
    std::vector<std::pair<Vec2i, BodyCover>> met;
    std::vector<std::uint8_t> marks;
  };
  thread_local Scratch scratch;
  std::vector<std::pair<Vec2i, BodyCover>>& met = scratch.met;
  met.clear();
  {
    // A segment covers its width's cells or so: room enough that the list grows once at most.
    std::size_t expected = 0;
    for (const NavSnake& snake : grid.snakes) {
      expected += snake.trail.size() * static_cast<std::size_t>(std::clamp(snake.width, 1, 8));
    }
    met.reserve(expected);
  }
  for (std::size_t s = 0; s < grid.snakes.size(); ++s) {
    NavSnake& snake = grid.snakes[s];
    const auto shape = index.snake_shapes().find(snake.node);
    if (shape != index.snake_shapes().end()) {
      snake.shaped = true;
      snake.coverage = shape->second.coverage();
    }
    for (const RegionSnapshot& region : index.owner_regions(snake.node)) {
      if (!region.segment) continue;
      const std::size_t segment = region.segment->index;
      mark(region, [&](Vec2i cell, std::size_t) { met.push_back({cell, {s, segment}}); });
      if (segment == 0 && !snake.head_region) snake.head_region = region;
    }
    if (!snake.head_region) continue;
    if (!snake.head_region->mask) qartore::core::fatal("snake head region without a mask");
    snake.head_extent = snake.head_region->mask->bounds();
    footprint(*snake.head_region->mask, snake.block);
  }
  grid.bodies.assign(met);

  // 7. The row sums of occupied cells: the ground's marks and the body cells
  // (a Blocked cell is marked occupied too). Snakes move a cell or two a
  // pass, so most rows hold the same body cells as the last grid's: those
  // keep its sums.
  const std::size_t columns = static_cast<std::size_t>(width), row = columns + 1;
  const std::span<const Vec2i> bodies = grid.bodies.cells();
  const auto row_of = [&](Vec2i cell) { return static_cast<std::size_t>(std::int64_t{cell.y} - grid.bounds.origin.y); };
  // The body cells of grid row r, from `from` on in a list by (y, x).
  const auto cells_in_row = [&](std::span<const Vec2i> list, std::size_t& from, std::size_t r) {
    const std::size_t first = from;
    while (from < list.size() && row_of(list[from]) == r) ++from;
    return list.subspan(first, from - first);
  };
  // The row's marks: the ground's, then its body cells, summed in one plain pass.
  std::vector<std::uint8_t>& marks = scratch.marks;
  marks.resize(columns);
  const auto sum_row = [&](std::vector<std::int32_t>& sums, std::size_t r, std::span<const Vec2i> row_bodies) {
    std::copy_n(ground->data() + r * columns, columns, marks.data());
    for (const Vec2i cell : row_bodies) marks[static_cast<std::size_t>(std::int64_t{cell.x} - grid.bounds.origin.x)] = 1;
    std::int32_t* out = sums.data() + r * row;
    std::int32_t run = 0;
    out[0] = 0;
    for (std::size_t c = 0; c < columns; ++c) {
      run += marks[c];
      out[c + 1] = run;
    }
  };
  std::shared_ptr<std::vector<std::int32_t>> sums;
  if (ground_kept && memo->last_sums_) {
    // Changed in place unless an earlier grid still reads them.
    sums = memo->last_sums_.use_count() == 1 ? memo->last_sums_
                                              : std::make_shared<std::vector<std::int32_t>>(*memo->last_sums_);
    const std::span<const Vec2i> last = memo->last_bodies_;
    std::size_t i = 0, j = 0;
    while (i < last.size() || j < bodies.size()) {
      const std::size_t r = j == bodies.size() || (i < last.size() && row_of(last[i]) < row_of(bodies[j]))
                                ? row_of(last[i])
                                : row_of(bodies[j]);
      const std::span<const Vec2i> before = cells_in_row(last, i, r), now = cells_in_row(bodies, j, r);
      if (!std::ranges::equal(before, now)) sum_row(*sums, r, now);
    }
  } else {
    sums = std::make_shared<std::vector<std::int32_t>>(row * static_cast<std::size_t>(height), 0);
    std::size_t j = 0;
    for (std::size_t r = 0; r < static_cast<std::size_t>(height); ++r) sum_row(*sums, r, cells_in_row(bodies, j, r));
  }
  if (memo) {
    memo->last_bodies_.assign(bodies.begin(), bodies.end());
    memo->last_sums_ = sums;
  }
  grid.occupied_sums = std::move(sums);

  // 8. The index stays with the grid.
  grid.world_index.emplace(std::move(index));
  return grid;
}

std::size_t NavGrid::cell_index(Vec2i cell) const {
  return static_cast<std::size_t>(std::int64_t{cell.y} - bounds.origin.y) * static_cast<std::size_t>(bounds.size.width) +
         static_cast<std::size_t>(std::int64_t{cell.x} - bounds.origin.x);
}

std::int64_t NavGrid::occupied_in(std::int32_t r0, std::int32_t c0, std::int32_t r1, std::int32_t c1) const {
  const std::size_t row = static_cast<std::size_t>(bounds.size.width) + 1;
  std::int64_t total = 0;
  for (std::int32_t r = r0; r < r1; ++r) {
    const std::int32_t* sums = occupied_sums->data() + static_cast<std::size_t>(r) * row;
    total += std::int64_t{sums[c1]} - sums[c0];
  }
  return total;
}

SearchGrid NavGrid::search_grid(std::int32_t pitch_width, std::int32_t pitch_height, std::int32_t cost_width,
                                std::int32_t cost_height) const {
  return SearchGrid(bounds, {pitch_width, pitch_height}, {cost_width, cost_height});
}

// ---- Food and prey ----

namespace {

const NavSnake& checked(const std::vector<NavSnake>& snakes, std::size_t i) {
  if (i >= snakes.size()) qartore::core::fatal("navigation snake index out of range");
  return snakes[i];
}

}  // namespace

std::optional<std::size_t> NavGrid::snake_index(NodeId node) const {
  for (std::size_t i = 0; i < snakes.size(); ++i) {
    if (snakes[i].node == node) return i;
  }
  return std::nullopt;
}

std::span<const std::pair<Vec2i, Eating>> NavGrid::meals_at(Vec2i cell) const {
  const auto [first, last] = std::ranges::equal_range(meals, cell, row_major, &std::pair<Vec2i, Eating>::first);
  return {first, last};
}

const Eating* NavGrid::actor_eating(NodeId actor) const {
  const auto it = std::ranges::lower_bound(actors, actor, {}, &std::pair<NodeId, Eating>::first);
  return it != actors.end() && it->first == actor ? &it->second : nullptr;
}

bool NavGrid::can_eat_food(std::size_t snake, Vec2i cell) const {
  const NavSnake& s = checked(snakes, snake);
  return std::ranges::any_of(meals_at(cell), [&](const auto& meal) {
    return Eating::can_eat(s.eating, s.width, meal.second, meal.second.width);
  });
}

void NavGrid::food_targets(std::size_t snake, std::vector<Vec2i>& out) const {
  (void)checked(snakes, snake);
  for (const Vec2i cell : food) {
    if (can_eat_food(snake, cell)) out.push_back(cell);
  }
}

std::vector<Vec2i> NavGrid::food_targets(std::size_t snake) const {
  std::vector<Vec2i> out;
  food_targets(snake, out);
  return out;
}

std::vector<Vec2i> NavGrid::meal_targets(const Eating& eater) const {
  std::vector<Vec2i> out;
  for (const auto& [cell, e] : meals) {
    if ((out.empty() || out.back() != cell) && Eating::can_eat(eater, eater.width, e, e.width)) out.push_back(cell);
  }
  return out;
}

void NavGrid::prey_cells(std::int32_t width, std::size_t snake, std::vector<Vec2i>& out) const {
  const NavSnake& eater = checked(snakes, snake);
  // Cells met in a row mostly hold segments of one body at one width: the
  // last answer is asked again rather than the profiles.
  struct Asked {
    std::size_t snake = SIZE_MAX;
    std::int32_t width = 0;
    bool edible = false;
  } asked;
  bodies.for_each([&](Vec2i cell, std::span<const BodyCover> covers) {
    const bool prey = std::ranges::any_of(covers, [&](const BodyCover& c) {
      if (c.snake == snake) return false;
      const NavSnake& other = checked(snakes, c.snake);
      if (c.segment >= other.segment_widths.size()) qartore::core::fatal("navigation body segment out of range");
      const std::int32_t prey_width = other.segment_widths[c.segment];
      if (asked.snake != c.snake || asked.width != prey_width) {
        asked = {c.snake, prey_width, other.alive && Eating::can_eat(eater.eating, width, other.eating, prey_width)};
      }
      return asked.edible;
    });
    if (prey) out.push_back(cell);
  });
}

std::vector<Vec2i> NavGrid::prey_cells(std::int32_t width, std::size_t snake) const {
  std::vector<Vec2i> out;
  prey_cells(width, snake, out);
  return out;
}

bool NavGrid::can_eat_actor(const NavSnake& snake, NodeId actor, std::optional<std::int32_t> width) const {
  const Eating* prey = actor_eating(actor);
  return prey && Eating::can_eat(snake.eating, snake.width, *prey, width.value_or(prey->width));
}

bool NavGrid::snake_eats(const NavSnake& snake, NodeId actor) const { return can_eat_actor(snake, actor, std::nullopt); }

// ---- Target head cells ----

void NavGrid::snake_target_positions(std::size_t snake, std::span<const Vec2i> targets, std::vector<Vec2i>& out) const {
  out.clear();
  if (snake >= snakes.size()) return;
  const std::vector<Vec2i>& block = snakes[snake].block;
  for (const Vec2i t : targets) {
    for (const Vec2i o : block) {
      const Vec2i h = t - o;
      if ((h.x & 1) != 0 || !contains(h)) continue;
      out.push_back(h);
    }
  }
  // Distinct cells sorted by (y, x): the same list as marking each cell seen
  // on first sight and sorting stably, without a flag per grid cell. A whole
  // body's cells times the footprint run to thousands while a grid has few
  // rows, so they are counted into their rows first and only each row is
  // sorted, by column. The lists are the thread's, kept with their capacity.
  struct ByRow {
    std::vector<std::size_t> ends;
    std::vector<Vec2i> placed;
  };
  thread_local ByRow by_row;
  std::vector<std::size_t>& ends = by_row.ends;
  std::vector<Vec2i>& placed = by_row.placed;
  const auto row_of = [&](Vec2i h) { return static_cast<std::size_t>(std::int64_t{h.y} - bounds.origin.y); };
  ends.assign(static_cast<std::size_t>(bounds.size.height) + 1, 0);
  for (const Vec2i h : out) ++ends[row_of(h) + 1];
  for (std::size_t r = 1; r < ends.size(); ++r) ends[r] += ends[r - 1];
  placed.resize(out.size());
  // Placing moves each row's start on to its end.
  for (const Vec2i h : out) placed[ends[row_of(h)]++] = h;
  out.clear();
  std::size_t start = 0;
  for (std::size_t r = 0; r + 1 < ends.size(); ++r) {
    const auto first = placed.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = placed.begin() + static_cast<std::ptrdiff_t>(ends[r]);
    std::sort(first, last, [](Vec2i a, Vec2i b) { return a.x < b.x; });
    for (auto it = first; it != last; ++it) {
      if (it == first || it->x != (it - 1)->x) out.push_back(*it);
    }
    start = ends[r];
  }
}

std::vector<Vec2i> NavGrid::snake_target_positions(std::size_t snake, std::vector<Vec2i> targets) const {
  std::vector<Vec2i> out;
  snake_target_positions(snake, targets, out);
  return out;
}

// ---- Chickens ----

bool NavGrid::chicken_ground(const ChickenProbe& probe, std::int32_t x, std::int32_t y) const {
  if (!world_index) return false;
  const WorldIndex& index = *world_index;
  const auto f = [](std::int64_t v) { return static_cast<float>(v); };
  const std::int64_t fx = std::int64_t{x} + probe.feet.origin.x, fy = std::int64_t{y} + probe.feet.origin.y;
  const BodyBounds feet{f(fx), f(fy), f(fx + probe.feet.size.width), f(fy + probe.feet.size.height)};

  std::string_view categories = "body", filter = "body";
  LevelProfile level;
  if (const auto owned = index.owner_indices(probe.node); !owned.empty()) {
    const RegionSnapshot& first = index.region(owned.front());
    categories = first.categories.view();
    filter = first.filter.view();
    level.base = first.base_z;
  }
  if (probe.height > 0) level.top = level.base + static_cast<float>(probe.height);

  if (!(feet.left >= f(bounds.origin.x) && feet.top >= f(bounds.origin.y) &&
        feet.right <= f(std::int64_t{bounds.origin.x} + bounds.size.width) &&
        feet.bottom <= f(std::int64_t{bounds.origin.y} + bounds.size.height)))
    return false;

  return !index.contacts_bounds(feet, [&](const RegionSnapshot& r) {
    if (r.owner == probe.node || r.segment) return false;
    if (region_blocks_profile(r, categories, filter, level)) return true;
    return probe.avoid_hazards && hazard_targets(r, "chicken") && levels_meet(r, level);
  });
}

bool NavGrid::chicken_overlaps_body(const ChickenProbe& probe, std::int32_t x, std::int32_t y) const {
  const std::int64_t x0 = std::int64_t{x} + probe.feet.origin.x, y0 = std::int64_t{y} + probe.feet.origin.y;
  for (std::int64_t cy = y0; cy < y0 + probe.feet.size.height; ++cy) {
    for (std::int64_t cx = x0; cx < x0 + probe.feet.size.width; ++cx) {
      if (has_body({static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)})) return true;
    }
  }
  return false;
}

}  // namespace qarto::simulation::nav
