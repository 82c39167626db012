// The teletext screen's work per frame on a generated service of 170 records
// (103 pages, some with up to eight subpages) with the standard header and
// nine templates: one carousel tick, and the viewer's drawing (service read
// and parsed, page prepared, headers written, rendered), also its parts.
// Goal: tick plus drawing under 1/10 of a 60 fps frame (1.67 ms) on one core.
//
// The viewer's composite sync over an unchanged viewer reports the store's
// reads and the heap allocations per pass: both should be 0.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include "bench/allocation_counter.hpp"
#include "qartore/gui/register.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/teletext/broadcaster.hpp"
#include "qartore/teletext/markers.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/page_render.hpp"
#include "qartore/teletext/tti.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "qartore/teletext/viewer/register.hpp"
#include "qartore/teletext/viewer/render.hpp"
#include "qartore/teletext/viewer/templates.hpp"
#include "tests/qartore/render/memory_store.hpp"

using namespace qartore;

namespace {

constexpr std::string_view kTemplates[] = {"DEBUG_ROWS", "DEBUG_UNLOCK_ROWS", "FPS", "MASTER", "MUSIC",
                                           "SFX",        "NAME",              "PAL", "RESET"};

// 103 page numbers from 100 on; every fifth page has subpages, 170 records in all.
std::string generated_service() {
  std::string text;
  int records = 0;
  for (int n = 0; n < 103; ++n) {
    const int number = 100 + n * 7;
    // 170 - (103 - n) is the most records that may exist before page n if each page still to come
    // is to get one. Pages 0, 5, ... 40 get eight subpages; at n = 45 there are 108 records and
    // the limit is 112, so min(8, 112 - 108 + 1) gives 5. That makes 113, and the 57 pages left
    // bring it to exactly 170.
    const int subpages = n % 5 == 0 && records < 170 - (103 - n) ? std::min(8, 170 - (103 - n) - records + 1) : 1;
    for (int s = 1; s <= subpages; ++s, ++records) {
      text += fmt::format("PN,{}{:02}\nSC,{:04}\n", number, s, s);
      // The literals are split after \x1B because a hex escape takes in every hex digit that
      // follows: "\x1BE" would be read as one longer escape, not as escape and E. Letters A to F
      // need the split.
      text += "OL,0,        \x1B" "EQARTO\x1B" "G _PN _DATE____  \x1B" "C_TIME___\n";
      text += fmt::format("OL,1,\x1B" "A\x1B" "]\x1B" "G PAGE {} OF THE SNAKE NEWS \x1B" "\\\n", number);
      for (int r = 2; r < 22; ++r) {
        // The modulo keeps the page referred to within 100 to 899, so it has three digits: row 2
        // of page 107 gives 100 + 109 = 209.
        text += fmt::format("OL,{},\x1B" "Fline {} of page {}, see {} \x1B" "Rj5j5\x1B" "Hflash\n", r, r, number,
                            100 + (number + r) % 800);
      }
      // Since n is a multiple of 3 here, n % 9 is 0, 3 or 6, so the pages name just DEBUG_ROWS,
      // MASTER and NAME. The other six templates are only in the manifest.
      if (n % 3 == 0) text += fmt::format("OL,22,\x1B" "G_{}____________ _TIME\n", kTemplates[n % 9]);
      text += "OL,24,\x1B" "A\x1B" "]red \x1B" "B\x1B" "]green \x1B" "C\x1B" "]yellow \x1B" "F\x1B" "]cyan\x1B" "\\\n";
      text += "FL,100,200,300,400,8FF,100\n";
    }
  }
  return text;
}

// The members are initialised in the order they are declared, and the service is parsed from the
// text, so the text must stay above it.
struct Fixture {
  std::string text = generated_service();
  teletext::TeletextService service = teletext::parse_tti(text).value();
  teletext::TeletextManifest manifest = [] {
    auto m = teletext::TeletextManifest::for_source("teletext/bench.tti", 2000, 100);
    for (const auto name : kTemplates) m.templates.emplace(std::string(name), scene::SerializedNode{});
    return m;
  }();
  std::vector<std::string> channels{"QARTO", "QART", "QAR"};
};

// Built on the first call and shared from then on. The benchmarks call it before their loops, so
// generating and parsing the service is not timed there.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_CarouselTick(benchmark::State& state) {
  const auto& f = fixture();
  // Skipping before the loop makes it run no iterations. The count also matters to the benchmarks
  // below, which index pages 42 and 100 directly.
  if (f.service.pages.size() != 170) state.SkipWithError("the generated service is not 170 records");
  // The clock returns a constant, so runs do not differ by the time of day. The broadcaster lives
  // outside the loop, so its state carries on from tick to tick.
  teletext::Broadcaster broadcaster{[] { return std::uint64_t{1796565909}; }};
  for (auto _ : state) benchmark::DoNotOptimize(broadcaster.tick(1.0 / 60.0, f.service, f.manifest));
}
BENCHMARK(BM_CarouselTick)->Unit(benchmark::kMicrosecond);

// What the viewer does each time it draws: parse, find, prepare, patch, render.
void BM_DrawPageFromText(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    // Parsed anew in each iteration on purpose, as part of the cost measured. The page pointers
    // below point into this service, so it has to outlive their use.
    const auto service = teletext::parse_tti(f.text).value();
    const auto* page = teletext::find_page_or_first(service, 0x800, 0);
    if (!page) page = &service.pages[100];
    auto prepared = teletext::prepare_template_page(*page, f.manifest, 1796565909, f.channels);
    teletext::apply_decoder_header(prepared.page, 0x800);
    // A second page is prepared in full as the source for the header patch, so an iteration pays
    // for two preparations and one rendering. Both header steps change the prepared page and so
    // come before it is rendered.
    const auto* received = &service.pages[42];
    auto shown = teletext::prepare_template_page(*received, f.manifest, 1796565909, f.channels);
    teletext::patch_received_page_header(prepared.page, shown.page);
    benchmark::DoNotOptimize(teletext::render_page(prepared.page, false, 0.25F));
  }
}
BENCHMARK(BM_DrawPageFromText)->Unit(benchmark::kMicrosecond);

// Renders a page straight from the shared service, without template preparation or headers, to
// show the share of render_page alone in the drawing above.
void BM_RenderPreparedPage(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(teletext::render_page(f.service.pages[100], false, 0.25F));
}
BENCHMARK(BM_RenderPreparedPage)->Unit(benchmark::kMicrosecond);

// A viewer over the generated service and a manifest whose templates are
// plain areas, with the store it reads from.
struct ViewerSetup {
  // Not owned: the store belongs to the resources once the constructor has moved it there. The
  // pointer is kept so that the read count stays within reach.
  cache_test::MemoryStore* store = nullptr;
  std::shared_ptr<resources::RenderResources> resources;
  scene::TypeRegistry registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  scene::Scene scene;
  core::NodeId viewer;

  ViewerSetup() {
    auto files = std::make_unique<cache_test::MemoryStore>();
    store = files.get();
    store->add("teletext/bench.tti", fixture().text);
    std::string manifest = R"({"source": "teletext/bench.tti", "templates": {)";
    for (std::size_t i = 0; i < std::size(kTemplates); ++i) {
      if (i > 0) manifest += ", ";
      // Doubled braces are fmt's escape for single ones, so an entry comes out as "FPS":
      // {"node_type": "scene.node"}. The "}}" added after the loop is not formatted and closes two
      // objects, the templates and the manifest.
      manifest += fmt::format(R"("{}": {{"node_type": "scene.node"}})", kTemplates[i]);
    }
    store->add("teletext/bench.json", manifest + "}}");
    store->set_version(core::ContentVersion::fresh());
    resources = std::make_shared<resources::RenderResources>(std::move(files), render::OutputColorMode::Truecolor);
    teletext::TeletextOptions options;
    options.manifest = "teletext/bench.json";
    options.channel_names = fixture().channels;
    options.clock = [] { return std::uint64_t{1796565909}; };
    // The same options go into the resources here and to the type registration below, so both hold
    // the same manifest path, channels and clock.
    resources->insert_config(options);
    (void)gui::register_gui_types_with_options(registry, {});
    (void)teletext::viewer::register_teletext_types_with_options(registry, options);
    registry.set_resources(resources);
    // The teletext types must be registered by now, because the specs are read through the
    // looked-up node type.
    viewer = *scene.add_typed_node(scene.root(), teletext::viewer::teletext_type(), {}, {{0, 0, 0}, {80, 25, 1}},
                                   registry.node_type(teletext::viewer::teletext_type())->specs);
    (void)scene.node_mut(viewer)->set_attribute(teletext::viewer::attr_teletext_page(), attributes::AttributeValue(107));
    (void)scene.node_mut(viewer)->set_attribute(teletext::viewer::attr_teletext_received_page(),
                                                attributes::AttributeValue(0x800));
  }
};

void BM_ViewerRender(benchmark::State& state) {
  ViewerSetup setup;
  renderer::RenderContext context = setup.registry.render_context();
  context.time = 0.25F;
  // One draw before timing, so that a viewer that draws nothing is reported as an error and not as
  // a very fast result.
  if (!teletext::viewer::render_teletext(*setup.scene.node(setup.viewer), context)) {
    state.SkipWithError("the viewer draws nothing");
  }
  for (auto _ : state) benchmark::DoNotOptimize(teletext::viewer::render_teletext(*setup.scene.node(setup.viewer), context));
}
BENCHMARK(BM_ViewerRender)->Unit(benchmark::kMicrosecond);

void BM_TickAndViewerRender(benchmark::State& state) {
  ViewerSetup setup;
  const auto& f = fixture();
  teletext::Broadcaster broadcaster{[] { return std::uint64_t{1796565909}; }};
  renderer::RenderContext context = setup.registry.render_context();
  for (auto _ : state) {
    // The tick's result is discarded and the viewer's attributes are not touched, so this times
    // the two costs together while the viewer keeps drawing the same page.
    benchmark::DoNotOptimize(broadcaster.tick(1.0 / 60.0, f.service, f.manifest));
    benchmark::DoNotOptimize(teletext::viewer::render_teletext(*setup.scene.node(setup.viewer), context));
  }
}
BENCHMARK(BM_TickAndViewerRender)->Unit(benchmark::kMicrosecond);

// The viewer's composite-sync hook as the composite pass calls it; the pass
// itself adds one allocation of its own (the list of node ids it walks).
void BM_CompositeSyncUnchanged(benchmark::State& state) {
  ViewerSetup setup;
  // The first sync does the one-time work. The read and allocation counts are taken after it, and
  // nothing in the loop sets an attribute, so the passes measured find the viewer unchanged.
  if (!scene::sync_composites(setup.scene, setup.registry)) state.SkipWithError("the first sync failed");
  const int reads = setup.store->reads;
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(teletext::viewer::sync_teletext_templates(setup.scene, setup.viewer, setup.registry));
  }
  const auto per_pass = [&](double n) { return n / static_cast<double>(state.iterations()); };
  state.counters["allocations_per_pass"] = per_pass(static_cast<double>(bench_support::allocation_count() - before));
  // The total over the run, not per pass, so even one read in a long run is visible.
  state.counters["asset_reads"] = static_cast<double>(setup.store->reads - reads);
}
BENCHMARK(BM_CompositeSyncUnchanged);

}  // namespace
