// Animator inputs on a steady world: 32 bound animators (contact inputs, half
// of them held active, and a few player-width inputs) among a few hundred
// other world nodes. Each step re-reads the inputs, keeps the bindings and
// makes no commands. Target: under 1/2000 of a 60 fps frame (8.3 us).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qarto/scene/registry.hpp"
#include "qarto/simulation/animator_inputs.hpp"
#include "qarto/simulation/registration.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::scene::Scene;

// The constructor gives each contact animator a target that already agrees with its button (1 when
// occupied, 0 when not), so that a later pass has nothing to change.
struct SteadyWorld {
  qartore::scene::TypeRegistry registry = qarto::scene::core_registry_without_resources().value();
  Scene scene;
  NodeId world;

  // Takes the attribute list from the registry, so a type must be registered before a node of it
  // is added.
  NodeId add(NodeId parent, const NodeTypeId& type) {
    return scene.add_typed_node(parent, type, {}, {}, registry.node_type(type)->specs).value();
  }
  void set(NodeId node, const AttributeId& id, AttributeValue value) {
    (void)scene.node_mut(node)->set_attribute(id, std::move(value));
  }

  SteadyWorld() {
    (void)register_simulation_types(registry);
    world = add(scene.root(), world_type());
    // Eight snakes, only the first marked as a player, and ten foods for each make 88 nodes
    // outside the rooms.
    for (int i = 0; i < 8; ++i) {
      const NodeId snake = add(world, snake_type());
      set(snake, attr_actor_player(), AttributeValue(i == 0));
      for (int j = 0; j < 10; ++j) (void)add(world, food_type());
    }
    for (int room_index = 0; room_index < 32; ++room_index) {
      const NodeId room = add(world, NodeTypeId("scene.node"));
      const NodeId animator = add(room, qartore::animator::animator_node_type());
      // Even rooms are held. The player-width rooms 7, 15, 23 and 31 are all odd, so of the 28
      // contact rooms 16 are held and 12 are not.
      const bool held = room_index % 2 == 0;
      if (room_index % 8 == 7) {
        set(animator, attr_animator_input(), AttributeValue::string("player-width"));
        set(animator, attr_animator_minimum_width(), AttributeValue(std::int32_t{4}));
        continue;
      }
      // The 28 contact rooms all use the same name for this node, and each has three more areas
      // below it: 112 areas in all.
      const NodeId button = add(room, area_type());
      set(button, qartore::scene::attr_node_name(), AttributeValue::string("button"));
      for (int k = 0; k < 3; ++k) (void)add(button, area_type());
      set(button, attr_contact_occupied(), AttributeValue(held));
      set(animator, attr_animator_sensor(), AttributeValue::node_name("button"));
      set(animator, qartore::animator::attr_animator_target(), AttributeValue(held ? 1.0f : 0.0f));
    }
  }
};

void BM_AnimatorInputsSteadyWorld(benchmark::State& state) {
  SteadyWorld w;
  AnimatorInputs inputs;
  (void)inputs.commands(w.scene, w.world);
  // The call above makes the bindings outside the timed loop, one for each room. After
  // SkipWithError the loop runs no iterations.
  if (inputs.bindings().size() != 32) state.SkipWithError("expected 32 bindings");
  std::size_t commands = 0;
  for (auto _ : state) {
    auto out = inputs.commands(w.scene, w.world);
    // Summed over the iterations rather than overwritten, so a single command in any pass trips
    // the check after the loop.
    commands += out.size();
    benchmark::DoNotOptimize(out);
  }
  if (commands != 0) state.SkipWithError("a steady world made commands");
  state.counters["bindings"] = static_cast<double>(inputs.bindings().size());
  state.counters["target_ns"] = 1e9 / 60.0 / 2000.0;
}
BENCHMARK(BM_AnimatorInputsSteadyWorld);

}  // namespace
