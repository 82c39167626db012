// Drawing one snake with the wide snake renderer, canvas and face included:
// a 60-cell snake 4 cells wide (the ribbon path, eyes and forked tongue) and
// the same snake 1 cell wide (the glyph fallback). Eight snakes share a
// 60 fps frame, so each should take under 1/40 of one, about 0.42 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qarto/skins/chonker.hpp"

using namespace qarto::skins;

namespace {

// 60 cells, head first, winding as a snake does: right, down, left, down,
// right, with `gap` rows between the runs.
std::vector<Vec2i> winding_snake(std::int32_t gap) {
  std::vector<Vec2i> tail_first;
  Vec2i at{0, 0};
  const auto run = [&](Vec2i step, int n) {
    for (int i = 0; i < n; ++i) {
      tail_first.push_back(at);
      at = at + step;
    }
  };
  run({1, 0}, 18);
  run({0, 1}, gap);
  run({-1, 0}, 18);
  run({0, 1}, gap);
  run({1, 0}, 24 - 2 * gap);
  return {tail_first.rbegin(), tail_first.rend()};
}

Chonker snake(const std::vector<Vec2i>& cells, float width) {
  Chonker c;
  c.cells = cells;
  c.appearance = {3, SnakeSkin::Scales, false};
  c.width = width;
  c.length = static_cast<float>(cells.size()) - 1.0f;
  c.taper = true;
  c.tail_width = width / 2.0f;
  c.taper_trim = 6.0f;
  c.tongue_out = true;
  c.tongue_phase = 0.5f;
  return c;
}

void run(benchmark::State& state, const Chonker& chonker) {
  std::int64_t cells = 0;
  for (auto _ : state) {
    auto drawn = chonker.render_to_buffer();
    benchmark::DoNotOptimize(drawn);
    cells = drawn ? std::int64_t{drawn->buffer.width()} * drawn->buffer.height() : 0;
  }
  state.counters["canvas_cells"] = static_cast<double>(cells);
}

void BM_RenderToBufferWidth4(benchmark::State& state) {
  const std::vector<Vec2i> cells = winding_snake(6);
  run(state, snake(cells, 4.0f));
}
BENCHMARK(BM_RenderToBufferWidth4)->Unit(benchmark::kMicrosecond);

void BM_RenderToBufferWidth1(benchmark::State& state) {
  const std::vector<Vec2i> cells = winding_snake(2);
  run(state, snake(cells, 1.0f));
}
BENCHMARK(BM_RenderToBufferWidth1)->Unit(benchmark::kMicrosecond);

}  // namespace
