// The teletext screen's work per frame on a generated service of 170 records
// (103 pages, some with up to eight subpages) with the standard header and
// nine templates: one carousel tick, and the page drawn as the viewer draws it
// (service parsed from its text, page prepared, headers written, rendered).
// Goal: tick plus drawing under 1/10 of a 60 fps frame (1.67 ms) on one core.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include "qartore/teletext/broadcaster.hpp"
#include "qartore/teletext/markers.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/page_render.hpp"
#include "qartore/teletext/tti.hpp"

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
    const int subpages = n % 5 == 0 && records < 170 - (103 - n) ? std::min(8, 170 - (103 - n) - records + 1) : 1;
    for (int s = 1; s <= subpages; ++s, ++records) {
      text += fmt::format("PN,{}{:02}\nSC,{:04}\n", number, s, s);
      text += "OL,0,        \x1B" "EQARTO\x1B" "G _PN _DATE____  \x1B" "C_TIME___\n";
      text += fmt::format("OL,1,\x1B" "A\x1B" "]\x1B" "G PAGE {} OF THE SNAKE NEWS \x1B" "\\\n", number);
      for (int r = 2; r < 22; ++r) {
        text += fmt::format("OL,{},\x1B" "Fline {} of page {}, see {} \x1B" "Rj5j5\x1B" "Hflash\n", r, r, number,
                            100 + (number + r) % 800);
      }
      if (n % 3 == 0) text += fmt::format("OL,22,\x1B" "G_{}____________ _TIME\n", kTemplates[n % 9]);
      text += "OL,24,\x1B" "A\x1B" "]red \x1B" "B\x1B" "]green \x1B" "C\x1B" "]yellow \x1B" "F\x1B" "]cyan\x1B" "\\\n";
      text += "FL,100,200,300,400,8FF,100\n";
    }
  }
  return text;
}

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

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_CarouselTick(benchmark::State& state) {
  const auto& f = fixture();
  if (f.service.pages.size() != 170) state.SkipWithError("the generated service is not 170 records");
  teletext::Broadcaster broadcaster{[] { return std::uint64_t{1796565909}; }};
  for (auto _ : state) benchmark::DoNotOptimize(broadcaster.tick(1.0 / 60.0, f.service, f.manifest));
}
BENCHMARK(BM_CarouselTick)->Unit(benchmark::kMicrosecond);

// What the viewer does each time it draws: parse, find, prepare, patch, render.
void BM_DrawPageFromText(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    const auto service = teletext::parse_tti(f.text).value();
    const auto* page = teletext::find_page_or_first(service, 0x800, 0);
    if (!page) page = &service.pages[100];
    auto prepared = teletext::prepare_template_page(*page, f.manifest, 1796565909, f.channels);
    teletext::apply_decoder_header(prepared.page, 0x800);
    const auto* received = &service.pages[42];
    auto shown = teletext::prepare_template_page(*received, f.manifest, 1796565909, f.channels);
    teletext::patch_received_page_header(prepared.page, shown.page);
    benchmark::DoNotOptimize(teletext::render_page(prepared.page, false, 0.25F));
  }
}
BENCHMARK(BM_DrawPageFromText)->Unit(benchmark::kMicrosecond);

void BM_RenderPreparedPage(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(teletext::render_page(f.service.pages[100], false, 0.25F));
}
BENCHMARK(BM_RenderPreparedPage)->Unit(benchmark::kMicrosecond);

}  // namespace
