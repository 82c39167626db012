// A still editor frame: `sync_and_render` of the editor's shell at 200 × 60
// after the first frame, with nothing changed in between. It must take under
// a tenth of a 60 fps frame (1.67 ms) on one core, call no render hook
// ("render_hooks" per frame, 0) and leave the shell's content version where
// it was ("shell_changes", 0), so that the renderer replays its cached surface.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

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

// ---- the inspector, the canvas drag ----
//
// The inspector is synced every frame: with nothing changed it only
// re-seeds its buttons, which must take under a hundredth of a 60 fps frame
// (167 µs). A new selection rebuilds the panel: for a node of 40 attributes
// under a tenth of a frame (1.67 ms). A drag applies its whole gesture again
// at every pointer movement: on a page of 2,000 nodes under a quarter of a
// frame (4.17 ms).
#include <fmt/format.h>

#include "qartore/attributes/spec.hpp"
#include "qartore/scene/node.hpp"

namespace {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;

// 29 attributes of the usual kinds; with the eleven every node has, 40.
std::vector<AttributeSpec> inspected_bench_specs() {
  std::vector<AttributeSpec> specs;
  const auto add = [&](std::string id, AttributeKind kind, AttributeValue value) {
    specs.push_back(AttributeSpec{AttributeId(id), "bench attribute", kind, std::move(value), {}, 0});
  };
  for (int i = 0; i < 10; ++i) add(fmt::format("bench.count_{}", i), KindIndex::Int, AttributeValue(std::int32_t{i}));
  for (int i = 0; i < 5; ++i) add(fmt::format("bench.flag_{}", i), KindIndex::Bool, AttributeValue(i % 2 == 0));
  for (int i = 0; i < 4; ++i) {
    add(fmt::format("bench.tint_{}", i), KindIndex::Color, AttributeValue(qartore::render::Color{200, 40, 90}));
  }
  for (int i = 0; i < 4; ++i) add(fmt::format("bench.at_{}", i), KindIndex::Vec2i, AttributeValue(qartore::core::Vec2i{i, -i}));
  for (int i = 0; i < 2; ++i) add(fmt::format("bench.text_{}", i), KindIndex::String, AttributeValue::string("words"));
  for (int i = 0; i < 2; ++i) {
    add(fmt::format("bench.box_{}", i), KindIndex::Box3i, AttributeValue(qartore::core::Box3i{{1, 2, 3}, {4, 5, 6}}));
  }
  for (int i = 0; i < 2; ++i) {
    add(fmt::format("bench.tags_{}", i), AttributeKind::list_of(KindIndex::String),
        AttributeValue::list(KindIndex::String,
                             {AttributeValue::string("a"), AttributeValue::string("b"), AttributeValue::string("c")}));
  }
  return specs;
}

// The editor after its first frame with a node of 40 attributes selected.
qarto::editor::EditorApp inspector_bench_editor() {
  auto app = editor_bench::load_editor();
  auto& scene = app.document.scene;
  const auto node = scene.add_typed_node(app.active_page_node(), qartore::attributes::NodeTypeId("bench.inspected"),
                                         {}, qartore::core::Box3i{{0, 0, 0}, {4, 4, 1}}, inspected_bench_specs());
  if (!node) qartore::core::fatal("the inspected node cannot be added");
  app.document.select_node(*node);
  if (!app.sync_and_render(editor_types(), 200, 60)) qartore::core::fatal("the first editor frame failed");
  return app;
}

void BM_InspectorSyncUnchanged(benchmark::State& state) {
  auto app = inspector_bench_editor();
  if (!app.sync_inspector_widget(editor_types())) qartore::core::fatal("the inspector does not build");
  const std::uint64_t version = app.shell.content_version();
  for (auto _ : state) {
    auto synced = app.sync_inspector_widget(editor_types());
    if (!synced) state.SkipWithError("the sync failed");
  }
  state.counters["fields"] = static_cast<double>(app.inspector_fields.size());
  state.counters["shell_changes"] = static_cast<double>(app.shell.content_version() - version);
}
BENCHMARK(BM_InspectorSyncUnchanged)->Unit(benchmark::kMicrosecond);

void BM_InspectorRebuild40(benchmark::State& state) {
  auto app = inspector_bench_editor();
  for (auto _ : state) {
    app.inspector_built_for.reset();
    auto synced = app.sync_inspector_widget(editor_types());
    if (!synced) state.SkipWithError("the rebuild failed");
  }
  state.counters["attributes"] = static_cast<double>(
      app.document.inspector_specs(app.document.primary_selection.value()).size());
  state.counters["fields"] = static_cast<double>(app.inspector_fields.size());
}
BENCHMARK(BM_InspectorRebuild40)->Unit(benchmark::kMicrosecond);

void BM_CanvasDragUpdate2000(benchmark::State& state) {
  auto app = editor_bench::load_editor();
  auto& scene = app.document.scene;
  const auto page = app.active_page_node();
  std::vector<qartore::core::NodeId> nodes;
  for (std::size_t count = scene.descendants(page).size(); count < 2000; ++count) {
    const auto added = scene.add_node(page, {static_cast<std::int32_t>(nodes.size() % 80), 1, 0},
                                      qartore::core::Box3i{{0, 0, 0}, {2, 1, 1}});
    if (!added) qartore::core::fatal("the page cannot take another node");
    nodes.push_back(*added);
  }
  if (!app.sync_and_render(editor_types(), 200, 60)) qartore::core::fatal("the first editor frame failed");
  (void)app.ensure_panel_content(editor_types(), app.shell.find_by_name("editor.canvas_panel").value(),
                                 qarto::editor::canvas_type(), "editor.canvas");
  app.document.set_selection({nodes[0], nodes[1], nodes[2]});
  if (!app.document.begin_transaction()) qartore::core::fatal("the drag's transaction does not open");
  app.canvas_drag = qarto::editor::CanvasDrag{app.selected_move_starts(), nodes[0], {0, 0}, {0, 0}, {}, {}, 255};
  std::int32_t step = 0;
  for (auto _ : state) {
    step = (step + 1) % 64;
    auto updated = app.update_canvas_drag(editor_types(), {step, step / 2});
    if (!updated) state.SkipWithError("the update failed");
  }
  state.counters["page_nodes"] = static_cast<double>(scene.descendants(page).size());
}
BENCHMARK(BM_CanvasDragUpdate2000)->Unit(benchmark::kMicrosecond);

}  // namespace

// The asset tree's rows over 1,000 asset paths while a search filters them:
// they are rebuilt for every frame and every action, so one build must take
// under a hundredth of a 60 fps frame (167 µs) on one core. The listing mixes
// sprite frames with their colour-mode files, textures with layers, sounds
// and documents, as a grown game's table does.
namespace {

void BM_AssetRowsWithSearch(benchmark::State& state) {
  auto app = editor_bench::load_editor();
  app.assets.clear();
  const char* const poses[] = {"idle", "walk", "turn", "hiss", "sleep"};
  const char* const sides[] = {"left", "right", "up", "down"};
  for (int creature = 0; app.assets.size() < 1000; ++creature) {
    for (const char* pose : poses) {
      for (const char* side : sides) {
        const std::string stem = "sprites/critter" + std::to_string(creature) + "/" + pose + "/" + side + "/0";
        for (const char* mode : {".ans", ".256.ans", ".16.ans"}) {
          app.assets.push_back(qartore::assets::AssetPath::make(stem + mode).value());
        }
      }
    }
    app.assets.push_back(qartore::assets::AssetPath::make("audio/Critter" + std::to_string(creature) + ".ogg").value());
    app.assets.push_back(qartore::assets::AssetPath::make("scenes/level" + std::to_string(creature) + ".json").value());
  }
  std::ranges::sort(app.assets, {}, [](const qartore::assets::AssetPath& path) { return path.str(); });
  app.asset_search = "  Idle ";
  std::size_t rows = 0;
  for (auto _ : state) {
    auto built = app.asset_rows();
    rows = built.size();
    benchmark::DoNotOptimize(built);
  }
  state.counters["paths"] = static_cast<double>(app.assets.size());
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_AssetRowsWithSearch)->Unit(benchmark::kMicrosecond);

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

// ---- the Teletext workspace: the widgets' sync of every frame ----
//
// Goal: `sync_teletext_drawing` under 1/20 of a 60 fps frame (833 µs) on the
// game's own service, the cursor on a mosaic row.

#include "qarto/assets/stores.hpp"

namespace {

void BM_SyncTeletextDrawing(benchmark::State& state) {
  auto app = editor_bench::load_editor();
  const auto store = qarto::assets::development_asset_store();
  if (auto opened = app.load_teletext_asset(store, "teletext/qarto.json"); !opened) {
    qartore::core::fatal("the game's service does not open: " + opened.error());
  }
  app.active_workspace = static_cast<std::uint32_t>(qarto::editor::Workspace::Teletext);
  app.teletext.cursor = {12, 5};
  if (!app.sync_and_render(editor_bench::editor_types(), 120, 40)) qartore::core::fatal("no editor frame");
  for (auto _ : state) {
    auto synced = app.sync_teletext_drawing(editor_bench::editor_types());
    benchmark::DoNotOptimize(synced);
  }
}

BENCHMARK(BM_SyncTeletextDrawing)->Unit(benchmark::kMicrosecond);

}  // namespace

// The teletext request interface on the service shipped with the game: an
// "inspect" of the whole page and a batch of 100 raw edits, each under a
// tenth of a 60 fps frame (1.67 ms) on one core, so a driving program never
// holds up the frame its requests run in; and a page snapshot, reported only
// (it builds its fonts every time and is meant for occasional use).
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "qartore/authoring/teletext.hpp"

namespace {

qarto::editor::TeletextRequest teletext_request(std::string command) {
  qarto::editor::TeletextRequest request;
  request.command = std::move(command);
  return request;
}

struct TeletextApiBench {
  qartore::assets::OverlayAssetStore store = qarto::assets::development_asset_store();
  EditorApp app = editor_bench::load_editor();
  std::uint64_t sent = 0;

  TeletextApiBench() {
    auto open = teletext_request("open");
    open.request_id = "open";
    open.path = "teletext/qarto.tti";
    const auto answer = app.teletext_api(editor_types(), store, open);
    if (!answer.find("ok")->as_bool()) qartore::core::fatal("the teletext service does not open");
  }
  // A request of its own id each time: a repeated id would be a replay.
  qartore::json::Value ask(qarto::editor::TeletextRequest request) {
    request.request_id = std::to_string(++sent);
    return app.teletext_api(editor_types(), store, std::move(request));
  }
};

void BM_TeletextInspectWholePage(benchmark::State& state) {
  TeletextApiBench bench;
  std::uint64_t sent = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // As the socket hands it over: a line in, a line out.
    const std::string answer = bench.app.answer_teletext_line(
        editor_types(), bench.store, fmt::format(R"({{"request_id":"inspect {}","command":"inspect"}})", ++sent));
    if (!answer.starts_with(R"({"data")")) state.SkipWithError("inspect failed");
    bytes = answer.size();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_TeletextInspectWholePage)->Unit(benchmark::kMicrosecond);

void BM_TeletextBatch100(benchmark::State& state) {
  TeletextApiBench bench;
  auto batch = teletext_request("batch");
  batch.page = fmt::format("{:X}", bench.app.teletext.model->service.pages.front().code.value_or(0x100));
  batch.subpage = "0";
  std::uint8_t byte = 'a';
  for (auto _ : state) {
    // Every batch changes its cells, so each one is a step of the history.
    byte = byte == 'a' ? 'b' : 'a';
    batch.operations.clear();
    for (std::size_t i = 0; i < 100; ++i) {
      batch.operations.push_back({qartore::authoring::TeletextOperation::Raw{i % 40, 5 + i / 40, byte}});
    }
    batch.document_id = bench.app.teletext.document_id;
    batch.expected_version = bench.app.teletext.version;
    auto answer = bench.ask(batch);
    if (!answer.find("ok")->as_bool()) state.SkipWithError("the batch was refused");
    benchmark::DoNotOptimize(answer);
  }
  state.counters["operations"] = benchmark::Counter(100.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TeletextBatch100)->Unit(benchmark::kMicrosecond);

void BM_TeletextPageSnapshot(benchmark::State& state) {
  TeletextApiBench bench;
  const auto target = std::filesystem::temp_directory_path() / fmt::format("qarto-bench-snapshot-{}.png", ::getpid());
  auto snapshot = teletext_request("snapshot");
  snapshot.path = target.string();
  for (auto _ : state) {
    auto answer = bench.ask(snapshot);
    if (!answer.find("ok")->as_bool()) state.SkipWithError("the snapshot failed");
    benchmark::DoNotOptimize(answer);
  }
  std::filesystem::remove(target);
}

BENCHMARK(BM_TeletextPageSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace
