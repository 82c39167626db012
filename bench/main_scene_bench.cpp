// The game's own scene document, "game/main.json", as the program meets it:
// parsed once at start-up and built, expanded and synced into the shell
// scene; every game session a host starts shares that parse. A session
// start runs in a frame of its own and shares the 8.3 ms half-frame budget of
// the session benchmark; the document is kept small for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "qarto/assets/stores.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/render/resources.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/instance.hpp"

namespace {

const qartore::assets::AssetPath& document_path() {
  static const auto path = qartore::assets::AssetPath::make("game/main.json").value();
  return path;
}

// The parse itself: `SerializedScene::load` would hand back the kept one.
void BM_ReadGameDocument(benchmark::State& state) {
  const auto store = qarto::assets::default_asset_store();
  for (auto _ : state) {
    auto document = qartore::assets::read_json<qartore::scene::SerializedScene>(store, document_path());
    if (!document) state.SkipWithError("game/main.json does not read");
    benchmark::DoNotOptimize(document);
  }
}

void BM_BuildShellScene(benchmark::State& state) {
  qarto::game_resources::install();
  const auto store = qarto::assets::default_asset_store();
  const auto registry = qarto::registry::full_registry().value();
  const auto document = qartore::scene::SerializedScene::load(store, document_path()).value();
  for (auto _ : state) {
    auto scene = qartore::scene::from_serialized(registry, document);
    if (!scene || !qartore::scene::expand_instances(*scene, registry, document.root) ||
        !qartore::scene::sync_composites(*scene, registry)) {
      state.SkipWithError("the shell scene does not build");
    }
    benchmark::DoNotOptimize(scene);
  }
}

// A host's game from its session file: the document read, the page built,
// the cast populated, the world started and every contact mask compiled.
void BM_StartHostSession(benchmark::State& state, const std::string& session) {
  qarto::game_resources::install();
  const auto store = qarto::assets::default_asset_store();
  const auto registry = qarto::registry::full_registry().value();
  const auto path = qartore::assets::AssetPath::make(session).value();
  std::uint64_t seed = 1;
  for (auto _ : state) {
    auto built = qarto::game::session::GameSession::from_asset(registry, store, path, seed++);
    if (!built) state.SkipWithError(session.c_str());
    benchmark::DoNotOptimize(built);
  }
}

// A background demo's game as the shell warms it: built from its session
// file, then five seconds of warm-up in steps of 1/30 s. The warm-up shares
// 3 ms of a frame and a step is not split, so besides the whole the counters
// give the build, the first step (a fresh game fills its caches there) and
// the longest of the other steps, in milliseconds.
void BM_WarmDemoSession(benchmark::State& state, const std::string& session) {
  constexpr int steps = 150;
  qarto::game_resources::install();
  const auto store = qarto::assets::default_asset_store();
  const auto registry = qarto::registry::full_registry().value();
  const auto resources = qarto::render::resources();
  const auto path = qartore::assets::AssetPath::make(session).value();
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double build = 0.0;
  double first = 0.0;
  double later = 0.0;
  std::uint64_t seed = 1;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto built = qarto::game::session::GameSession::from_asset(registry, store, path, seed++);
    if (!built) state.SkipWithError(session.c_str());
    auto stepped = Clock::now();
    build += ms(stepped - start);
    double longest = 0.0;
    for (int i = 0; i < steps && built; ++i) {
      auto advanced = built->advance(registry, *resources, 1.0f / 30.0f);
      if (!advanced) state.SkipWithError(session.c_str());
      benchmark::DoNotOptimize(advanced);
      const auto now = Clock::now();
      if (i == 0) {
        first += ms(now - stepped);
      } else {
        longest = std::max(longest, ms(now - stepped));
      }
      stepped = now;
    }
    later += longest;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["build_ms"] = build / runs;
  state.counters["first_step_ms"] = first / runs;
  state.counters["longest_later_step_ms"] = later / runs;
}

BENCHMARK(BM_ReadGameDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildShellScene)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartHostSession, attract, std::string("game/attract_session.json"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartHostSession, demo_adventure, std::string("game/demo_adventure_session.json"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartHostSession, play, std::string("game/play_session.json"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WarmDemoSession, demo_adventure, std::string("game/demo_adventure_session.json"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WarmDemoSession, wso, std::string("game/wso_session.json"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WarmDemoSession, chonk, std::string("game/chonk_session.json"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WarmDemoSession, nokia, std::string("game/nokia_session.json"))->Unit(benchmark::kMillisecond);

}  // namespace
