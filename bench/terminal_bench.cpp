// What presenting a 240 by 70 frame costs: bytes written and time per frame,
// for a full repaint and for diffs with 1% and 10% of the cells changed, in
// each output colour mode.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "qartore/render/terminal.hpp"

namespace {

using namespace qartore::render;

constexpr int kWidth = 240;
constexpr int kHeight = 70;

// Counts the bytes it is given and keeps none.
class NullOutput final : public TerminalOutput {
 public:
  std::error_code write(std::string_view bytes) override {
    written += bytes.size();
    return {};
  }
  std::error_code flush() override { return {}; }
  std::uint64_t written = 0;
};

// A busy frame: text runs in a few colours over a background gradient, some
// bold and reversed cells, a sprinkling of wide glyphs.
Buffer base_frame() {
  Buffer b = Buffer::make(kWidth, kHeight).value();
  std::mt19937 rng(3);
  static const char* const letters[] = {"a", "b", "#", "─", "█", "é", " ", "o"};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Color bg{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 3), 40};
      const Color fg{static_cast<std::uint8_t>(200 + (x / 16) % 4 * 10), 220, static_cast<std::uint8_t>(y * 2)};
      Cell c = Cell::narrow(letters[rng() % 8], fg, bg, 0);
      if (rng() % 17 == 0) c.modifier = Modifier::BOLD;
      if (rng() % 41 == 0) c.modifier = Modifier::REVERSE;
      (void)b.write_cell(x, y, std::move(c));
    }
  }
  for (int k = 0; k < 200; ++k)
    (void)b.write_cell(static_cast<int>(rng() % (kWidth - 1)), static_cast<int>(rng() % kHeight),
                       Cell::wide("中", Color{255, 255, 0}, std::nullopt, 0));
  return b;
}

// The base frame with `percent` of its cells changed in glyph and colour.
Buffer changed_frame(const Buffer& base, int percent) {
  Buffer b = base;
  std::mt19937 rng(11);
  const int n = kWidth * kHeight * percent / 100;
  for (int k = 0; k < n; ++k) {
    const Color fg{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    (void)b.write_cell(static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight),
                       Cell::narrow("x", fg, std::nullopt, 0));
  }
  return b;
}

void run(benchmark::State& state, int percent) {
  const auto mode = static_cast<OutputColorMode>(state.range(0));
  const Buffer a = base_frame();
  const Buffer b = percent == 100 ? a : changed_frame(a, percent);
  TerminalRenderer writer(mode);
  NullOutput out;
  (void)writer.draw(out, a);
  out.written = 0;
  bool flip = false;
  for (auto _ : state) {
    if (percent == 100) writer.invalidate();
    flip = !flip;
    benchmark::DoNotOptimize(writer.draw(out, flip ? b : a));
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(out.written) / static_cast<double>(state.iterations()));
  state.SetLabel(std::string(key(mode)));
}

void BM_FullFrame(benchmark::State& state) { run(state, 100); }
void BM_Diff1Percent(benchmark::State& state) { run(state, 1); }
void BM_Diff10Percent(benchmark::State& state) { run(state, 10); }

BENCHMARK(BM_FullFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Diff1Percent)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Diff10Percent)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
