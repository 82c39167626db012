// The program's shell over its built-in scene ("game/main.json") with real
// game sessions seeded alike, for the tests that draw whole frames. The
// program's resources must be installed before the first test draws
// (render_frame_test.cpp's environment does it for the whole program).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qarto/assets/stores.hpp"
#include "qarto/shell/session_mode.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {

// Every seed the games ask for: the same bytes each time.
inline ssize_t fixed_bytes(void* buffer, std::size_t length, unsigned int) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(7 * i + 3);
  return static_cast<ssize_t>(length);
}

// The program's shell over the built-in assets, its games seeded alike.
struct BuiltInShell {
  qartore::assets::OverlayAssetStore store = qarto::assets::default_asset_store();
  Lent lent;
  std::optional<Director> director;
  double clock = 0.0;

  BuiltInShell() {
    lent.assets = &store;
    auto made = Director::from_shell_asset(
        registry(), store, host::SessionFactory(host::game_session_builder(), fixed_bytes));
    if (!made) ADD_FAILURE() << made.error().message();
    else director.emplace(std::move(*made));
    director->set_warm_clock([] { return std::chrono::steady_clock::time_point{}; });
    // The teletext headers show the time: a fixed one, noon of a fixed day.
    director->teletext.clock = [] { return std::uint64_t{1'765'713'600}; };
  }
  // `frames` advances of a thirtieth of a second.
  void run(int frames) {
    for (int i = 0; i < frames; ++i) {
      clock += 1.0 / 30.0;
      lent.at(clock);
      auto context = lent.context();
      const auto advanced = director->advance(context, 1.0f / 30.0f);
      ASSERT_TRUE(advanced.has_value()) << advanced.error().message();
    }
  }
  // A game started from the attract page and played two seconds, the
  // transition over.
  void play_for_two_seconds() {
    run(3);
    const auto played = director->run_action_with_spec("play", spec::game(), static_cast<float>(clock));
    ASSERT_TRUE(played.has_value()) << played.error().message();
    run(60);
    ASSERT_EQ(director->page_name(director->top_page()), "shell.playing");
  }
  // A game played two seconds, then paused, half a second on.
  void pause_a_game() {
    play_for_two_seconds();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(director->run_action_with_spec("push:shell.paused", spec::none(), static_cast<float>(clock)));
    run(15);
    ASSERT_EQ(director->page_name(director->top_page()), "shell.paused");
  }
  // The modes page, half a second on, then its player's card focused and
  // `frames` more advanced.
  void focus_the_players_card(int frames) {
    ASSERT_TRUE(director->run_action_with_spec("replace:shell.modes", spec::default_spec(), static_cast<float>(clock)));
    run(15);  // past the page transition
    director->selected_row = 1;
    director->carousel_snap = true;
    run(frames);
    ASSERT_EQ(director->node_name(director->page_rows(director->top_page())[director->selected_row]), "modes.snake");
  }
  IoResult<qartore::renderer::SharedBuffer> render(std::uint32_t width, std::uint32_t height) {
    return director->render_frame(registry(), lent.high_scores, width, height, lent.times);
  }
  // The page `action` ("replace:shell.ladders") shows, a second after it.
  void show(const char* action, std::string_view page) {
    ASSERT_TRUE(director);
    const auto ran = director->run_action_with_spec(action, spec::default_spec(), static_cast<float>(clock));
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    run(30);
    ASSERT_EQ(director->page_name(director->top_page()), page);
  }
};

}  // namespace qarto::shell::testing
