// The game's own scene document, "game/main.json", as the program meets it:
// read once by the shell at start-up (built, expanded and synced into the
// shell scene), and read again by every game session a host starts. A session
// start runs in a frame of its own and shares the 8.3 ms half-frame budget of
// the session benchmark; the document is kept small for it.
#include <benchmark/benchmark.h>

#include <string>

#include "qarto/assets/stores.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/instance.hpp"

namespace {

const qartore::assets::AssetPath& document_path() {
  static const auto path = qartore::assets::AssetPath::make("game/main.json").value();
  return path;
}

void BM_ReadGameDocument(benchmark::State& state) {
  const auto store = qarto::assets::default_asset_store();
  for (auto _ : state) {
    auto document = qartore::scene::SerializedScene::load(store, document_path());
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

BENCHMARK(BM_ReadGameDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildShellScene)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartHostSession, attract, std::string("game/attract_session.json"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartHostSession, demo_adventure, std::string("game/demo_adventure_session.json"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartHostSession, play, std::string("game/play_session.json"))->Unit(benchmark::kMicrosecond);

}  // namespace
