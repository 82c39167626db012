// The world index: building the index of an unchanged busy world (about 300
// regions; the snapshots and the spatial part reused) under 1/300 of a 60 fps
// frame (55.6 us), with its allocations reported; candidate queries into a
// list the caller keeps, which allocate nothing; and `shape_move_blocked` for
// a 60-cell snake whose prepared move is cached, under 1/5000 of a frame
// (3.33 us).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/allocation_counter.hpp"
#include "bench/busy_world.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/shape.hpp"
#include "qarto/simulation/shape_moves.hpp"

namespace {

using namespace qarto::simulation;
using bench_support::BusyWorld;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;

constexpr double frame_ns = 1e9 / 60.0;

void BM_BuildUnchangedWorld(benchmark::State& state) {
  BusyWorld w;
  WorldIndex::build(w.scene, w.world).publish(w.scene, w.world);
  std::size_t regions = 0;
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) {
    const WorldIndex index = WorldIndex::build(w.scene, w.world);
    regions = index.regions().size();
    benchmark::DoNotOptimize(index.spatial().get());
  }
  const std::uint64_t allocations = bench_support::allocation_count() - before;
  state.counters["regions"] = static_cast<double>(regions);
  state.counters["allocations_per_build"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["target_ns"] = frame_ns / 300.0;
}
BENCHMARK(BM_BuildUnchangedWorld);

void BM_CandidatesIntoAKeptList(benchmark::State& state) {
  BusyWorld w;
  const WorldIndex index = WorldIndex::build(w.scene, w.world);
  std::vector<std::size_t> candidates;
  candidates.reserve(index.regions().size());
  // The thread's candidate scratch grows to the index at its first query.
  index.candidate_indices_for_bounds({0.0f, 0.0f, 1.0f, 1.0f}, candidates);
  std::size_t found = 0, queries = 0;
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) {
    const float x = static_cast<float>((queries * 17) % 230), y = static_cast<float>((queries * 7) % 64);
    index.candidate_indices_for_bounds({x, y, x + 6.0f, y + 3.0f}, candidates);
    found += candidates.size();
    ++queries;
  }
  const std::uint64_t allocations = bench_support::allocation_count() - before;
  if (allocations != 0) state.SkipWithError("a candidate query allocated");
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["candidates_per_query"] = static_cast<double>(found) / static_cast<double>(queries);
}
BENCHMARK(BM_CandidatesIntoAKeptList);

void BM_ShapeMoveBlocked60Cells(benchmark::State& state) {
  BusyWorld w;
  const NodeId snake = w.add(w.world, snake_type());
  std::vector<AttributeValue> cells;
  const std::vector<Vec2i> trail = bench_support::winding_trail({120, 46}, 60, 15, 1);
  for (const Vec2i c : trail) cells.emplace_back(c);
  w.set(snake, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(cells)));
  w.set(snake, attr_snake_length(), AttributeValue(std::int32_t{60}));
  const WorldIndex index = WorldIndex::build(w.scene, w.world);
  const SnakeMovePreviews previews;
  // Forwards, away from the neck (the trail runs leftwards from the head).
  const Vec2i next{trail.front().x + 2, trail.front().y};
  const bool blocked = shape_move_blocked(index, snake, next.x, next.y, 1, previews).has_value();  // prepares the move
  for (auto _ : state) {
    auto hit = shape_move_blocked(index, snake, next.x, next.y, 1, previews);
    benchmark::DoNotOptimize(hit);
  }
  state.counters["blocked"] = blocked ? 1.0 : 0.0;
  state.counters["target_ns"] = frame_ns / 5000.0;
}
BENCHMARK(BM_ShapeMoveBlocked60Cells);

}  // namespace
