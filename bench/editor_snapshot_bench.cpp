// One "snapshot" request of the teletext request interface, at the person's
// 160 × 50 and at the largest 320 × 120, on the editor with "game/main.json"
// open and the Teletext workspace shown, and with 20,000 more nodes on the
// document's page and the Page workspace shown (a snapshot of whatever the
// person is looking at).
//
//   Cells    what the frame's thread still does: the whole editor drawn at
//            the snapshot's size, then the person's frame at 160 × 50 again
//   Paint    what is done off the frame: the cells painted with the window's
//            fonts, encoded as a PNG and written
//   Request  the whole request answered at once, as a caller that cannot
//            wait gets it
//
// "cells" is the snapshot's size in cells, "nodes" the document's size.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/editor_driver.hpp"
#include "qarto/assets/stores.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/gui/label.hpp"

namespace {

using editor_bench::editor_types;
using qarto::editor::EditorApp;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;

struct SnapshotBench {
  qartore::assets::OverlayAssetStore store = qarto::assets::development_asset_store();
  EditorApp app = EditorApp::load(editor_types(), store,
                                  qartore::assets::AssetPath::make("editor/editor_shell.json").value(),
                                  qartore::assets::AssetPath::make("game/main.json").value())
                      .value();
  std::filesystem::path png =
      std::filesystem::temp_directory_path() / fmt::format("qarto-snapshot-bench-{}.png", ::getpid());
  std::uint64_t sent = 0;

  explicit SnapshotBench(std::int64_t extra) {
    const std::string opened = app.answer_teletext_line(
        editor_types(), store, R"({"request_id":"open","command":"open","path":"teletext/qarto.tti"})");
    if (opened.find(R"("ok":true)") == std::string::npos) qartore::core::fatal("no teletext service: " + opened);
    if (extra > 0) {
      app.select_workspace(1);
      add_crowd(extra);
    }
    draw_screen();
  }
  ~SnapshotBench() { std::filesystem::remove(png); }

  // Groups of 50 labels on the active page.
  void add_crowd(std::int64_t extra) {
    qartore::scene::SerializedNode crowd(qartore::attributes::NodeTypeId("scene.node"));
    for (std::int64_t group = 0; group * 50 < extra; ++group) {
      qartore::scene::SerializedNode holder(qartore::attributes::NodeTypeId("scene.node"));
      holder.set(AttributeId("node.local_position"),
                 AttributeValue(qartore::core::Vec3i{static_cast<std::int32_t>(group % 8) * 15,
                                                     static_cast<std::int32_t>(group / 8) * 6, 0}));
      for (std::int32_t n = 0; n < 50; ++n) {
        qartore::scene::SerializedNode label(qartore::gui::label_type());
        label.set(AttributeId("gui.text"), AttributeValue::string("·"));
        label.set(AttributeId("node.local_position"), AttributeValue(qartore::core::Vec3i{n % 10, n / 10, 0}));
        holder.children.push_back(std::move(label));
      }
      crowd.children.push_back(std::move(holder));
    }
    if (!app.add_serialized_beside_selection(editor_types(), {std::move(crowd)})) {
      qartore::core::fatal("the crowd is not added");
    }
  }

  void draw_screen() {
    auto frame = app.sync_and_render_focused(editor_types(), 160, 50, std::nullopt, std::nullopt, true,
                                             editor_types().render_context());
    if (!frame) qartore::core::fatal("a frame failed: " + frame.error().debug());
    benchmark::DoNotOptimize(frame);
  }

  qartore::render::Buffer cells(std::int32_t columns, std::int32_t rows) {
    auto drawn = app.sync_and_render(editor_types(), columns, rows);
    if (!drawn) qartore::core::fatal("a snapshot's cells failed: " + drawn.error().debug());
    return std::move(*drawn);
  }

  std::string request(std::int64_t columns, std::int64_t rows) {
    return fmt::format(R"({{"request_id":"{}","command":"snapshot","workspace_size":[{},{}],"path":"{}"}})", ++sent,
                       columns, rows, png.string());
  }

  void report(benchmark::State& state) const {
    state.counters["cells"] = static_cast<double>(state.range(0) * state.range(1));
    std::size_t nodes = 0;
    for (const auto& [id, node] : app.document.scene.nodes()) nodes += node.internal() ? 0 : 1;
    state.counters["nodes"] = static_cast<double>(nodes);
  }
};

void BM_SnapshotCells(benchmark::State& state) {
  SnapshotBench bench(state.range(2));
  for (auto _ : state) {
    auto drawn = bench.cells(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    benchmark::DoNotOptimize(drawn);
    bench.draw_screen();
  }
  bench.report(state);
}

void BM_SnapshotPaint(benchmark::State& state) {
  SnapshotBench bench(state.range(2));
  const auto columns = static_cast<std::uint32_t>(state.range(0));
  const auto rows = static_cast<std::uint32_t>(state.range(1));
  const qartore::render::Buffer drawn = bench.cells(static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows));
  for (auto _ : state) {
    auto painted = qarto::editor::paint_snapshot({drawn, columns, rows, {0, 0, columns, rows}, bench.png.string()});
    if (!painted) state.SkipWithError(painted.error().c_str());
  }
  bench.report(state);
}

void BM_SnapshotRequest(benchmark::State& state) {
  SnapshotBench bench(state.range(2));
  for (auto _ : state) {
    const std::string answer =
        bench.app.answer_teletext_line(editor_types(), bench.store, bench.request(state.range(0), state.range(1)));
    if (answer.find(R"("ok":true)") == std::string::npos) state.SkipWithError(answer.c_str());
    bench.draw_screen();
  }
  bench.report(state);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t extra : {0, 20000}) {
    b->Args({160, 50, extra});
    b->Args({320, 120, extra});
  }
  b->ArgNames({"cols", "rows", "extra"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_SnapshotCells)->Apply(sizes);
BENCHMARK(BM_SnapshotPaint)->Apply(sizes);
BENCHMARK(BM_SnapshotRequest)->Apply(sizes);
