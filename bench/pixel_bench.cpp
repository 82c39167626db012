// Drawing on the half-block pixel grid at full-screen size: a 240×70 screen is
// a 240×140-pixel grid. A 200-point snake drawn as a tube (bucketed, and a
// naive scan of every piece for comparison; the bucketed one should take under
// 1/20 of a 60 fps frame, 0.8 ms), the same snake as a wide ribbon, and the
// conversion of a full grid into cells. Each reports the heap allocations of
// one call: they must not grow with the number of pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "bench/allocation_counter.hpp"
#include "qartore/core/ribbon.hpp"
#include "qartore/render/pixel.hpp"
#include "qartore/render/raster_ribbon.hpp"
#include "qartore/render/raster_tube.hpp"

using namespace qartore::render;
using qartore::core::Vec2f;

namespace {

constexpr std::int32_t kGridWidth = 240;
constexpr std::int32_t kGridHeight = 140;
constexpr float kScale = 2.0f;  // pixels per unit: the grid spans 120 × 70 units
// A call that allocated per pixel would show thousands.
constexpr std::uint64_t kMaxAllocationsPerCall = 16;

// 200 points half a unit apart, winding across the screen as a snake does.
std::vector<Vec2f> snake_points() {
  std::vector<Vec2f> points;
  for (int i = 0; i < 200; ++i) {
    const float x = 10.0f + 0.5f * static_cast<float>(i);
    points.push_back({x, 35.0f + 20.0f * std::sin(x / 8.0f)});
  }
  return points;
}

PixelGrid screen_grid() { return *PixelGrid::make(kGridWidth, kGridHeight); }

// Shades by position across the body, as a skin does; keeps a little state.
struct Shade {
  std::uint32_t calls = 0;
  std::optional<Color> operator()(float across) {
    ++calls;
    const auto level = static_cast<std::uint8_t>(160.0f + 80.0f * across);
    return Color{level, static_cast<std::uint8_t>(level / 2), 40};
  }
  std::optional<Color> operator()(const TubeSample& s) { return (*this)(s.across); }
  std::optional<Color> operator()(const qartore::core::RibbonSample& s) { return (*this)(s.across); }
};

// Runs `draw` once with the allocation counter watched, then times it.
template <typename Draw>
void run(benchmark::State& state, Draw&& draw) {
  const std::uint64_t before = bench_support::allocation_count();
  const std::uint32_t covered = draw();
  const std::uint64_t allocations = bench_support::allocation_count() - before;
  if (allocations > kMaxAllocationsPerCall) {
    state.SkipWithError("allocations grow with the pixels drawn");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(draw());
  state.counters["covered_pixels"] = double(covered);
  state.counters["allocations_per_call"] = double(allocations);
}

const TubeStyle kSnakeTube{.width = 1.5f, .scale = kScale};

void BM_TubeSnakeBucketed(benchmark::State& state) {
  const std::vector<Vec2f> points = snake_points();
  PixelGrid grid = screen_grid();
  run(state, [&] {
    Shade shade;
    rasterize_tube(grid, points, kSnakeTube, shade);
    return shade.calls;
  });
}
BENCHMARK(BM_TubeSnakeBucketed)->Unit(benchmark::kMicrosecond);

// The same tube, every pixel of the window measured against every piece.
void BM_TubeSnakeNaiveScan(benchmark::State& state) {
  const std::vector<Vec2f> points = snake_points();
  PixelGrid grid = screen_grid();
  run(state, [&] {
    Shade shade;
    const std::optional<tube_detail::TubePlan> plan = tube_detail::plan_tube(grid, points, kSnakeTube);
    std::vector<std::uint16_t> all(plan->segments.size());
    std::iota(all.begin(), all.end(), std::uint16_t{0});
    paint_window(grid, plan->window, kScale, [&](Vec2f p) -> std::optional<Color> {
      const std::optional<TubeSample> sample = plan->sample(p, all);
      return sample ? shade(*sample) : std::nullopt;
    });
    return shade.calls;
  });
}
BENCHMARK(BM_TubeSnakeNaiveScan)->Unit(benchmark::kMicrosecond);

void BM_RibbonShapeWideSnake(benchmark::State& state) {
  const qartore::core::RibbonParams params{.base_width = 3.0f, .pixel_scale = kScale, .start_length = 2.0f};
  const qartore::core::RibbonShape shape =
      *qartore::core::RibbonShape::build(snake_points(), params, qartore::core::RibbonStyle{});
  PixelGrid grid = screen_grid();
  run(state, [&] {
    Shade shade;
    rasterize_ribbon_shape(grid, shape, kScale, shade);
    return shade.calls;
  });
}
BENCHMARK(BM_RibbonShapeWideSnake)->Unit(benchmark::kMicrosecond);

void BM_ToBufferFullGrid(benchmark::State& state) {
  PixelGrid grid = screen_grid();
  // Every pixel set: runs of equal pairs (spaces) and of different ones ("▀").
  for (std::int32_t y = 0; y < kGridHeight; ++y) {
    for (std::int32_t x = 0; x < kGridWidth; ++x) {
      grid.set(x, y, Color{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>((y / 2) * 3 + (x / 16) % 2 * y % 2), 90});
    }
  }
  run(state, [&] {
    const Buffer buffer = grid.to_buffer();
    return static_cast<std::uint32_t>(buffer.cells().size());
  });
}
BENCHMARK(BM_ToBufferFullGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
