// The layout pass on a page of about 2,000 nodes: a full run after one
// attribute changed, and the frame in which nothing changed, which must cost
// only the stamp test and allocate nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/allocation_counter.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/perf/perf.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/layout_pass.hpp"
#include "qartore/scene/registry.hpp"

namespace {

using namespace qartore::scene;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::core::Box3i;
using qartore::core::NodeId;

// Passed unchanged to each layout run, so the viewport is never what makes a frame differ from the
// one before.
const Box3i viewport{{0, 0, 0}, {240, 70, 1}};

// The game's shape of registry: core types, performance hooks, render resources.
TypeRegistry page_registry() {
  TypeRegistry registry = TypeRegistry::with_core_types_and_page_attributes({}).value();
  registry.set_context_and_perf({1000, 2}, PerfHooks{qartore::perf::enabled, qartore::perf::count,
                                                     qartore::perf::scope});
  registry.set_resources(std::make_shared<qartore::resources::RenderResources>(
      std::make_unique<qartore::assets::EmptyAssetStore>(), qartore::render::OutputColorMode::Truecolor));
  return registry;
}

// The scene together with the one node the change benchmark edits; the id is looked up in this
// scene and means nothing in another.
struct Page {
  Scene scene;
  NodeId changing;
};

// page > column > 50 rows > 13 containers (stack, centre, anchor, inset in
// turn) > 2 leaves each: 2,002 nodes under the root.
Page page_scene(const TypeRegistry& registry) {
  Page page;
  Scene& scene = page.scene;
  // Adds a node with the specs its type has in the registry. The type must be registered, since
  // the lookup is dereferenced without a test.
  const auto add = [&](NodeId parent, const NodeTypeId& type, Box3i bounds) {
    return scene.add_typed_node(parent, type, {}, bounds, registry.node_type(type)->specs).value();
  };
  const NodeTypeId containers[] = {layout_stack_type(), layout_center_type(), layout_anchor_type(),
                                   layout_inset_type()};
  const NodeId root_page = add(scene.root(), page_node_type(), Box3i{});
  const NodeId column = add(root_page, layout_column_type(), Box3i{});
  for (int row_index = 0; row_index < 50; ++row_index) {
    const NodeId row = add(column, layout_row_type(), Box3i{});
    for (int cell = 0; cell < 13; ++cell) {
      // With 13 cells and four types, cells 0, 4, 8 and 12 are stacks, so a row holds four stacks
      // and three of each other type.
      const NodeId container = add(row, containers[cell % 4], Box3i{});
      if (row_index == 0 && cell == 0) page.changing = container;
      for (int leaf = 0; leaf < 2; ++leaf) add(container, default_node_type(), Box3i{{}, {3, 1, 1}});
    }
  }
  return page;
}

// Times the attribute write and the layout run together. No layout runs before the loop, so the
// first round also lays out the fresh scene.
void BM_LayoutAfterChange(benchmark::State& state) {
  const TypeRegistry registry = page_registry();
  Page page = page_scene(registry);
  // Flips between 5 and 0, so each round writes a value other than the last round's; writing the
  // same one again would leave nothing changed to measure.
  std::int32_t fixed = 0;
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) {
    // One child's width changes, so the whole row moves.
    fixed = fixed == 0 ? 5 : 0;
    (void)page.scene.node_mut(page.changing)->set_attribute(attr_layout_fixed_main(), AttributeValue(fixed));
    benchmark::DoNotOptimize(apply_layout(page.scene, registry, viewport));
  }
  // An average that includes what the attribute write allocates, not the layout alone.
  state.counters["allocs_per_run"] =
      static_cast<double>(bench_support::allocation_count() - before) / static_cast<double>(state.iterations());
  state.counters["nodes"] = static_cast<double>(page.scene.nodes().size());
}
BENCHMARK(BM_LayoutAfterChange)->Unit(benchmark::kMicrosecond);

void BM_LayoutNothingChanged(benchmark::State& state) {
  const TypeRegistry registry = page_registry();
  Page page = page_scene(registry);
  // The full run happens here, outside the timing, so that even the first timed frame finds the
  // scene already laid out.
  if (!apply_layout(page.scene, registry, viewport)) state.SkipWithError("layout failed");
  // Read after that first run, which keeps its allocations out of the count.
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) benchmark::DoNotOptimize(apply_layout(page.scene, registry, viewport));
  // Reported, not enforced: 10 allocations over 1,000 frames would show as 0.01.
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench_support::allocation_count() - before) / static_cast<double>(state.iterations());
  state.counters["nodes"] = static_cast<double>(page.scene.nodes().size());
}
BENCHMARK(BM_LayoutNothingChanged);

}  // namespace
