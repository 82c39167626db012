// Navigation and the computer snakes. Budget: one controller pass of eight
// computer snakes on a 160 x 48 level, its grid included, under 1/30 of a
// 60 fps frame (556 us) on one core. Also: building the grid of a 120 x 320
// road world and of the level; one decision cold (a fresh grid: empty step
// cache, no move previews) and warm (the same grid again, which must allocate
// nothing on either search road); `distances_to` on the one-search and the
// per-candidate road. The pass reports the cells its searches visit per
// decision ("nav.distance_cells") and the time spent in each of its scopes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/allocation_counter.hpp"
#include "bench/busy_world.hpp"
#include "qarto/game/session/ai.hpp"
#include "qarto/simulation/nav/grid.hpp"
#include "qartore/perf/perf.hpp"

namespace {

using namespace qarto::simulation;
using namespace qarto::simulation::nav;
using bench_support::winding_trail;
using qarto::game::session::AiSettings;
using qarto::game::session::DecisionScratch;
using qarto::game::session::NavCache;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;

constexpr double frame_ns = 1e9 / 60.0;

struct World {
  qartore::scene::TypeRegistry registry = qarto::scene::core_registry_without_resources().value();
  qartore::scene::Scene scene;
  NodeId world;
  std::vector<NodeId> snakes;

  World(std::int32_t width, std::int32_t height) {
    (void)register_simulation_types(registry);
    world = add(scene.root(), world_type(), {0, 0});
    scene.node_mut(world)->set_bounds({{0, 0, 0}, {width, height, 1}});
  }
  NodeId add(NodeId parent, const NodeTypeId& type, Vec2i cell) {
    const NodeId id =
        scene.add_typed_node(parent, type, {cell.x, cell.y, 0}, {{0, 0, 0}, {1, 1, 1}}, registry.node_type(type)->specs)
            .value();
    set(id, attr_sim_position(), AttributeValue(Vec3f{static_cast<float>(cell.x), static_cast<float>(cell.y), 0}));
    return id;
  }
  void set(NodeId node, const AttributeId& id, AttributeValue value) {
    (void)scene.node_mut(node)->set_attribute(id, std::move(value));
  }
  NodeId body(Vec2i cell, std::int32_t w, std::int32_t h, const char* damage = "") {
    const NodeId id = add(world, body_type(), cell);
    set(id, attr_contact_shape(), AttributeValue::string("bounds"));
    set(id, attr_contact_solid(), AttributeValue(true));
    if (*damage) {
      set(id, attr_contact_damage(), AttributeValue::string(damage));
      set(id, attr_contact_damage_targets(), AttributeValue::string("snake|chicken"));
    }
    scene.node_mut(id)->set_bounds({{0, 0, 0}, {w, h, 1}});
    return id;
  }
  NodeId snake(const std::vector<Vec2i>& trail, std::int32_t width) {
    const NodeId id = add(world, snake_type(), trail.front());
    std::vector<AttributeValue> cells;
    for (const Vec2i c : trail) cells.emplace_back(c);
    set(id, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(cells)));
    set(id, attr_snake_length(), AttributeValue(static_cast<std::int32_t>(trail.size())));
    set(id, attr_snake_width(), AttributeValue(width));
    set(id, qartore::scene::attr_node_direction(), AttributeValue::string("left"));
    snakes.push_back(id);
    return id;
  }
  void food(Vec2i cell) {
    const NodeId id = add(world, food_type(), cell);
    set(id, attr_contact_shape(), AttributeValue::string("bounds"));
  }
  // As the world's steps leave it: the index published on the world node.
  void publish() { WorldIndex::build(scene, world).publish(scene, world); }
};

// A 160 x 48 level: walls round the edge, a few inner walls, eight snakes of
// width 1 and 2, and 24 foods.
World level() {
  World w(160, 48);
  w.body({0, 0}, 160, 1);
  w.body({0, 47}, 160, 1);
  w.body({0, 0}, 2, 48);
  w.body({158, 0}, 2, 48);
  for (int i = 0; i < 4; ++i) w.body({30 + 34 * i, 10 + 6 * (i % 2)}, 4, 14);
  for (int i = 0; i < 8; ++i) {
    w.snake(winding_trail({24 + 18 * i, 6 + 9 * (i % 4)}, 16, 4, i % 2 == 0 ? 1 : 2), i % 2 == 0 ? 1 : 2);
  }
  for (int i = 0; i < 24; ++i) w.food({(i * 37) % 150 + 4, (i * 13) % 42 + 3});
  w.publish();
  return w;
}

// A 120 x 320 road field: a lane every four rows with a car every 15 columns.
World road() {
  World w(120, 320);
  for (int lane = 0; lane < 80; ++lane) {
    for (int x = (lane * 7) % 15; x + 6 <= 120; x += 15) w.body({x, lane * 4 + 1}, 6, 2, "crash");
  }
  w.snake(winding_trail({60, 300}, 10, 4, 1), 1);
  w.publish();
  return w;
}

std::size_t index_of(const NavGrid& grid, NodeId snake) { return *grid.snake_index(snake); }

// Adds the cells each search reports, and the time spent in the scopes
// that make up a pass.
struct PassProbe : qartore::perf::Recorder {
  std::uint64_t cells = 0;
  std::map<std::string, std::chrono::nanoseconds, std::less<>> scopes;
  void count(std::string_view name, std::uint64_t amount) override {
    if (name == "nav.distance_cells") cells += amount;
  }
  void scope_ended(std::string_view name, std::chrono::nanoseconds spent) override { scopes[std::string(name)] += spent; }
  double microseconds(std::string_view name) const {
    const auto it = scopes.find(name);
    return it == scopes.end() ? 0.0 : static_cast<double>(it->second.count()) / 1000.0;
  }
};

void BM_BuildRoadWorld(benchmark::State& state) {
  World w = road();
  for (auto _ : state) benchmark::DoNotOptimize(NavGrid::build(w.scene, w.world));
  state.counters["regions"] = static_cast<double>(NavGrid::build(w.scene, w.world)->world_index->regions().size());
}
BENCHMARK(BM_BuildRoadWorld)->Unit(benchmark::kMicrosecond);

void BM_BuildLevel(benchmark::State& state) {
  World w = level();
  for (auto _ : state) benchmark::DoNotOptimize(NavGrid::build(w.scene, w.world));
}
BENCHMARK(BM_BuildLevel)->Unit(benchmark::kMicrosecond);

// Builds of the level as play makes them: with the memo the last build left,
// one snake a step further each time (two trails by turns), so that its
// ground is kept and only the rows the snake left or entered are summed.
void BM_BuildLevelKept(benchmark::State& state) {
  World w = level();
  const NodeId mover = w.snakes[3];
  const std::vector<Vec2i> first = snake_trail(*w.scene.node(mover));
  std::vector<Vec2i> second{{first.front().x - 2, first.front().y}};
  second.insert(second.end(), first.begin(), first.end() - 1);
  const auto trail_value = [](const std::vector<Vec2i>& trail) {
    std::vector<AttributeValue> cells;
    for (const Vec2i c : trail) cells.emplace_back(c);
    return AttributeValue::list(KindIndex::Vec2i, std::move(cells));
  };
  const AttributeValue trails[] = {trail_value(first), trail_value(second)};
  GroundMemo memo;
  std::size_t turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.set(mover, attr_snake_trail(), trails[turn++ % 2]);
    state.ResumeTiming();
    benchmark::DoNotOptimize(NavGrid::build(w.scene, w.world, &memo));
  }
}
BENCHMARK(BM_BuildLevelKept)->Unit(benchmark::kMicrosecond);

// The whole pass as the session runs it: a new cache, its grid, eight decisions.
void BM_ControllerPassOfEight(benchmark::State& state) {
  World w = level();
  SearchWorkspace workspace;
  SimpleRng random{42};
  for (auto _ : state) {
    NavCache cache(w.scene, workspace);
    for (const NodeId s : w.snakes) {
      benchmark::DoNotOptimize(qarto::game::session::snake_ai_controller_commands(w.scene, cache, random, s));
    }
  }
  // Cells the searches visit per decision and where a pass spends its time,
  // measured over 20 passes outside the timing.
  PassProbe probe;
  qartore::perf::install(&probe);
  constexpr int passes = 20;
  for (int pass = 0; pass < passes; ++pass) {
    NavCache cache(w.scene, workspace);
    for (const NodeId s : w.snakes) (void)qarto::game::session::snake_ai_controller_commands(w.scene, cache, random, s);
  }
  qartore::perf::install(nullptr);
  state.counters["distance_cells_per_decision"] = static_cast<double>(probe.cells) / (8.0 * passes);
  for (const char* scope : {"nav.build", "shape.prepare_move", "nav.reachable", "nav.distances", "nav.projected"}) {
    state.counters[std::string(scope) + "_us"] = probe.microseconds(scope) / passes;
  }
  state.counters["target_us"] = frame_ns / 30.0 / 1000.0;
}
BENCHMARK(BM_ControllerPassOfEight)->Unit(benchmark::kMicrosecond);

// One decision on a grid whose step cache is empty.
void BM_DecisionCold(benchmark::State& state) {
  World w = level();
  SearchWorkspace workspace;
  DecisionScratch scratch;
  SimpleRng random{42};
  for (auto _ : state) {
    state.PauseTiming();
    const std::optional<NavGrid> grid = NavGrid::build(w.scene, w.world);
    state.ResumeTiming();
    benchmark::DoNotOptimize(qarto::game::session::snake_intent(*grid, index_of(*grid, w.snakes[3]), Direction2::Left,
                                                                AiSettings{}, workspace, scratch, random));
  }
}
BENCHMARK(BM_DecisionCold)->Unit(benchmark::kMicrosecond);

// The same decision again on the same grid: cached steps, kept buffers.
void BM_DecisionWarm(benchmark::State& state) {
  World w = level();
  SearchWorkspace workspace;
  DecisionScratch scratch;
  SimpleRng random{42};
  const std::optional<NavGrid> grid = NavGrid::build(w.scene, w.world);
  const std::size_t snake = index_of(*grid, w.snakes[3]);
  // Never wanders, so every call repeats the same searches.
  const AiSettings settings{0.5f, 0.0f};
  (void)qarto::game::session::snake_intent(*grid, snake, Direction2::Left, settings, workspace, scratch, random);
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        qarto::game::session::snake_intent(*grid, snake, Direction2::Left, settings, workspace, scratch, random));
  }
  const std::uint64_t allocations = bench_support::allocation_count() - before;
  if (allocations != 0) state.SkipWithError("a warm decision allocated");
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_DecisionWarm)->Unit(benchmark::kMicrosecond);

// The first snake of the level with the target heads of every food and its
// open cells beside the head, for the distance searches.
struct FoodSearch {
  World w = level();
  std::optional<NavGrid> grid = NavGrid::build(w.scene, w.world);
  std::size_t snake = index_of(*grid, w.snakes[0]);
  SearchGrid lattice = grid->search_grid(2, 1, 1, 1);
  std::vector<Vec2i> goals = grid->snake_target_positions(snake, grid->food_targets(snake));
  SearchWorkspace workspace;

  bool passable(Vec2i c) const { return grid->snake_step(snake, true, c) != Step::Blocked; }
  // Open lattice cells near the head, nearest rows first.
  std::vector<Vec2i> open_near_head(std::size_t most) const {
    const Vec2i h = grid->snakes[snake].trail.front();
    std::vector<Vec2i> out;
    for (int dy = 1; dy <= 3; ++dy) {
      for (const int sy : {-1, 1}) {
        for (int dx = -4; dx <= 4; dx += 2) {
          const Vec2i c{h.x + dx, h.y + sy * dy};
          if (out.size() < most && passable(c)) out.push_back(c);
        }
      }
    }
    return out;
  }
  void run(benchmark::State& state, std::size_t candidates) {
    const std::vector<Vec2i> cells = open_near_head(candidates);
    std::vector<std::optional<std::uint16_t>> out(cells.size());
    const auto open = [this](Vec2i c) { return passable(c); };
    bool reached = false;
    for (auto _ : state) reached = workspace.distances_to(lattice, goals, cells, out, open).any_reached();
    if (!reached) state.SkipWithError("no food reached");
    state.counters["goals"] = static_cast<double>(goals.size());
    state.counters["candidates"] = static_cast<double>(cells.size());
  }
};

// Five candidates among 24 goals: one search from all goals.
void BM_DistancesOneSearch(benchmark::State& state) { FoodSearch().run(state, 5); }
BENCHMARK(BM_DistancesOneSearch)->Unit(benchmark::kMicrosecond);

// One candidate among 24 goals: a search from the candidate, stopping at the nearest.
void BM_DistancesPerCandidate(benchmark::State& state) { FoodSearch().run(state, 1); }
BENCHMARK(BM_DistancesPerCandidate)->Unit(benchmark::kMicrosecond);

}  // namespace
