// Composing one 240 by 70 frame from 20 layers plus one Distort layer: a full
// background, overlapping sprite-sized layers with depth tests and colour
// materials, and a full-frame displacement map on top.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "qartore/render/composition.hpp"

namespace {

using namespace qartore::render;
using qartore::core::Rect2i;
using qartore::core::Vec2i;

constexpr int kWidth = 240;
constexpr int kHeight = 70;

Buffer layer_picture(int w, int h, unsigned seed) {
  Buffer b = Buffer::make(w, h).value();
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (rng() % 5 == 0) continue;  // transparent holes
      const Color c{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
      if (rng() % 23 == 0 && x + 1 < w) (void)b.write_cell(x, y, Cell::wide("中", c, std::nullopt, y));
      else (void)b.write_cell(x, y, Cell::narrow("s", c, Color{20, 20, 20}, y));
    }
  return b;
}

void BM_Compose20LayersAndDistort(benchmark::State& state) {
  std::vector<Buffer> pictures;
  pictures.push_back(layer_picture(kWidth, kHeight, 1));
  for (int i = 1; i < 20; ++i) pictures.push_back(layer_picture(40 + i * 3, 12 + i % 7, 100 + i));
  Buffer map = Buffer::make(kWidth, kHeight).value();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      (void)map.write_cell(x, y, Cell{Glyph(), Color{static_cast<std::uint8_t>(125 + x % 5), 127, 140},
                                      Color{127, static_cast<std::uint8_t>(126 + y % 3), 120}, 0, {}});

  static const MaterialKind kinds[] = {MaterialKind::Normal, MaterialKind::Normal, MaterialKind::Desaturate,
                                       MaterialKind::Brightness, MaterialKind::Invert};
  std::uint64_t visited = 0;
  for (auto _ : state) {
    Buffer target = Buffer::make(kWidth, kHeight).value();
    Composition comp;
    for (int i = 0; i < 20; ++i) {
      const Buffer& p = pictures[static_cast<std::size_t>(i)];
      Material m;
      m.kind = i == 0 ? MaterialKind::Normal : kinds[i % 5];
      m.depth_mode = i % 3 == 0 ? DepthMode::Always : DepthMode::GreaterOrEqual;
      const Vec2i dest{(i * 37) % (kWidth - 20) - 10, (i * 13) % (kHeight - 5) - 3};
      comp.push({Rect2i{{0, 0}, p.size()}, dest, p, {i}, m, i % 4 == 0 ? std::optional<Rect2i>(Rect2i{{5, 2}, {200, 60}}) : std::nullopt});
    }
    Material distort;
    distort.kind = MaterialKind::Distort;
    comp.push({Rect2i{{0, 0}, map.size()}, {0, 0}, map, {100}, distort, std::nullopt});
    const CompositionStats stats = comp.resolve_with_stats(target);
    visited += stats.cells_visited;
    benchmark::DoNotOptimize(target);
  }
  state.counters["cells_per_second"] = benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Compose20LayersAndDistort)->Unit(benchmark::kMicrosecond);

}  // namespace
