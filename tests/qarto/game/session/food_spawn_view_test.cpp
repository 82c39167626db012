// A food spawn sees the world through a renderer kept from its last spawn
// of the same scene: checked against a fresh renderer over seeded games.
#include <gtest/gtest.h>

#include "played_frames.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/spawning.hpp"
#include "qarto/simulation/world_resolver.hpp"

namespace qarto::game::session {
namespace {

// At every few frames of seeded games, each spawner's candidates find the
// same free cells through the kept renderers as through a fresh one; food
// candidates are the ones that render.
TEST(FoodSpawnView, KeptViewsFindTheCellsAFreshRendererFindsOverSeededGames) {
  const testing_support::PlayedRun games[] = {{"game/play_session.json", 5, 900},
                                              {"game/attract_session.json", 11, 900},
                                              {"game/chonk_session.json", 3, 600}};
  for (const testing_support::PlayedRun& game : games) {
    int foods = 0;
    testing_support::play_checking(game.file, game.seed, game.frames, [&](const GameSession& s, const auto& registry,
                                                                          int frame) {
      if (frame % 4 != 0) return true;
      for (const NodeId id : s.scene.node_ids()) {
        const qartore::scene::SceneNode* spawner = s.scene.node(id);
        if (!spawner || spawner->node_type() != simulation::spawner_type() || !spawner->parent()) continue;
        simulation::SimpleRng draw{static_cast<std::uint64_t>(frame) + 1};
        const auto candidate = simulation::weighted_spawn_candidate(s.scene, id, draw);
        if (!candidate) continue;
        const auto kept =
            simulation::free_spawn_cells(s.scene, registry, id, *spawner->parent(), *candidate, simulation::SpawnView::Kept);
        const auto fresh = simulation::free_spawn_cells(s.scene, registry, id, *spawner->parent(), *candidate,
                                                        simulation::SpawnView::Fresh);
        EXPECT_EQ(kept, fresh) << game.file << " frame " << frame << " spawner " << id.value;
        if (s.scene.node(*candidate)->node_type() == simulation::food_type()) ++foods;
      }
      return !::testing::Test::HasFailure();
    });
    EXPECT_GT(foods, 50) << game.file;
  }
}

}  // namespace
}  // namespace qarto::game::session
