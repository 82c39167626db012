// The computer players' grids keep their ground, and what they read of the
// nodes that stood still, between passes. Over recorded play of built-in
// games, a grid built with the memo the earlier steps left marks every cell
// and holds every meal and egg as a grid built afresh does, and each snake's
// kept eating profile is the one its node reads now.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qarto/game/session/session.hpp"
#include "qarto/simulation/nav/grid.hpp"
#include "tests/qarto/game/session/played_frames.hpp"

namespace qarto::game::session {
namespace {

TEST(GroundMemo, KeptGroundsEqualFreshOnesOverRecordedPlay) {
  // Chickens and chicks hop, food comes and goes, walls stand, cars drive.
  const testing_support::PlayedRun games[] = {{"game/attract_session.json", 11, 900},
                                              {"game/play_session.json", 5, 900},
                                              {"game/chonk_session.json", 3, 900},
                                              {"game/demo_adventure_session.json", 7, 900}};
  for (const testing_support::PlayedRun& game : games) {
    simulation::nav::GroundMemo memo;
    int compared = 0;
    testing_support::play_checking(game.file, game.seed, game.frames, [&](const GameSession& s, const auto&, int step) {
      const auto kept = simulation::nav::NavGrid::build(s.scene, *s.world_node, &memo);
      const auto fresh = simulation::nav::NavGrid::build(s.scene, *s.world_node);
      const std::string where = std::string(game.file) + " step " + std::to_string(step);
      EXPECT_EQ(kept.has_value(), fresh.has_value()) << where;
      if (!kept || !fresh) return kept.has_value() == fresh.has_value();
      EXPECT_EQ(*kept->cells, *fresh->cells) << where;
      EXPECT_EQ(*kept->occupied_sums, *fresh->occupied_sums) << where;
      // What it read of the nodes besides the snakes, in the order it holds it.
      EXPECT_EQ(kept->food, fresh->food) << where;
      EXPECT_EQ(kept->eggs, fresh->eggs) << where;
      EXPECT_EQ(kept->actors, fresh->actors) << where;
      EXPECT_EQ(kept->meals, fresh->meals) << where;
      // The snakes' profiles are kept between builds by their nodes' writes.
      for (const simulation::nav::NavSnake& snake : kept->snakes) {
        EXPECT_EQ(snake.eating, simulation::Eating::read(*s.scene.node(snake.node)))
            << where << " snake " << snake.node.value;
      }
      ++compared;
      return !::testing::Test::HasFailure();
    });
    if (HasFailure()) return;
    EXPECT_GT(compared, 100) << game.file;
  }
}

// Everything a decision reads of a grid, the step answers of the cells
// around each head included, as one comparison.
void expect_same_grid(const simulation::nav::NavGrid& a, const simulation::nav::NavGrid& b, const std::string& where) {
  using simulation::nav::BodyCover;
  ASSERT_EQ(a.bounds, b.bounds) << where;
  ASSERT_EQ(*a.cells, *b.cells) << where;
  ASSERT_EQ(*a.occupied_sums, *b.occupied_sums) << where;
  ASSERT_EQ(a.food, b.food) << where;
  ASSERT_EQ(a.eggs, b.eggs) << where;
  ASSERT_EQ(a.actors, b.actors) << where;
  ASSERT_EQ(a.meals, b.meals) << where;
  const auto covers = [](const simulation::nav::NavGrid& g) {
    std::vector<std::pair<qartore::core::Vec2i, std::vector<BodyCover>>> out;
    g.bodies.for_each([&](qartore::core::Vec2i cell, std::span<const BodyCover> at) {
      out.emplace_back(cell, std::vector<BodyCover>(at.begin(), at.end()));
    });
    return out;
  };
  ASSERT_EQ(covers(a), covers(b)) << where;
  ASSERT_EQ(a.snakes.size(), b.snakes.size()) << where;
  for (std::size_t i = 0; i < a.snakes.size(); ++i) {
    const simulation::nav::NavSnake &x = a.snakes[i], &y = b.snakes[i];
    const std::string at = where + " snake " + std::to_string(x.node.value);
    ASSERT_EQ(x.node, y.node) << at;
    ASSERT_EQ(x.trail, y.trail) << at;
    ASSERT_EQ(x.width, y.width) << at;
    ASSERT_EQ(x.segment_widths, y.segment_widths) << at;
    ASSERT_EQ(x.alive, y.alive) << at;
    ASSERT_EQ(x.eating, y.eating) << at;
    ASSERT_EQ(x.head_region, y.head_region) << at;
    ASSERT_EQ(x.coverage == nullptr, y.coverage == nullptr) << at;
    if (x.coverage) ASSERT_EQ(*x.coverage, *y.coverage) << at;
    ASSERT_EQ(x.block, y.block) << at;
    ASSERT_EQ(x.head_extent, y.head_extent) << at;
    ASSERT_EQ(x.shaped, y.shaped) << at;
    if (x.trail.empty()) continue;
    // Lattice cells up to two steps from the head, both hazard choices.
    const qartore::core::Vec2i head = x.trail.front();
    for (std::int32_t dy = -2; dy <= 2; ++dy) {
      for (std::int32_t dx = -4; dx <= 4; dx += 2) {
        const qartore::core::Vec2i cell{head.x + dx, head.y + dy};
        for (const bool avoid : {false, true}) {
          ASSERT_EQ(a.snake_step(i, avoid, cell), b.snake_step(i, avoid, cell))
              << at << " cell " << cell.x << "," << cell.y << " avoid " << avoid;
        }
      }
    }
  }
}

// A grid handed back to the memo lends its lists and step caches to the
// next build: over recorded play, every such build, its caches filled by the
// last one's questions, reads and answers as a grid built afresh.
TEST(GroundMemo, RecycledGridsEqualFreshOnesOverRecordedPlay) {
  // Snakes are born, eat, grow and die: their count and lengths change.
  const testing_support::PlayedRun games[] = {{"game/attract_session.json", 11, 600},
                                              {"game/chonk_session.json", 3, 600}};
  for (const testing_support::PlayedRun& game : games) {
    simulation::nav::GroundMemo memo;
    int compared = 0;
    testing_support::play_checking(game.file, game.seed, game.frames, [&](const GameSession& s, const auto&, int step) {
      auto kept = simulation::nav::NavGrid::build(s.scene, *s.world_node, &memo);
      const auto fresh = simulation::nav::NavGrid::build(s.scene, *s.world_node);
      EXPECT_EQ(kept.has_value(), fresh.has_value()) << game.file << " step " << step;
      if (!kept || !fresh) return kept.has_value() == fresh.has_value();
      expect_same_grid(*kept, *fresh, std::string(game.file) + " step " + std::to_string(step));
      if (::testing::Test::HasFailure()) return false;
      memo.recycle(std::move(*kept));
      ++compared;
      return true;
    });
    if (HasFailure()) return;
    EXPECT_GT(compared, 100) << game.file;
  }
}

}  // namespace
}  // namespace qarto::game::session
