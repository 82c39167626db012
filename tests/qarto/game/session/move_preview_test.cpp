// The moves a computer snake previews in play: after every frame of several
// built-in games, each snake's steps (and a move in place) are prepared the
// way a decision prepares them, with the cache play left behind, and
// compared with the same moves made from a whole resample on a thread of
// their own.
#include <gtest/gtest.h>

#include <string>

#include "qarto/simulation/index.hpp"
#include "tests/qarto/game/session/played_frames.hpp"
#include "tests/qarto/simulation/move_preview_check.hpp"

namespace qarto::game::session {
namespace {

namespace sim = qarto::simulation;
using qartore::core::Vec2i;

// Plays the session and checks every snake's moves after each frame; the
// number of moves checked.
int check_every_frame(const std::string& file, std::uint64_t seed, int frames) {
  int checked = 0;
  testing_support::play_checking(file, seed, frames, [&](GameSession& s, const auto&, int frame) {
    const sim::WorldIndex index = sim::WorldIndex::build(s.scene, *s.world_node);
    for (const auto& [snake, shape] : index.snake_shapes()) {
      if (shape.trail.empty()) continue;
      const Vec2i h = shape.trail[0];
      const std::int32_t w = shape.widths.empty() ? 1 : shape.widths[0];
      const Vec2i moves[] = {{h.x + 2, h.y}, {h.x - 2, h.y}, {h.x, h.y + 1}, {h.x, h.y - 1}, h};
      for (const Vec2i to : moves) {
        const std::string difference = sim::testing_support::prepared_move_difference(shape, snake, to, w);
        EXPECT_EQ(difference, "") << file << " seed " << seed << " frame " << frame << " snake " << snake.value
                                  << " to " << to.x << "," << to.y;
        if (!difference.empty()) return false;
        ++checked;
      }
    }
    return true;
  });
  return checked;
}

TEST(MovePreviews, EqualAWholeResampleInBuiltInGames) {
  const testing_support::PlayedRun runs[] = {
      {"game/attract_session.json", 1, 400},     {"game/chonk_probe_session.json", 3, 300},
      {"game/demo_adventure_session.json", 11, 400}, {"game/nokia_session.json", 17, 300},
      {"game/wso_session.json", 8, 300},
  };
  for (const testing_support::PlayedRun& run : runs) {
    EXPECT_GE(check_every_frame(run.file, run.seed, run.frames), 500) << run.file << " seed " << run.seed;
  }
}

}  // namespace
}  // namespace qarto::game::session
