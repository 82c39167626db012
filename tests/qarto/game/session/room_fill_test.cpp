// A computer snake measures the room behind each candidate with the cells
// beside its head asked last. Over recorded play of built-in games, on each
// step's grid, that count is the count of a fill asking in plain order, for
// every snake and every cell it may step to.
#include <gtest/gtest.h>

#include "qarto/assets/stores.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/simulation/nav/grid.hpp"

namespace qarto::game::session {
namespace {

using simulation::nav::NavGrid;
using simulation::nav::SearchWorkspace;
using simulation::nav::Step;
using qartore::core::Vec2i;

TEST(RoomFill, CellsBesideTheHeadAskedLastCountAsAPlainFillOverRecordedPlay) {
  qarto::game_resources::install();
  const auto registry = qarto::registry::full_registry();
  ASSERT_TRUE(registry);
  const auto store = qarto::assets::development_asset_store();
  struct Recorded {
    const char* session;
    std::uint64_t seed;
  };
  // Wide snakes and thin ones, walls, food and each other in the way.
  const Recorded games[] = {{"game/chonk_session.json", 3}, {"game/attract_session.json", 11}};
  for (const Recorded& game : games) {
    auto made = GameSession::from_asset(*registry, store, *qartore::assets::AssetPath::make(game.session), game.seed);
    ASSERT_TRUE(made) << game.session;
    GameSession& s = *made;
    int compared = 0;
    for (int step = 0; step < 600 && !s.finished(); ++step) {
      ASSERT_TRUE(s.advance(*registry, *registry->resources(), 1.0f / 60.0f)) << game.session << " step " << step;
      if (!s.world_node || step % 3 != 0) continue;
      const auto grid = NavGrid::build(s.scene, *s.world_node);
      if (!grid) continue;
      const auto lattice = grid->search_grid(2, 1, 1, 1);
      for (std::size_t k = 0; k < grid->snakes.size(); ++k) {
        const auto& snake = grid->snakes[k];
        if (snake.trail.size() < 2) continue;
        const Vec2i head = snake.trail.front();
        const std::size_t needed = snake.trail.size() + 2 * static_cast<std::size_t>(std::max(snake.width, 1));
        const auto open = [&](Vec2i c) { return grid->snake_step(k, true, c) != Step::Blocked; };
        const auto beside = [&](Vec2i c) { return simulation::nav::lattice_distance(c, head) <= 1; };
        for (const Vec2i cell : {head + Vec2i{0, -1}, head + Vec2i{0, 1}, head + Vec2i{-2, 0}, head + Vec2i{2, 0}}) {
          SearchWorkspace plain, lazy;
          ASSERT_EQ(lazy.reachable_count(lattice, cell, needed, open, beside),
                    plain.reachable_count(lattice, cell, needed, open))
              << game.session << " step " << step << " snake " << snake.node.value << " cell " << cell.x << ","
              << cell.y;
          ++compared;
        }
      }
    }
    EXPECT_GT(compared, 200) << game.session;
  }
}

}  // namespace
}  // namespace qarto::game::session
