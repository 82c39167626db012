// One fixed step of the world runtime in a busy 240 x 70 world: 8 snakes of
// widths 1 to 4 steered by a script, two road bands of traffic, 6 chickens,
// food spawners and a crushing area. Target: under 1/30 of a 60 fps frame
// (556 us) on one core, averaged over thousands of steps after a warm-up;
// the heap allocations per step are reported (goal: at most 100). The
// argument is the warm-up in steps: after a long run a step must allocate
// no more than after a short one.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.hpp"
#include "qarto/simulation/runtime.hpp"
#include "tests/qarto/simulation/generated_world.hpp"

namespace {

using generated_world::Recipe;
using generated_world::World;
using qarto::simulation::WorldControllers;
using qarto::simulation::WorldRuntime;

constexpr float step = 1.0f / 60.0f;

void world_step(benchmark::State& state) {
  World w(Recipe{});
  WorldRuntime runtime = WorldRuntime::with_seed(11);
  const WorldControllers steer = w.controllers();
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    (void)runtime.advance_with_assets(w.scene, w.registry, w.world, step, steer, w.resources);
  }
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) {
    auto out = runtime.advance_with_assets(w.scene, w.registry, w.world, step, steer, w.resources);
    benchmark::DoNotOptimize(out);
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["allocations_per_step"] =
      static_cast<double>(bench_support::allocation_count() - before) / steps;
}
BENCHMARK(world_step)->Arg(120)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
