// The shell per frame in steady state.
//
//   BM_ModesInputAndSync     the menu work on a carousel page: one input (Left
//                            on the first card, which moves nothing) and the
//                            page sync. Target: under 1/100 of a 60 fps frame
//                            (167 µs).
//   BM_AttractScoresFrame    `render_frame` of "shell.attract.scores" at
//                            240 × 70 over the built-in scene, its attract game
//                            hosted, 30 scores on the board, the board from its
//                            cache. Target: under 1/10 of a 60 fps frame (1.67 ms).
//   BM_HighScoresBoard       the board alone, drawn anew, at the shipped
//                            48 × 18 and at 120 × 60.
//   BM_ModesSlideFrame       a whole frame (advance and `render_frame`) of
//                            "shell.modes" at 240 × 70 over the built-in
//                            scene while its cards slide: Right or Left
//                            every 20 frames, three each way, its demos
//                            hosted. Budget: a 60 fps frame, its worst too.
//   BM_ModesRestFrame        a whole frame (advance and `render_frame`) of
//                            "shell.modes" at 120 × 40 resting on the player's
//                            card, 60 frames a second: what the resting page
//                            costs (its goal is 2 % of a core with the kernel's part).
//   BM_PausedRestFrame       the same for a game paused two seconds in.
//   BM_PageChangeFirstFrame  the first frame (advance and `render_frame`) at
//                            240 × 70 after Activate on the title: the modes
//                            page entered for the first time (/0) or again
//                            (/1). Budget: a 60 fps frame.
//   BM_DemoFirstPicture      a warmed demo's first picture, drawn by a renderer
//                            that holds nothing yet: the last piece of its
//                            warm-up (/0 adventure, /1 winner stays on,
//                            /2 chonk, /3 3210). Budget: the warm-up's 3 ms.
//
// The counter "changed" reports whether the scene's content version moved
// during the timed loop (it must stay 0); "board_cached" whether the board
// came from the cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "qarto/assets/stores.hpp"
#include "qarto/game/high_scores_widget.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {
namespace {

AttributeId a(const char* id) { return AttributeId(id); }

SerializedNode card(std::string name, int x) {
  return node("gui.carousel_card", std::move(name),
              {{a("gui.action"), text("mode:game/x.json")},
               {a("gui.unlock"), text("mode.wso")},
               {a("gui.text"), text("card")},
               {a("node.bounds"), AttributeValue(qartore::core::Box3i{{0, 0, 0}, {20, 6, 1}})},
               {a("node.local_position"), AttributeValue(qartore::core::Vec3i{x, 0, 0})}},
              {node("gui.label", "", {{a("gui.text"), text("label")}}),
               node("effect.static", name + ".static"), node("gui.viewport", name + ".viewport")});
}

void BM_ModesInputAndSync(benchmark::State& state) {
  std::vector<SerializedNode> cards;
  std::string rows;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "modes.card" + std::to_string(i);
    cards.push_back(card(name, i * 20));
    rows += name + " ";
  }
  Rig rig;
  const auto built = rig.build(root({page("shell.attract.full"),
                                     page("shell.modes", {{a("page.rows"), text(rows)}, {a("page.carousel"), name_value("modes.strip")}},
                                          {node("gui.scroll_pane", "modes.strip",
                                                {{a("node.bounds"), AttributeValue(qartore::core::Box3i{{0, 0, 0}, {60, 6, 1}})},
                                                 {a("layout.content_cross"), AttributeValue(120)}},
                                                std::move(cards)),
                                           node("gui.label", "modes.title")}),
                                     transition_node()}));
  if (!built) {
    state.SkipWithError(built.error().message().c_str());
    return;
  }
  rig.d().navigate(page_change::Push{rig.id("shell.modes")}, spec::none(), 0.0f);
  auto context = rig.lent.context();
  rig.d().sync_menu_page(context);
  const std::uint64_t before = rig.d().scene.content_version();
  for (auto _ : state) {
    auto quit = rig.d().handle_input(context, shell_input::Direction{qartore::core::Direction2::Left});
    benchmark::DoNotOptimize(quit);
    rig.d().sync_menu_page(context);
  }
  state.counters["changed"] = rig.d().scene.content_version() != before ? 1.0 : 0.0;
}
BENCHMARK(BM_ModesInputAndSync);

scores::HighScores thirty_scores() {
  scores::HighScores table;
  for (std::uint32_t i = 0; i < 30; ++i) {
    scores::HighScoreEntry entry;
    entry.id = fmt::format("{}:1:snake-{}:snake:blocks:2", i, i);
    entry.name = fmt::format("Snake {}", i);
    entry.mode = "adventure";
    entry.score = 3000 - 97 * i;
    entry.visual.kind = "snake";
    entry.visual.skin = "blocks";
    entry.visual.variant = i % 8;
    table.entries.push_back(std::move(entry));
  }
  return table;
}

// The same bytes for every seed the games ask for.
ssize_t fixed_bytes(void* buffer, std::size_t length, unsigned int) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(7 * i + 3);
  return static_cast<ssize_t>(length);
}

// The built-in shell over `store`, its background demos warmed by a clock
// that stands still.
auto built_in_director(const qartore::assets::OverlayAssetStore& store) {
  auto made = Director::from_shell_asset(registry(), store,
                                         host::SessionFactory(host::game_session_builder(), fixed_bytes));
  if (made) made->set_warm_clock([] { return std::chrono::steady_clock::time_point{}; });
  return made;
}

// The built-in shell with the store and the lent state it runs on.
struct BuiltShell {
  const qartore::assets::OverlayAssetStore store = [] {
    game_resources::install();
    return qarto::assets::default_asset_store();
  }();
  Lent lent;
  decltype(built_in_director(store)) made = built_in_director(store);
  BuiltShell() { lent.assets = &store; }
  // The director, or none when it could not be built (the benchmark skips).
  Director* director(benchmark::State& state) {
    if (made) return &*made;
    state.SkipWithError(made.error().message().c_str());
    return nullptr;
  }
  // Frame `frame` of a 60 fps run: the director advanced to its time and,
  // with a size, the frame rendered at that size. False when either failed.
  bool frame(std::int64_t frame, std::optional<qartore::core::Size2i> size = std::nullopt) {
    lent.at(static_cast<double>(frame) / 60.0);
    auto context = lent.context();
    if (!made->advance(context, 1.0f / 60.0f)) return false;
    return !size || made->render_frame(registry(), lent.high_scores, size->width, size->height, lent.times).has_value();
  }
};

void BM_AttractScoresFrame(benchmark::State& state) {
  BuiltShell shell;
  Lent& lent = shell.lent;
  lent.high_scores = thirty_scores();
  Director* built = shell.director(state);
  if (built == nullptr) return;
  Director& director = *built;
  const auto scores_page = director.scene.find_by_name(pages::attract_scores);
  if (!scores_page) {
    state.SkipWithError("no shell.attract.scores");
    return;
  }
  // Two seconds of the page: its game hosted, the transition over.
  director.navigate(page_change::Replace{*scores_page}, spec::none(), 0.0f);
  for (int frame = 1; frame <= 120; ++frame) {
    lent.at(frame / 60.0);
    auto context = lent.context();
    if (const auto advanced = director.advance(context, 1.0f / 60.0f); !advanced) {
      state.SkipWithError(advanced.error().message().c_str());
      return;
    }
  }
  const auto render = [&] {
    return director.render_frame(registry(), lent.high_scores, 240, 70, lent.times);
  };
  for (int warm = 0; warm < 3; ++warm) {
    if (const auto frame = render(); !frame) {
      state.SkipWithError(frame.error().message().c_str());
      return;
    }
  }
  const std::uint64_t before = director.scene.content_version();
  const auto board = director.score_board_cache.empty() ? nullptr : director.score_board_cache.begin()->second.buffer;
  for (auto _ : state) {
    auto frame = render();
    benchmark::DoNotOptimize(frame);
  }
  state.counters["changed"] = director.scene.content_version() != before ? 1.0 : 0.0;
  state.counters["board_cached"] =
      board && director.score_board_cache.begin()->second.buffer == board ? 1.0 : 0.0;
}
BENCHMARK(BM_AttractScoresFrame)->Unit(benchmark::kMicrosecond);

void BM_ModesSlideFrame(benchmark::State& state) {
  BuiltShell shell;
  Lent& lent = shell.lent;
  Director* built = shell.director(state);
  if (built == nullptr) return;
  Director& director = *built;
  const auto modes_page = director.scene.find_by_name(pages::modes);
  if (!modes_page) {
    state.SkipWithError("no shell.modes");
    return;
  }
  std::int64_t frame = 0;
  const auto step = [&]() -> bool {
    ++frame;
    if (frame % 20 == 0) {
      const bool right = (frame / 20) % 6 < 3;
      auto context = lent.context();
      const auto moved = director.handle_input(
          context, shell_input::Direction{right ? qartore::core::Direction2::Right : qartore::core::Direction2::Left});
      if (!moved) return false;
    }
    return shell.frame(frame, qartore::core::Size2i{240, 70});
  };
  // Two seconds on the page first: the transition over, its demos built and warm.
  director.navigate(page_change::Replace{*modes_page}, spec::none(), 0.0f);
  for (int warm = 0; warm < 120; ++warm) {
    if (!step()) {
      state.SkipWithError("a frame failed");
      return;
    }
  }
  double worst_ms = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!step()) {
      state.SkipWithError("a frame failed");
      return;
    }
    worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["worst_ms"] = worst_ms;
}
BENCHMARK(BM_ModesSlideFrame)->Unit(benchmark::kMicrosecond);

// Frames of a resting page at 60 a second, the director built over the
// built-in scene and brought there by `arrive`; "composed" counts the frames
// whose shell picture was composed again.
template <class Arrive>
void resting_frames(benchmark::State& state, Arrive arrive) {
  BuiltShell shell;
  Lent& lent = shell.lent;
  Director* built = shell.director(state);
  if (built == nullptr) return;
  Director& director = *built;
  std::int64_t frame = 0;
  std::int64_t composed = 0;
  const auto step = [&]() -> bool {
    ++frame;
    const bool drawn = shell.frame(frame, qartore::core::Size2i{120, 40});
    composed += director.renderer.counts().surface_cache_misses > 0;
    return drawn;
  };
  if (!arrive(director, lent, step)) {
    state.SkipWithError("the page was not reached");
    return;
  }
  composed = 0;
  const std::int64_t first = frame;
  for (auto _ : state) {
    if (!step()) {
      state.SkipWithError("a frame failed");
      return;
    }
  }
  state.counters["composed"] = static_cast<double>(composed) / static_cast<double>(std::max<std::int64_t>(frame - first, 1));
}

void BM_ModesRestFrame(benchmark::State& state) {
  resting_frames(state, [](Director& director, Lent& lent, const auto& step) {
    const auto modes_page = director.scene.find_by_name(pages::modes);
    if (!modes_page) return false;
    director.navigate(page_change::Replace{*modes_page}, spec::none(), 0.0f);
    for (int warm = 0; warm < 60; ++warm) {
      if (!step()) return false;
    }
    auto context = lent.context();
    if (!director.handle_input(context, shell_input::Direction{qartore::core::Direction2::Right})) return false;
    for (int settle = 0; settle < 120; ++settle) {
      if (!step()) return false;
    }
    return true;
  });
}
BENCHMARK(BM_ModesRestFrame)->Unit(benchmark::kMicrosecond);

void BM_PausedRestFrame(benchmark::State& state) {
  resting_frames(state, [](Director& director, Lent& lent, const auto& step) {
    if (!director.run_action_with_spec("play", spec::game(), 0.0f)) return false;
    for (int play = 0; play < 120; ++play) {
      if (!step()) return false;
    }
    const auto paused = director.scene.find_by_name("shell.paused");
    if (!paused) return false;
    director.navigate(page_change::Push{*paused}, spec::none(), 2.0f);
    for (int settle = 0; settle < 60; ++settle) {
      if (!step()) return false;
    }
    (void)lent;
    return director.page_name(director.top_page()) == "shell.paused";
  });
}
BENCHMARK(BM_PausedRestFrame)->Unit(benchmark::kMicrosecond);

// Kept out of line so a profiler can be told to count this frame alone.
template <class Step>
[[gnu::noinline]] bool timed_page_change_frame(const Step& step) {
  return step();
}

// The first frame after Activate on the title at 240 × 70: the modes page
// entered for the first time (range 0 = 0, a fresh shell each iteration) or
// again after going back (range 0 = 1), its transition starting.
void BM_PageChangeFirstFrame(benchmark::State& state) {
  const bool again = state.range(0) != 0;
  double worst_ms = 0.0;
  std::optional<BuiltShell> shell;  // outside the loop, so its disposal is not timed
  for (auto _ : state) {
    state.PauseTiming();
    shell.reset();
    shell.emplace();
    Lent& lent = shell->lent;
    Director* built = shell->director(state);
    if (built == nullptr) return;
    Director& director = *built;
    std::int64_t frame = 0;
    const auto step = [&]() -> bool {
      ++frame;
      return shell->frame(frame, qartore::core::Size2i{240, 70});
    };
    const auto steps = [&](int count) {
      for (int i = 0; i < count; ++i) {
        if (!step()) return false;
      }
      return true;
    };
    const auto press = [&](const ShellInput& input) {
      auto context = lent.context();
      return director.handle_input(context, input).has_value();
    };
    bool ready = steps(120);
    if (ready && again) {
      ready = press(shell_input::Activate{}) && steps(180) && press(shell_input::Back{}) && steps(180);
    }
    if (!ready || !press(shell_input::Activate{})) {
      state.SkipWithError("the title did not take Activate");
      return;
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!timed_page_change_frame(step)) {
      state.SkipWithError("a frame failed");
      return;
    }
    worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    if (director.page_name(director.top_page()) != pages::modes) {
      state.SkipWithError("Activate on the title did not lead to the modes page");
      return;
    }
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worst_ms;
}
BENCHMARK(BM_PageChangeFirstFrame)->Arg(0)->Arg(1)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_DemoFirstPicture(benchmark::State& state) {
  static constexpr const char* demos[] = {"host.demo.adventure", "host.wso", "host.chonk", "host.nokia"};
  BuiltShell shell;
  Lent& lent = shell.lent;
  Director* built = shell.director(state);
  if (built == nullptr) return;
  Director& director = *built;
  // The title until every demo is warm (the still warm-up clock lets each
  // warm in a frame of its own).
  for (int frame = 1; frame <= 60 && !director.prewarm_queue.empty(); ++frame) {
    if (!shell.frame(frame)) {
      state.SkipWithError("a frame failed");
      return;
    }
  }
  const auto host = director.scene.find_by_name(demos[state.range(0)]);
  const auto entry = host ? director.hosts.find(*host) : director.hosts.end();
  if (!director.prewarm_queue.empty() || entry == director.hosts.end()) {
    state.SkipWithError("the demo was not warmed");
    return;
  }
  HostEntry& hosted = entry->second;
  const FrameTimes at = hosted.clock.at(lent.times);
  for (auto _ : state) {
    state.PauseTiming();
    hosted.renderer = qartore::renderer::Renderer{};
    hosted.picture.forget();
    state.ResumeTiming();
    auto picture = director.host_picture(hosted, registry(), at, "bench");
    if (!picture || !*picture) {
      state.SkipWithError("the picture failed");
      return;
    }
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_DemoFirstPicture)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_HighScoresBoard(benchmark::State& state) {
  const scores::HighScores table = thirty_scores();
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  for (auto _ : state) {
    auto board = game::render_high_scores_board(width, height, table, 12.0f, 1000);
    benchmark::DoNotOptimize(board);
  }
}
BENCHMARK(BM_HighScoresBoard)->Args({48, 18})->Args({120, 60})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qarto::shell::testing

