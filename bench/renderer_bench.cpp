// The renderer's caches: a tiled picture found again (no allocation at all)
// or built anew at 240 × 70, and the end of a frame over caches of a
// thousand entries each, half of them old enough to go.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/allocation_counter.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace {

using namespace qartore;
using renderer::Renderer;

render::Buffer source_picture() {
  render::Buffer b = render::Buffer::make(64, 20).value();
  for (std::int32_t y = 0; y < 20; ++y) {
    for (std::int32_t x = 0; x < 64; ++x) {
      (void)b.write_cell(x, y, render::Cell::narrow(std::string(1, static_cast<char>('a' + (x * 7 + y) % 26)),
                                                    render::Color{200, 200, 200}, render::Color{0, 0, 40}, 0));
    }
  }
  return b;
}

void BM_SampleTiledHit(benchmark::State& state) {
  Renderer r;
  r.begin_frame();
  const render::Buffer source = source_picture();
  (void)r.sample_tiled(source, 240, 70, 13, -5);
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) benchmark::DoNotOptimize(r.sample_tiled(source, 240, 70, 13, -5));
  state.counters["allocs_per_hit"] =
      static_cast<double>(bench_support::allocation_count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SampleTiledHit);

void BM_SampleTiledMiss(benchmark::State& state) {
  Renderer r;
  const render::Buffer source = source_picture();
  std::int32_t scroll = 0;
  for (auto _ : state) {
    // A new scroll every time, as a scrolling tiler does; the cache is
    // emptied so that it does not grow through the run.
    benchmark::DoNotOptimize(r.sample_tiled(source, 240, 70, ++scroll, 0));
    r.clear_cache();
  }
  state.SetItemsProcessed(state.iterations() * 240 * 70);
}
BENCHMARK(BM_SampleTiledMiss)->Unit(benchmark::kMicrosecond);

// Fills every cache with `entries` entries, half stored in frame 1 and half
// in the frame being ended, then ends a frame at which the older half goes.
void BM_EndFrame(benchmark::State& state) {
  const auto entries = static_cast<std::uint64_t>(state.range(0));
  const auto picture = std::make_shared<const render::Buffer>(render::Buffer::make(1, 1).value());
  const renderer::LayerRequest request = renderer::LayerRequest::make(render::Buffer::make(1, 1).value());
  const render::Buffer tile_source = render::Buffer::make(1, 1).value();
  for (auto _ : state) {
    state.PauseTiming();
    Renderer r;
    for (std::uint64_t frame = 1; frame <= 4; ++frame) {
      r.begin_frame();
      if (frame == 1 || frame == 4) {
        for (std::uint64_t i = frame * entries; i < frame * entries + entries / 2; ++i) {
          const core::NodeId node{i};
          r.store_surface({node, {4, 4}, i}, picture);
          (void)r.store_render({{1, 0}, {1, 0}, node, i, 0}, request);
          r.store_fold({{1, 0}, {1, 0}, node}, renderer::FoldProbe{});
          (void)r.sample_tiled(tile_source, 1, 1, static_cast<std::int32_t>(i), 0);
        }
      }
      if (frame < 4) r.end_frame();
    }
    state.ResumeTiming();
    r.end_frame();
    benchmark::DoNotOptimize(r.cache_sizes());
    state.PauseTiming();
    r = Renderer();  // dropping the caches is not part of the frame end
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EndFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
