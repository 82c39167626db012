// The event runtime: one drain of 1024 events (the world's per-drain cap)
// through event hooks two levels up the parent chain and a resolver that turns
// movement requests into position changes, as the game world's does. Also
// the dispatch walk alone and a plain command list.
#include <benchmark/benchmark.h>

#include <vector>

#include "qartore/scene/apply.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/registry.hpp"

namespace {

using namespace qartore::scene;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::core::EventId;
using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::core::Vec3i;

// Drives events through a small tree and times the drain, the dispatch walk and the applying of
// commands separately. Hooks do not change the scene; they return commands, which in the drain
// pass through MoveResolver, where each Move for a node still in the scene becomes a write of its
// position. World holds the registry, scene, actor ids and runtime together, and one World serves
// all iterations of a benchmark run, so positions and hit counts carry over from one iteration to
// the next.
const NodeTypeId actor_type{"bench.actor"};
const NodeTypeId group_type{"bench.group"};
const AttributeId hits_id{"bench.hits"};

// An actor counts the event and asks to move; its group counts it and stops the walk.
EventResponse actor_hook(const SceneNode& node, const SceneEvent&) {
  // The false lets the walk go on to the parent group, whose hook returns true and so keeps the
  // event from reaching the scene's root.
  return {{SceneCommand::AddInt{node.id(), hits_id, 1}, SceneCommand::Move{node.id(), Vec3f{1.0f, 0.0f, 0.0f}}},
          false};
}
EventResponse group_hook(const SceneNode& node, const SceneEvent&) {
  return {{SceneCommand::AddInt{node.id(), hits_id, 1}}, true};
}

class MoveResolver final : public CommandResolver {
 public:
  CommandResult<std::vector<SceneCommand>> resolve(const Scene& scene, const TypeRegistry&, SceneEvent,
                                                   std::vector<SceneCommand> commands) override {
    // Commands are replaced in place, so the list keeps its length and order. The scene is not
    // altered here: two moves of one actor in the same list would both start from the same
    // position.
    for (SceneCommand& command : commands) {
      const auto* move = command.get_if<SceneCommand::Move>();
      if (!move) continue;
      const SceneNode* node = scene.node(move->node);
      // A Move whose node is gone stays in the list as it came.
      if (!node) continue;
      Vec3i to = node->local_position();
      // The fraction of the delta is dropped and x wraps: 63 + 1 gives 0. With the hook's step of
      // 1, x stays within 0 to 63 and changes each time, so the write is never one of an equal
      // value.
      to.x = (to.x + static_cast<std::int32_t>(move->delta.x)) % 64;
      command = SceneCommand::SetAttribute{move->node, attr_local_position(), AttributeValue(to)};
    }
    return commands;
  }
};

TypeRegistry bench_registry() {
  auto registry = TypeRegistry::with_core_types_and_page_attributes({}).value();
  // Both types declare the counter as an Int starting at 0, since both hooks send AddInt for it.
  const std::vector<AttributeSpec> specs{{hits_id, "hits", KindIndex::Int, AttributeValue(std::int32_t{0}), {}, 0}};
  auto actor = NodeTypeRegistration(actor_type, "bench actor").with_attributes(specs);
  actor.event_handler = actor_hook;
  auto group = NodeTypeRegistration(group_type, "bench group").with_attributes(specs);
  group.event_handler = group_hook;
  (void)registry.register_type(std::move(actor));
  (void)registry.register_type(std::move(group));
  return registry;
}

// 16 groups of 16 actors under the root.
struct World {
  TypeRegistry registry = bench_registry();
  Scene scene;
  std::vector<NodeId> actors;
  SceneRuntime runtime;

  World() {
    // Refers into the registry, so no type may be registered while the loops below use it.
    const std::vector<AttributeSpec>& specs = registry.node_type(actor_type)->specs;
    for (int g = 0; g < 16; ++g) {
      const NodeId group = scene.add_typed_node(scene.root(), group_type, {}, {}, specs).value();
      for (int a = 0; a < 16; ++a) actors.push_back(scene.add_typed_node(group, actor_type, {}, {}, specs).value());
    }
  }

  std::vector<SceneEvent> events(std::size_t count) {
    std::vector<SceneEvent> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Targets go round the 256 actors in order: 1024 events give each actor four and each group
      // 64. Each event takes a new id from the runtime.
      list.push_back(SceneEvent{SceneEventKind::Flag{true}, runtime.take_event_id(), actors[i % actors.size()]});
    }
    return list;
  }
};

void BM_Drain1024Events(benchmark::State& state) {
  World world;
  MoveResolver resolver;
  for (auto _ : state) {
    state.PauseTiming();
    // The drain consumes its list, so a new one is made for each iteration with the clock stopped.
    std::vector<SceneEvent> events = world.events(1024);
    state.ResumeTiming();
    auto outcome = drain_events(world.runtime, world.scene, world.registry, std::move(events), resolver);
    benchmark::DoNotOptimize(outcome);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_Drain1024Events)->Unit(benchmark::kMicrosecond);

void BM_DispatchOneEvent(benchmark::State& state) {
  World world;
  // One constant event serves all iterations, as the dispatch does not take it over. Its target is
  // the last actor of the last group.
  const SceneEvent event{SceneEventKind::Flag{true}, EventId{1}, world.actors.back()};
  for (auto _ : state) {
    auto outcome = dispatch_registered_event(world.scene, world.registry, event);
    benchmark::DoNotOptimize(outcome);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DispatchOneEvent);

void BM_ApplyCommandList(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<SceneCommand> commands;
    commands.reserve(world.actors.size());
    for (const NodeId actor : world.actors) commands.push_back(SceneCommand::AddInt{actor, hits_id, 1});
    state.ResumeTiming();
    auto events = apply_commands(world.scene, &world.registry, std::move(commands), world.runtime);
    benchmark::DoNotOptimize(events);
  }
  // 256 is the 16 x 16 actors of World, one command each; change it together with the tree's size.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_ApplyCommandList)->Unit(benchmark::kMicrosecond);

}  // namespace
