// The open scene document as the editor drives it, on a generated document
// of 5,000 nodes and on the game's own "game/main.json" (3,499 nodes): one
// recorded command must fit in a 60 fps frame (16.7 ms), an undo (rebuild
// and instance expansion) in two, the tree rows in a twentieth of one
// (0.83 ms); a full history of 100 steps on "game/main.json" must hold at
// most 64 MiB ("history_MiB").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/allocation_counter.hpp"
#include "qarto/assets/stores.hpp"
#include "qarto/editor/document.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/scene/document.hpp"

namespace {

using qarto::editor::EditorDocument;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::scene::SceneCommand;
using qartore::scene::SerializedNode;
using qartore::scene::SerializedScene;

const qartore::scene::TypeRegistry& registry() {
  static const qartore::scene::TypeRegistry built = [] {
    qarto::game_resources::install();
    auto full = qarto::registry::full_registry();
    if (!full) qartore::core::fatal("the game's registry does not build");
    return std::move(*full);
  }();
  return built;
}

// 50 groups of 88 named nodes, every eighth with a child of its own: 5,001
// nodes, all of them listed as tree rows.
SerializedScene generated_document() {
  std::vector<SerializedNode> groups;
  for (int g = 0; g < 50; ++g) {
    std::vector<SerializedNode> nodes;
    for (int n = 0; n < 88; ++n) {
      SerializedNode node(NodeTypeId("scene.node"));
      node.set(AttributeId("node.name"), AttributeValue::string("node." + std::to_string(g) + "." + std::to_string(n)));
      node.set(AttributeId("node.local_position"), AttributeValue(qartore::core::Vec3i{n, g, 0}));
      if (n % 8 == 0) node.children.emplace_back(NodeTypeId("scene.node"));
      nodes.push_back(std::move(node));
    }
    SerializedNode group(NodeTypeId("scene.node"), {}, std::move(nodes));
    group.set(AttributeId("node.name"), AttributeValue::string("group." + std::to_string(g)));
    groups.push_back(std::move(group));
  }
  return SerializedScene{SerializedNode(NodeTypeId("scene.root"), {}, std::move(groups))};
}

// The document opened as the editor opens it, from a store holding it.
EditorDocument open_document(bool main_scene) {
  const auto built_in = qarto::assets::default_asset_store();
  if (main_scene) {
    auto document = EditorDocument::load_asset(registry(), built_in,
                                               qartore::assets::AssetPath::make("game/main.json").value());
    if (!document) qartore::core::fatal("game/main.json does not open: " + document.error().debug());
    return std::move(*document);
  }
  const SerializedScene source = generated_document();
  EditorDocument document;
  document.scene = qartore::scene::from_serialized(registry(), source).value();
  document.saved_scene = source;
  return document;
}

// A node whose position the benchmarks move: the last authored node.
NodeId moved_node(const EditorDocument& document) {
  NodeId last = document.scene.root();
  for (const auto& [id, node] : document.scene.nodes()) {
    if (!node.internal()) last = id;
  }
  return last;
}

SceneCommand nudge(NodeId node, std::int32_t x) {
  return SceneCommand::SetAttribute{node, AttributeId("node.local_position"), AttributeValue(qartore::core::Vec3i{x, 1, 0})};
}

void BM_RecordCommand(benchmark::State& state, bool main_scene) {
  EditorDocument document = open_document(main_scene);
  const NodeId node = moved_node(document);
  qartore::scene::SceneRuntime events;
  std::int32_t x = 0;
  for (auto _ : state) {
    if (!document.apply_command_with_registry(nudge(node, ++x % 50), registry(), events)) {
      state.SkipWithError("the command failed");
    }
  }
}

void BM_UndoRedo(benchmark::State& state, bool main_scene) {
  EditorDocument document = open_document(main_scene);
  qartore::scene::SceneRuntime events;
  if (!document.apply_command(nudge(moved_node(document), 7), events)) state.SkipWithError("the command failed");
  document.select_node(moved_node(document));
  for (auto _ : state) {
    if (!document.undo(registry()).value_or(false) || !document.redo(registry()).value_or(false)) {
      state.SkipWithError("undo or redo failed");
    }
  }
  // Each iteration is two steps; this is the time of one.
  state.counters["step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The page tree and the node tree of every page, all expanded: more than
// the editor ever lists at once.
void BM_TreeRows(benchmark::State& state, bool main_scene) {
  const EditorDocument document = open_document(main_scene);
  const auto nothing_collapsed = [](NodeId) { return false; };
  const auto pages = document.scene.nodes_of_type(NodeTypeId("scene.page"));
  std::size_t rows = 0;
  for (auto _ : state) {
    auto listed = document.tree_rows(nothing_collapsed);
    for (const NodeId page : pages) document.push_tree_rows(page, 0, nothing_collapsed, listed);
    rows = listed.size();
    benchmark::DoNotOptimize(listed);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// What 100 recorded steps on the game's document hold beyond the document itself.
void BM_FullHistoryMemory(benchmark::State& state) {
  for (auto _ : state) {
    EditorDocument document = open_document(true);
    const NodeId node = moved_node(document);
    qartore::scene::SceneRuntime events;
    const std::int64_t before = bench_support::bytes_in_use();
    for (std::int32_t step = 0; step < 100; ++step) {
      if (!document.apply_command(nudge(node, step), events)) state.SkipWithError("the command failed");
    }
    const std::int64_t held = bench_support::bytes_in_use() - before;
    state.counters["history_MiB"] = static_cast<double>(held) / (1024.0 * 1024.0);
    state.counters["steps"] = static_cast<double>(document.history.undo_stack.size());
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_RecordCommand, generated_5000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordCommand, main_json, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UndoRedo, generated_5000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UndoRedo, main_json, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TreeRows, generated_5000, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TreeRows, main_json, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullHistoryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
