// Composing one 240 by 70 frame.
//   BM_Compose20LayersAndDistort  20 layers plus one Distort layer: a full
//                                 background, overlapping sprite-sized layers
//                                 with depth tests and colour materials, and a
//                                 full-frame displacement map on top.
//   BM_ComposeCardsPage/occlusion a menu page of cards: a backdrop, two colour
//                                 layers over it, a band, six opaque cards and
//                                 a depth-tested picture on one, with the
//                                 covered cells left out (1) or painted (0).
//                                 "cells_visited" per frame.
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

// Fills a picture from a seeded generator, so the same size and seed give the same cells in each
// run and timings stay comparable. About one cell in five is left unwritten.
Buffer layer_picture(int w, int h, unsigned seed) {
  Buffer b = Buffer::make(w, h).value();
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (rng() % 5 == 0) continue;  // transparent holes
      const Color c{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
      // A wide glyph takes two columns, so the last column gets a narrow one instead. The draw
      // comes before the column test, which keeps the number of draws independent of x. The loop
      // still visits the column after a wide glyph and may write there too.
      if (rng() % 23 == 0 && x + 1 < w) (void)b.write_cell(x, y, Cell::wide("中", c, std::nullopt, y));
      else (void)b.write_cell(x, y, Cell::narrow("s", c, Color{20, 20, 20}, y));
    }
  return b;
}

void BM_Compose20LayersAndDistort(benchmark::State& state) {
  std::vector<Buffer> pictures;
  pictures.push_back(layer_picture(kWidth, kHeight, 1));
  // Sizes run from 43 × 13 for layer 1 to 97 × 17 for layer 19, with heights between 12 and 18.
  // The pictures are drawn before the loop, so their cost is not measured.
  for (int i = 1; i < 20; ++i) pictures.push_back(layer_picture(40 + i * 3, 12 + i % 7, 100 + i));
  // The map's values vary from cell to cell: the foreground red cycles through 125 to 129 by
  // column, the background green through 126 to 128 by row.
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
      // Over the 20 layers, i % 5 gives 8 Normal layers and 4 each of Desaturate, Brightness and
      // Invert.
      m.kind = i == 0 ? MaterialKind::Normal : kinds[i % 5];
      m.depth_mode = i % 3 == 0 ? DepthMode::Always : DepthMode::GreaterOrEqual;
      // Positions range from -10 to 209 across and -3 to 61 down, so some layers hang over the
      // edges. Layer 6, for example, lands at 222 % 220 - 10 = -8 and 78 % 65 - 3 = 10.
      const Vec2i dest{(i * 37) % (kWidth - 20) - 10, (i * 13) % (kHeight - 5) - 3};
      comp.push({Rect2i{{0, 0}, p.size()}, dest, p, {i}, m, i % 4 == 0 ? std::optional<Rect2i>(Rect2i{{5, 2}, {200, 60}}) : std::nullopt});
    }
    Material distort;
    distort.kind = MaterialKind::Distort;
    // The order value 100 lies above the layers' 0 to 19.
    comp.push({Rect2i{{0, 0}, map.size()}, {0, 0}, map, {100}, distort, std::nullopt});
    const CompositionStats stats = comp.resolve_with_stats(target);
    visited += stats.cells_visited;
    benchmark::DoNotOptimize(target);
  }
  // The sum over all iterations is divided by the elapsed time, which includes making the target
  // and the composition each time.
  state.counters["cells_per_second"] = benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Compose20LayersAndDistort)->Unit(benchmark::kMicrosecond);

Buffer filled(int w, int h, Cell cell) {
  Buffer b = Buffer::make(w, h).value();
  b.fill(cell);
  return b;
}

// Runs the same page with occlusion off and on, as the argument says, so the two results differ
// only by that setting.
void BM_ComposeCardsPage(benchmark::State& state) {
  const Buffer backdrop = layer_picture(kWidth, kHeight, 7);
  const Buffer shade = filled(kWidth, kHeight, Cell{Glyph(), Color{200, 200, 200}, Color{200, 200, 200}, 0, {}});
  const Buffer band = filled(kWidth, 28, Cell{Glyph(), std::nullopt, Color{10, 40, 10}, 0, {}});
  const Buffer card = filled(40, 28, Cell::narrow(" ", Color{250, 250, 250}, Color{30, 30, 90}, 0));
  const Buffer demo = layer_picture(36, 22, 9);
  Material desaturate;
  desaturate.kind = MaterialKind::Desaturate;
  desaturate.write_depth = false;
  Material brightness;
  brightness.kind = MaterialKind::Brightness;
  brightness.write_depth = false;
  Material tested;
  tested.depth_mode = DepthMode::GreaterOrEqual;
  const Rect2i screen{{0, 0}, {kWidth, kHeight}};
  std::uint64_t visited = 0;
  for (auto _ : state) {
    Buffer target = Buffer::make(kWidth, kHeight).value();
    Composition comp;
    comp.set_occlusion(state.range(0) != 0);
    comp.push({screen, {0, 0}, backdrop, {0}, Material{}, screen});
    comp.push({screen, {0, 0}, shade, {1}, desaturate, screen});
    comp.push({screen, {0, 0}, shade, {2}, brightness, screen});
    comp.push({Rect2i{{0, 0}, band.size()}, {0, 22}, band, {3}, Material{}, screen});
    // Six cards 40 wide fill all 240 columns without overlapping, so sharing one order value does
    // no harm. They have the band's height and top row and hide it completely.
    for (int i = 0; i < 6; ++i) comp.push({Rect2i{{0, 0}, card.size()}, {i * 40, 22}, card, {4}, Material{}, screen});
    // Columns 82 to 117 and rows 26 to 47 lie inside the third card, which spans columns 80 to 119
    // and rows 22 to 49.
    comp.push({Rect2i{{0, 0}, demo.size()}, {82, 26}, demo, {5}, tested, screen});
    visited += comp.resolve_with_stats(target).cells_visited;
    benchmark::DoNotOptimize(target);
  }
  // An average per frame rather than a rate, so it shows how much work occlusion saves whatever
  // the machine's speed.
  state.counters["cells_visited"] = static_cast<double>(visited) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_ComposeCardsPage)->ArgName("occlusion")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
