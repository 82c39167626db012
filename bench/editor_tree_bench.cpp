// The node tree of a page of 5,000 nodes: forming its rows, and drawing them
// into a 40 × 60 tree panel, each under a twentieth of a 60 fps frame
// (0.83 ms) on one core.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/editor_driver.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/scene/document.hpp"

namespace {

using qarto::editor::EditorApp;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::scene::SerializedNode;

using editor_bench::editor_types;

// One page of 100 named groups of 49 named nodes: 5,001 nodes below the page.
EditorApp editor_on_a_big_page() {
  EditorApp app = editor_bench::load_editor();
  std::vector<SerializedNode> groups;
  for (int g = 0; g < 100; ++g) {
    std::vector<SerializedNode> nodes;
    for (int n = 0; n < 49; ++n) {
      SerializedNode node(NodeTypeId("scene.node"));
      node.set(AttributeId("node.name"), AttributeValue::string("node." + std::to_string(g) + "." + std::to_string(n)));
      nodes.push_back(std::move(node));
    }
    // Moving the children in avoids copying 49 nodes per group. Each group counts for 1 + 49 = 50
    // nodes, so 100 groups make 5,000, and the page itself brings the total to 5,001.
    SerializedNode group(NodeTypeId("scene.node"), {}, std::move(nodes));
    group.set(AttributeId("node.name"), AttributeValue::string("group." + std::to_string(g)));
    groups.push_back(std::move(group));
  }
  SerializedNode page(NodeTypeId("scene.page"), {}, std::move(groups));
  qarto::editor::EditorDocument& document = app.document;
  // Only the scene is swapped; the shell and the rest of the loaded editor stay as they were. A
  // document that does not convert throws here, before anything is timed.
  document.scene = qartore::scene::from_serialized(
                       editor_types(), qartore::scene::SerializedScene{SerializedNode(NodeTypeId("scene.root"), {}, {page})})
                       .value();
  return app;
}

// The editor is built once, ahead of the loop, so the time covers forming the rows alone.
void BM_NodeTreeRows(benchmark::State& state) {
  const EditorApp app = editor_on_a_big_page();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto made = app.tree_rows();
    rows = made.size();
    benchmark::DoNotOptimize(made);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_RenderTreeRows(benchmark::State& state) {
  EditorApp app = editor_on_a_big_page();
  const auto tree = app.add_shell_node(editor_types(), app.shell.root(), qarto::editor::tree_type()).value();
  // Origin first, then size: 40 columns by 60 rows, one cell deep.
  app.shell.node_mut(tree)->set_bounds({{0, 0, 0}, {40, 60, 1}});
  // Formed once and reused, which keeps the cost of listing out of the drawing time.
  const auto rows = app.tree_rows();
  for (auto _ : state) {
    auto drawn = app.render_tree_rows(tree, rows);
    if (!drawn) state.SkipWithError("the rows were not drawn");
    benchmark::DoNotOptimize(drawn);
  }
}

// Reported in microseconds, so the goal of 0.83 ms reads as about 830.
BENCHMARK(BM_NodeTreeRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderTreeRows)->Unit(benchmark::kMicrosecond);

}  // namespace
