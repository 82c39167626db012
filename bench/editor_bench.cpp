// A still editor frame: `sync_and_render` of the editor's shell at 200 × 60
// after the first frame, with nothing changed in between. It must take under
// a tenth of a 60 fps frame (1.67 ms) on one core, call no render hook
// ("render_hooks" per frame, 0) and leave the shell's content version where
// it was ("shell_changes", 0), so that the renderer replays its cached surface.
#include <benchmark/benchmark.h>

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

// ---- whole editor frames on a big page ----
// The Page workspace at 200 × 60 on a document of 2,000 nodes (one page of
// 40 groups of 49 labels): a still frame under a quarter of a 60 fps frame
// (4.17 ms), and a frame after one attribute change under one frame (16.7 ms).

#include <fmt/format.h>

#include "qartore/gui/label.hpp"
#include "qartore/scene/document.hpp"

namespace {

qarto::editor::EditorApp editor_on_a_2000_node_page() {
  using qartore::attributes::AttributeId;
  using qartore::attributes::AttributeValue;
  using qartore::attributes::NodeTypeId;
  using qartore::scene::SerializedNode;
  auto app = editor_bench::load_editor();
  std::vector<SerializedNode> groups;
  for (int g = 0; g < 40; ++g) {
    std::vector<SerializedNode> labels;
    for (int n = 0; n < 49; ++n) {
      SerializedNode label(qartore::gui::label_type());
      label.set(AttributeId("node.name"), AttributeValue::string(fmt::format("label.{}.{}", g, n)));
      label.set(AttributeId("gui.text"), AttributeValue::string(fmt::format("{}", n)));
      label.set(AttributeId("node.local_position"), AttributeValue(qartore::core::Vec3i{(n % 7) * 4, n / 7, 0}));
      labels.push_back(std::move(label));
    }
    SerializedNode group(NodeTypeId("scene.node"), {}, std::move(labels));
    group.set(AttributeId("node.name"), AttributeValue::string(fmt::format("group.{}", g)));
    group.set(AttributeId("node.local_position"), AttributeValue(qartore::core::Vec3i{(g % 5) * 30, (g / 5) * 8, 0}));
    groups.push_back(std::move(group));
  }
  SerializedNode page(NodeTypeId("scene.page"), {}, std::move(groups));
  page.set(AttributeId("node.name"), AttributeValue::string("big"));
  app.document.scene =
      qartore::scene::from_serialized(
          editor_types(), qartore::scene::SerializedScene{SerializedNode(NodeTypeId("scene.root"), {}, {page})})
          .value();
  app.select_workspace(1);
  app.document.select_node(app.document.scene.find_by_name("label.3.4"));
  if (!app.sync_and_render(editor_types(), 200, 60)) qartore::core::fatal("the first big-page frame failed");
  return app;
}

void BM_PageFrameStill(benchmark::State& state) {
  auto app = editor_on_a_2000_node_page();
  for (auto _ : state) {
    auto frame = app.sync_and_render(editor_types(), 200, 60);
    if (!frame) state.SkipWithError("a frame failed");
    benchmark::DoNotOptimize(frame);
  }
}

void BM_PageFrameAfterAnEdit(benchmark::State& state) {
  auto app = editor_on_a_2000_node_page();
  const auto label = app.document.scene.find_by_name("label.3.4").value();
  std::int32_t x = 0;
  for (auto _ : state) {
    qartore::scene::SceneRuntime events;
    x = (x + 1) % 4;
    auto edited = app.document.apply_command(
        qartore::scene::SceneCommand::SetAttribute{label, qartore::scene::attr_local_position(),
                                                   qartore::attributes::AttributeValue(qartore::core::Vec3i{16 + x, 0, 0})},
        events);
    if (!edited) state.SkipWithError("the edit failed");
    auto frame = app.sync_and_render(editor_types(), 200, 60);
    if (!frame) state.SkipWithError("a frame failed");
    benchmark::DoNotOptimize(frame);
  }
}

BENCHMARK(BM_PageFrameStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageFrameAfterAnEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
