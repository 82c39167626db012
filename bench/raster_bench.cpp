// The window's changed-cell rasteriser on a full-HD window at the smallest
// zoom: 240 × 70 cells of 8 × 16 pixels, and the same grid at 12 × 24. Goals
// on one core, against a 60 fps frame: a full repaint under 1/4 (4.2 ms), 1 %
// of the cells changed and scattered under 1/40 (0.42 ms), an unchanged frame
// (the comparison alone) under 1/100 (0.17 ms) and without allocating; the
// scattered change is reported too with the window's narrower repaint. Also
// `synthesize` of every routed code point at 16 × 32, what one zoom step to
// the largest cells costs at most.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/allocation_counter.hpp"
#include "bench/cell_screen.hpp"
#include "qartore/fb/atlas.hpp"
#include "qartore/fb/raster.hpp"
#include "qartore/fb/synth.hpp"
#include "qartore/render/buffer.hpp"
#include "tests/qartore/fb/test_atlas.hpp"

using qartore::fb::raster::rasterize_changed;
using qartore::render::Buffer;
using qartore::render::OutputColorMode;
using bench_support::kColumns;
using bench_support::kRows;
using bench_support::scattered_change;
using bench_support::screen;

namespace {

struct Target {
  qartore::fb::testing::TestAtlas atlas;
  std::size_t stride;
  std::vector<std::uint8_t> pixels;
  explicit Target(std::int32_t cw, std::int32_t ch)
      : atlas(cw, ch),
        stride(static_cast<std::size_t>(kColumns * cw * 4)),
        pixels(stride * static_cast<std::size_t>(kRows * ch)) {}
};

void BM_FullRepaint(benchmark::State& state) {
  Target t(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  const Buffer frame = screen();
  rasterize_changed(frame, nullptr, t.atlas, t.pixels, t.stride, OutputColorMode::Truecolor);  // fills the atlas
  for (auto _ : state) {
    benchmark::DoNotOptimize(rasterize_changed(frame, nullptr, t.atlas, t.pixels, t.stride, OutputColorMode::Truecolor));
  }
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}

void BM_ScatteredChanges(benchmark::State& state) {
  Target t(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  const Buffer before = screen();
  const Buffer after = scattered_change(before);
  rasterize_changed(after, nullptr, t.atlas, t.pixels, t.stride, OutputColorMode::Truecolor);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rasterize_changed(after, &before, t.atlas, t.pixels, t.stride, OutputColorMode::Truecolor));
  }
}

// The same with the narrower repaint the window uses: a changed cell's
// neighbours only where its glyph reaches, and the repainted rectangles
// handed back for the copy to the window.
void BM_ScatteredChangesReached(benchmark::State& state) {
  Target t(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  const Buffer before = screen();
  const Buffer after = scattered_change(before);
  rasterize_changed(after, nullptr, t.atlas, t.pixels, t.stride, OutputColorMode::Truecolor);
  std::vector<qartore::fb::raster::DamageRect> repainted;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rasterize_changed(after, &before, t.atlas, t.pixels, t.stride, OutputColorMode::Truecolor,
                                               &repainted, qartore::fb::raster::Repaint::Reached));
  }
  state.counters["rectangles"] = static_cast<double>(repainted.size());
}

void BM_UnchangedFrame(benchmark::State& state) {
  Target t(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  const Buffer frame = screen();
  const Buffer same = frame;  // equal cells, another buffer
  rasterize_changed(frame, nullptr, t.atlas, t.pixels, t.stride, OutputColorMode::Truecolor);
  const std::uint64_t before = bench_support::allocation_count();
  benchmark::DoNotOptimize(rasterize_changed(frame, &same, t.atlas, t.pixels, t.stride, OutputColorMode::Truecolor));
  state.counters["allocations"] = static_cast<double>(bench_support::allocation_count() - before);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rasterize_changed(frame, &same, t.atlas, t.pixels, t.stride, OutputColorMode::Truecolor));
  }
}

void BM_SynthesizeEveryRoutedCodePoint(benchmark::State& state) {
  std::vector<char32_t> routed;
  for (char32_t c = 0; c < 0x20000; ++c) {
    if (qartore::fb::atlas::is_synthesized(c)) routed.push_back(c);
  }
  for (auto _ : state) {
    for (char32_t c : routed) benchmark::DoNotOptimize(qartore::fb::synth::synthesize(c, 16, 32));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(routed.size()));
}

}  // namespace

BENCHMARK(BM_FullRepaint)->Args({8, 16})->Args({12, 24})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScatteredChanges)->Args({8, 16})->Args({12, 24})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScatteredChangesReached)->Args({8, 16})->Args({12, 24})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedFrame)->Args({8, 16})->Args({12, 24})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthesizeEveryRoutedCodePoint)->Unit(benchmark::kMillisecond);
