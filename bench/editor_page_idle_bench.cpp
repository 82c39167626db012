// The Page workspace as a person leaves it, at 160 × 50 and the program's 30
// frames a second, on the game's "game/main.json" (774 nodes) and on the
// same document grown by a page "crowd" of 5,000 and 20,000 nodes (groups
// of 49 labels): 800, 5,800 and 20,800 nodes.
//
//   Idle, Edit       the page "shell.attract.full" shown (it animates),
//                    "logo.snake" selected; the edit sets its speed
//   BigIdle, BigEdit the page "crowd" shown and one of its labels selected;
//                    the edit moves that label
//   BigEditUndo      the same move, undone every other frame
//
// Goals at 20,800 nodes: a frame with nothing changed costs what the shell's
// own drawing costs, whatever the document's size (0.5 ms); one edit with
// the frame that shows it, in proportion to what it touches (a 60 fps frame,
// 16.7 ms). "nodes" is the document's size, "canvas_hooks" the render hooks
// the canvas called per frame.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "bench/editor_driver.hpp"
#include "qarto/assets/stores.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/scene/document.hpp"

namespace {

using qarto::editor::EditorApp;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::scene::SerializedNode;
using qartore::scene::SerializedScene;

using editor_bench::editor_types;

constexpr std::string_view grown_path = "bench/grown.json";

// The development table with one more document: "game/main.json" with a
// last page "crowd" of `extra` nodes.
class GrownStore final : public qartore::assets::AssetStore {
 public:
  explicit GrownStore(std::int64_t extra) : text_(grown_document(extra)) {}

  std::expected<qartore::assets::AssetBytes, qartore::assets::AssetError> read(
      const qartore::assets::AssetPath& at) const override {
    if (at.str() == grown_path) return qartore::assets::AssetBytes::owned({text_.begin(), text_.end()});
    return base_.read(at);
  }
  std::expected<qartore::assets::AssetList, qartore::assets::AssetError> list_all() const override {
    return base_.list_all();
  }
  std::expected<qartore::assets::AssetList, qartore::assets::AssetError> list_prefix(
      const qartore::assets::AssetPath& prefix) const override {
    return base_.list_prefix(prefix);
  }

 private:
  std::string grown_document(std::int64_t extra) const {
    auto document = SerializedScene::load(base_, qartore::assets::AssetPath::make("game/main.json").value());
    if (!document) qartore::core::fatal("game/main.json does not read");
    SerializedNode page(NodeTypeId("scene.page"));
    page.set(AttributeId("node.name"), AttributeValue::string("crowd"));
    page.set(AttributeId("node.bounds"), AttributeValue(qartore::core::Box3i{{0, 0, 0}, {120, 40, 1}}));
    for (std::int64_t group = 0; group * 50 < extra; ++group) {
      SerializedNode holder(NodeTypeId("scene.node"));
      holder.set(AttributeId("node.name"), AttributeValue::string(fmt::format("crowd.{}", group)));
      holder.set(AttributeId("node.local_position"),
                 AttributeValue(qartore::core::Vec3i{static_cast<std::int32_t>(group % 8) * 15,
                                                     static_cast<std::int32_t>(group / 8) * 6, 0}));
      for (std::int32_t n = 0; n < 49; ++n) {
        SerializedNode label(qartore::gui::label_type());
        if (n == 0) label.set(AttributeId("node.name"), AttributeValue::string(fmt::format("crowd.{}.first", group)));
        label.set(AttributeId("gui.text"), AttributeValue::string("·"));
        label.set(AttributeId("node.local_position"), AttributeValue(qartore::core::Vec3i{(n % 10) * 1, n / 10, 0}));
        holder.children.push_back(std::move(label));
      }
      page.children.push_back(std::move(holder));
    }
    document->root.children.push_back(std::move(page));
    return document->to_json_text().value();
  }

  qartore::assets::OverlayAssetStore base_ = qarto::assets::development_asset_store();
  std::string text_;
};

std::size_t authored_nodes(const qartore::scene::Scene& scene) {
  std::size_t count = 0;
  for (const auto& [id, node] : scene.nodes()) count += node.internal() ? 0 : 1;
  return count;
}

// The editor on the Page workspace showing `page` with `selected` selected,
// drawn as the program draws it: a beat and a clock that move on.
struct PageBench {
  GrownStore store;
  EditorApp app;
  qartore::renderer::RenderContext frame = editor_types().render_context();
  qartore::core::NodeId selected;

  PageBench(std::int64_t extra, std::string_view page, std::string_view node)
      : store(extra),
        app(EditorApp::load(editor_types(), store, qartore::assets::AssetPath::make("editor/editor_shell.json").value(),
                            qartore::assets::AssetPath::make(std::string(grown_path)).value())
                .value()) {
    app.select_workspace(1);
    app.active_page = app.document.scene.find_by_name(page);
    selected = app.document.scene.find_by_name(node).value_or(app.document.scene.root());
    app.document.select_node(selected);
    for (int i = 0; i < 3; ++i) draw();
  }

  void draw() {
    ++frame.beat;
    frame.time += 1.0f / 30.0f;
    auto picture = app.sync_and_render_focused(editor_types(), 160, 50, std::nullopt, std::nullopt, true, frame);
    if (!picture) qartore::core::fatal("an editor frame failed: " + picture.error().debug());
    benchmark::DoNotOptimize(picture);
  }

  void report(benchmark::State& state, std::uint64_t hooks) const {
    state.counters["nodes"] = static_cast<double>(authored_nodes(app.document.scene));
    state.counters["canvas_hooks"] = benchmark::Counter(static_cast<double>(hooks), benchmark::Counter::kAvgIterations);
  }
};

void idle(benchmark::State& state, std::string_view page, std::string_view node) {
  PageBench bench(state.range(0), page, node);
  std::uint64_t hooks = 0;
  for (auto _ : state) {
    bench.draw();
    hooks += bench.app.canvas_renderer.counts().render_cache_misses;
  }
  bench.report(state, hooks);
}

// `edit(bench, turn)` makes one edit, which the frame after it shows.
template <typename Edit>
void edit_then_draw(benchmark::State& state, std::string_view page, std::string_view node, Edit edit) {
  PageBench bench(state.range(0), page, node);
  std::uint64_t hooks = 0;
  std::int32_t turn = 0;
  for (auto _ : state) {
    if (!edit(bench, ++turn % 2)) state.SkipWithError("the edit was refused");
    bench.draw();
    hooks += bench.app.canvas_renderer.counts().render_cache_misses;
  }
  bench.report(state, hooks);
}

void BM_PageIdleFrame(benchmark::State& state) { idle(state, "shell.attract.full", "logo.snake"); }

void BM_PageEditFrame(benchmark::State& state) {
  edit_then_draw(state, "shell.attract.full", "logo.snake", [](PageBench& bench, std::int32_t turn) {
    return bench.app.commit_attribute_value(bench.selected, AttributeId("snake.speed"), std::nullopt,
                                            AttributeValue(turn == 0 ? 9.0f : 10.0f));
  });
}

void BM_BigPageIdleFrame(benchmark::State& state) { idle(state, "crowd", "crowd.3.first"); }

void BM_BigPageEditFrame(benchmark::State& state) {
  edit_then_draw(state, "crowd", "crowd.3.first", [](PageBench& bench, std::int32_t turn) {
    return bench.app.commit_attribute_value(bench.selected, AttributeId("node.local_position"), std::nullopt,
                                            AttributeValue(qartore::core::Vec3i{turn, 0, 0}));
  });
}

// Every other turn the move is undone: one edit or one undo a frame.
void BM_BigPageEditUndoFrame(benchmark::State& state) {
  edit_then_draw(state, "crowd", "crowd.3.first", [](PageBench& bench, std::int32_t turn) {
    if (turn == 0) return bench.app.document.undo(editor_types()).value_or(false);
    return bench.app.commit_attribute_value(bench.selected, AttributeId("node.local_position"), std::nullopt,
                                            AttributeValue(qartore::core::Vec3i{1, 0, 0}));
  });
}

}  // namespace

BENCHMARK(BM_PageIdleFrame)->Arg(0)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageEditFrame)->Arg(0)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigPageIdleFrame)->Arg(0)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BigPageEditFrame)->Arg(0)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigPageEditUndoFrame)->Arg(0)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
