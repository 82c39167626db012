// Drawing a 40-character line through the text entry, as titles and menu
// rows are drawn: in "future" (full width), in "smblock" (fitting), and in a
// half-block sub-cell font with auto kerning, gradient and shadow. Goal: each
// under 1/20 of a 60 fps frame (0.8 ms) on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "qarto/text/text.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/text/figlet.hpp"
#include "qartore/text/figlet_font.hpp"
#include "qartore/text/font.hpp"

using namespace qartore;

namespace {

constexpr std::string_view kLine = "QARTO snakes: 42 lives, 7 chickens! (ok)";
static_assert(kLine.size() == 40);

const text::TextStyle kStyle{std::nullopt, render::Color{20, 20, 40}, std::nullopt, render::Color{250, 200, 60}};

void draw_named(benchmark::State& state, const char* name) {
  const text::Font font = qarto::text::font_from_name(name);
  if (!qarto::text::render_text_buffer(font, kLine, kStyle)) state.SkipWithError("the font does not draw");
  for (auto _ : state) benchmark::DoNotOptimize(qarto::text::render_text_buffer(font, kLine, kStyle));
}

void BM_FutureFullWidth(benchmark::State& state) { draw_named(state, "future"); }
BENCHMARK(BM_FutureFullWidth)->Unit(benchmark::kMicrosecond);

void BM_SmblockFitting(benchmark::State& state) { draw_named(state, "smblock"); }
BENCHMARK(BM_SmblockFitting)->Unit(benchmark::kMicrosecond);

// A half-block font seven cells high (14 pixel rows), glyphs five cells wide
// drawn from a hash of the character, as large as the built-in sub-cell titles.
std::string subcell_font() {
  constexpr std::string_view kBlocks[] = {" ", "▀", "▄", "█"};
  std::string out = "tlf2a$ 7 7 8 -1 4\nkern: auto\ngap: 2\nshade: gradient\nlinegap: 1\n";
  std::u32string required;
  for (char32_t c = 0x20; c <= 0x7E; ++c) required.push_back(c);
  required += U"ÄÖÜäöüß";
  for (const char32_t c : required) {
    for (std::uint32_t r = 0; r < 7; ++r) {
      for (std::uint32_t u = 0; u < 5; ++u) {
        const std::uint32_t hash = (static_cast<std::uint32_t>(c) * 2654435761u) ^ (r * 40503u + u * 9973u);
        out += c == U' ' ? " " : kBlocks[(hash >> 13) % 4];
      }
      out += "@\n";
    }
  }
  return out;
}

void BM_SubcellGradientShadow(benchmark::State& state) {
  auto font = text::FigletFont::parse(subcell_font());
  if (!font || !font->subpixel()) {
    state.SkipWithError("the fixture font has no sub-cell part");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(font->subpixel()->render(kLine, kStyle.foreground, kStyle.shadow, std::nullopt));
  }
}
BENCHMARK(BM_SubcellGradientShadow)->Unit(benchmark::kMicrosecond);

}  // namespace
