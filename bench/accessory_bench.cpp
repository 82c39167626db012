// The game's visuals of this module: two accessories composed onto a width-4
// snake on a warm cache (no file reads; target under 1/100 of a 60 fps frame,
// 167 µs), and one snake-wipe frame at the largest page size we plan for
// (240 × 70; the engine's styles aim at a tenth of a frame, 1.7 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qarto/accessory/layers.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/render/transition/style.hpp"
#include "qarto/skins/chonker.hpp"

namespace {

using qartore::core::Direction2;
using qartore::core::Vec2i;
using qartore::render::Buffer;
using qartore::render::Cell;
using qartore::render::Color;

void BM_TwoAccessoriesOnAWidthFourSnake(benchmark::State& state) {
  qarto::game_resources::install();
  std::vector<Vec2i> cells;
  for (std::int32_t i = 0; i < 12; ++i) cells.push_back(Vec2i{-i, 0});
  qarto::skins::Chonker snake;
  snake.cells = cells;
  snake.appearance = {2, qarto::skins::SnakeSkin::Scales, false};
  snake.width = 4.0f;
  snake.length = 11.0f;
  auto drawn = snake.render_to_buffer().value();
  const auto mount = snake.head_mount().value();
  const qarto::accessory::AccessoryMount at{mount.x - 2.0f * static_cast<float>(drawn.origin.x),
                                            mount.y - static_cast<float>(drawn.origin.y), 4.0f, Direction2::Right};
  const std::vector<qartore::assets::AssetPath> paths{
      qartore::assets::AssetPath::make("accessories/king-crown.json").value(),
      qartore::assets::AssetPath::make("accessories/hat-dot.json").value()};
  // Warm: the manifests loaded, the sprites cached.
  if (qarto::accessory::accessory_layers(at, paths, 0).size() != 2) state.SkipWithError("accessories did not load");
  for (auto _ : state) {
    benchmark::DoNotOptimize(qarto::accessory::compose_accessories_unclipped(drawn.buffer, at, paths, 0));
  }
}
BENCHMARK(BM_TwoAccessoriesOnAWidthFourSnake)->Unit(benchmark::kMicrosecond);

Buffer page(char first, Color a, Color b) {
  Buffer page = Buffer::make(240, 70).value();
  for (std::int32_t y = 0; y < 70; ++y) {
    for (std::int32_t x = 0; x < 240; ++x) {
      (void)page.write_cell(x, y, Cell::narrow(std::string(1, static_cast<char>(first + (x + y) % 26)), a,
                                               (x / 8 + y) % 2 == 0 ? a : b, 0));
    }
  }
  return page;
}

void BM_SnakeWipeFrame(benchmark::State& state) {
  using Id = qarto::render::transition::TransitionStyle::Id;
  const Id styles[] = {Id::SnakeWipeUp, Id::SnakeWipeDown, Id::SnakeWipeLeft, Id::SnakeWipeRight};
  const qarto::render::transition::TransitionStyle style = styles[state.range(0)];
  const Buffer from = page('a', Color{20, 20, 60}, Color{60, 20, 20});
  const Buffer to = page('A', Color{20, 60, 20}, Color{60, 60, 20});
  const auto t = qarto::render::transition::with_style_at(Color{255, 200, 0}, Color{0, 120, 255}, style, 0.45f, 1234);
  for (auto _ : state) benchmark::DoNotOptimize(t.compose(from, to));
  state.SetLabel(std::string(style.key()));
}
BENCHMARK(BM_SnakeWipeFrame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
