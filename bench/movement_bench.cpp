// Movement of one step in a busy 240 x 70 world (about 300 regions): the
// proposals and batch of 8 stepping snakes (widths 1 to 4) and 20 moving
// bodies, and the physical contacts of 10 movers, each under 1/200 of a
// 60 fps frame (83.3 us). The batch resolves against a fresh index over the
// same regions each round, as every step does, so no prepared move is reused.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/busy_world.hpp"
#include "qarto/simulation/contacts.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/interactions.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/world_readers.hpp"

namespace {

using namespace qarto::simulation;
using bench_support::BusyWorld;
using qartore::attributes::AttributeValue;
using qartore::core::Vec3f;

constexpr double frame_ns = 1e9 / 60.0;

// The busy world with every snake ready to step, widths 1 to 4, and 20
// bodies drifting between the foods.
struct MovingWorld : BusyWorld {
  std::vector<NodeId> bodies;

  MovingWorld() {
    std::int32_t k = 0;
    for (const NodeId snake : scene.nodes_of_type(snake_type())) {
      set(snake, attr_snake_width(), AttributeValue(std::int32_t{1 + k % 4}));
      set(snake, attr_snake_step_accumulator(), AttributeValue(1.0f));
      ++k;
    }
    for (int i = 0; i < 20; ++i) {
      const NodeId body = add(world, body_type(), {});
      bodies.push_back(body);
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
    index.edit_snake_shapes() = built.snake_shapes();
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

// Physical contacts of the busy world after every snake stepped one cell and
// two bodies slid: finding, timing and ordering the contacts of 10 movers
// among about 300 regions. The one meal among them is settled before the
// timed rounds, so the scene stays as it is between them.
void BM_PhysicalContacts(benchmark::State& state) {
  MovingWorld w;
  const WorldIndex start = WorldIndex::build(w.scene, w.world);
  const std::vector<NodeId> nodes = world_nodes(w.scene, w.world);
  std::size_t movers = w.step_snakes_right();
  for (const NodeId body : w.bodies) {
    if (movers == 10) break;
    const Vec3f p = *sim_position(*w.scene.node(body));
    w.set(body, attr_sim_position(), AttributeValue(Vec3f{p.x + 0.1f, p.y, 0}));
    ++movers;
  }
  const WorldIndex current = WorldIndex::build(w.scene, w.world);
  const ContactSnapshot snapshot = ContactSnapshot::update(std::nullopt, std::make_shared<const WorldIndex>(current));
  qartore::scene::SceneRuntime runtime;
  std::vector<qartore::scene::SceneEvent> events;
  // One snake steps onto a food: eaten in this untimed pass, skipped after it.
  (void)resolve_physical_contacts(w.scene, w.registry, runtime, start, current, *snapshot.pairs, {}, events);
  const std::size_t eaten = events.size();
  events.clear();
  for (auto _ : state) {
    auto done = resolve_physical_contacts(w.scene, w.registry, runtime, start, current, *snapshot.pairs, {}, events);
    benchmark::DoNotOptimize(done);
  }
  if (!events.empty()) state.SkipWithError("the pass changed the world");
  state.counters["movers"] = static_cast<double>(movers);
  state.counters["meal_events"] = static_cast<double>(eaten);
  state.counters["regions"] = static_cast<double>(current.regions().size());
  state.counters["target_ns"] = frame_ns / 200.0;
}
BENCHMARK(BM_PhysicalContacts);

}  // namespace
