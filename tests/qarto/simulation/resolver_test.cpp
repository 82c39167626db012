// Movement proposals: step credit, speed caps, the turn rule and what passes
// through the movement phase untouched.
#include <gtest/gtest.h>

#include <vector>

#include "movement_fixture.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/schema.hpp"

namespace {

using namespace qarto::simulation;
using namespace movement_test;

using D = Direction2;

// The rule counts how many segments behind the head already run in the current direction. Turning
// against the segment that follows this run would fold the snake back onto itself and needs a run
// as long as the full width, while other turns need about half. A pending direction opposite to
// the current one is refused however long the run is, which is why the first case uses six
// straight segments at width 1.
TEST(TurnRule, Table) {
  // Segments are listed from the head backwards, so this body has a straight run of two and then a
  // stretch that was heading up.
  const std::vector<D> right_then_up{D::Right, D::Right, D::Up, D::Up, D::Up, D::Up};
  const std::vector<D> all_right(6, D::Right);
  struct Case {
    const char* name;
    D current, pending;
    std::int32_t width;
    std::vector<D> segments;
    D chosen;
  };
  // At width 4 with right_then_up the run is 2 and the next segment is Up. Down opposes that Up,
  // needs 4 and is refused, whereas Up needs 2 and is taken. When the list ends with the run there
  // is nothing to fold onto, so Down passes with the same run of 2.
  const Case cases[] = {
      {"a reversal is never taken", D::Right, D::Left, 1, all_right, D::Right},
      {"a wide reversal neither", D::Up, D::Down, 4, all_right, D::Up},
      {"width 1 turns at once", D::Right, D::Down, 1, right_then_up, D::Down},
      {"straight on", D::Right, D::Right, 4, right_then_up, D::Right},
      {"width 4 folding back needs 4 straight", D::Right, D::Down, 4, right_then_up, D::Right},
      {"width 4 turning away needs 2", D::Right, D::Up, 4, right_then_up, D::Up},
      {"no segment after the run needs half", D::Right, D::Down, 4, {D::Right, D::Right}, D::Down},
      {"width 3 needs 2 rounded up", D::Right, D::Down, 3, {D::Right, D::Up}, D::Right},
      {"width 2 needs 1", D::Left, D::Up, 2, {D::Left, D::Down}, D::Left},
      {"width 2 away", D::Left, D::Down, 2, {D::Left, D::Down}, D::Down},
      {"no segments at all", D::Right, D::Up, 2, {}, D::Right},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_snake_direction(c.current, c.pending, c.width, c.segments), c.chosen) << c.name;
  }
}

// Proposals come out in the order of the node list, with gaps closed: the dying snake, the body at
// rest and the unknown id 999 yield nothing, leaving four of seven. A snake is proposed with the
// step time alone, and a body with its displacement already worked out as velocity times time.
TEST(MovementProposals, WhoProposesWhat) {
  MovementWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  const NodeId dying = w.snake_at(contact_test::straight({10, 6}, 3));
  w.set(dying, attr_actor_state(), contact_test::text("dying"));
  const NodeId still = w.body_at({20, 2, 0}, {0, 0, 0});
  const NodeId rising = w.body_at({24, 2, 0}, {0, 0, 0.5f});
  // A NaN velocity does not compare equal to zero, so this body is not taken for one at rest and
  // still gets a move.
  const NodeId nan = w.body_at({28, 2, 0}, {std::nanf(""), 0, 0});
  const NodeId sliding = w.body_at({32, 2, 0}, {6, -3, 0});

  const std::vector<NodeId> nodes{snake, dying, still, rising, nan, sliding, NodeId{999}};
  const std::vector<WorldProposal> proposals = movement_proposals(w.scene, nodes, 0.5f);
  ASSERT_EQ(proposals.size(), 4u);
  EXPECT_EQ(proposals[0], (WorldProposal{WorldProposal::Snake{snake, 0.5f}}));
  // Vertical speed alone is enough for a proposal: 0.5 times 0.5 seconds gives 0.25.
  EXPECT_EQ(proposals[1], (WorldProposal{SceneCommand{SceneCommand::Move{rising, {0, 0, 0.25f}}}}));
  // Only the node is compared, because NaN is unequal to itself and comparing the whole proposal
  // would fail even for the right result.
  EXPECT_EQ(std::get<SceneCommand>(proposals[2].value).get_if<SceneCommand::Move>()->node, nan);
  EXPECT_EQ(proposals[3], (WorldProposal{SceneCommand{SceneCommand::Move{sliding, {3, -1.5f, 0}}}}));
}

TEST(MovementProposals, SpeedEightStepsOnTheEighthFrame) {
  MovementWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  for (int frame_no = 1; frame_no <= 7; ++frame_no) {
    w.step();
    ASSERT_EQ(w.trail(snake).front(), (Vec2i{10, 4})) << "frame " << frame_no;
  }
  EXPECT_NEAR(w.accumulator(snake), 7.0f * 8.0f / 60.0f, 1e-5f);
  w.step();
  // One step moves the head two columns sideways, and the tail cell is dropped so that the length
  // stays 3.
  EXPECT_EQ(w.trail(snake), (std::vector<Vec2i>{{12, 4}, {10, 4}, {8, 4}}));
  EXPECT_NEAR(w.accumulator(snake), 0.0667f, 1e-4f);
}

// The gain is the smaller of speed and cap, times the step time, where a cap of zero or less
// counts as none. A negative speed or step time gains nothing instead of taking credit away.
TEST(MovementProposals, SpeedCaps) {
  struct Case {
    const char* name;
    float cap;
    float speed;
    float dt;
    float gained;
  };
  const Case cases[] = {
      {"a cap below the speed", 4.0f, 8.0f, 0.1f, 0.4f},
      {"no cap", 0.0f, 8.0f, 0.1f, 0.8f},
      {"a negative cap is none", -3.0f, 8.0f, 0.1f, 0.8f},
      {"a cap above the speed", 20.0f, 8.0f, 0.1f, 0.8f},
      {"a negative speed adds nothing", 0.0f, -8.0f, 0.1f, 0.0f},
      {"a negative step adds nothing", 0.0f, 8.0f, -0.1f, 0.0f},
  };
  for (const Case& c : cases) {
    MovementWorld w;
    w.set(w.world, attr_world_snake_speed_cap(), AttributeValue(c.cap));
    const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
    w.set(snake, attr_snake_speed(), AttributeValue(c.speed));
    // Starting above zero makes a wrongly subtracted gain visible. The largest sum here is 0.125 +
    // 0.8 = 0.925, below 1, so no step is paid for and the credit shows the gain directly.
    w.set(snake, attr_snake_step_accumulator(), AttributeValue(0.125f));
    w.step(c.dt);
    EXPECT_NEAR(w.accumulator(snake), 0.125f + c.gained, 1e-6f) << c.name;
  }
}

TEST(MovementProposals, ASnakeTakesTheCapOfItsOwnWorld) {
  // The batch's world has no cap; a world inside it has one, and so does the
  // world above a group that stands in for a batch's world.
  MovementWorld w;
  const NodeId inner = w.add(w.world, world_type());
  w.set(inner, attr_world_snake_speed_cap(), AttributeValue(4.0f));
  const NodeId group = w.group(w.world, {0, 0, 0});
  const NodeId outer_world = w.world;
  // The credit is set to zero, so the value written back later equals the gain.
  const auto snake_in = [&](NodeId parent, std::int32_t row) {
    const NodeId id = w.snake(parent, contact_test::straight({10, row}, 3));
    w.set(id, attr_snake_length(), AttributeValue(std::int32_t{3}));
    w.set(id, attr_snake_step_accumulator(), AttributeValue(0.0f));
    return id;
  };
  const NodeId in_batch_world = snake_in(w.world, 2);
  const NodeId in_inner_world = snake_in(inner, 5);
  const NodeId in_group = snake_in(group, 8);
  // An explicit zero has to behave like a missing cap in the cases below.
  w.set(outer_world, attr_world_snake_speed_cap(), AttributeValue(0.0f));

  // Resolves without applying the commands, so the scene is unchanged and calls can follow each
  // other in any order. The three snakes are proposed together each time and only the batch node
  // varies; the answer is read from the credit command of the snake asked for.
  const auto gained = [&](NodeId batch_node, NodeId snake) {
    const WorldIndex index = w.index();
    const std::vector<NodeId> movers{in_batch_world, in_inner_world, in_group};
    const auto proposals = movement_proposals(w.scene, movers, 0.1f);
    for (const SceneCommand& c : resolve_world_proposals(w.scene, batch_node, index, proposals).commands) {
      const auto* set = c.get_if<SceneCommand::SetAttribute>();
      if (set && set->node == snake && set->id == attr_snake_step_accumulator()) return *set->value.get_if<float>();
    }
    // Marks that no credit command was found, a value that no expected gain can match.
    return -1.0f;
  };
  struct Case {
    const char* name;
    NodeId batch;
    NodeId snake;
    float gained;
  };
  const Case cases[] = {
      {"right in the batch's world, without a cap", w.world, in_batch_world, 0.8f},
      {"in a world inside the batch's, with its cap", w.world, in_inner_world, 0.4f},
      {"under a group of the batch's world", w.world, in_group, 0.8f},
  };
  for (const Case& c : cases) EXPECT_NEAR(gained(c.batch, c.snake), c.gained, 1e-6f) << c.name;

  // The world above a batch node that is no world is the snake's own.
  w.set(outer_world, attr_world_snake_speed_cap(), AttributeValue(2.0f));
  // With the outer cap now 2, the snake under the group gains 2 times 0.1, found by looking
  // upwards from the batch node. The inner world's own cap of 4 still wins over the 2 above it.
  EXPECT_NEAR(gained(group, in_group), 0.2f, 1e-6f) << "a group's world";
  EXPECT_NEAR(gained(inner, in_inner_world), 0.4f, 1e-6f) << "the inner world as the batch";
}

// A dying snake gets no proposal, so not even an unchanged credit is written back, and the value
// must match exactly.
TEST(MovementProposals, ADyingSnakeKeepsItsCredit) {
  MovementWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  w.set(snake, attr_actor_state(), contact_test::text("dying"));
  w.set(snake, attr_snake_step_accumulator(), AttributeValue(0.5f));
  EXPECT_TRUE(w.step().commands.empty());
  EXPECT_EQ(w.accumulator(snake), 0.5f);
}

// A refused reversal still spends the step: the snake goes straight on. Once the pending direction
// is a legal turn, the next step takes it and updates the direction and the per-segment directions
// together.
TEST(MovementProposals, TurnsAndReversals) {
  MovementWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  w.set(snake, attr_snake_pending_direction(), contact_test::text("left"));
  w.ready(snake);
  w.step();
  EXPECT_EQ(w.trail(snake).front(), (Vec2i{12, 4})) << "the reversal is ignored";
  w.set(snake, attr_snake_pending_direction(), contact_test::text("down"));
  w.ready(snake);
  w.step();
  // A vertical step covers one row, while a sideways one covers two columns.
  EXPECT_EQ(w.trail(snake).front(), (Vec2i{12, 5}));
  EXPECT_EQ(w.node(snake).attr_str(qartore::scene::attr_node_direction(), ""), "down");
  EXPECT_EQ(w.node(snake).attr_str(attr_snake_pending_direction(), ""), "down") << "the pending turn stays";
  // The new head direction goes in front and the oldest drops off the end, so the list stays as
  // long as the trail.
  EXPECT_EQ(w.node(snake).attr_str(attr_snake_segment_directions(), ""), "down,right,right");
}

TEST(MovementProposals, BetweenStepsOnlyTheCreditIsWritten) {
  // A snake short of a whole step, turning or not, wide or not, writes its
  // credit back and nothing else: no direction, no trail, no refusal.
  for (const char* pending : {"right", "down", "left"}) {
    for (const std::int32_t width : {1, 3}) {
      MovementWorld w;
      const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 4));
      w.set(snake, attr_snake_pending_direction(), contact_test::text(pending));
      w.set(snake, attr_snake_width(), AttributeValue(width));
      w.set(snake, attr_snake_step_accumulator(), AttributeValue(0.25f));
      const MovementResolution r = w.move(0.05f);
      // The credit ends at 0.65, short of a step. The expected value repeats the same float
      // arithmetic because commands are compared exactly.
      EXPECT_EQ(r.commands, (std::vector<SceneCommand>{SceneCommand::SetAttribute{
                                snake, attr_snake_step_accumulator(), AttributeValue(0.25f + 0.05f * 8.0f)}}))
          << pending << " width " << width;
      EXPECT_TRUE(r.refused.empty());
    }
  }
}

// A credit of 3 would pay for three steps, but without a head there is nothing to move, so it is
// neither spent nor refused. With zero time the unchanged credit is still written back.
TEST(MovementProposals, AnEmptyTrailOnlyGathersCredit) {
  MovementWorld w;
  const NodeId snake = w.snake_at({});
  w.set(snake, attr_snake_length(), AttributeValue(std::int32_t{0}));
  ASSERT_TRUE(w.trail(snake).empty());
  w.set(snake, attr_snake_step_accumulator(), AttributeValue(3.0f));
  const MovementResolution r = w.move(0.0f);
  EXPECT_EQ(r.commands, (std::vector<SceneCommand>{
                            SceneCommand::SetAttribute{snake, attr_snake_step_accumulator(), AttributeValue(3.0f)}}));
  EXPECT_TRUE(r.refused.empty());
}

// Movement results come first and other commands follow in their own order. The glyph command is
// listed ahead of the snake yet ends up behind its credit, so callers cannot rely on the proposal
// order across the two groups.
TEST(MovementProposals, OtherCommandsPassThroughAfterTheMoves) {
  MovementWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  const NodeId body = w.body_at({20, 2, 0}, {0, 0, 0});
  const SceneCommand first = SceneCommand::SetAttribute{body, attr_sim_glyph(), contact_test::text("a")};
  const SceneCommand second = SceneCommand::AddInt{snake, attr_sim_score(), 2};
  const std::vector<WorldProposal> proposals{
      {first},
      {WorldProposal::Snake{snake, 0.0f}},
      {SceneCommand{SceneCommand::Move{body, {0, 0, 0}}}},  // dropped: no displacement
      {second},
      {SceneCommand{SceneCommand::Move{NodeId{999}, {1, 0, 0}}}},  // dropped: no node
  };
  const MovementResolution r = resolve_world_proposals(w.scene, w.world, w.index(), proposals);
  // Five proposals leave three commands, since the zero move and the move of a missing node vanish
  // without an error.
  ASSERT_EQ(r.commands.size(), 3u);
  EXPECT_EQ(r.commands[0], (SceneCommand{SceneCommand::SetAttribute{snake, attr_snake_step_accumulator(),
                                                                    AttributeValue(0.0f)}}));
  EXPECT_EQ(r.commands[1], first);
  EXPECT_EQ(r.commands[2], second);
}

}  // namespace
