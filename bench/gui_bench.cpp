// A menu page of 40 widgets (20 labels, 20 buttons, one focused) on a
// bordered panel, 80 × 24 cells, through the renderer: drawn from scratch by
// a fresh renderer, drawn again unchanged (replayed from the renderer's
// caches: no widget hook is called, which `hook_calls_per_render` shows),
// and with the focus moving to another button every frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/allocation_counter.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/gui/register.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace {

using namespace qartore;
using attributes::AttributeValue;
using core::NodeId;

constexpr std::int32_t width = 80;
constexpr std::int32_t height = 24;

struct MenuPage {
  scene::TypeRegistry registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  scene::Scene scene;
  NodeId page;
  std::vector<NodeId> buttons;
  NodeId focused;

  MenuPage() {
    (void)gui::register_gui_types_with_options(registry, {});
    page = add(scene.root(), gui::panel_type(), {0, 0}, {width, height});
    for (int i = 0; i < 20; ++i) {
      const NodeId label = add(page, gui::label_type(), {2, 2 + i}, {40, 1});
      set(label, gui::attr_gui_text(), AttributeValue::string("Setting number " + std::to_string(i + 1)));
      const NodeId button = add(page, gui::button_type(), {50, 2 + i}, {20, 1});
      set(button, gui::attr_gui_text(), AttributeValue::string(i % 2 == 0 ? "Change" : "Reset"));
      set(button, gui::attr_gui_action(), AttributeValue::string("setting." + std::to_string(i)));
      buttons.push_back(button);
    }
    focused = buttons[0];
  }

  NodeId add(NodeId parent, const attributes::NodeTypeId& type, core::Vec2i at, core::Size2i size) {
    return *scene.add_typed_node(parent, type, {at.x, at.y, 0}, {{0, 0, 0}, {size.width, size.height, 1}},
                                 registry.node_type(type)->specs);
  }
  void set(NodeId node, const attributes::AttributeId& id, AttributeValue value) {
    (void)scene.node_mut(node)->set_attribute(id, std::move(value));
  }

  // One frame; the render-hook calls it made.
  std::uint64_t frame(renderer::Renderer& r) {
    r.begin_frame();
    const NodeId focus = focused;
    benchmark::DoNotOptimize(r.render_scene(scene, registry, page, width, height, [focus](NodeId id) {
      renderer::RenderContext context;
      context.focused = id == focus;
      return context;
    }));
    const std::uint64_t calls = r.counts().render_cache_misses;
    r.end_frame();
    return calls;
  }
};

void BM_MenuPageFromScratch(benchmark::State& state) {
  MenuPage page;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    renderer::Renderer r;
    calls += page.frame(r);
  }
  state.counters["hook_calls_per_render"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MenuPageFromScratch)->Unit(benchmark::kMicrosecond);

void BM_MenuPageUnchanged(benchmark::State& state) {
  MenuPage page;
  renderer::Renderer r;
  (void)page.frame(r);
  std::uint64_t calls = 0;
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) calls += page.frame(r);
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["allocs_per_render"] = static_cast<double>(bench_support::allocation_count() - before) / iterations;
  state.counters["hook_calls_per_render"] = static_cast<double>(calls) / iterations;
}
BENCHMARK(BM_MenuPageUnchanged)->Unit(benchmark::kMicrosecond);

void BM_MenuPageFocusMoves(benchmark::State& state) {
  MenuPage page;
  renderer::Renderer r;
  (void)page.frame(r);
  std::size_t next = 0;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    page.focused = page.buttons[++next % page.buttons.size()];
    calls += page.frame(r);
  }
  state.counters["hook_calls_per_render"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MenuPageFocusMoves)->Unit(benchmark::kMicrosecond);

}  // namespace
