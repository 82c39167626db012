// The actor rules of one fixed step in a busy 240 x 70 world (8 snakes, 6
// chickens, 10 chicks): `chick_commands` and `chicken_commands`, each under
// 1/1000 of a 60 fps frame (16.7 us). The step's index is built once, as the
// world runtime builds it before the actor rules. The chickens are hens due
// to lay: with ten chicks about they wait; with the chicks dead they look
// for a free egg cell, which gathers the occupied cells of the step.
#include <benchmark/benchmark.h>

#include "bench/busy_world.hpp"
#include "qarto/simulation/chick.hpp"
#include "qarto/simulation/chicken.hpp"
#include "qarto/simulation/world_readers.hpp"

namespace {

using namespace qarto::simulation;
using bench_support::BusyWorld;
using qartore::attributes::AttributeValue;
using qartore::core::Vec3f;

constexpr double frame_ns = 1e9 / 60.0;

struct ActorWorld : BusyWorld {
  std::vector<NodeId> chicks;
  ActorWorld() {
    for (int i = 0; i < 10; ++i) {
      const NodeId chick = add(world, chick_type());
      set(chick, attr_sim_position(),
          AttributeValue(Vec3f{static_cast<float>((i * 23) % 226 + 6), static_cast<float>(6 + (i * 7) % 56), 0.0f}));
      scene.node_mut(chick)->set_bounds({{0, 0, 0}, {2, 1, 1}});
      set(chick, attr_contact_shape(), AttributeValue::string("bounds"));
      set(chick, attr_chick_stage(), AttributeValue::string("chick"));
      chicks.push_back(chick);
    }
    for (const NodeId id : world_nodes(scene, world)) {
      if (scene.node(id)->node_type() == chicken_type()) set(id, attr_chicken_lay_countdown(), AttributeValue(0.0f));
    }
  }
  StepView view() const { return {world_nodes(scene, world), WorldIndex::build(scene, world)}; }
};

void BM_ChickCommands(benchmark::State& state) {
  ActorWorld w;
  const StepView step = w.view();
  SimpleRng rng{1};
  std::size_t commands = 0;
  for (auto _ : state) {
    const SceneCommands out = chick_commands(w.scene, w.world, step, rng);
    commands = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["target_ns"] = frame_ns / 1000.0;
}
BENCHMARK(BM_ChickCommands);

void run_chickens(benchmark::State& state, ActorWorld& w) {
  const StepView step = w.view();
  SimpleRng rng{1};
  std::size_t commands = 0;
  for (auto _ : state) {
    const SceneCommands out = chicken_commands(w.scene, w.world, step, 1.0f / 60.0f, rng);
    commands = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["target_ns"] = frame_ns / 1000.0;
}

void BM_ChickenCommands(benchmark::State& state) {
  ActorWorld w;
  run_chickens(state, w);
}
BENCHMARK(BM_ChickenCommands);

void BM_ChickenCommandsLaying(benchmark::State& state) {
  ActorWorld w;
  for (const NodeId chick : w.chicks) w.set(chick, attr_chick_stage(), AttributeValue::string("corpse"));
  run_chickens(state, w);
}
BENCHMARK(BM_ChickenCommandsLaying);

}  // namespace
