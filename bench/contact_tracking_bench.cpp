// Contact tracking in a busy 240 x 70 world (about 300 regions): a snapshot
// update in which nothing moved reuses the previous pair list without
// allocating; one in which every snake stepped queries only the changed
// regions.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/allocation_counter.hpp"
#include "bench/busy_world.hpp"
#include "qarto/simulation/contacts.hpp"
#include "qarto/simulation/index.hpp"

namespace {

using namespace qarto::simulation;
using bench_support::BusyWorld;

void BM_SnapshotUpdateNothingMoved(benchmark::State& state) {
  BusyWorld w;
  const auto first = std::make_shared<const WorldIndex>(WorldIndex::build(w.scene, w.world));
  // Rebuilt over the same scene: equal regions, compared one by one.
  const auto again = std::make_shared<const WorldIndex>(WorldIndex::make(first->spatial()->regions));
  const ContactSnapshot previous = ContactSnapshot::update(std::nullopt, first);
  std::size_t pairs = 0;
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) {
    const ContactSnapshot next = ContactSnapshot::update(previous, again);
    pairs = next.pairs->size();
    benchmark::DoNotOptimize(next.pairs.get());
  }
  const std::uint64_t allocations = bench_support::allocation_count() - before;
  if (allocations != 0) state.SkipWithError("an unchanged snapshot update allocated");
  state.counters["regions"] = static_cast<double>(first->regions().size());
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_SnapshotUpdateNothingMoved);

void BM_SnapshotUpdateSnakesStepped(benchmark::State& state) {
  BusyWorld w;
  const auto before_step = std::make_shared<const WorldIndex>(WorldIndex::build(w.scene, w.world));
  w.step_snakes_right();
  const auto after_step = std::make_shared<const WorldIndex>(WorldIndex::build(w.scene, w.world));
  const ContactSnapshot previous = ContactSnapshot::update(std::nullopt, before_step);
  for (auto _ : state) {
    const ContactSnapshot next = ContactSnapshot::update(previous, after_step);
    benchmark::DoNotOptimize(next.pairs.get());
  }
  state.counters["regions"] = static_cast<double>(after_step->regions().size());
}
BENCHMARK(BM_SnapshotUpdateSnakesStepped);

}  // namespace
