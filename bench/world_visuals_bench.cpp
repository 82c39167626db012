// The world's pictures, mask sync and spawning. Targets, against a 60 fps
// frame (16.7 ms): a 60-cell narrow snake drawn under 1/200 (83 µs), a
// 60-cell width-8 snake with a crown under 1/50 (333 µs), an unchanged mask pass over a
// busy world returning at its root stamp without allocating, and a free,
// visible cell for food in a 240 × 70 world under 1/4 (4.2 ms).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/allocation_counter.hpp"
#include "bench/busy_world.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/render.hpp"
#include "qarto/simulation/spawning.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/assets/file_store.hpp"

namespace {

using bench_support::BusyWorld;
using namespace bench_support;

// A 60-cell snake winding over a 60 × 20 node.
NodeId long_snake(BusyWorld& w, std::int32_t width) {
  const NodeId snake = w.add(w.world, snake_type());
  w.scene.node_mut(snake)->set_bounds({{0, 0, 0}, {60, 20, 1}});
  std::vector<AttributeValue> cells;
  for (const Vec2i c : bench_support::winding_trail({40, 2}, 60, 12, width + 1)) cells.emplace_back(c);
  w.set(snake, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(cells)));
  w.set(snake, attr_snake_length(), AttributeValue(std::int32_t{60}));
  w.set(snake, attr_snake_max_width(), AttributeValue(std::int32_t{8}));
  w.set(snake, attr_snake_width(), AttributeValue(width));
  w.set(snake, attr_snake_skin(), AttributeValue::string("scales"));
  return snake;
}

// Args: the snake's width (1 narrow, 8 the widest), and 1 to crown it.
void BM_Snake60(benchmark::State& state) {
  static const bool installed = (qarto::game_resources::install(), true);
  BusyWorld w;
  const NodeId snake = long_snake(w, static_cast<std::int32_t>(state.range(0)));
  if (installed && state.range(1) == 1) {
    w.set(snake, attr_snake_accessories(),
          AttributeValue::list(KindIndex::String, {AttributeValue::string("accessories/king-crown.json")}));
  }
  qartore::renderer::RenderContext context;
  for (auto _ : state) {
    ++context.beat;
    benchmark::DoNotOptimize(render_snake(*w.scene.node(snake), context));
  }
}
BENCHMARK(BM_Snake60)->Args({1, 0})->Args({8, 0})->Args({8, 1})->Unit(benchmark::kMicrosecond);

void BM_UnchangedMaskPass(benchmark::State& state) {
  BusyWorld w;
  // Topped up to 300 nodes with plain bodies.
  for (int i = static_cast<int>(w.scene.descendants(w.world).size()); i < 300; ++i) {
    const NodeId body = w.add(w.world, body_type(), {(i * 7) % 230, (i * 11) % 60, 0});
    w.set(body, attr_contact_shape(), AttributeValue::string("bounds"));
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qarto-masks-bench";
  const qartore::assets::FileAssetStore store(folder);
  (void)compile_contact_masks(w.scene, w.world, store);
  const std::uint64_t before = bench_support::allocation_count();
  std::uint64_t passes = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sync_contact_masks(w.scene, w.world, store));
    ++passes;
  }
  state.counters["allocations_per_pass"] =
      static_cast<double>(bench_support::allocation_count() - before) / static_cast<double>(passes);
  state.counters["nodes"] = static_cast<double>(w.scene.descendants(w.world).size());
}
BENCHMARK(BM_UnchangedMaskPass)->Unit(benchmark::kNanosecond);

void BM_FoodSpawnCell240x70(benchmark::State& state) {
  BusyWorld w;
  const NodeId spawner = w.add(w.world, spawner_type());
  w.scene.node_mut(spawner)->set_bounds({{0, 0, 0}, {240, 70, 1}});
  const NodeId apple = w.add(w.scene.root(), food_type());
  w.scene.node_mut(apple)->set_bounds({{0, 0, 0}, {2, 1, 1}});
  SimpleRng rng{7};
  std::int64_t found = 0;
  for (auto _ : state) {
    const auto cell = random_free_spawn_cell(w.scene, w.registry, spawner, w.world, apple, rng);
    found += cell.has_value();
    benchmark::DoNotOptimize(cell);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FoodSpawnCell240x70)->Unit(benchmark::kMillisecond);

}  // namespace
