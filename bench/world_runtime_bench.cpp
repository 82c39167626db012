// One fixed step of the world runtime in a busy 240 x 70 world: 8 snakes of
// widths 1 to 4 steered by a script, two road bands of traffic, 6 chickens,
// food spawners and a crushing area. Target: under 1/30 of a 60 fps frame
// (556 us) on one core, averaged over thousands of steps after a warm-up;
// the heap allocations per step are reported (goal: at most 100). The
// argument is the warm-up in steps: after a long run a step must allocate
// no more than after a short one.
//
// The driver plays the game session's part between steps: a snake that is
// no player's leaves the scene once its death has played out, so hatched
// snakes that die do not pile up over a long run as they never do in play.
// The counter "nodes" is the scene's size after the last step. The world
// changes from step to step, so every run takes the same number of steps:
// two builds then time the same steps.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/runtime.hpp"
#include "tests/qarto/simulation/generated_world.hpp"

namespace {

using generated_world::Recipe;
using generated_world::World;
using qarto::simulation::WorldControllers;
using qarto::simulation::WorldRuntime;

constexpr float step = 1.0f / 60.0f;

struct Driver {
  World w{Recipe{}};
  WorldRuntime runtime = WorldRuntime::with_seed(11);
  WorldControllers steer = w.controllers();
  std::uint64_t step_allocations = 0;

  // One step; only the world's own allocations are counted.
  void advance() {
    const std::uint64_t before = bench_support::allocation_count();
    auto out = runtime.advance_with_assets(w.scene, w.registry, w.world, step, steer, w.resources);
    step_allocations += bench_support::allocation_count() - before;
    benchmark::DoNotOptimize(out);
    if (out) remove_played_deaths(out->outcome.events);
  }

  // As the session does when a death animation has finished on a snake.
  void remove_played_deaths(const std::vector<qartore::scene::SceneEvent>& events) {
    for (const qartore::scene::SceneEvent& event : events) {
      const auto* lifecycle = event.kind.get_if<qartore::scene::SceneEventKind::LifecycleState>();
      if (!lifecycle || lifecycle->state != "death") continue;
      const qartore::scene::SceneNode* actor = w.scene.node(event.target);
      if (actor && actor->node_type() == qarto::simulation::snake_type() &&
          !qarto::simulation::actor_is_alive(*actor)) {
        (void)w.scene.remove_node_subtree(event.target);
      }
    }
  }
};

void world_step(benchmark::State& state) {
  Driver driver;
  for (std::int64_t i = 0; i < state.range(0); ++i) driver.advance();
  driver.step_allocations = 0;
  for (auto _ : state) driver.advance();
  const double steps = static_cast<double>(state.iterations());
  state.counters["allocations_per_step"] = static_cast<double>(driver.step_allocations) / steps;
  state.counters["nodes"] = static_cast<double>(driver.w.scene.nodes().size());
}
BENCHMARK(world_step)->Arg(120)->Arg(10'000)->Arg(20'000)->Iterations(4'000)->Unit(benchmark::kMicrosecond);

}  // namespace
