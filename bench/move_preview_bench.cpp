// The moves a computer snake previews before it decides: a snake walks a
// long loop (more shapes than the coverage cache keeps, so every preview is
// new to it), and at each stand its four steps are prepared, as a decision
// prepares them. Arguments: trail cells, and 1 for a thin body (drawn from
// glyphs), 0 for a wide one (sampled as a ribbon). Reported per stand.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qarto/simulation/shape.hpp"

namespace {

using namespace qarto::simulation;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;

// The loop's cells in order: around a 40 x 12 box, lattice steps.
std::vector<Vec2i> loop_cells() {
  std::vector<Vec2i> out;
  for (std::int32_t x = 0; x < 80; x += 2) out.push_back({x, 0});
  for (std::int32_t y = 0; y < 12; ++y) out.push_back({80, y});
  for (std::int32_t x = 80; x > 0; x -= 2) out.push_back({x, 12});
  for (std::int32_t y = 12; y > 0; --y) out.push_back({0, y});
  return out;
}

void BM_PrepareFourMovesPerStand(benchmark::State& state) {
  const auto cells = static_cast<std::size_t>(state.range(0));
  const bool thin = state.range(1) == 1;
  const std::vector<Vec2i> loop = loop_cells();
  std::vector<SnakeShapeState> stands;
  for (std::size_t at = 0; at < loop.size(); ++at) {
    std::vector<Vec2i> trail;
    for (std::size_t k = 0; k < cells; ++k) trail.push_back(loop[(at + loop.size() - k) % loop.size()]);
    SnakeShapeState s;
    std::vector<std::int32_t> widths(cells, 1);
    if (!thin) widths.assign(cells, 3);
    s.trail = SharedList<Vec2i>(std::move(trail));
    s.widths = SharedList<std::int32_t>(std::move(widths));
    s.appearance.skin = qarto::skins::SnakeSkin::Noodle;
    s.length = cells;
    // Heading from the neck to the head, as a step there leaves it.
    const Vec2i head = s.trail[0], neck = cells > 1 ? s.trail[1] : s.trail[0];
    s.direction = head.x > neck.x   ? Direction2::Right
                  : head.x < neck.x ? Direction2::Left
                  : head.y > neck.y ? Direction2::Down
                                    : Direction2::Up;
    stands.push_back(std::move(s));
  }
  std::size_t at = 0;
  for (auto _ : state) {
    const SnakeShapeState& s = stands[at];
    at = (at + 1) % stands.size();
    const Vec2i h = s.trail[0];
    for (const Vec2i to : {Vec2i{h.x + 2, h.y}, Vec2i{h.x - 2, h.y}, Vec2i{h.x, h.y + 1}, Vec2i{h.x, h.y - 1}}) {
      benchmark::DoNotOptimize(s.prepare_move(NodeId{1}, to, s.widths[0], nullptr));
    }
  }
}
BENCHMARK(BM_PrepareFourMovesPerStand)
    ->Args({4, 1})
    ->Args({32, 1})
    ->Args({4, 0})
    ->Args({32, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
