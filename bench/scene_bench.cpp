// The scene graph's hot paths: writes of unchanged attribute values (which
// must neither count nor allocate), attribute reads by id, name look-ups with and without a
// structural change in between, picking on a 10,000-node tree, and building
// such a tree.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/allocation_counter.hpp"
#include "qartore/scene/graph.hpp"

namespace {

using namespace qartore::scene;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::EditorHint;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec3i;

// A registered type's list, copied into each node as a loader does.
const std::vector<AttributeSpec>& widget_specs() {
  static const std::vector<AttributeSpec> specs = [] {
    std::vector<AttributeSpec> list;
    for (int i = 0; i < 12; ++i) {
      list.push_back({AttributeId("widget.value_" + std::to_string(i)), "value", KindIndex::Int,
                      AttributeValue(std::int32_t{i}), EditorHint::plain(), 0});
    }
    return list;
  }();
  return specs;
}

// 100 rows of 99 cells under the root: 10,000 nodes, each cell 2 x 1, named.
Scene grid_scene() {
  Scene scene;
  for (int row = 0; row < 100; ++row) {
    const NodeId line = scene.add_node(scene.root(), {0, row, 0}, Box3i{{}, {198, 1, 1}}).value();
    for (int column = 0; column < 99; ++column) {
      const NodeId cell =
          scene.add_typed_node(line, NodeTypeId("widget.cell"), {column * 2, 0, 0}, Box3i{{}, {2, 1, 1}},
                               widget_specs())
              .value();
      (void)scene.node_mut(cell)->set_attribute(
          attr_node_name(), AttributeValue::string("cell " + std::to_string(row) + "/" + std::to_string(column)));
    }
  }
  return scene;
}

void BM_EqualAttributeWrites(benchmark::State& state) {
  Scene scene;
  const NodeId id =
      scene.add_typed_node(scene.root(), NodeTypeId("widget.cell"), {}, Box3i{}, widget_specs()).value();
  SceneNode& node = *scene.node_mut(id);
  const AttributeId declared("widget.value_11");
  const AttributeId name = attr_node_name();
  const AttributeId position = attr_local_position();
  const AttributeId flip = attr_render_flip_x();
  (void)node.set_attribute(name, AttributeValue::string("short name"));
  const std::uint64_t content = scene.content_version();
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(node.set_attribute(declared, AttributeValue(std::int32_t{11})));
    benchmark::DoNotOptimize(node.set_attribute(name, AttributeValue::string("short name")));
    benchmark::DoNotOptimize(node.set_attribute(position, AttributeValue(Vec3i{})));
    benchmark::DoNotOptimize(node.set_attribute(flip, AttributeValue(false)));
  }
  const double writes = static_cast<double>(state.iterations()) * 4.0;
  state.counters["allocs_per_write"] = static_cast<double>(bench_support::allocation_count() - before) / writes;
  state.counters["counter_moves"] = static_cast<double>(scene.content_version() - content);
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_EqualAttributeWrites);

// A type whose ids share long prefixes, as the game's do ("snake.*"), so that
// reads compare keys that agree on their first bytes.
const std::vector<AttributeSpec>& snake_like_specs() {
  static const std::vector<AttributeSpec> specs = [] {
    std::vector<AttributeSpec> list;
    for (const char* id : {"snake.length", "snake.lives", "snake.eating", "snake.eaten", "snake.growth_limit",
                           "snake.speed", "snake.state", "snake.width", "sim.position", "sim.velocity",
                           "snake.accessories.hat", "snake.accessories.scarf"}) {
      list.push_back({AttributeId(id), "value", KindIndex::Int, AttributeValue(std::int32_t{1}), EditorHint::plain(), 0});
    }
    return list;
  }();
  return specs;
}

// Reads of stored, typed and core attributes by id on one node, the mix the
// simulation's passes make for every actor each step.
void BM_AttributeLookup(benchmark::State& state) {
  Scene scene;
  const NodeId id =
      scene.add_typed_node(scene.root(), NodeTypeId("game.snake"), {}, Box3i{}, snake_like_specs()).value();
  (void)scene.node_mut(id)->set_attribute(attr_node_name(), AttributeValue::string("player"));
  const SceneNode& node = *scene.node(id);
  std::vector<AttributeId> ids;
  for (const AttributeSpec& spec : snake_like_specs()) ids.push_back(spec.id);
  ids.push_back(AttributeId("snake.absent"));
  const AttributeId name = attr_node_name();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const AttributeId& attr : ids) {
      sum += node.stored_attribute(attr) != nullptr;
      sum += node.attr_int(attr, 0);
    }
    sum += static_cast<std::int64_t>(node.attr_str(name, "").size());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(2 * ids.size() + 1));
}
BENCHMARK(BM_AttributeLookup);

void BM_FindByNameUnchanged(benchmark::State& state) {
  const Scene scene = grid_scene();
  int i = 0;
  for (auto _ : state) {
    const std::string name = "cell " + std::to_string(i % 100) + "/" + std::to_string(i % 99);
    benchmark::DoNotOptimize(scene.find_by_name(name));
    ++i;
  }
}
BENCHMARK(BM_FindByNameUnchanged);

// Every look-up follows an add and a removal, so the index is rebuilt each time.
void BM_FindByNameAfterStructuralChange(benchmark::State& state) {
  Scene scene = grid_scene();
  for (auto _ : state) {
    const NodeId id = scene.add_node(scene.root(), {}, Box3i{}).value();
    (void)scene.remove_node_subtree(id);
    benchmark::DoNotOptimize(scene.find_by_name("cell 50/50"));
  }
}
BENCHMARK(BM_FindByNameAfterStructuralChange)->Unit(benchmark::kMicrosecond);

void BM_PickAt10000Nodes(benchmark::State& state) {
  const Scene scene = grid_scene();
  std::int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.pick_at((i * 37) % 200, (i * 13) % 101));
    ++i;
  }
}
BENCHMARK(BM_PickAt10000Nodes)->Unit(benchmark::kMicrosecond);

void BM_Build10000Nodes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(grid_scene());
}
BENCHMARK(BM_Build10000Nodes)->Unit(benchmark::kMillisecond);

}  // namespace
