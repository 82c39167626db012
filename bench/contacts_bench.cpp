// The world's contact regions: sampling a snake's body coverage on a cache
// miss (a 30-cell snake 4 wide and a 60-cell snake 8 wide, each under 1/100
// of a 60 fps frame, 167 us), a cache hit (no allocation), and collecting the
// regions of an unchanged 240 x 70 world with 8 snakes, about 300 regions,
// through the snapshot cache (under 1/400 of a frame, 41.7 us).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/allocation_counter.hpp"
#include "bench/busy_world.hpp"
#include "qarto/scene/registry.hpp"
#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/registration.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/shape.hpp"

namespace {

using namespace qarto::simulation;
using bench_support::BusyWorld;
using bench_support::winding_trail;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Vec3i;

constexpr double frame_ns = 1e9 / 60.0;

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
