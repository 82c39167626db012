// One sprite node render on a warm cache: a directional folder whose frame
// follows the beat, every frame already loaded. Reports the store's file
// probes and reads per render (both should be 0) and heap allocations per
// render.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/allocation_counter.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace {

using namespace qartore;

// The setup renders beats 0 to 11 once and the timed loop goes round the same twelve, so each
// timed render repeats one already made. The counters are differences from just after that
// warm-up, which keeps the first loads out of them.
void BM_SpriteNodeRenderWarm(benchmark::State& state) {
  auto files = std::make_unique<cache_test::MemoryStore>();
  // Taken before the unique_ptr is moved into the resources. The move hands over ownership and
  // leaves the object where it is, so the reference stays good while the resources live and the
  // call counts can be read at the end.
  cache_test::MemoryStore& store = *files;
  for (int i = 0; i < 4; ++i) {
    store.add("sprites/chick/right/" + std::to_string(i) + ".ans", "\x1b[38;2;250;200;0m(o>\x1b[0m\n /\\ ");
  }
  auto resources = std::make_shared<resources::RenderResources>(std::move(files), render::OutputColorMode::Truecolor);
  auto registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  (void)sprite_node::register_sprite_types(registry);
  registry.set_context_and_perf({1000, 2}, scene::PerfHooks{});
  registry.set_resources(resources);
  scene::Scene scene;
  const auto id = *scene.add_typed_node(scene.root(), sprite_node::sprite_node_type(), {}, {},
                                        registry.node_type(sprite_node::sprite_node_type())->specs);
  (void)scene.node_mut(id)->set_attribute(sprite_node::attr_sprite_path(),
                                          attributes::AttributeValue::string("sprites/chick"));
  const scene::SceneNode& node = *scene.node(id);
  renderer::RenderContext context = registry.render_context();
  for (context.beat = 0; context.beat < 12; ++context.beat) (void)sprite_node::render_sprite_node(node, context);

  const int probes = store.exists_calls;
  const int reads = store.reads;
  const std::uint64_t before = bench_support::allocation_count();
  std::uint64_t beat = 0;
  for (auto _ : state) {
    // Stays within the warmed beats: the thirteenth render uses beat 0 again.
    context.beat = beat++ % 12;
    auto request = sprite_node::render_sprite_node(node, context);
    benchmark::DoNotOptimize(request);
  }
  const auto per_render = [&](double n) { return n / static_cast<double>(state.iterations()); };
  state.counters["allocations_per_render"] =
      per_render(static_cast<double>(bench_support::allocation_count() - before));
  // Probes and reads summed over the whole run, not divided by the iterations as the allocations
  // are, so a single file access shows as 1 however long the run.
  state.counters["file_probes"] = static_cast<double>(store.exists_calls - probes + store.reads - reads);
}
BENCHMARK(BM_SpriteNodeRenderWarm);

}  // namespace
