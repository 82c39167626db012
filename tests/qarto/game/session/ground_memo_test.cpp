// The computer players' grids keep their ground, and what they read of the
// nodes that stood still, between passes. Over recorded play of built-in
// games, a grid built with the memo the earlier steps left marks every cell
// and holds every meal and egg as a grid built afresh does, and each snake's
// kept eating profile is the one its node reads now.
#include <gtest/gtest.h>

#include "qarto/assets/stores.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/simulation/nav/grid.hpp"

namespace qarto::game::session {
namespace {

TEST(GroundMemo, KeptGroundsEqualFreshOnesOverRecordedPlay) {
  qarto::game_resources::install();
  const auto registry = qarto::registry::full_registry();
  ASSERT_TRUE(registry);
  const auto store = qarto::assets::development_asset_store();
  struct Recorded {
    const char* session;
    std::uint64_t seed;
  };
  // Chickens and chicks hop, food comes and goes, walls stand, cars drive.
  const Recorded games[] = {{"game/attract_session.json", 11},
                            {"game/play_session.json", 5},
                            {"game/chonk_session.json", 3},
                            {"game/demo_adventure_session.json", 7}};
  for (const Recorded& game : games) {
    auto made = GameSession::from_asset(*registry, store, *qartore::assets::AssetPath::make(game.session), game.seed);
    ASSERT_TRUE(made) << game.session;
    GameSession& s = *made;
    simulation::nav::GroundMemo memo;
    int compared = 0;
    for (int step = 0; step < 900 && !s.finished(); ++step) {
      if (s.world_node) {
        const auto kept = simulation::nav::NavGrid::build(s.scene, *s.world_node, &memo);
        const auto fresh = simulation::nav::NavGrid::build(s.scene, *s.world_node);
        ASSERT_EQ(kept.has_value(), fresh.has_value()) << game.session << " step " << step;
        if (kept) {
          ASSERT_EQ(*kept->cells, *fresh->cells) << game.session << " step " << step;
          ASSERT_EQ(*kept->occupied_sums, *fresh->occupied_sums) << game.session << " step " << step;
          // What it read of the nodes besides the snakes, in the order it holds it.
          ASSERT_EQ(kept->food, fresh->food) << game.session << " step " << step;
          ASSERT_EQ(kept->eggs, fresh->eggs) << game.session << " step " << step;
          ASSERT_EQ(kept->actors, fresh->actors) << game.session << " step " << step;
          ASSERT_EQ(kept->meals, fresh->meals) << game.session << " step " << step;
          // The snakes' profiles are kept between builds by their nodes' writes.
          for (const simulation::nav::NavSnake& snake : kept->snakes) {
            ASSERT_EQ(snake.eating, simulation::Eating::read(*s.scene.node(snake.node)))
                << game.session << " step " << step << " snake " << snake.node.value;
          }
          ++compared;
        }
      }
      ASSERT_TRUE(s.advance(*registry, *registry->resources(), 1.0f / 60.0f)) << game.session << " step " << step;
    }
    EXPECT_GT(compared, 100) << game.session;
  }
}

}  // namespace
}  // namespace qarto::game::session
