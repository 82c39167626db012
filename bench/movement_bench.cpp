// Movement of one step in a busy 240 x 70 world: the proposals and batch of
// 8 stepping snakes (widths 1 to 4) and 20 moving bodies, under 1/200 of a
// 60 fps frame (83.3 us). Each round resolves against a fresh index over the
// same regions, as every step does, so no prepared move is reused.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/busy_world.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/world_readers.hpp"

namespace {

using namespace qarto::simulation;
using bench_support::BusyWorld;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Vec3f;

constexpr double frame_ns = 1e9 / 60.0;

// The busy world with every snake ready to step, widths 1 to 4, and 20
// bodies drifting between the foods.
struct MovingWorld : BusyWorld {
  MovingWorld() {
    std::int32_t k = 0;
    for (const NodeId snake : scene.nodes_of_type(snake_type())) {
      set(snake, attr_snake_width(), AttributeValue(std::int32_t{1 + k % 4}));
      set(snake, attr_snake_step_accumulator(), AttributeValue(1.0f));
      ++k;
    }
    for (int i = 0; i < 20; ++i) {
      const NodeId body = add(world, body_type(), {});
      set(body, attr_contact_shape(), AttributeValue::string("bounds"));
      set(body, attr_contact_solid(), AttributeValue(true));
      set(body, attr_sim_position(), AttributeValue(Vec3f{static_cast<float>(11 * i + 5), 60.0f - (i % 5) * 4.0f, 0}));
      set(body, attr_sim_velocity(), AttributeValue(Vec3f{i % 2 == 0 ? 6.0f : -6.0f, i % 3 == 0 ? 3.0f : 0.0f, 0}));
    }
  }
};

void BM_MovementBatch(benchmark::State& state) {
  MovingWorld w;
  const WorldIndex built = WorldIndex::build(w.scene, w.world);
  const std::vector<NodeId> nodes = world_nodes(w.scene, w.world);
  std::size_t commands = 0, refused = 0;
  for (auto _ : state) {
    WorldIndex index = WorldIndex::from_spatial(built.spatial());
    index.snake_shapes() = built.snake_shapes();
    const std::vector<WorldProposal> proposals = movement_proposals(w.scene, nodes, 1.0f / 60.0f);
    const MovementResolution r = resolve_world_proposals(w.scene, w.world, index, proposals);
    commands = r.commands.size();
    refused = r.refused.size();
    benchmark::DoNotOptimize(r.commands.data());
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["refused"] = static_cast<double>(refused);
  state.counters["target_ns"] = frame_ns / 200.0;
}
BENCHMARK(BM_MovementBatch);

}  // namespace
