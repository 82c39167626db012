// Ribbon sampling as the rasterisers use it: every pixel centre within a
// snake-sized shape's bounds, in samples per second; the grid lookup alone;
// and a check that sampling never touches the heap.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/allocation_counter.hpp"
#include "qartore/core/ribbon.hpp"

using namespace qartore::core;

namespace {

// Pixels per centreline unit: neighbouring sample points lie 1/8 = 0.125 units apart, so doubling
// this quadruples the samples in a sweep.
constexpr float kPixelScale = 8.0f;

// A 60-point body on the cell grid, turning every few cells as a snake does.
std::vector<Vec2f> snake_centerline() {
  std::vector<Vec2f> points;
  // Right, down, left, down: no step goes up and the horizontal direction flips after each
  // descent, so the path never crosses itself.
  const Vec2f steps[] = {{1, 0}, {0, 1}, {-1, 0}, {0, 1}};
  Vec2f at{2, 2};
  int leg = 0;
  for (int i = 0; i < 60; ++i) {
    points.push_back(at);
    const int run = leg % 2 == 0 ? 7 : 2;
    // The test uses the overall point index, not a count within the leg, so legs vary in length.
    // Points 0 to 6 run from (2,2) to (8,2), point 7 is (8,3), and point 8 already heads left at
    // (7,3); the next descent takes two steps.
    if ((i + 1) % run == 0) leg = (leg + 1) % 4;
    at += steps[leg];
  }
  return points;
}

// Tapering towards the tail, widest behind the head.
const std::vector<std::int32_t>& body_widths() {
  // One entry per centreline point, so the size must follow the 60 points of snake_centerline.
  // Entry 0 is 1, entries 1 to 5 are 3, 6 to 39 are 2 and 40 to 59 are 1.
  static const std::vector<std::int32_t> widths = [] {
    std::vector<std::int32_t> w(60, 2);
    w[0] = 1;
    for (int i = 1; i < 6; ++i) w[std::size_t(i)] = 3;
    for (int i = 40; i < 60; ++i) w[std::size_t(i)] = 1;
    return w;
  }();
  return widths;
}

// The values serve as benchmark arguments and as indices into the names in variant_name, so they
// must stay contiguous from 0 and in the same order as those names.
enum Variant : std::int64_t { Base06, Base1, Base2, WidthList, Segmented };

RibbonShape make_shape(std::int64_t variant) {
  RibbonParams params{.base_width = 1.0f, .pixel_scale = kPixelScale, .start_length = 2.0f};
  RibbonStyle style;
  switch (variant) {
    case Base06: params.base_width = 0.6f; break;
    case Base1: break;
    case Base2: params.base_width = 2.0f; break;
    case WidthList: params.widths = body_widths(); break;
    case Segmented: style.segmented = true; break;
  }
  return *RibbonShape::build(snake_centerline(), params, style);
}

std::vector<Vec2f> pixel_centres(const RibbonShape& shape) {
  std::vector<Vec2f> centres;
  const Bounds2f b = shape.bounds();
  // The cast drops a partial last pixel: an extent of 7.3 units gives 58.4, hence 58 columns.
  const int cols = int((b.max.x - b.min.x) * kPixelScale);
  const int rows = int((b.max.y - b.min.y) * kPixelScale);
  centres.reserve(std::size_t(cols) * std::size_t(rows));
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      // The half-pixel offset puts the first centre 0.0625 units inside the minimum corner instead
      // of on the edge.
      centres.push_back({b.min.x + (float(x) + 0.5f) / kPixelScale, b.min.y + (float(y) + 0.5f) / kPixelScale});
    }
  }
  return centres;
}

const char* variant_name(std::int64_t variant) {
  static const char* names[] = {"base 0.6", "base 1", "base 2", "width list", "segmented"};
  return names[variant];
}

void BM_RibbonSample(benchmark::State& state) {
  const RibbonShape shape = make_shape(state.range(0));
  const std::vector<Vec2f> centres = pixel_centres(shape);
  state.SetLabel(variant_name(state.range(0)));

  // One sweep with the allocation counter watched: a sample that allocates
  // would cost a heap call per pixel.
  const std::uint64_t before = bench_support::allocation_count();
  std::int64_t inside = 0;
  // Each optional adds 0 or 1, giving the number of centres that lie on the ribbon.
  for (Vec2f p : centres) inside += shape.sample(p).has_value();
  const std::uint64_t allocations = bench_support::allocation_count() - before;
  if (allocations != 0) {
    state.SkipWithError("RibbonShape::sample allocated on the heap");
    return;
  }

  for (auto _ : state) {
    for (Vec2f p : centres) benchmark::DoNotOptimize(shape.sample(p));
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(centres.size()));
  state.counters["pixels"] = double(centres.size());
  state.counters["inside"] = double(inside);
  state.counters["sample_allocations"] = double(allocations);
}
// DenseRange includes both ends, so a variant added after Segmented runs only if this bound moves
// too.
BENCHMARK(BM_RibbonSample)->DenseRange(Base06, Segmented)->Unit(benchmark::kMicrosecond);

void BM_SegmentBucketsCandidates(benchmark::State& state) {
  const RibbonShape shape = make_shape(Base1);
  const std::vector<Vec2f> centres = pixel_centres(shape);
  const SegmentBuckets& grid = shape.grid();
  for (auto _ : state) {
    std::size_t listed = 0;
    // Summing the list sizes uses every lookup's result, so one DoNotOptimize per sweep is enough
    // to keep them all.
    for (Vec2f p : centres) listed += grid.candidates(p).size();
    benchmark::DoNotOptimize(listed);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(centres.size()));
  state.counters["spans"] = double(shape.spans().size());
}
BENCHMARK(BM_SegmentBucketsCandidates)->Unit(benchmark::kMicrosecond);

void BM_RibbonBuild(benchmark::State& state) {
  const std::vector<Vec2f> centerline = snake_centerline();
  // Unlike the WidthList variant, start_length keeps its default here.
  const RibbonParams params{.widths = body_widths(), .base_width = 1.0f, .pixel_scale = kPixelScale};
  for (auto _ : state) benchmark::DoNotOptimize(RibbonShape::build(centerline, params, RibbonStyle{}));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RibbonBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
