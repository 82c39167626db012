// The effects that are drawn anew every frame, at full-screen size: static
// and the tv distort over 240×70 cells (each should take under 1/20 of a
// 60 fps frame, 0.8 ms, on one core), and a scrolly in a figlet font over a
// 240×8 banner, with the font drawn through the game's render resources.
#include <benchmark/benchmark.h>

#include <optional>

#include "qarto/effect/effect.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/text/text.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/effect/fills.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/effect/scrolly.hpp"
#include "qartore/effect/tv_distort.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/text/font.hpp"

using namespace qartore;

namespace {

struct OneNode {
  scene::TypeRegistry registry;
  scene::Scene scene;
  core::NodeId id;

  OneNode(const attributes::NodeTypeId& type, std::int32_t width, std::int32_t height) {
    registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
    (void)qarto::effect::register_effect_types(registry);
    id = *scene.add_typed_node(scene.root(), type, {}, {{0, 0, 0}, {width, height, 1}},
                               registry.node_type(type)->specs);
  }
  const scene::SceneNode& node() const { return *scene.node(id); }
};

template <typename Hook>
void run_frames(benchmark::State& state, const OneNode& one, Hook hook, resources::RenderResources* resources) {
  renderer::RenderContext context;
  context.resources = resources;
  std::int64_t frame = 0;
  for (auto _ : state) {
    // A new time each call, as the renderer asks for at every frame.
    context.time = static_cast<float>(frame++) / 60.0f;
    auto layer = hook(one.node(), context);
    benchmark::DoNotOptimize(layer);
  }
  state.SetItemsProcessed(state.iterations() * one.node().effective_bounds().size.width *
                          one.node().effective_bounds().size.height);
}

void BM_StaticFullScreen(benchmark::State& state) {
  const OneNode one(effect::effect_static_type(), 240, 70);
  run_frames(state, one, effect::render_static, nullptr);
}
BENCHMARK(BM_StaticFullScreen)->Unit(benchmark::kMicrosecond);

void BM_TvDistortFullScreen(benchmark::State& state) {
  OneNode one(effect::effect_tv_distort_type(), 240, 70);
  (void)one.scene.node_mut(one.id)->set_attribute(effect::attr_effect_roll_amplitude(), attributes::AttributeValue(0.1f));
  (void)one.scene.node_mut(one.id)->set_attribute(effect::attr_effect_roll_speed(), attributes::AttributeValue(0.5f));
  (void)one.scene.node_mut(one.id)->set_attribute(effect::attr_effect_pinch(), attributes::AttributeValue(0.2f));
  run_frames(state, one, effect::render_tv_distort, nullptr);
}
BENCHMARK(BM_TvDistortFullScreen)->Unit(benchmark::kMicrosecond);

void BM_ScrollyFigletBanner(benchmark::State& state) {
  OneNode one(effect::effect_scrolly_type(), 240, 8);
  (void)one.scene.node_mut(one.id)->set_attribute(effect::attr_effect_font(),
                                                  attributes::AttributeValue::string("future"));
  const auto resources = qarto::render::resources();
  resources->insert_font("future", qarto::text::font_from_name("future"));
  // The figure means nothing if the font fell back to one row of plain text.
  const auto drawn = resources->text(resources->font("future"), "QARTO", text::TextStyle{});
  if (!drawn || drawn->height() < 2) {
    state.SkipWithError("the figlet font did not load");
    return;
  }
  run_frames(state, one, effect::render_scrolly, resources.get());
}
BENCHMARK(BM_ScrollyFigletBanner)->Unit(benchmark::kMicrosecond);

}  // namespace
