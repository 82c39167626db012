// The world hands each stepped snake's prepared move to the index built after
// the moves, instead of that index reading the body again. Over recorded play
// of built-in games, where snakes step, turn, eat, grow, die and are born,
// every snake's shape and segments as the world's snapshot cache keeps them
// after a step are what reading the node gives, and moves were handed over.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/game/session/session.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/snapshots.hpp"
#include "qartore/perf/perf.hpp"
#include "tests/qarto/game/session/played_frames.hpp"

namespace qarto::game::session {
namespace {

struct HandedCount : qartore::perf::Recorder {
  std::uint64_t handed = 0;
  HandedCount() { qartore::perf::install(this); }
  ~HandedCount() override { qartore::perf::install(nullptr); }
  void count(std::string_view name, std::uint64_t amount) override {
    if (name == "index.snapshot_handed") handed += amount;
  }
  void scope_ended(std::string_view, std::chrono::nanoseconds) override {}
};

TEST(HandedShapes, KeptSnakeShapesEqualReadOnesOverRecordedPlay) {
  const testing_support::PlayedRun games[] = {{"game/attract_session.json", 11, 600},
                                              {"game/chonk_session.json", 3, 600}};
  for (const testing_support::PlayedRun& game : games) {
    HandedCount counted;
    int compared = 0;
    testing_support::play_checking(game.file, game.seed, game.frames, [&](const GameSession& s, const auto&, int step) {
      const std::uint64_t handed = counted.handed;
      const simulation::WorldIndex index = simulation::WorldIndex::build(s.scene, *s.world_node);
      for (const NodeId id : simulation::world_node_ids(s.scene, *s.world_node)) {
        const qartore::scene::SceneNode* node = s.scene.node(id);
        if (!node || node->node_type() != simulation::snake_type()) continue;
        const std::string where = std::string(game.file) + " step " + std::to_string(step) + " snake " +
                                  std::to_string(id.value);
        const simulation::SnakeShapeState read = simulation::SnakeShapeState::read(*node);
        EXPECT_TRUE(simulation::snapshots::snake_shape(s.scene, *node) == read) << where;
        std::vector<simulation::RegionSnapshot> segments;
        (void)simulation::append_snake_segments(s.scene, id, segments);
        std::vector<simulation::RegionSnapshot> indexed;
        for (const simulation::RegionSnapshot& region : index.owner_regions(id)) indexed.push_back(region);
        EXPECT_EQ(indexed, segments) << where;
        const auto shape = index.snake_shapes().find(id);
        if (shape != index.snake_shapes().end()) EXPECT_TRUE(shape->second == read) << where;
        ++compared;
        if (::testing::Test::HasFailure()) return false;
      }
      // The build above is no step's: nothing is handed to it.
      EXPECT_EQ(counted.handed, handed) << game.file << " step " << step;
      return true;
    });
    if (HasFailure()) return;
    EXPECT_GT(compared, 1000) << game.file;
    EXPECT_GT(counted.handed, 100u) << game.file;
  }
}

}  // namespace
}  // namespace qarto::game::session
