// A menu page of 40 widgets (20 labels, 20 buttons, one focused) on a
// bordered panel, 80 × 24 cells, through the renderer: drawn from scratch by
// a fresh renderer, drawn again unchanged (replayed from the renderer's
// caches: no widget hook is called, which `hook_calls_per_render` shows),
// and with the focus moving to another button every frame.
//
// An achievement toast (a speech bubble with its pointer at a worm and a
// dialogue typing its text, the game's bubble art), synced and drawn every
// frame while the text types: goal under 1/50 of a 60 fps frame (333 µs).
// A 128 × 128 grid board drawn at 240 × 70: goal under 1/20 (833 µs).
//
// An asset picker of 500 and of 50,000 paths showing 60 rows, scrolled near
// the end of its list and redrawn after each change of selection: goal under
// 1/50 of a frame each, and within 2× of each other, since only the rows that
// show are read, in place, from the stored list. The 256-colour picker drawn
// from scratch by a fresh renderer: goal under 1/50.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/allocation_counter.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/bubble.hpp"
#include "qartore/gui/dialogue.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/color_picker.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/gui/register.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "qartore/table/grid_board.hpp"
#include "qartore/table/table.hpp"

namespace {

using namespace qartore;
using attributes::AttributeValue;
using core::NodeId;

// MenuPage and Toast are both laid out and rendered at this size. The last widget row of the menu
// is 2 + 19 = 21, which still fits in 24 rows.
constexpr std::int32_t width = 80;
constexpr std::int32_t height = 24;

// Owns the scene together with the registry that describes its node types, because every render
// needs both. A benchmark builds the page once and then calls frame() repeatedly with a renderer
// of its own choosing; whether that renderer is new or kept decides what is measured.
struct MenuPage {
  scene::TypeRegistry registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  scene::Scene scene;
  NodeId page;
  std::vector<NodeId> buttons;
  // Must be one of `buttons` for the focus to show. It is read at the start of each frame, so a
  // change takes effect at the next frame() call.
  NodeId focused;

  MenuPage() {
    (void)gui::register_gui_types_with_options(registry, {});
    page = add(scene.root(), gui::panel_type(), {0, 0}, {width, height});
    // Label and button of a pair share a row: labels take columns 2 to 41 and buttons 50 to 69, so
    // they never overlap. Pair 0 is on row 2 and pair 19 on row 21.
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

  // The type has to be registered already, since its attribute specs are looked up in the registry
  // here. That is why the constructor registers the GUI types before adding the panel.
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
    // Focus reaches the widgets only through this per-node context and is not written to the
    // scene. Moving it therefore leaves every node's attributes as they were, and the renderer has
    // to notice the change from the context.
    benchmark::DoNotOptimize(r.render_scene(scene, registry, page, width, height, [focus](NodeId id) {
      renderer::RenderContext context;
      context.focused = id == focus;
      return context;
    }));
    // Read while the frame is still open. Callers add up the returned values, so this relies on
    // the count covering the current frame alone.
    const std::uint64_t calls = r.counts().render_cache_misses;
    r.end_frame();
    return calls;
  }
};

// The renderer is created inside the loop, so each iteration starts with empty caches and also
// pays for building and destroying the renderer. The scene is built outside and is not timed.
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

// One frame is drawn before timing to fill the renderer's caches, and the allocation count is
// taken after it. Without that order the first, uncached frame would be averaged into both
// counters.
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
    // The increment comes first, so the first iteration moves from button 0 to button 1, and the
    // twentieth wraps back to 0. Each iteration thus changes the context of exactly two widgets:
    // the one losing focus and the one gaining it.
    page.focused = page.buttons[++next % page.buttons.size()];
    calls += page.frame(r);
  }
  state.counters["hook_calls_per_render"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MenuPageFocusMoves)->Unit(benchmark::kMicrosecond);

// The scene stays fixed after construction; `time` is the one thing that frame() changes, and it
// drives the typing. It starts at 1.0, the same value as the dialogue's start attribute, so the
// first frame falls at the beginning of the text.
struct Toast {
  scene::TypeRegistry registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  scene::Scene scene;
  NodeId screen;
  float time = 1.0f;

  Toast() {
    (void)gui::register_gui_types_with_options(registry, {});
    // The bubble names its art set, "speech", so the game's resources are attached to the registry
    // before any frame is synced or drawn.
    registry.set_resources(qarto::game_resources::resources());
    screen = add(scene.root(), attributes::NodeTypeId("scene.node"), {0, 0}, {width, height});
    // The bubble finds its target by node name, so this node needs the name set below. It sits at
    // column 20, row 12, beneath the bubble, which spans columns 10 to 43 and rows 3 to 7, leaving
    // a gap for the pointer.
    const NodeId worm = add(screen, attributes::NodeTypeId("scene.node"), {20, 12}, {1, 1});
    (void)scene.node_mut(worm)->set_attribute(scene::attr_node_name(), AttributeValue::string("worm"));
    const NodeId bubble = add(screen, gui::bubble_type(), {10, 3}, {34, 5});
    set(bubble, gui::attr_bubble_set(), AttributeValue::string("speech"));
    set(bubble, gui::attr_bubble_tail_target(), AttributeValue::node_name("worm"));
    // A 30 × 3 text at (2, 1) in a 34 × 5 bubble leaves two columns free on either side and one
    // row above and below.
    const NodeId text = add(bubble, gui::dialogue_type(), {2, 1}, {30, 3});
    set(text, gui::attr_gui_text(), AttributeValue::string("Achievement unlocked: Long Worm. Grow to forty segments."));
    set(text, gui::attr_gui_fg(), AttributeValue(render::Color{20, 20, 24}));
    set(text, gui::attr_dialogue_rate(), AttributeValue(30.0f));
    set(text, gui::attr_dialogue_started_at(), AttributeValue(1.0f));
  }
  NodeId add(NodeId parent, const attributes::NodeTypeId& type, core::Vec2i at, core::Size2i size) {
    return *scene.add_typed_node(parent, type, {at.x, at.y, 0}, {{0, 0, 0}, {size.width, size.height, 1}},
                                 registry.node_type(type)->specs);
  }
  void set(NodeId node, const attributes::AttributeId& id, AttributeValue value) {
    (void)scene.node_mut(node)->set_attribute(id, std::move(value));
  }
  // Composites are synced before drawing, inside the timed call, so the benchmark includes that
  // cost. All nodes get the same context, and so the same time. Time runs from 1.0 to about 3.0 in
  // steps of 1/60, which makes a typing cycle of roughly 120 frames.
  void frame(renderer::Renderer& r) {
    (void)scene::sync_composites(scene, registry);
    r.begin_frame();
    renderer::RenderContext context;
    context.time = time;
    benchmark::DoNotOptimize(
        r.render_scene(scene, registry, screen, width, height, [&context](NodeId) { return context; }));
    r.end_frame();
    // One sixtieth a frame, wrapping so that the text keeps typing.
    time = time >= 3.0f ? 1.0f : time + 1.0f / 60.0f;
  }
};

// The renderer is kept between iterations and warmed by one untimed frame, as in a running game:
// what is measured is the cost of the text changing, not of a first draw.
void BM_ToastTyping(benchmark::State& state) {
  Toast toast;
  renderer::Renderer r;
  toast.frame(r);
  for (auto _ : state) toast.frame(r);
}
BENCHMARK(BM_ToastTyping)->Unit(benchmark::kMicrosecond);

void BM_GridBoard128At240x70(benchmark::State& state) {
  auto registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  (void)table::register_table_types_with_options(registry, {});
  scene::Scene scene;
  const auto type = table::grid_board::grid_board_type();
  const NodeId board =
      *scene.add_typed_node(scene.root(), type, {0, 0, 0}, {{0, 0, 0}, {240, 70, 1}}, registry.node_type(type)->specs);
  for (const auto& id : {table::grid_board::attr_grid_board_rows(), table::grid_board::attr_grid_board_columns()})
    (void)scene.node_mut(board)->set_attribute(id, AttributeValue(128));
  (void)scene.node_mut(board)->set_attribute(table::grid_board::attr_grid_board_markings(),
                                             AttributeValue::string("coordinates"));
  // The board is rendered straight from its node, without a Renderer, so no cached result can be
  // replayed between iterations. With 128 board rows in 70 cell rows, the board has more rows than
  // the area has cells for.
  for (auto _ : state) benchmark::DoNotOptimize(table::grid_board::render_board(*scene.node(board), {}));
}
BENCHMARK(BM_GridBoard128At240x70)->Unit(benchmark::kMicrosecond);

void BM_AssetPickerSelectionMoves(benchmark::State& state) {
  auto registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  (void)gui::register_gui_types_with_options(registry, {});
  scene::Scene scene;
  const auto type = gui::asset_picker_type();
  constexpr std::int32_t rows = 60;
  const NodeId picker =
      *scene.add_typed_node(scene.root(), type, {0, 0, 0}, {{0, 0, 0}, {48, rows, 1}}, registry.node_type(type)->specs);
  const auto count = static_cast<std::int32_t>(state.range(0));
  std::vector<AttributeValue> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i)
    paths.push_back(AttributeValue::string("sprites/props/prop-" + std::to_string(i) + "/right/0.ans"));
  scene::SceneNode& node = *scene.node_mut(picker);
  (void)node.set_attribute(gui::attr_gui_items(), AttributeValue::list(attributes::KindIndex::String, std::move(paths)));
  // Puts the view ten rows short of the list's end: 500 paths give offset 430, showing 430 to 489,
  // and 50,000 give 49,930. The count must be at least 70 to keep the offset from going negative.
  const std::int32_t offset = count - rows - 10;
  (void)node.set_attribute(gui::attr_gui_offset(), AttributeValue(offset));
  std::int32_t step = 0;
  const std::uint64_t before = bench_support::allocation_count();
  // The selection cycles through the 60 visible rows, from `offset` to `offset + 59`, so the view
  // never has to scroll. Setting the attribute is part of both the time and the allocation count;
  // building the path list is not.
  for (auto _ : state) {
    (void)node.set_attribute(gui::attr_gui_selected(), AttributeValue(offset + step++ % rows));
    benchmark::DoNotOptimize(gui::render_list(node, {}));
  }
  state.counters["allocs_per_render"] =
      static_cast<double>(bench_support::allocation_count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AssetPickerSelectionMoves)->Arg(500)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_ColorPicker256FromScratch(benchmark::State& state) {
  auto registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  (void)gui::register_gui_types_with_options(registry, {});
  scene::Scene scene;
  const auto type = gui::color_picker_type();
  const NodeId picker =
      *scene.add_typed_node(scene.root(), type, {0, 0, 0}, {{0, 0, 0}, {44, 21, 1}}, registry.node_type(type)->specs);
  (void)scene.node_mut(picker)->set_attribute(gui::attr_gui_picker_mode(), AttributeValue(2));
  (void)scene.node_mut(picker)->set_attribute(gui::attr_gui_selected(), AttributeValue(202));
  (void)scene::sync_composites(scene, registry);
  // The picker's composites were synced once above, so an iteration covers only a new renderer and
  // its first, uncached draw. The render size of 44 × 21 matches the node's own size.
  for (auto _ : state) {
    renderer::Renderer r;
    r.begin_frame();
    benchmark::DoNotOptimize(
        r.render_scene(scene, registry, picker, 44, 21, [](NodeId) { return renderer::RenderContext{}; }));
    r.end_frame();
  }
}
BENCHMARK(BM_ColorPicker256FromScratch)->Unit(benchmark::kMicrosecond);

}  // namespace
