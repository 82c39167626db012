// The window display's present on a surface in memory, 240 × 70 cells of
// 8 × 16 pixels (a full-HD window at the smallest zoom). Goals on one core,
// against a 60 fps frame: an unchanged present under 1/20 (0.83 ms) and
// without allocating; 1 % of the cells changed, scattered, with the copy to
// the surface, under 1/30 (0.56 ms). The whole first present is reported
// for comparison.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/allocation_counter.hpp"
#include "bench/cell_screen.hpp"
#include "qartore/host/window/display.hpp"
#include "tests/qartore/host/window/window_fixtures.hpp"

namespace {

using qartore::host::window::WindowDisplay;
using qartore::host::window::testing::FakeAtlas;
using qartore::host::window::testing::FakeSurface;
using qartore::render::Buffer;

// A display laid out for exactly the screen's grid, with its first frame shown.
std::unique_ptr<WindowDisplay> display_for(const Buffer& first) {
  auto display = std::make_unique<WindowDisplay>(std::make_unique<FakeAtlas>(8, 16), std::make_unique<FakeSurface>(), 1.0);
  display->resize(bench_support::kColumns * 8, bench_support::kRows * 16, 0);
  (void)display->present(first);
  return display;
}

void BM_UnchangedPresent(benchmark::State& state) {
  const Buffer frame = bench_support::screen();
  const Buffer same = frame;  // equal cells, another buffer, as each frame is
  auto display = display_for(frame);
  (void)display->present(same);
  const std::uint64_t before = bench_support::allocation_count();
  (void)display->present(same);
  state.counters["allocations"] = static_cast<double>(bench_support::allocation_count() - before);
  for (auto _ : state) benchmark::DoNotOptimize(display->present(same));
}

void BM_ScatteredChangesPresented(benchmark::State& state) {
  const Buffer before = bench_support::screen();
  const Buffer after = bench_support::scattered_change(before);
  auto display = display_for(before);
  (void)display->present(after);  // both frames' glyphs in the atlas
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(display->present(flip ? before : after));
    flip = !flip;
  }
}

void BM_FirstPresent(benchmark::State& state) {
  const Buffer frame = bench_support::screen();
  auto display = display_for(frame);
  for (auto _ : state) {
    display->invalidate();
    benchmark::DoNotOptimize(display->present(frame));
  }
}

}  // namespace

BENCHMARK(BM_UnchangedPresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScatteredChangesPresented)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstPresent)->Unit(benchmark::kMillisecond);
