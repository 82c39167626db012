// Reading built-in assets: a table look-up is a binary search handing out a
// view into the static blob, and through the game's default store a miss in
// the asset folder comes first. Reports reads per second over every path of
// the main table.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qarto/assets/embedded.hpp"
#include "qarto/assets/stores.hpp"

namespace {

using qarto::assets::EmbeddedAssetStore;
using qartore::assets::AssetPath;
using qartore::assets::AssetStore;

void read_every_path(benchmark::State& state, const AssetStore& store) {
  const auto paths = store.list_all().value();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const AssetPath& p : paths) {
      auto read = store.read(p);
      bytes += read->size();
      benchmark::DoNotOptimize(read);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
  benchmark::DoNotOptimize(bytes);
}

void BM_EmbeddedRead(benchmark::State& state) {
  EmbeddedAssetStore store(qarto::assets::embedded_asset_table());
  read_every_path(state, store);
}
BENCHMARK(BM_EmbeddedRead);

void BM_EmbeddedMiss(benchmark::State& state) {
  EmbeddedAssetStore store(qarto::assets::embedded_asset_table());
  const auto missing = AssetPath::make("sprites/none/idle/right/0.ans").value();
  for (auto _ : state) benchmark::DoNotOptimize(store.exists(missing));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmbeddedMiss);

// The game's store with no asset folder on disk: every read asks the folder first.
void BM_DefaultStoreRead(benchmark::State& state) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  auto store = qarto::assets::default_asset_store();
  read_every_path(state, store);
  std::filesystem::current_path(previous);
}
BENCHMARK(BM_DefaultStoreRead);

}  // namespace
