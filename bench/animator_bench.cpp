// Animator evaluation over a world-sized scene: 1,000 animated nodes, each
// with a looping translate and a frames animator, evaluated at a steady
// state (every animator started). The target is 1/50 of a 60 fps frame,
// about 333 µs per evaluation.
#include <benchmark/benchmark.h>

#include "qartore/animator/evaluation.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/registry.hpp"

namespace {

using namespace qartore;
using attributes::AttributeValue;

// The constructor does all the setup: it registers the animator type, adds the nodes, then
// evaluates once at time 0 and applies the result, so the first step is over before timing begins.
struct AnimatedWorld {
  scene::TypeRegistry registry;
  // A name before :: is looked up among namespaces and types only, so this member does not hide
  // the scene namespace in the lines below.
  scene::Scene scene;
  scene::SceneRuntime runtime;

  explicit AnimatedWorld(int nodes) {
    registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
    (void)registry.register_type(scene::NodeTypeRegistration(animator::animator_node_type(), "animator")
                                     .with_attributes(animator::animator_node_attributes()));
    // This look-up works only after the registration above; both animators of each figure take
    // their attributes from this one list.
    const auto animator_specs = registry.node_type(animator::animator_node_type())->specs;
    const std::vector<attributes::AttributeSpec> figure_specs{
        attributes::spec::int_attr(attributes::AttributeId("sprite.frame"), "frame", -1)};
    for (int i = 0; i < nodes; ++i) {
      // Figures fill rows of 80: number 85 lands at column 5, row 1, and the last of 1,000, number
      // 999, at column 39, row 12.
      const auto figure = *scene.add_typed_node(scene.root(), attributes::NodeTypeId("test.figure"),
                                                {i % 80, i / 80, 0}, {}, figure_specs);
      const auto move = *scene.add_typed_node(figure, animator::animator_node_type(), {}, {}, animator_specs);
      // The reference is last used before the next add_typed_node, so nothing here depends on
      // nodes keeping their address when another is added.
      scene::SceneNode& m = *scene.node_mut(move);
      (void)m.set_attribute(animator::attr_animator_loop(), AttributeValue::string("loop"));
      (void)m.set_attribute(animator::attr_animator_translate_to(), AttributeValue(core::Vec3i{4, 0, 0}));
      const auto frames = *scene.add_typed_node(figure, animator::animator_node_type(), {}, {}, animator_specs);
      scene::SceneNode& f = *scene.node_mut(frames);
      (void)f.set_attribute(animator::attr_animator_kind(), AttributeValue::string("frames"));
      (void)f.set_attribute(animator::attr_animator_loop(), AttributeValue::string("loop"));
      (void)f.set_attribute(animator::attr_animator_frames_count(), AttributeValue(std::int32_t{4}));
    }
    (void)scene::apply_commands(scene, &registry, animator::animator_commands(scene, scene.root(), 0.0f, false),
                                runtime);
  }
};

void BM_AnimatorCommands1000Nodes(benchmark::State& state) {
  AnimatedWorld world(1000);
  std::size_t commands = 0;
  float now = 0.25f;
  for (auto _ : state) {
    // The list is counted but not applied, and the time stays at 0.25, so the iterations all ask
    // for the same evaluation.
    auto list = animator::animator_commands(world.scene, world.scene.root(), now, false);
    commands = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["target_us"] = 1e6 / 60.0 / 50.0;
}
BENCHMARK(BM_AnimatorCommands1000Nodes)->Unit(benchmark::kMicrosecond);

}  // namespace
