// Mirroring a terminal-sized picture (240 × 70) of box drawing, block and
// sextant glyphs, as flipped nodes and left-facing sprites are drawn. Goal:
// under a tenth of a 60 fps frame (1.7 ms) with one buffer allocation and no
// allocation per cell ("allocations" per iteration).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/allocation_counter.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/text/transform_buffer.hpp"

using namespace qartore;

namespace {

// picture() stores x and y directly in 8-bit colour channels, so neither dimension can pass 256
// without colours repeating.
constexpr std::int32_t kWidth = 240;
constexpr std::int32_t kHeight = 70;

// Neighbouring cells differ in glyph and every cell has its own foreground colour, so no two cells
// of the source are alike. The glyph family changes every eight columns and shifts by one family
// per row. At x = 10, y = 1 the selector is (1 + 1) % 3 = 2, a sextant, and i = 73 gives mask 73 %
// 64 = 9.
render::Buffer picture() {
  const std::u32string box = U"┌─┬┐│├┼┤└┴┘╭╮╯╰╱╲";
  const std::u32string blocks = U"▀▄▌▐▘▝▖▗▚▞█▂▆ ";
  auto buffer = render::Buffer::make(kWidth, kHeight).value();
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      const auto i = static_cast<std::size_t>(x * 7 + y * 3);
      char32_t c = 0;
      switch ((x / 8 + y) % 3) {
        case 0: c = box[i % box.size()]; break;
        case 1: c = blocks[i % blocks.size()]; break;
        default: c = glyph::from_mask(glyph::SubcellFamily::Sextant, static_cast<std::uint8_t>(i % 64));
      }
      std::string text;
      core::append_utf8(text, c);
      const render::Color fg{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
      (void)buffer.write_cell(x, y, render::Cell::narrow(text, fg, std::nullopt, 1));
    }
  }
  return buffer;
}

// The source is built once, outside the timed loop, so only mirroring is measured.
void BM_TransformBufferFlipX(benchmark::State& state) {
  const render::Buffer source = picture();
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = bench_support::allocation_count();
    // The two counter readings enclose just this call, which keeps allocations made by the
    // benchmark library out of the figure.
    render::Buffer mirrored = text::transform_buffer(source, text::GlyphTransform::FlipX);
    allocations += bench_support::allocation_count() - before;
    benchmark::DoNotOptimize(mirrored);
  }
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["cells"] = benchmark::Counter(double{kWidth} * kHeight * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransformBufferFlipX)->Unit(benchmark::kMicrosecond);

}  // namespace
