// The world's contact regions: sampling a snake's body coverage on a cache
// miss (a 30-cell snake 4 wide and a 60-cell snake 8 wide, each under 1/100
// of a 60 fps frame, 167 us), a cache hit (no allocation), and collecting the
// regions of an unchanged 240 x 70 world with 8 snakes, about 300 regions,
// through the snapshot cache (under 1/400 of a frame, 41.7 us).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/allocation_counter.hpp"
#include "qarto/scene/registry.hpp"
#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/registration.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/shape.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Vec3i;

constexpr double frame_ns = 1e9 / 60.0;

// A snake winding as a player steers one: `run` lattice cells along, `gap`
// rows down (its own width, so the legs lie side by side), then back.
std::vector<Vec2i> winding_trail(Vec2i head, int cells, int run, int gap) {
  std::vector<Vec2i> trail;
  Vec2i at = head;
  int step = -2, leg = 0;
  for (int i = 0; i < cells; ++i) {
    trail.push_back(at);
    if (leg < run - 1) {
      at.x += step;
      ++leg;
    } else if (leg < run - 1 + gap) {
      at.y += 1;
      ++leg;
    } else {
      step = -step;
      at.x += step;
      leg = 1;
    }
  }
  return trail;
}

SnakeShapeState winding_state(int cells, std::int32_t width, Vec2i head) {
  SnakeShapeState state;
  state.trail = SharedList<Vec2i>(winding_trail(head, cells, 12, width));
  state.widths = SharedList<std::int32_t>(std::vector<std::int32_t>(static_cast<std::size_t>(cells), width));
  state.appearance.skin = qarto::skins::SnakeSkin::Stripes;
  state.length = static_cast<std::size_t>(cells);
  return state;
}

// More distinct states than the cache holds, so that every one misses.
void coverage_miss(benchmark::State& state, int cells, std::int32_t width) {
  std::vector<SnakeShapeState> shapes;
  for (int i = 0; i < 2 * static_cast<int>(CoverageCache::max_entries); ++i)
    shapes.push_back(winding_state(cells, width, {60 + 2 * i, 10}));
  std::size_t next = 0, runs = 0;
  for (auto _ : state) {
    const SharedCoverage coverage = shapes[next].coverage();
    for (const Coverage& c : *coverage) runs += c.runs.size();
    next = (next + 1) % shapes.size();
  }
  state.counters["runs_per_shape"] = static_cast<double>(runs) / static_cast<double>(state.iterations());
  state.counters["target_ns"] = frame_ns / 100.0;
}

void BM_CoverageMiss30Cells4Wide(benchmark::State& state) { coverage_miss(state, 30, 4); }
BENCHMARK(BM_CoverageMiss30Cells4Wide);
void BM_CoverageMiss60Cells8Wide(benchmark::State& state) { coverage_miss(state, 60, 8); }
BENCHMARK(BM_CoverageMiss60Cells8Wide);

void BM_CoverageHit(benchmark::State& state) {
  // A full cache, so the search passes many entries first.
  for (int i = 0; i < static_cast<int>(CoverageCache::max_entries); ++i)
    (void)winding_state(30, 4, {400 + 2 * i, 10}).coverage();
  const SnakeShapeState shape = winding_state(30, 4, {400, 10});
  (void)shape.coverage();
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) benchmark::DoNotOptimize(shape.coverage());
  const std::uint64_t allocations = bench_support::allocation_count() - before;
  if (allocations != 0) state.SkipWithError("a cache hit allocated");
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_CoverageHit);

struct BusyWorld {
  qartore::scene::TypeRegistry registry = qarto::scene::core_registry_without_resources().value();
  qartore::scene::Scene scene;
  NodeId world;

  NodeId add(NodeId parent, const NodeTypeId& type, Vec3i position = {}) {
    return scene.add_typed_node(parent, type, position, {{0, 0, 0}, {1, 1, 1}}, registry.node_type(type)->specs).value();
  }
  void set(NodeId node, const AttributeId& id, AttributeValue value) {
    (void)scene.node_mut(node)->set_attribute(id, std::move(value));
  }

  BusyWorld() {
    (void)register_simulation_types(registry);
    world = add(scene.root(), world_type());
    scene.node_mut(world)->set_bounds({{0, 0, 0}, {240, 70, 1}});
    for (int i = 0; i < 8; ++i) {
      const NodeId snake = add(world, snake_type());
      std::vector<AttributeValue> cells;
      for (const Vec2i c : winding_trail({20 + 28 * i, 4 + 8 * (i % 4)}, 20, 6, 2)) cells.emplace_back(c);
      set(snake, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(cells)));
      set(snake, attr_snake_length(), AttributeValue(std::int32_t{20}));
      set(snake, attr_snake_width(), AttributeValue(std::int32_t{i % 2 == 0 ? 1 : 2}));
    }
    // Walls around the edge and scattered food, chickens and areas.
    for (int x = 0; x < 240; x += 4) {
      for (const int y : {0, 69}) {
        const NodeId wall = add(world, body_type(), {x, y, 0});
        set(wall, attr_contact_shape(), AttributeValue::string("bounds"));
        scene.node_mut(wall)->set_bounds({{0, 0, 0}, {4, 1, 1}});
      }
    }
    for (int i = 0; i < 50; ++i) {
      const NodeId food = add(world, food_type(), {(i * 37) % 236 + 2, (i * 13) % 66 + 2, 0});
      set(food, attr_contact_shape(), AttributeValue::string("bounds"));
    }
    for (int i = 0; i < 6; ++i) {
      const NodeId chicken = add(world, chicken_type(), {30 * i + 10, 40, 0});
      set(chicken, attr_contact_shape(), AttributeValue::string("feet"));
      (void)add(chicken, area_type());
    }
  }
};

void BM_CollectUnchangedWorld(benchmark::State& state) {
  BusyWorld w;
  ShapeMap shapes;
  std::size_t regions = collect(w.scene, w.world, shapes).size();
  for (auto _ : state) {
    ShapeMap step_shapes;
    const std::vector<RegionSnapshot> out = collect(w.scene, w.world, step_shapes);
    regions = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["regions"] = static_cast<double>(regions);
  state.counters["target_ns"] = frame_ns / 400.0;
}
BENCHMARK(BM_CollectUnchangedWorld);

}  // namespace
