// The shape move tests on small worlds of classic snakes (a cell covers its
// whole two-column box) and solid walls.
#include <gtest/gtest.h>

#include <vector>

#include "contact_fixture.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/shape.hpp"
#include "qarto/simulation/shape_moves.hpp"
#include "qarto/simulation/snake_commands.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3i;

struct MoveWorld : contact_test::ContactWorld {
  // The length is set to the number of cells, so a step adds a head and drops the tail. A length
  // above the cell count would let the snake grow and keep its tail.
  NodeId snake_of(const std::vector<Vec2i>& trail) {
    const NodeId id = snake(world, trail);
    set(id, attr_snake_length(), AttributeValue(static_cast<std::int32_t>(trail.size())));
    return id;
  }
  NodeId solid_wall(Vec3i at) {
    const NodeId id = wall(world, at);
    set(id, attr_contact_solid(), AttributeValue(true));
    return id;
  }
  // Builds a separate index on each call, so add and set up the nodes first. Marking a node as
  // moved in one index then leaves the others as they were.
  WorldIndex index() const { return WorldIndex::build(scene, world); }
};

// An empty map promises no steps, so each snake in the way counts as staying put.
const SnakeMovePreviews no_previews;

// The numbers after the snake's id are the head's new column, its row and the head width. An empty
// result means the move is free.
TEST(ShapeMoveBlocked, OwnBody) {
  MoveWorld w;
  const NodeId straight = w.snake_of({{10, 4}, {8, 4}, {6, 4}});
  // A square loop: the head's left neighbour is its own tail.
  const NodeId loop = w.snake_of({{30, 4}, {30, 5}, {28, 5}, {28, 4}});
  // A U whose head turns back onto its own body.
  const NodeId u = w.snake_of({{48, 4}, {50, 4}, {50, 5}, {48, 5}, {46, 5}, {44, 5}});
  const WorldIndex index = w.index();
  EXPECT_EQ(shape_move_blocked(index, straight, 12, 4, 1, no_previews), std::nullopt);
  // With length 4 the step leaves (28,4), (30,4), (30,5), (28,5), so the old tail cell is vacated
  // just as the head enters it.
  EXPECT_EQ(shape_move_blocked(index, loop, 28, 4, 1, no_previews), std::nullopt) << "the tail moves away";
  // Here (48,5) is the fourth of six cells and only (44,5) is dropped, so the snake hits itself
  // and is named as its own blocker.
  EXPECT_EQ(shape_move_blocked(index, u, 48, 5, 1, no_previews), (RegionHit{u, u})) << "a loop ahead";
  // Widening in place tests every segment and is not blocked by its neighbours.
  EXPECT_EQ(shape_move_blocked(index, straight, 10, 4, 2, no_previews), std::nullopt);
  EXPECT_EQ(snake_head_blocked(index, u, 48, 5, 1, no_previews), (RegionHit{u, u}));
  // A node the index holds no shape for is free.
  EXPECT_EQ(shape_move_blocked(index, w.world, 48, 5, 1, no_previews), std::nullopt);

  MoveWorld grown;
  const NodeId longer = grown.snake_of({{30, 4}, {30, 5}, {28, 5}, {28, 4}});
  // Four cells with length 5 leave room for one more, so (28,4) is still covered after the step.
  grown.set(longer, attr_snake_length(), AttributeValue(std::int32_t{5}));
  EXPECT_EQ(shape_move_blocked(grown.index(), longer, 28, 4, 1, no_previews), (RegionHit{longer, longer}))
      << "a growing snake keeps its tail";
}

TEST(ShapeMoveBlocked, WallsAndJumps) {
  MoveWorld w;
  const NodeId snake = w.snake_of({{10, 4}, {8, 4}, {6, 4}});
  const NodeId ahead = w.solid_wall({12, 4, 0});
  w.solid_wall({28, 4, 0});
  const WorldIndex index = w.index();
  EXPECT_EQ(shape_move_blocked(index, snake, 12, 4, 1, no_previews), (RegionHit{ahead, ahead}));
  EXPECT_EQ(shape_move_blocked(index, snake, 10, 3, 1, no_previews), std::nullopt);
  // A jump tests only its head: the shifted body would cover the wall at 28.
  EXPECT_EQ(shape_move_blocked(index, snake, 30, 4, 1, no_previews), std::nullopt);
  // Twenty columns is no lattice step, so the prepared move is marked as a jump.
  EXPECT_TRUE(index.prepared_snake_move(snake, 30, 4, 1)->jump);
  // A moved node never blocks.
  WorldIndex moving = w.index();
  // Only this second index is changed. The same wall blocked the same step in the first one.
  moving.moved_nodes().insert(ahead);
  EXPECT_EQ(shape_move_blocked(moving, snake, 12, 4, 1, no_previews), std::nullopt);
}

TEST(ShapeMoveBlocked, OtherSnakesThatStepThisBatch) {
  MoveWorld w;
  const NodeId mover = w.snake_of({{10, 4}, {8, 4}, {6, 4}});
  // Its tail lies where the mover's head goes, and it steps away upwards.
  const NodeId away = w.snake_of({{12, 2}, {12, 3}, {12, 4}});
  const WorldIndex index = w.index();
  EXPECT_EQ(shape_move_blocked(index, mover, 12, 4, 1, no_previews), (RegionHit{away, away}))
      << "without previews every blocking region blocks";
  // A preview lists the snake's tail, its head and the head's next cell. Going from (12,2) to
  // (12,1) is a real step, so the tail at (12,4) is given up.
  const SnakeMovePreviews stepping{{away, {Vec2i{12, 4}, {12, 2}, {12, 1}}}};
  EXPECT_EQ(shape_move_blocked(index, mover, 12, 4, 1, stepping), std::nullopt);
  // The next cell equals the head, so this snake does not step and its tail goes on blocking.
  const SnakeMovePreviews staying{{away, {Vec2i{12, 4}, {12, 2}, {12, 2}}}};
  EXPECT_EQ(shape_move_blocked(index, mover, 12, 4, 1, staying), (RegionHit{away, away}));
  // A preview of the mover itself says nothing about the snake in its way.
  const SnakeMovePreviews other{{mover, {Vec2i{6, 4}, {10, 4}, {12, 4}}}};
  EXPECT_EQ(shape_move_blocked(index, mover, 12, 4, 1, other), (RegionHit{away, away}));

  // A stepping snake's head never blocks.
  MoveWorld heads;
  const NodeId first = heads.snake_of({{10, 4}, {8, 4}, {6, 4}});
  const NodeId facing = heads.snake_of({{12, 4}, {14, 4}, {16, 4}});
  const WorldIndex head_index = heads.index();
  EXPECT_EQ(shape_move_blocked(head_index, first, 12, 4, 1, no_previews), (RegionHit{facing, facing}));
  // The head at (12,4) is let through once its snake steps to (12,3), though without previews it
  // blocked.
  const SnakeMovePreviews facing_up{{facing, {Vec2i{16, 4}, {12, 4}, {12, 3}}}};
  EXPECT_EQ(shape_move_blocked(head_index, first, 12, 4, 1, facing_up), std::nullopt);
}

TEST(SnakeShapeInsideWorld, Cases) {
  MoveWorld w;
  const NodeId snake = w.snake_of({{10, 4}, {8, 4}});
  const WorldIndex index = w.index();
  EXPECT_TRUE(snake_shape_inside_world(index, snake, std::nullopt, 12, 4, 1));
  // The box spans columns 12 to 14, just the new head. The cell at column 10 lies outside it, yet
  // the move passes, so cells already covered are not held to the box.
  EXPECT_TRUE(snake_shape_inside_world(index, snake, Box3i{{12, 4, 0}, {2, 1, 1}}, 12, 4, 1)) << "edges touch";
  EXPECT_FALSE(snake_shape_inside_world(index, snake, Box3i{{12, 4, 0}, {1, 1, 1}}, 12, 4, 1));
  // The head needs columns 12 to 14, but this box ends at 13.
  EXPECT_FALSE(snake_shape_inside_world(index, snake, Box3i{{0, 0, 0}, {13, 9, 1}}, 12, 4, 1));
  // A node without a snake shape is never inside, even in a roomy box, whereas the blocking test
  // calls such a node free.
  EXPECT_FALSE(snake_shape_inside_world(index, w.world, Box3i{{0, 0, 0}, {99, 99, 1}}, 12, 4, 1));
}

TEST(SnakeMotionCoverage, CurrentHeadAndNewlySwept) {
  MoveWorld w;
  const NodeId snake = w.snake_of({{10, 4}, {8, 4}});
  const WorldIndex index = w.index();
  const auto motion = snake_motion_coverage(index.snake_shapes(), snake, 12, 4, 1);
  ASSERT_TRUE(motion);
  const SnakeShapeState& shape = index.snake_shapes().at(snake);
  // The first part is the head's region as it lies now, at (10,4).
  EXPECT_EQ(motion->first, shape.coverage()->front().runs);
  // The second part is the head's region after the step to (12,4), which shares no pixels with the
  // first.
  EXPECT_EQ(motion->second, shape.preview({12, 4}, 1).coverage()->front().runs);
  EXPECT_FALSE(snake_motion_coverage(index.snake_shapes(), w.world, 12, 4, 1));
}

}  // namespace
