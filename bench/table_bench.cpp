// The table pieces drawn at 240 × 70 cells by their render hooks: a cube
// die, a domino, a counter and a stack of 32, a backgammon board and a
// ten of hearts; goal under 1/10 of a 60 fps frame (1667 µs) each, on one
// core. Then four crowned 16 × 12 court cards (two kings, two queens) drawn
// through the renderer for a new beat every frame, so that every portrait is
// redrawn with its crown: goal under 1/20 (833 µs).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qarto/accessory/accessory.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "qartore/table/backgammon_board.hpp"
#include "qartore/table/card.hpp"
#include "qartore/table/counter.hpp"
#include "qartore/table/die.hpp"
#include "qartore/table/domino.hpp"
#include "qartore/table/table.hpp"

namespace {

using namespace qartore;
using attributes::AttributeValue;
using core::NodeId;

// One piece of the type at 240 × 70, with the attributes given.
struct LonePiece {
  scene::TypeRegistry registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  scene::Scene scene;
  NodeId id;

  LonePiece(const attributes::NodeTypeId& type, std::vector<std::pair<attributes::AttributeId, AttributeValue>> values) {
    (void)table::register_table_types_with_options(registry, {});
    id = *scene.add_typed_node(scene.root(), type, {0, 0, 0}, {{0, 0, 0}, {240, 70, 1}}, registry.node_type(type)->specs);
    for (auto& [attr, value] : values) (void)scene.node_mut(id)->set_attribute(attr, std::move(value));
  }
  void run(benchmark::State& state) const {
    const scene::RenderHook render = registry.node_type(scene.node(id)->node_type())->render;
    for (auto _ : state) benchmark::DoNotOptimize(render(*scene.node(id), {}));
  }
};

void BM_DieCubeAt240x70(benchmark::State& state) {
  LonePiece(table::die::die_type(), {{table::die::attr_die_value(), AttributeValue(5)}}).run(state);
}
BENCHMARK(BM_DieCubeAt240x70)->Unit(benchmark::kMicrosecond);

void BM_DominoAt240x70(benchmark::State& state) {
  LonePiece(table::domino::domino_type(), {}).run(state);
}
BENCHMARK(BM_DominoAt240x70)->Unit(benchmark::kMicrosecond);

void BM_CounterAt240x70(benchmark::State& state) {
  LonePiece(table::counter::counter_type(), {}).run(state);
}
BENCHMARK(BM_CounterAt240x70)->Unit(benchmark::kMicrosecond);

void BM_CounterStack32At240x70(benchmark::State& state) {
  LonePiece(table::counter::counter_type(), {{table::counter::attr_counter_stack(), AttributeValue(32)}}).run(state);
}
BENCHMARK(BM_CounterStack32At240x70)->Unit(benchmark::kMicrosecond);

void BM_BackgammonBoardAt240x70(benchmark::State& state) {
  LonePiece(table::backgammon_board::backgammon_board_type(), {}).run(state);
}
BENCHMARK(BM_BackgammonBoardAt240x70)->Unit(benchmark::kMicrosecond);

void BM_CardAt240x70(benchmark::State& state) {
  LonePiece(table::card_type(), {{table::attr_card_rank(), AttributeValue::string("10")},
                                 {table::attr_card_suit(), AttributeValue::string("hearts")}})
      .run(state);
}
BENCHMARK(BM_CardAt240x70)->Unit(benchmark::kMicrosecond);

// Four crowned court cards side by side, synced once.
struct CourtRow {
  scene::TypeRegistry registry;
  scene::Scene scene;

  CourtRow() : registry((qarto::game_resources::install(), std::move(*qarto::registry::full_registry()))) {
    const char* ranks[] = {"king", "queen", "king", "queen"};
    const char* suits[] = {"hearts", "spades", "clubs", "diamonds"};
    const auto type = table::card_type();
    for (int i = 0; i < 4; ++i) {
      const NodeId card = *scene.add_typed_node(scene.root(), type, {i * 17, 0, 0}, {{0, 0, 0}, {16, 12, 1}},
                                                registry.node_type(type)->specs);
      auto* node = scene.node_mut(card);
      (void)node->set_attribute(table::attr_card_rank(), AttributeValue::string(ranks[i]));
      (void)node->set_attribute(table::attr_card_suit(), AttributeValue::string(suits[i]));
      const std::string crown = i % 2 == 0 ? "accessories/king-crown.json" : "accessories/queen-crown.json";
      (void)node->set_attribute(qarto::accessory::attr_snake_accessories(),
                                AttributeValue::list(attributes::KindIndex::String, {AttributeValue::string(crown)}));
    }
    (void)scene::sync_composites(scene, registry);
  }
  void frame(renderer::Renderer& r, std::uint64_t beat) {
    r.begin_frame();
    renderer::RenderContext context;
    context.resources = registry.resources().get();
    context.beat = beat;
    benchmark::DoNotOptimize(r.render_scene(scene, registry, scene.root(), 68, 12, [&](NodeId) { return context; }));
    r.end_frame();
  }
};

void BM_FourCrownedCourtCardsNewBeat(benchmark::State& state) {
  CourtRow row;
  renderer::Renderer r;
  std::uint64_t beat = 0;
  row.frame(r, beat);
  for (auto _ : state) row.frame(r, ++beat);
}
BENCHMARK(BM_FourCrownedCourtCardsNewBeat)->Unit(benchmark::kMicrosecond);

}  // namespace
