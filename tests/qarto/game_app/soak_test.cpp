// The real game left alone on its attract loop for minutes of game time, on
// an 80 × 24 display that shows nothing, frame after frame 1/60 s apart with no
// sleeping, its games seeded from a fixed sequence so that every run plays
// the same. Ten minutes see demo rounds won, the scores page come and go
// and the demo games start afresh again and again; "QARTO_SOAK_MINUTES" runs
// it longer (never shorter than three, the least that shows all of that).
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "qarto/game_app/game_app.hpp"
#include "qarto/persist/storage.hpp"
#include "tests/qarto/game_app/fixed_seeds.hpp"
#include "tests/qarto/game_app/recording_display.hpp"

namespace {

using namespace qarto::game_app;
using qartore::core::NodeId;

constexpr int default_minutes = 10;
constexpr int least_minutes = 3;

int soak_minutes() {
  const char* value = std::getenv("QARTO_SOAK_MINUTES");
  const int minutes = value != nullptr ? std::atoi(value) : default_minutes;
  return minutes >= least_minutes ? minutes : least_minutes;
}

TEST(SoakTest, TheAttractLoopRunsForMinutesWithoutGrowing) {
  // Sound goes to SDL's silent output; the player's files to a folder of our own.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const auto root = std::filesystem::temp_directory_path() / ("qarto-soak-" + std::to_string(getpid()));
  qarto::persist::install_fs_roots(root / "config", root / "data");
  auto made = GameApp::create(OutputColorMode::Truecolor,
                              Surroundings{.storage = std::make_shared<qarto::persist::MemStorage>(),
                                           .gamepads = false,
                                           .unix_millis = {},
                                           .session_random = qarto::game_app::testing::fixed_seeds});
  ASSERT_TRUE(made.has_value()) << made.error().message();
  GameApp& app = *made;
  // Background warm-up is bounded by wall time per frame; a clock that moves
  // 1 ms a reading makes it the same on a busy machine as on an idle one.
  auto warm_now = std::make_shared<qartore::host::Clock::time_point>();
  app.director.set_warm_clock([warm_now] { return *warm_now += std::chrono::milliseconds(1); });
  qarto::game_app::testing::RecordingDisplay display;
  display.cells = {80, 24};

  const int minutes = soak_minutes();
  constexpr std::int64_t frames_per_minute = 60 * 60;
  const auto start = qartore::host::Clock::time_point{};
  const NodeId attract = app.director.top_page();
  ASSERT_EQ(app.director.page_name(attract), "shell.attract.full");
  const std::vector<NodeId> demo_hosts = app.director.page_hosts(attract);
  ASSERT_FALSE(demo_hosts.empty());

  std::string page = app.director.page_name(attract);
  std::set<std::string> pages_seen{page};
  int scores_left = 0;
  // Every session each demo host ran.
  std::map<NodeId, std::set<std::uint64_t>> sessions;
  std::size_t heap_after_minute_one = 0;
  std::size_t nodes_after_minute_one = 0;

  for (std::int64_t frame = 1; frame <= minutes * frames_per_minute; ++frame) {
    const auto elapsed = std::chrono::nanoseconds(frame * 1'000'000'000 / 60);
    const qartore::host::FrameInput input{
        .now = start + elapsed, .elapsed = elapsed, .display = display, .input = {}, .dt = 1.0f / 60.0f};
    auto control = app.frame(input);
    ASSERT_TRUE(control.has_value()) << "frame " << frame << ": " << control.error().message();
    ASSERT_FALSE(control->quit) << "frame " << frame;

    const std::string now_page = app.director.page_name(app.director.top_page());
    if (now_page != page) {
      if (page == "shell.attract.scores") ++scores_left;
      page = now_page;
      pages_seen.insert(page);
    }
    for (const NodeId host : demo_hosts) {
      if (const auto entry = app.director.hosts.find(host); entry != app.director.hosts.end()) {
        sessions[host].insert(entry->second.session_id);
      }
    }
    if (frame == frames_per_minute) {
      heap_after_minute_one = mallinfo2().uordblks;
      nodes_after_minute_one = app.director.scene.nodes().size();
    }
  }

  // A demo round was won, the scores page came, and the attract page came
  // back with its demo games started afresh.
  EXPECT_TRUE(pages_seen.contains("shell.attract.scores"));
  EXPECT_GE(scores_left, 1);
  for (const NodeId host : demo_hosts) {
    EXPECT_GE(sessions[host].size(), 2u) << "host " << app.director.node_name(host).value_or("?");
  }
  // Steady: the scene is back to its size, and the heap has not crept up.
  EXPECT_LE(app.director.scene.nodes().size(), nodes_after_minute_one + 64);
  const std::size_t heap_at_end = mallinfo2().uordblks;
  RecordProperty("heap_after_minute_one", std::to_string(heap_after_minute_one));
  RecordProperty("heap_at_end", std::to_string(heap_at_end));
  EXPECT_LE(heap_at_end, heap_after_minute_one + heap_after_minute_one / 4 + (8u << 20))
      << "heap after minute one " << heap_after_minute_one << ", at the end " << heap_at_end;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace
