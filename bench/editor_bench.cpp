// A still editor frame: `sync_and_render` of the editor's shell at 200 × 60
// after the first frame, with nothing changed in between. It must take under
// a tenth of a 60 fps frame (1.67 ms) on one core, call no render hook
// ("render_hooks" per frame, 0) and leave the shell's content version where
// it was ("shell_changes", 0), so that the renderer replays its cached surface.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "bench/editor_driver.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/core/fatal.hpp"

namespace {

using qarto::editor::EditorApp;

using editor_bench::editor_types;

void BM_SteadyShellFrame(benchmark::State& state) {
  auto app = editor_bench::load_editor();
  if (!app.sync_and_render(editor_types(), 200, 60)) qartore::core::fatal("the first editor frame failed");

  const std::uint64_t version = app.shell.content_version();
  std::uint64_t hooks = 0;
  for (auto _ : state) {
    auto frame = app.sync_and_render(editor_types(), 200, 60);
    if (!frame) state.SkipWithError("a frame failed");
    hooks += app.shell_renderer.counts().render_cache_misses;
    benchmark::DoNotOptimize(frame);
  }
  state.counters["render_hooks"] = benchmark::Counter(static_cast<double>(hooks), benchmark::Counter::kAvgIterations);
  state.counters["shell_changes"] = static_cast<double>(app.shell.content_version() - version);
}

BENCHMARK(BM_SteadyShellFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// The choice modal's filter over the add-child list of every registered node
// type, as each typed letter runs it: under a hundredth of a 60 fps frame
// (167 µs) on one core. "options" is the list's length, "kept" the rows the
// narrower filter shows.
namespace {

void BM_RefilterEveryNodeType(benchmark::State& state) {
  auto app = editor_bench::load_editor();
  qartore::gui::GuiState gui;
  app.pending_modal = qarto::editor::ModalRequest{qarto::editor::ModalRequest::Choice{qarto::editor::ChoicePickerRequest{
      qarto::editor::ChoiceTarget{qarto::editor::ChoiceTarget::AddChild{app.document.scene.root(), std::nullopt}},
      "add child", qarto::editor::node_type_options(app.node_type_choices)}}};
  if (!app.flush_pending_modal(editor_types(), gui)) qartore::core::fatal("the choice modal does not mount");

  // Everything and a letter most labels hold, in turn, so every pass writes a changed list.
  const char* filters[] = {"", "e"};
  std::size_t turn = 0;
  std::size_t kept = app.open_modal->options.size();
  for (auto _ : state) {
    app.refilter_choice_modal(filters[turn++ % 2]);
    kept = std::min(kept, app.open_modal->options.size());
  }
  state.counters["options"] = static_cast<double>(app.node_type_choices.size());
  state.counters["kept"] = static_cast<double>(kept);
}

BENCHMARK(BM_RefilterEveryNodeType)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- widget outcomes ----
// A batch of 64 key events with no overlay open and nothing pending, as a
// host hands over a burst of typing: every event walks the whole chain of
// stages and the dispatch's key rules, and the end of the batch mounts and
// focuses nothing. Goal: under a hundredth of a 60 fps frame (167 µs) on
// one core.
#include "qartore/gui/state.hpp"
#include "qartore/scene/drain.hpp"

namespace {

void BM_OutcomeOfKeyBatch(benchmark::State& state) {
  using qartore::scene::SceneEventKind;
  auto app = editor_bench::load_editor();
  if (!app.sync_and_render(editor_types(), 200, 60)) qartore::core::fatal("the first editor frame failed");
  const auto tabs = app.shell.find_by_name("editor.tabs").value();
  qartore::scene::RuntimeOutcome outcome;
  for (std::uint64_t i = 0; i < 64; ++i) {
    auto key = i % 2 == 0 ? qartore::scene::Key::named("right") : qartore::scene::Key::character("a");
    outcome.events.push_back(qartore::scene::SceneEvent{
        SceneEventKind::Key{std::move(key), {}, qartore::scene::KeyPhase::Press}, {i + 1}, tabs});
  }
  qartore::gui::GuiState gui;
  const auto& types = editor_types();
  const auto store = qarto::assets::development_asset_store();
  for (auto _ : state) {
    auto quit = app.handle_runtime_outcome(types, store, gui, outcome);
    if (!quit) state.SkipWithError("the batch failed");
    benchmark::DoNotOptimize(quit);
  }
  state.counters["events"] = benchmark::Counter(64.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_OutcomeOfKeyBatch)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- the Texture workspace: the canvas of a 120 × 40 texture with every
// layer shown, and an 80-cell pointer stroke (goal for each: under 1/20 of a
// 60 fps frame, 833 µs) ----

#include "qartore/render/texture.hpp"
#include "qartore/render/texture_stack.hpp"

namespace {

// A 120 × 40 texture with a base, a mask, hits and an overlay in every cell pattern.
qartore::render::TextureStack texture_bench_stack() {
  using qartore::render::Cell;
  using qartore::render::Color;
  using qartore::render::OutputColorMode;
  qartore::render::TextureStack stack;
  stack.stem = "bench/texture";
  stack.size = {120, 40};
  qartore::render::Sprite base = qartore::render::Sprite::make(120, 40).value();
  qartore::render::Sprite overlay = base;
  qartore::render::Sprite mask = base;
  qartore::render::Sprite hits = base;
  for (std::int32_t y = 0; y < 40; ++y) {
    for (std::int32_t x = 0; x < 120; ++x) {
      const auto shade = static_cast<std::uint8_t>((x * 2 + y * 5) % 256);
      (void)base.write_cell(x, y, Cell::narrow("▀", Color{shade, 80, 40}, Color{40, shade, 90}, 0));
      if ((x + y) % 3 == 0) (void)overlay.write_cell(x, y, Cell::narrow("o", Color{250, 250, 250}, std::nullopt, 0));
      if ((x * y) % 11 == 0) (void)mask.write_cell(x, y, qartore::render::mask_hole_cell());
      if ((x + 2 * y) % 7 == 0) (void)hits.write_cell(x, y, Cell::narrow("3", Color{200, 0, 0}, std::nullopt, 0));
    }
  }
  stack.base[OutputColorMode::Truecolor] = std::move(base);
  stack.overlay[OutputColorMode::Truecolor] = std::move(overlay);
  stack.mask = std::move(mask);
  stack.hits = std::move(hits);
  return stack;
}

void BM_TextureCanvasEveryLayer(benchmark::State& state) {
  auto app = editor_bench::load_editor();
  app.texture.stack = texture_bench_stack();
  app.texture.selection = std::pair{qartore::core::Vec2i{10, 5}, qartore::core::Vec2i{60, 30}};
  app.texture.hovered = qartore::core::Vec2i{70, 20};
  float time = 0.0f;
  for (auto _ : state) {
    auto canvas = app.render_texture_canvas(time);
    if (!canvas) state.SkipWithError("the canvas failed");
    benchmark::DoNotOptimize(canvas);
    time += 1.0f / 60.0f;
  }
}

BENCHMARK(BM_TextureCanvasEveryLayer)->Unit(benchmark::kMicrosecond);

void BM_TexturePointerStroke80(benchmark::State& state) {
  auto app = editor_bench::load_editor();
  app.texture.stack = texture_bench_stack();
  app.texture.tool = 1;
  app.texture.brush = {"█", qartore::render::Color{10, 200, 10}, std::nullopt};
  for (auto _ : state) {
    // One drag across 80 cells, one segment per cell, as the pointer moves.
    app.texture.end_coalescing();
    app.texture.last_pointer_cell = qartore::core::Vec2i{20, 10};
    for (std::int32_t x = 21; x <= 100; ++x) {
      app.paint_texture_pointer(x, 10 + (x % 5));
      app.texture.last_pointer_cell = qartore::core::Vec2i{x, 10 + (x % 5)};
    }
    benchmark::DoNotOptimize(app.texture.stack);
  }
  state.counters["cells"] = benchmark::Counter(80.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TexturePointerStroke80)->Unit(benchmark::kMicrosecond);

}  // namespace
