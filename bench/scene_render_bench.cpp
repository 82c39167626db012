// Scene renders at the display's size (240 × 70) over 500 box nodes of mixed
// sizes and layers: an unchanged scene (one fold replay, the per-site mix and
// one surface hit; the target is under 0.17 ms, a hundredth of a 60 fps
// frame, with no hook call and no allocation), one node changed per frame
// (target under 1.7 ms), and a cold first render with empty caches.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench/allocation_counter.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace {

using namespace qartore;
using attributes::AttributeId;
using attributes::AttributeValue;
using core::NodeId;

// Times whole renders of one fixed scene with a renderer in three states: warm with nothing
// changed, warm with one attribute rewritten per frame, and newly made. BenchScene registers a box
// type whose hook fills a buffer with the node's letter, then builds 500 such boxes under one root
// node. The hook adds to a global count, which warm sets back to zero after its own frame. The
// first two benchmarks therefore call warm before their loops, and report just the hook calls that
// their timed frames caused.
const AttributeId letter_id{"bench.letter"};
int hook_calls = 0;

std::optional<renderer::LayerRequest> render_box(const scene::SceneNode& node, const renderer::RenderContext&) {
  // Counted before the buffer is made, so a call that gets no buffer and returns no layer still
  // counts.
  ++hook_calls;
  const core::Size3i size = node.effective_bounds().size;
  auto buffer = render::Buffer::make(size.width, size.height);
  if (!buffer) return std::nullopt;
  const std::string letter = node.attr_string(letter_id, "#");
  // The product is cut to eight bits: 'a' is 97, 97 * 5 = 485, kept as 229, while the default '#'
  // gives 175. Two different letters differ in colour as well as in glyph.
  const auto shade = static_cast<std::uint8_t>(letter[0] * 5);
  buffer->fill(render::Cell::narrow(letter, render::Color{shade, 200, 100}, render::Color{0, 0, shade}, 0));
  return renderer::LayerRequest::make(std::move(*buffer));
}

std::vector<attributes::AttributeSpec> box_specs() {
  return {attributes::AttributeSpec{letter_id, "letter", attributes::KindIndex::String,
                                    AttributeValue::string("#"), {}, 0}};
}

struct BenchScene {
  scene::TypeRegistry registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  scene::Scene scene;
  NodeId root;
  std::vector<NodeId> boxes;

  BenchScene() {
    scene::NodeTypeRegistration box(attributes::NodeTypeId("bench.box"), "bench box");
    box.specs = box_specs();
    box.render = render_box;
    (void)registry.register_type(std::move(box));
    registry.set_context_and_perf({1000, 2}, {});
    root = *scene.add_node(scene.root(), {}, core::Box3i{{0, 0, 0}, {240, 70, 1}});
    std::mt19937 random(500);
    // The fixed seed and order of draws give each BenchScene in a run the same layout. Adding or
    // moving a call shifts all later values, and timings then no longer compare with earlier ones.
    const auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // A few large panels, many small boxes, some nested a level down.
    for (int i = 0; i < 500; ++i) {
      const bool big = i % 50 == 0;
      const core::Box3i bounds{{in(0, 220), in(0, 64), 0}, {big ? in(30, 80) : in(2, 12), big ? in(8, 20) : in(1, 4), 1}};
      // The first box to take this branch is i = 4, so boxes is never empty when an index is
      // drawn. The parent may itself be nested: box 9 can land under box 4.
      const NodeId parent = i % 5 == 4 ? boxes[static_cast<std::size_t>(in(0, i - 1))] : root;
      const NodeId id = *scene.add_typed_node(parent, attributes::NodeTypeId("bench.box"),
                                              parent == root ? core::Vec3i{} : core::Vec3i{-2, -1, 0}, bounds,
                                              box_specs());
      (void)scene.node_mut(id)->set_attribute(letter_id, AttributeValue::string(std::string(1, 'a' + i % 26)));
      scene.node_mut(id)->set_layer(in(-2, 3));
      boxes.push_back(id);
    }
  }

  renderer::SharedBuffer render(renderer::Renderer& r) {
    return r.render_scene(scene, registry, root, 240, 70, [](NodeId) { return renderer::RenderContext{}; });
  }
  // A renderer that drew the scene in one frame, and no hook calls counted.
  void warm(renderer::Renderer& r) {
    r.begin_frame();
    (void)render(r);
    r.end_frame();
    hook_calls = 0;
  }
};

void BM_UnchangedScene(benchmark::State& state) {
  BenchScene s;
  renderer::Renderer r;
  s.warm(r);
  // Read after warm, so building the scene and filling the caches stay out of the figure.
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) {
    r.begin_frame();
    benchmark::DoNotOptimize(s.render(r));
    r.end_frame();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["allocs_per_render"] = static_cast<double>(bench_support::allocation_count() - before) / iterations;
  state.counters["hook_calls_per_render"] = static_cast<double>(hook_calls) / iterations;
}
BENCHMARK(BM_UnchangedScene)->Unit(benchmark::kMicrosecond);

void BM_OneNodeChanged(benchmark::State& state) {
  BenchScene s;
  renderer::Renderer r;
  s.warm(r);
  std::size_t next = 0;
  for (auto _ : state) {
    r.begin_frame();
    // The index uses next before it is raised, the letter after: box 0, built with 'a', gets 'b'.
    // One round later next is 501 and it gets 'h'. As 500 % 26 is 6, a write never repeats the
    // letter already stored.
    const NodeId changed = s.boxes[next++ % s.boxes.size()];
    (void)s.scene.node_mut(changed)->set_attribute(letter_id,
                                                   AttributeValue::string(std::string(1, 'a' + next % 26)));
    benchmark::DoNotOptimize(s.render(r));
    r.end_frame();
  }
  state.counters["hook_calls_per_render"] = static_cast<double>(hook_calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneNodeChanged)->Unit(benchmark::kMicrosecond);

void BM_ColdRender(benchmark::State& state) {
  BenchScene s;
  for (auto _ : state) {
    renderer::Renderer r;
    benchmark::DoNotOptimize(s.render(r));
    state.PauseTiming();
    // Replacing the renderer while the clock is stopped keeps the freeing of its filled caches out
    // of the timing; just an empty one is destroyed at the end of the iteration.
    r = renderer::Renderer();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ColdRender)->Unit(benchmark::kMicrosecond);

}  // namespace
