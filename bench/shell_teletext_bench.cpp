// The settings page of the built-in shell scene in steady state, on a
// 240 × 70 display: one advance (the teletext set's sync, the menu sync with
// the settings' values) plus the frame's render. Target: under 1/10 of a
// 60 fps frame (1.67 ms). The counter "changed" reports whether the scene's
// content version moved in the measured loop; the carousel's header time
// writes it once a second, so it may be 1 without harm.
#include <benchmark/benchmark.h>

#include "qarto/assets/stores.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/shell/director.hpp"

namespace qarto::shell {
namespace {

struct SettingsShell {
  qartore::scene::TypeRegistry registry = *qarto::registry::full_registry();
  qartore::assets::OverlayAssetStore store = qarto::assets::default_asset_store();
  audio::AudioSystem audio;
  settings::Settings settings;
  scores::HighScores high_scores;
  bool scores_dirty = false;
  profile::Profile profile;
  bool profile_dirty = false;
  FrameTimes times;
  std::optional<Director> director;
  double clock = 0.0;

  SettingsShell() {
    game_resources::install();
    auto made = Director::from_shell_asset(registry, store);
    if (!made) return;
    director.emplace(std::move(*made));
    director->navigate(page_change::Push{*director->scene.find_by_name("shell.settings")}, spec::none(), 0.0f);
  }
  ShellContext context() {
    return ShellContext{registry, store, audio, settings, high_scores, scores_dirty, profile, profile_dirty, times};
  }
  bool frame(std::uint32_t width, std::uint32_t height) {
    clock += 1.0 / 60.0;
    times = FrameTimes::at(std::chrono::nanoseconds(static_cast<std::int64_t>(clock * 1e9)));
    auto lent = context();
    if (!director->advance(lent, 1.0f / 60.0f)) return false;
    auto frame = director->render_frame(registry, high_scores, width, height, times);
    benchmark::DoNotOptimize(frame);
    return frame.has_value();
  }
};

void BM_SettingsAdvanceAndRender(benchmark::State& state) {
  // One shell for every page: the program keeps one too.
  static SettingsShell shell;
  if (!shell.director) {
    state.SkipWithError("the shell did not load");
    return;
  }
  shell.director->request_teletext_page(static_cast<std::uint16_t>(state.range(0)));
  // Until the requested page is on screen, the page transition over and the
  // background games warmed.
  for (int i = 0; i < 1800; ++i) {
    if (!shell.frame(240, 70)) {
      state.SkipWithError("a frame failed");
      return;
    }
  }
  const std::uint64_t before = shell.director->scene.content_version();
  for (auto _ : state) shell.frame(240, 70);
  state.counters["changed"] = shell.director->scene.content_version() != before ? 1.0 : 0.0;
}
// The index (page links) and the page with the most widgets (three sliders).
BENCHMARK(BM_SettingsAdvanceAndRender)->Arg(0x800)->Arg(0x802)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qarto::shell
