// The window's glyph atlas over the built-in faces. Goals on one core,
// against a 60 fps frame (16.7 ms):
//   hits            a 240 × 70 frame's worth of requests, all cached, under
//                   1/20 (0.83 ms) and without allocating
//   one miss        per glyph source (face, synthesised, emoji, missing box);
//                   an emoji miss, the dearest (decode and resize), under 1/20
//   load_fonts      the built-in stack, under 1/2 (8.3 ms)
//   zoom step       an attract frame at the window's start size (80 × 30
//                   cells) rasterised from an empty atlas, under one frame
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/allocation_counter.hpp"
#include "bench/game_driver.hpp"
#include "qarto/fb/atlas.hpp"
#include "qarto/fb/fonts.hpp"
#include "qartore/fb/raster.hpp"
#include "qartore/render/buffer.hpp"

namespace {

using qartore::render::Buffer;

// What a busy game screen asks for: text, bold text, lines, blocks, mosaics and a few emoji.
const std::vector<std::pair<std::string, bool>>& screen_clusters() {
  static const std::vector<std::pair<std::string, bool>> clusters = {
      {"a", false}, {"Q", false}, {"7", false}, {"─", false}, {"│", false}, {"█", false}, {"▀", false},
      {"▄", false}, {"⣿", false}, {"🬗", false}, {" ", false}, {"é", false}, {"🍎", true}, {"🐍", true},
      {"•", false}, {"'", false}, {",", false}, {"\"", false}, {"`", false}, {".", false},
  };
  return clusters;
}

qarto::fb::atlas::AtlasCache game_atlas(std::size_t w, std::size_t h) {
  auto atlas = qarto::fb::atlas::AtlasCache::make(w, h);
  if (!atlas) std::abort();
  return std::move(*atlas);
}

void BM_AtlasHitsFrame(benchmark::State& state) {
  auto atlas = game_atlas(8, 16);
  const auto& clusters = screen_clusters();
  for (const auto& [text, wide] : clusters) (void)atlas.glyph(text, wide, false);
  const std::uint64_t before = bench_support::allocation_count();
  std::uint64_t requests = 0;
  for (auto _ : state) {
    for (int cell = 0; cell < 240 * 70; ++cell) {
      const auto& [text, wide] = clusters[static_cast<std::size_t>(cell * 7) % clusters.size()];
      benchmark::DoNotOptimize(atlas.glyph(text, wide, false).pixels.data());
    }
    requests += 240 * 70;
  }
  state.counters["allocations"] = static_cast<double>(bench_support::allocation_count() - before);
  state.counters["ns_per_hit"] =
      benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AtlasHitsFrame)->Unit(benchmark::kMicrosecond);

// One miss of one source: the atlas is emptied (a size change there and
// back, untimed) before each request.
void BM_AtlasMiss(benchmark::State& state, const char* text, bool wide) {
  auto atlas = game_atlas(12, 24);
  // The uncovered-glyph line is still formatted, but not printed thousands of times.
  atlas.engine().set_log([](std::string_view line) { benchmark::DoNotOptimize(line.data()); });
  for (auto _ : state) {
    state.PauseTiming();
    atlas.set_cell_size(12, 25);
    atlas.set_cell_size(12, 24);
    state.ResumeTiming();
    benchmark::DoNotOptimize(atlas.glyph(text, wide, false).pixels.data());
  }
}
BENCHMARK_CAPTURE(BM_AtlasMiss, face, "g", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AtlasMiss, cjk_face, "カ", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AtlasMiss, synthesized, "🬗", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AtlasMiss, emoji_wide, "🐍", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AtlasMiss, emoji_narrow, "🐍", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AtlasMiss, missing, "\xEE\x80\x80", false)->Unit(benchmark::kMicrosecond);

void BM_LoadFonts(benchmark::State& state) {
  for (auto _ : state) {
    auto stack = qarto::fb::fonts::load_fonts();
    benchmark::DoNotOptimize(stack.has_value());
  }
}
BENCHMARK(BM_LoadFonts)->Unit(benchmark::kMillisecond);

// One attract frame of the game at the window's start size.
const Buffer& attract_frame() {
  static const Buffer frame = [] {
    bench_support::GameDriver driver({80, 30});
    Buffer last = *Buffer::make(1, 1);
    driver.display.on_frame = [&](const Buffer& f) { last = f; };
    for (int i = 0; i < 90; ++i) driver.frame();
    return last;
  }();
  return frame;
}

// A zoom step: every glyph of the frame drawn anew at the new cell size,
// then the whole frame rasterised.
void BM_ZoomStepAttractFrame(benchmark::State& state) {
  const Buffer& frame = attract_frame();
  const std::size_t w = static_cast<std::size_t>(state.range(0));
  const std::size_t h = static_cast<std::size_t>(state.range(1));
  auto atlas = game_atlas(w, h);
  const std::size_t stride = static_cast<std::size_t>(frame.width()) * w * 4;
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(frame.height()) * h);
  std::size_t glyphs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    atlas.set_cell_size(w, h + 1);
    state.ResumeTiming();
    atlas.set_cell_size(w, h);
    benchmark::DoNotOptimize(qartore::fb::raster::rasterize_changed(frame, nullptr, atlas, pixels, stride,
                                                                     qartore::render::OutputColorMode::Truecolor));
    glyphs = atlas.engine().size();
  }
  state.counters["glyphs_drawn"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_ZoomStepAttractFrame)->Args({12, 24})->Args({16, 32})->Unit(benchmark::kMillisecond);

}  // namespace
