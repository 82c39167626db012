// The controller pass over recorded play of built-in games: it builds a
// world's grid only in the steps in which a computer player reads it, and a
// computer snake's room fill, which asks the cells beside its head last,
// counts on each step's grid what a fill asking in plain order counts, for
// every snake and every cell it may step to.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qarto/assets/stores.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/simulation/nav/grid.hpp"
#include "qartore/perf/perf.hpp"
#include "tests/qarto/game/session/played_frames.hpp"

namespace qarto::game::session {
namespace {

using simulation::nav::NavGrid;
using simulation::nav::SearchWorkspace;
using qartore::core::Vec2i;

// Counts the scopes ended, by name.
struct ScopeProbe : qartore::perf::Recorder {
  // The transparent comparison lets a name be looked up as a string_view without building a
  // string.
  std::map<std::string, std::uint64_t, std::less<>> scopes;
  // The probe records from construction to destruction. Its destructor installs no recorder at all
  // and does not restore an earlier one, so probes must not be nested.
  ScopeProbe() { qartore::perf::install(this); }
  ~ScopeProbe() override { qartore::perf::install(nullptr); }
  void count(std::string_view, std::uint64_t) override {}
  void scope_ended(std::string_view name, std::chrono::nanoseconds) override { ++scopes[std::string(name)]; }
  // Looks up without inserting, so a scope that has not ended yet reads as 0 and leaves the map
  // unchanged.
  std::uint64_t of(std::string_view name) const {
    const auto it = scopes.find(name);
    return it == scopes.end() ? 0 : it->second;
  }
};

TEST(ControllerPass, AGridIsBuiltOnlyInStepsThatReadIt) {
  qarto::game_resources::install();
  const auto registry = qarto::registry::full_registry();
  ASSERT_TRUE(registry);
  const auto store = qarto::assets::development_asset_store();
  for (const char* session : {"game/chonk_session.json", "game/attract_session.json"}) {
    auto made = GameSession::from_asset(*registry, store, *qartore::assets::AssetPath::make(session), 5);
    ASSERT_TRUE(made) << session;
    GameSession& s = *made;
    // Installed after the session is loaded, so scopes from loading are not counted, and made anew
    // for each session, so the counts do not mix.
    ScopeProbe probe;
    std::uint64_t passes = 0, built = 0, idle = 0;
    for (int step = 0; step < 600 && !s.finished(); ++step) {
      // The probe's counts only grow. What one step did is the difference between the readings
      // before and after the advance.
      const std::uint64_t passes_before = probe.of("sim.controllers"), builds_before = probe.of("nav.build");
      const std::uint64_t readers_before = probe.of("ai.snake") + probe.of("ai.chicken");
      ASSERT_TRUE(s.advance(*registry, *registry->resources(), 1.0f / 60.0f)) << session << " step " << step;
      const std::uint64_t stepped = probe.of("sim.controllers") - passes_before;
      const std::uint64_t builds = probe.of("nav.build") - builds_before;
      const std::uint64_t readers = probe.of("ai.snake") + probe.of("ai.chicken") - readers_before;
      ASSERT_LE(builds, stepped) << session << " step " << step << ": one grid a pass at most";
      ASSERT_LE(builds, readers) << session << " step " << step << ": a grid nobody read";
      passes += stepped;
      built += builds;
      // A pass in which neither a snake nor a chicken decided. The bound above then forces the
      // number of grids built in that step to be 0.
      if (stepped > 0 && readers == 0) ++idle;
    }
    // Both bounds would also hold in a game that never built a grid, or in which every pass had a
    // reader. These two checks make sure that each situation really came up.
    EXPECT_GT(built, 0u) << session;
    EXPECT_GT(idle, 0u) << session << ": no pass went without a reader";
  }
}

TEST(RoomFill, CellsBesideTheHeadAskedLastCountAsAPlainFillOverRecordedPlay) {
  // Wide snakes and thin ones, walls, food and each other in the way.
  const testing_support::PlayedRun games[] = {{"game/chonk_session.json", 3, 600},
                                              {"game/attract_session.json", 11, 600}};
  for (const testing_support::PlayedRun& game : games) {
    int compared = 0;
    testing_support::play_checking(game.file, game.seed, game.frames, [&](const GameSession& s, const auto&, int step) {
      if (step % 3 != 0) return true;
      const auto grid = NavGrid::build(s.scene, *s.world_node);
      if (!grid) return true;
      const auto lattice = grid->search_grid(2, 1, 1, 1);
      for (std::size_t k = 0; k < grid->snakes.size(); ++k) {
        const auto& snake = grid->snakes[k];
        // A trail of fewer than two cells is left out of the comparison.
        if (snake.trail.size() < 2) continue;
        const Vec2i head = snake.trail.front();
        // The count asked for grows with the snake: a trail of 5 cells and width 2 give 5 + 2 x 2
        // = 9. Taking the maximum before the cast makes a width of 0 count as 1 and keeps a
        // negative one from wrapping to a huge number.
        const std::size_t needed = snake.trail.size() + 2 * static_cast<std::size_t>(std::max(snake.width, 1));
        // An edible cell counts as open here, since only a blocked one is refused.
        const auto open = [&](Vec2i c) { return grid->snake_step(k, true, c) != simulation::nav::Step::Blocked; };
        // This marks the cells within one step of the head, the head's own cell included. It may
        // change the order in which cells are asked, but must not change the count.
        const auto beside = [&](Vec2i c) { return simulation::nav::lattice_distance(c, head) <= 1; };
        // One step is one row or two columns. The starting cell may itself be closed, and the two
        // fills must agree then too.
        for (const Vec2i cell : {head + Vec2i{0, -1}, head + Vec2i{0, 1}, head + Vec2i{-2, 0}, head + Vec2i{2, 0}}) {
          // Each fill has its own workspace, so neither can be affected by marks the other left
          // behind.
          SearchWorkspace plain, lazy;
          const std::size_t counted = lazy.reachable_count(lattice, cell, needed, open, beside);
          EXPECT_EQ(counted, plain.reachable_count(lattice, cell, needed, open))
              << game.file << " step " << step << " snake " << snake.node.value << " cell " << cell.x << ","
              << cell.y;
          // Ends the check at the first mismatch, so that one fault does not repeat for every
          // later cell and step.
          if (::testing::Test::HasFailure()) return false;
          ++compared;
        }
      }
      return true;
    });
    // The early returns and skips above could leave nothing compared, and the test would then pass
    // without having checked anything.
    EXPECT_GT(compared, 200) << game.file;
  }
}

}  // namespace
}  // namespace qarto::game::session
