// Rendering and encoding the game's scores: what bounds `make content`, not
// the game. The effects are measured each; of the music, one track stands
// for the rest (each takes a few seconds, about in proportion to its length),
// so the smoke run stays short.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/sound_score.hpp"

namespace {

namespace fs = std::filesystem;

sound::Score load(const std::string& name) {
  std::ifstream in(fs::path(QARTO_SOURCE_DIR) / "art" / "audio" / name);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  return *sound::parse_score(text, name);
}

void Render(benchmark::State& state, const std::string& name) {
  const sound::Score score = load(name);
  for (auto _ : state) benchmark::DoNotOptimize(sound::render(score));
}

void RenderAndEncode(benchmark::State& state, const std::string& name) {
  const sound::Score score = load(name);
  for (auto _ : state) {
    const sound::Rendering r = sound::render(score);
    benchmark::DoNotOptimize(sound::encode_under_ceiling(r, score.quality));
  }
}

const bool registered = [] {
  for (const char* name : {"sfx/frazzle.score", "sfx/gulp.score", "sfx/hiss.score", "sfx/horn.score",
                           "sfx/metal-dink.score", "sfx/rustle.score", "sfx/splat.score", "sfx/wood-hit.score"})
    benchmark::RegisterBenchmark(("RenderAndEncode/" + std::string(name)).c_str(), RenderAndEncode, name)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Render/music/title.score", Render, "music/title.score")
      ->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("RenderAndEncode/music/title.score", RenderAndEncode, "music/title.score")
      ->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

}  // namespace
