// Sprite costs on the paths a frame takes: reading a sprite file on a cache
// miss (a 40 × 20 truecolour sprite with an escape before every cell; the goal
// is under 1/100 of a 60 fps frame, 0.17 ms), a sprite cache hit (one lookup
// and one reference count, no allocation) and reducing that sprite to 16
// colours.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/allocation_counter.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/render/ansi_sprite.hpp"
#include "qartore/render/sprite_cache.hpp"
#include "qartore/render/texture.hpp"

namespace {

using namespace qartore;

constexpr int kWidth = 40;
constexpr int kHeight = 20;

// Every cell its own colours, written as the writer writes them.
std::string truecolor_sprite_text() {
  std::string text;
  for (int y = 0; y < kHeight; ++y) {
    if (y > 0) text += '\n';
    for (int x = 0; x < kWidth; ++x) {
      text += "\x1b[0;38;2;" + std::to_string(x * 6) + ";" + std::to_string(y * 12) + ";90;48;2;" +
              std::to_string(255 - x * 6) + ";40;" + std::to_string(y * 12) + "m";
      text += (x + y) % 3 == 0 ? "▒" : "#";
    }
    text += "\x1b[0m";
  }
  return text;
}

// One sprite file, under a path longer than a short string holds inline.
class OneFileStore final : public assets::AssetStore {
 public:
  explicit OneFileStore(std::string text) : text_(std::move(text)) {}
  std::optional<core::ContentVersion> version() const override { return version_; }
  std::expected<assets::AssetBytes, assets::AssetError> read(const assets::AssetPath& path) const override {
    if (path.str() != kPath) return std::unexpected(assets::AssetError{assets::AssetError::Missing{path}});
    return assets::AssetBytes::owned({text_.begin(), text_.end()});
  }
  std::expected<assets::AssetList, assets::AssetError> list_all() const override { return assets::AssetList{}; }
  std::expected<assets::AssetList, assets::AssetError> list_prefix(const assets::AssetPath&) const override {
    return assets::AssetList{};
  }
  static constexpr std::string_view kPath = "sprites/chicken/walk/right/0.ans";

 private:
  std::string text_;
  core::ContentVersion version_ = core::ContentVersion::fresh();
};

void BM_FromAnsiTruecolor40x20(benchmark::State& state) {
  const std::string text = truecolor_sprite_text();
  for (auto _ : state) benchmark::DoNotOptimize(render::Sprite::from_ansi(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FromAnsiTruecolor40x20)->Unit(benchmark::kMicrosecond);

void BM_SpriteCacheHit(benchmark::State& state) {
  const OneFileStore store(truecolor_sprite_text());
  render::SpriteCache cache(render::OutputColorMode::Indexed256);
  if (!cache.get(store, OneFileStore::kPath)) state.SkipWithError("the sprite did not load");
  const std::uint64_t before = bench_support::allocation_count();
  for (auto _ : state) benchmark::DoNotOptimize(cache.get(store, OneFileStore::kPath));
  state.counters["allocations_per_hit"] = benchmark::Counter(
      static_cast<double>(bench_support::allocation_count() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SpriteCacheHit);

void BM_ReduceSpriteAnsi16(benchmark::State& state) {
  const render::Sprite sprite = *render::Sprite::from_ansi(truecolor_sprite_text());
  for (auto _ : state) benchmark::DoNotOptimize(render::reduce_sprite(sprite, render::OutputColorMode::Ansi16));
}
BENCHMARK(BM_ReduceSpriteAnsi16)->Unit(benchmark::kMicrosecond);

}  // namespace
