// The movement batch on small worlds of classic snakes and two-column bodies.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "movement_fixture.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/shape_moves.hpp"
#include "qarto/simulation/snapshots.hpp"

namespace {

using namespace qarto::simulation;
using namespace movement_test;
namespace ge = qarto::scene::game_event;

using D = Direction2;

// The batch is built here by hand, while the other tests go through resolve_world_proposals. With
// no proposals to work on, it must come back with neither commands nor refusals.
TEST(MovementBatch, AnEmptyBatch) {
  MovementWorld w;
  const WorldIndex index = w.index();
  const MovementResolution r = MovementBatch{{}, w.scene, index, {}, std::nullopt, 0.0f}.resolve();
  EXPECT_TRUE(r.commands.empty());
  EXPECT_TRUE(r.refused.empty());
}

// A cell is two columns wide and one row high, so one step right takes the head from x 10 to x 12.
// A credit of 3 pays for a single step in each resolution and the remaining 2 stays in the
// accumulator for later ones.
TEST(MovementBatch, ASnakeStepsOneCellWhateverItsCredit) {
  MovementWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  w.set(snake, attr_snake_step_accumulator(), AttributeValue(3.0f));
  // A time step of zero adds no credit, so the accumulator values below are exact.
  const MovementResolution r = w.step(0.0f);
  // The trail is listed head first. The new head (12, 4) goes in front and, as the length stays 3,
  // the old tail cell (6, 4) drops off.
  EXPECT_EQ(w.trail(snake), (std::vector<Vec2i>{{12, 4}, {10, 4}, {8, 4}}));
  EXPECT_EQ(w.accumulator(snake), 2.0f);
  EXPECT_TRUE(r.refused.empty());
  // Accumulator, direction, then the state commands.
  ASSERT_GE(r.commands.size(), 3u);
  // The commands are compared by position, so a change in the order in which the batch writes them
  // fails here even if the resulting scene is the same.
  EXPECT_EQ(r.commands[0],
            (SceneCommand{SceneCommand::SetAttribute{snake, attr_snake_step_accumulator(), AttributeValue(2.0f)}}));
  EXPECT_EQ(r.commands[1], (SceneCommand{SceneCommand::SetAttribute{snake, qartore::scene::attr_node_direction(),
                                                                    contact_test::text("right")}}));
}

// The world has columns 0 to 59 and rows 0 to 11. A head at x 58 already fills columns 58 and 59,
// so a step right would begin at 60; the other snake would go from row 0 to row -1.
TEST(MovementBatch, SteppingOffTheWorld) {
  MovementWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({58, 4}, 3));
  const NodeId up = w.snake_at({{20, 0}, {20, 1}, {20, 2}}, D::Up);
  w.ready(snake);
  w.ready(up);
  const MovementResolution r = w.step(0.0f);
  EXPECT_EQ(w.trail(snake).front(), (Vec2i{58, 4}));
  // The credit is used up although the head did not move. A missing accumulator would read as -1,
  // so 0 shows that the value was really written.
  EXPECT_EQ(w.accumulator(snake), 0.0f);
  // The event holds the displacement that was tried and, as its direction, the side facing back at
  // the mover: a move to the right reports Left.
  EXPECT_EQ(emitted(r.commands, snake),
            (std::vector<qarto::scene::GameEvent>{ge::MovementBlocked{{2, 0}, 0, std::uint8_t(D::Left)}}));
  EXPECT_EQ(emitted(r.commands, up),
            (std::vector<qarto::scene::GameEvent>{ge::MovementBlocked{{0, -1}, 0, std::uint8_t(D::Down)}}));
  // The world's edge is not a node that could be named as a blocker, so it yields an event but no
  // refused attempt.
  EXPECT_TRUE(r.refused.empty());
}

TEST(MovementBatch, AWallRefusesAndIsReported) {
  MovementWorld w;
  const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
  const NodeId wall = w.wall(w.world, {12, 4, 0});
  // The wall is marked solid explicitly, because this is the attribute the test relies on to stop
  // the snake.
  w.set(wall, attr_contact_solid(), AttributeValue(true));
  w.ready(snake);
  const MovementResolution r = w.step(0.0f);
  EXPECT_EQ(w.trail(snake).front(), (Vec2i{10, 4}));
  EXPECT_EQ(w.accumulator(snake), 0.0f);
  // A standing blocker is named in the first field and has no displacement of its own in the
  // second. The third field is the mover and the fourth the blocker.
  EXPECT_EQ(r.refused, (std::vector<BlockedAttempt>{{wall, std::nullopt, snake, wall, {2, 0, 0}, {}}}));
  EXPECT_EQ(emitted(r.commands, snake), (std::vector<qarto::scene::GameEvent>{
                                            ge::ContactImpact{wall, wall, {2, 0}, 0, std::uint8_t(D::Left)}}));
}

// Both steps end in the same free cell: a goes from x 10 to 12 and b from x 14 to 12. Neither
// snake wins by being listed first; both keep their place.
TEST(MovementBatch, TwoHeadsForOneCellAreBothStopped) {
  MovementWorld w;
  const NodeId a = w.snake_at(contact_test::straight({10, 4}, 3));
  const NodeId b = w.snake_at({{14, 4}, {16, 4}, {18, 4}}, D::Left);
  w.ready(a);
  w.ready(b);
  const MovementResolution r = w.step(0.0f);
  EXPECT_EQ(w.trail(a).front(), (Vec2i{10, 4}));
  EXPECT_EQ(w.trail(b).front(), (Vec2i{14, 4}));
  EXPECT_EQ(w.accumulator(a), 0.0f) << "the step is spent";
  EXPECT_EQ(w.accumulator(b), 0.0f);
  // Each refused attempt carries the other's displacement, and each mover
  // hears who stopped it.
  EXPECT_EQ(r.refused, (std::vector<BlockedAttempt>{{std::nullopt, Vec3f{-2, 0, 0}, a, b, {2, 0, 0}, {}},
                                                    {std::nullopt, Vec3f{2, 0, 0}, b, a, {-2, 0, 0}, {}}}));
  // Between two moving snakes the impact's first field is empty and the second names the other
  // snake, unlike the wall above, which fills both.
  EXPECT_EQ(emitted(r.commands, a), (std::vector<qarto::scene::GameEvent>{
                                        ge::ContactImpact{std::nullopt, b, {2, 0}, 0, std::uint8_t(D::Left)}}));
  EXPECT_EQ(emitted(r.commands, b), (std::vector<qarto::scene::GameEvent>{
                                        ge::ContactImpact{std::nullopt, a, {-2, 0}, 0, std::uint8_t(D::Right)}}));
}

TEST(MovementBatch, ASnakeThatMayBiteGoesOn) {
  MovementWorld w;
  // A snake two wide may eat one that is one wide; both head for (12, 4).
  const NodeId wide = w.snake_at(contact_test::straight({10, 4}, 3));
  // The width is held twice, as one number for the snake and as a list with one entry for each
  // trail cell, so both are set to describe the same body.
  w.set(wide, attr_snake_width(), AttributeValue(std::int32_t{2}));
  w.set(wide, attr_snake_segment_widths(),
        AttributeValue::list(qartore::attributes::KindIndex::Int,
                             {AttributeValue(std::int32_t{2}), AttributeValue(std::int32_t{2}),
                              AttributeValue(std::int32_t{2})}));
  const NodeId thin = w.snake_at({{14, 4}, {16, 4}, {18, 4}}, D::Left);
  w.ready(wide);
  w.ready(thin);
  const MovementResolution r = w.step(0.0f);
  // Only the snake that can be bitten is held back: the wide one takes (12, 4), while the thin one
  // stays at x 14.
  EXPECT_EQ(w.trail(wide).front(), (Vec2i{12, 4}));
  EXPECT_EQ(w.trail(thin).front(), (Vec2i{14, 4}));
  // The pair is still handed to the physical contacts both ways, where the bite happens.
  EXPECT_EQ(r.refused, (std::vector<BlockedAttempt>{{std::nullopt, Vec3f{-2, 0, 0}, wide, thin, {2, 0, 0}, {}},
                                                    {std::nullopt, Vec3f{2, 0, 0}, thin, wide, {-2, 0, 0}, {}}}));
}

// The heads want each other's cells. After both steps a would cover x 12, 10 and 8 and b would
// cover x 10, 12 and 14, so the bodies would overlap at 10 and 12 although the two target cells
// differ.
TEST(MovementBatch, SnakesSwappingCellsConflict) {
  MovementWorld w;
  const NodeId a = w.snake_at(contact_test::straight({10, 4}, 3));
  const NodeId b = w.snake_at({{12, 4}, {14, 4}, {16, 4}}, D::Left);
  w.ready(a);
  w.ready(b);
  const MovementResolution r = w.step(0.0f);
  EXPECT_EQ(w.trail(a).front(), (Vec2i{10, 4}));
  EXPECT_EQ(w.trail(b).front(), (Vec2i{12, 4}));
  ASSERT_EQ(r.refused.size(), 2u);
  EXPECT_EQ(r.refused[0].mover, a);
  EXPECT_EQ(r.refused[0].blocker, b);
}

TEST(MovementBatch, AFollowerIsCancelledWhenTheSnakeAheadIsStopped) {
  MovementWorld w;
  // The follower's head enters the leader's tail cell, which is free only
  // while the leader steps on; the leader meets a third snake head on.
  const NodeId follower = w.snake_at(contact_test::straight({14, 4}, 3));
  // The leader covers x 20, 18 and 16. The follower wants 16, while the leader and the oncoming
  // snake both want 22.
  const NodeId leader = w.snake_at(contact_test::straight({20, 4}, 3));
  const NodeId oncoming = w.snake_at({{24, 4}, {26, 4}, {28, 4}}, D::Left);
  for (const NodeId s : {follower, leader, oncoming}) w.ready(s);
  // Refusals have to spread backwards: the head-on meeting at x 22 stops the leader, its tail then
  // stays at x 16, and that takes away the cell the follower had been counting on.
  const MovementResolution r = w.step(0.0f);
  EXPECT_EQ(w.trail(follower).front(), (Vec2i{14, 4}));
  EXPECT_EQ(w.trail(leader).front(), (Vec2i{20, 4}));
  EXPECT_EQ(w.accumulator(follower), 0.0f) << "cancelled after its first test: the step is spent";
  ASSERT_FALSE(r.refused.empty());
  // The leader appears in the first field with no displacement, in the way a standing wall does,
  // because its own move no longer takes place when the follower is refused.
  EXPECT_EQ(r.refused.front(), (BlockedAttempt{leader, std::nullopt, follower, leader, {2, 0, 0}, {}}));

  // A follower that may bite the stopped leader goes on into its tail.
  MovementWorld biting;
  const NodeId wide = biting.snake_at(contact_test::straight({14, 4}, 3));
  biting.set(wide, attr_snake_width(), AttributeValue(std::int32_t{2}));
  const NodeId thin = biting.snake_at(contact_test::straight({20, 4}, 3));
  const NodeId third = biting.snake_at({{24, 4}, {26, 4}, {28, 4}}, D::Left);
  for (const NodeId s : {wide, thin, third}) biting.ready(s);
  biting.step(0.0f);
  // The thin leader is stopped by the third snake as before, so its tail is still at x 16 when the
  // wide snake's head enters that cell.
  EXPECT_EQ(biting.trail(wide).front(), (Vec2i{16, 4}));
  EXPECT_EQ(biting.trail(thin).front(), (Vec2i{20, 4}));

  // Alone, the follower follows.
  MovementWorld alone;
  const NodeId f = alone.snake_at(contact_test::straight({14, 4}, 3));
  const NodeId l = alone.snake_at(contact_test::straight({20, 4}, 3));
  alone.ready(f);
  alone.ready(l);
  alone.step(0.0f);
  // Nothing is in the leader's way here, so its tail leaves x 16 in the same step in which the
  // follower's head arrives there.
  EXPECT_EQ(alone.trail(f).front(), (Vec2i{16, 4}));
  EXPECT_EQ(alone.trail(l).front(), (Vec2i{22, 4}));
}

// The axes are tried separately. The body covers columns 10 and 11; one column to the right it
// would reach the wall at 12, so the x part is refused, while the y part still takes it from row 4
// to row 5.
TEST(MovementBatch, ABodyBlockedOnXSlidesOnY) {
  MovementWorld w;
  const NodeId body = w.body_at({10, 4, 0}, {0, 0, 0});
  const NodeId wall = w.wall(w.world, {12, 4, 0});
  w.set(wall, attr_contact_solid(), AttributeValue(true));
  // The proposal is written by hand, so the body's own velocity, zero here, has no part in the
  // result.
  const std::vector<WorldProposal> proposals{{SceneCommand{SceneCommand::Move{body, {1, 1, 0}}}}};
  const MovementResolution r = resolve_world_proposals(w.scene, w.world, w.index(), proposals);
  w.apply(r.commands);
  // The simulation position in floats and the local position in whole cells are both checked, as
  // the batch must keep the two in step.
  EXPECT_EQ(w.position(body), (Vec3f{10, 5, 0}));
  EXPECT_EQ(w.node(body).local_position(), (Vec3i{10, 5, 0}));
  // The refused displacement holds just the x part, (1, 0, 0), and not the whole move that was
  // asked for.
  EXPECT_EQ(r.refused, (std::vector<BlockedAttempt>{{wall, std::nullopt, body, wall, {1, 0, 0}, {}}}));
  EXPECT_EQ(emitted(r.commands, body), (std::vector<qarto::scene::GameEvent>{
                                           ge::ContactImpact{wall, wall, {1, 0}, 0, std::uint8_t(D::Left)}}));
}

TEST(MovementBatch, BodiesAtTheEdgeAndInDepth) {
  MovementWorld w;
  // Two columns from x 57 fill 57 and 58. Moved by 2 they would fill 59 and 60, one past the last
  // column, so x is refused and the half row in y is kept.
  const NodeId edge = w.body_at({57, 4, 0}, {0, 0, 0});
  const NodeId deep = w.body_at({20, 4, 0}, {0, 0, 0});
  const std::vector<WorldProposal> proposals{{SceneCommand{SceneCommand::Move{edge, {2, 0.5f, 0}}}},
                                             {SceneCommand{SceneCommand::Move{deep, {0, 0, 3}}}}};
  const MovementResolution r = resolve_world_proposals(w.scene, w.world, w.index(), proposals);
  EXPECT_EQ(emitted(r.commands, edge),
            (std::vector<qarto::scene::GameEvent>{ge::MovementBlocked{{2, 0}, 0, std::uint8_t(D::Left)}}));
  // A move purely in depth is dropped silently, without an event that reports it as blocked.
  EXPECT_TRUE(emitted(r.commands, deep).empty());
  w.apply(r.commands);
  EXPECT_EQ(w.position(edge), (Vec3f{57, 4.5f, 0}));
  EXPECT_EQ(w.position(deep), (Vec3f{20, 4, 0})) << "bodies move only along x and y";
}

TEST(MovementBatch, AnimatedBodiesMoveTheirBase) {
  MovementWorld w;
  // The simulation position, the local position and the animator's base are set to unrelated
  // values, so the test can tell a shift from an overwrite.
  const NodeId body = w.body_at({10.4f, 4, 0}, {0, 0, 0});
  w.set(body, qartore::scene::attr_local_position(), AttributeValue(Vec3i{30, 8, 2}));
  w.set(body, qartore::scene::attr_animator_base_valid(), AttributeValue(true));
  w.set(body, qartore::scene::attr_animator_base(), AttributeValue(Vec3i{7, 7, 7}));
  // The shift in cells is the difference of the rounded positions: x goes from 10.4 to 10.6, which
  // round to 10 and 11, so a move of 0.2 counts as one cell. In y, 4 to 5 is also one.
  const std::vector<WorldProposal> proposals{{SceneCommand{SceneCommand::Move{body, {0.2f, 1, 0}}}}};
  w.apply(resolve_world_proposals(w.scene, w.world, w.index(), proposals).commands);
  // The shift (1, 1, 0) is added to what was there, (30, 8, 2) here and (7, 7, 7) for the base.
  // Copying the simulation position instead would throw away the animation's offset.
  EXPECT_EQ(w.node(body).local_position(), (Vec3i{31, 9, 2}));
  EXPECT_EQ(w.node(body).attr_vec3i(qartore::scene::attr_animator_base(), {}), (Vec3i{8, 8, 7}));
}

TEST(MovementBatch, SensorOnlyBodiesNeverConflict) {
  MovementWorld w;
  // Both bodies are made non-solid and then marked as sensors. They move towards each other and
  // end on exactly the same place, (12, 4), which two solid bodies may not do.
  const NodeId left = w.body_at({10, 4, 0}, {0, 0, 0}, false);
  const NodeId right = w.body_at({14, 4, 0}, {0, 0, 0}, false);
  w.set(left, attr_contact_sensor(), AttributeValue(true));
  w.set(right, attr_contact_sensor(), AttributeValue(true));
  const std::vector<WorldProposal> proposals{{SceneCommand{SceneCommand::Move{left, {2, 0, 0}}}},
                                             {SceneCommand{SceneCommand::Move{right, {-2, 0, 0}}}}};
  const MovementResolution r = resolve_world_proposals(w.scene, w.world, w.index(), proposals);
  EXPECT_TRUE(r.refused.empty());
  w.apply(r.commands);
  EXPECT_EQ(w.position(left), (Vec3f{12, 4, 0}));
  EXPECT_EQ(w.position(right), (Vec3f{12, 4, 0}));

  // Solid, the same two are stopped.
  MovementWorld solid;
  const NodeId a = solid.body_at({10, 4, 0}, {0, 0, 0}, true);
  const NodeId b = solid.body_at({14, 4, 0}, {0, 0, 0}, true);
  const std::vector<WorldProposal> both{{SceneCommand{SceneCommand::Move{a, {2, 0, 0}}}},
                                        {SceneCommand{SceneCommand::Move{b, {-2, 0, 0}}}}};
  const MovementResolution stopped = resolve_world_proposals(solid.scene, solid.world, solid.index(), both);
  EXPECT_EQ(stopped.refused.size(), 2u);
  // Stopped bodies get no attribute writes at all, not even their old position again. Other
  // commands, such as events, may still be present.
  EXPECT_TRUE(std::ranges::none_of(stopped.commands, [](const SceneCommand& c) {
    return c.get_if<SceneCommand::SetAttribute>() != nullptr;
  }));
}

TEST(MovementBatch, ASnakeWidensWhereItFits) {
  MovementWorld w;
  // The snake is 20 cells long, with its head at x 44 and its tail at x 6. Its length entitles it
  // to a wider body, and row 5 leaves room for one on either side.
  const NodeId snake = w.snake_at(contact_test::straight({44, 5}, 20));
  w.ready(snake);
  w.step(0.0f);
  const std::vector<std::int32_t> widths = snake_segment_widths(w.node(snake));
  ASSERT_EQ(widths.size(), 20u);
  // Widening begins at the head: the new first segment is 2 wide, while the older ones keep their
  // width and leave the body only as the tail moves on.
  EXPECT_EQ(widths[0], 2) << "the newest segment first";
  EXPECT_EQ(widths[1], 1);
  EXPECT_EQ(snake_width(w.node(snake)), 2);

  // Against the world's top edge the wider body does not fit.
  MovementWorld tight;
  const NodeId low = tight.snake_at(contact_test::straight({44, 0}, 20));
  tight.ready(low);
  tight.step(0.0f);
  // Failing to widen does not cost the step: the head still goes from x 44 to 46, at the old width
  // of 1.
  EXPECT_EQ(tight.trail(low).front(), (Vec2i{46, 0}));
  EXPECT_EQ(snake_width(tight.node(low)), 1);
}

TEST(MovementBatch, TheMovesKeptAreFreeOfEachOtherOverSeededCrowds) {
  // The seed is fixed, and numbers are taken by remainder from the generator's standard sequence,
  // not through a library distribution whose results may differ between platforms. A failing trial
  // can therefore be repeated.
  std::mt19937 rng(1812);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const D directions[] = {D::Up, D::Down, D::Left, D::Right};
  int crowded = 0;  // trials in which some moves were kept and some not
  for (int trial = 0; trial < 150; ++trial) {
    MovementWorld w;
    // Three-cell snakes packed into a corner of the world, each heading
    // straight on from its body, some wanting to turn, many following
    // another's tail: a follower may step only while the one ahead does.
    std::map<NodeId, std::vector<Vec2i>> before;
    std::vector<std::pair<D, Vec2i>> tails;  // each snake's heading and tail
    std::vector<Vec2i> taken;
    // Attempts that do not fit are skipped, so a trial may end with fewer than nine snakes; the
    // limit of 40 keeps the loop finite when the corner is full.
    for (int attempt = 0; attempt < 40 && before.size() < 9; ++attempt) {
      // Once there is a tail to follow, two attempts in three place a follower, which builds the
      // chains of dependent moves this test is about.
      const bool follows = !tails.empty() && pick(3) != 0;
      const auto [leader_heading, leader_tail] = follows ? tails[static_cast<std::size_t>(pick(static_cast<int>(tails.size())))]
                                                         : std::pair{D::Right, Vec2i{}};
      const D heading = follows ? leader_heading : directions[pick(4)];
      const Vec2i back = qartore::core::step(qartore::core::opposite(heading));
      // A follower's head goes one cell behind the chosen tail. For a leader heading right with
      // its tail at (8, 4), back is (-1, 0), the head lands on (6, 4) and the body continues to
      // (4, 4) and (2, 4). Otherwise the head is picked from columns 0 to 14 and rows 0 to 5.
      const Vec2i head = follows ? Vec2i{leader_tail.x + 2 * back.x, leader_tail.y + back.y} : Vec2i{2 * pick(8), pick(6)};
      std::vector<Vec2i> trail;
      for (int k = 0; k < 3; ++k) trail.push_back({head.x + 2 * k * back.x, head.y + k * back.y});
      // Each x is even, since heads start on even columns and cells are two apart, so two cells
      // either match exactly or do not touch. That is why comparing positions is enough to find an
      // overlap, and why x below 60 keeps both columns inside.
      const bool fits = std::ranges::all_of(trail, [&](Vec2i c) {
        return c.x >= 0 && c.x < 60 && c.y >= 0 && c.y < 12 && std::ranges::find(taken, c) == taken.end();
      });
      if (!fits) continue;
      taken.insert(taken.end(), trail.begin(), trail.end());
      tails.emplace_back(heading, trail.back());
      const NodeId snake = w.snake_at(trail, heading);
      // This replaces the wanted direction that snake_at set to the heading; the random one may be
      // the same, a turn or the reverse.
      w.set(snake, attr_snake_pending_direction(),
            AttributeValue::string(std::string(qartore::core::direction_text(directions[pick(4)]))));
      w.ready(snake);
      before[snake] = trail;
    }
    // The index is taken before the step, because the kept moves are checked against the world
    // they started from.
    const WorldIndex index = w.index();
    w.step(0.0f);
    SnakeMovePreviews kept;
    for (const auto& [snake, trail] : before) {
      const std::vector<Vec2i> now = w.trail(snake);
      // A changed head is what marks a move as kept. The preview is built from the old tail, the
      // old head and the new head; the last of these is read back below as next.
      if (now.front() != trail.front()) kept[snake] = {trail.back(), trail.front(), now.front()};
    }
    if (!kept.empty() && kept.size() < before.size()) ++crowded;
    for (const auto& [snake, preview] : kept) {
      // These snakes cannot bite one another, so nothing may stand in a kept move's way.
      for (const RegionHit& hit : shape_move_blockers(index, snake, preview.next.x, preview.next.y, 1, kept)) {
        ADD_FAILURE() << "trial " << trial << ": snake " << snake.value << " runs into " << hit.owner.value;
      }
    }
  }
  // More than 30 of the 150 trials must mix kept and refused moves. Without this the test could
  // pass on crowds in which nothing ever conflicted.
  EXPECT_GT(crowded, 30);
}

// What the batch resolves against and the move each stepped snake's index
// prepared for it, for the checks of what that move hands over.
struct SteppedWorld : MovementWorld {
  // This takes the caller's index, where the fixture's move() builds its own, because the prepared
  // moves are looked up afterwards in the very index that was resolved against. Nothing is applied
  // here.
  MovementResolution resolve(const WorldIndex& index) const {
    const auto nodes = world_nodes(scene, world);
    return resolve_world_proposals(scene, world, index, movement_proposals(scene, nodes, frame));
  }
  // The segments a read of the snake gives now.
  std::vector<RegionSnapshot> read_segments(NodeId snake) const {
    // The live scene is read, so the result is the old body before the commands are applied and
    // the moved body after.
    std::vector<RegionSnapshot> out;
    (void)append_snake_segments(scene, snake, out);
    return out;
  }
};

// The step's index hands each stepped snake's prepared move to the index
// after the moves: once the batch's commands are written, the move's shape
// and segments are what reading the body gives, for steps, turns, growth,
// a shortened trail and a wide body alike.
TEST(MovementBatch, AStepsPreparedMoveIsWhatTheWrittenBodyReads) {
  struct Case {
    const char* name;
    std::vector<Vec2i> trail;
    D heading;
    D wanted;
    std::int32_t length;
    std::int32_t width;
  };
  // Growth and shortening come from a length that disagrees with the trail: 6 for a body of three
  // cells keeps the tail, and 2 for a body of five cuts cells off.
  const Case cases[] = {
      {"straight on", contact_test::straight({10, 4}, 3), D::Right, D::Right, 3, 1},
      {"turning up", contact_test::straight({10, 4}, 3), D::Right, D::Up, 3, 1},
      {"turning down", contact_test::straight({10, 4}, 4), D::Right, D::Down, 4, 1},
      {"growing", contact_test::straight({10, 4}, 3), D::Right, D::Right, 6, 1},
      {"shortened", contact_test::straight({10, 4}, 5), D::Right, D::Right, 2, 1},
      {"heading left", {{10, 4}, {12, 4}, {14, 4}}, D::Left, D::Left, 3, 1},
      {"wide", contact_test::straight({20, 6}, 4), D::Right, D::Right, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedWorld w;
    const NodeId snake = w.snake_at(c.trail, c.heading);
    // snake_at has set the length to the trail's size and the wanted direction to the heading;
    // both are replaced by those of the case.
    w.set(snake, attr_snake_length(), AttributeValue(c.length));
    w.set(snake, attr_snake_pending_direction(),
          AttributeValue::string(std::string(qartore::core::direction_text(c.wanted))));
    if (c.width > 1) {
      w.set(snake, attr_snake_width(), AttributeValue(c.width));
      const std::vector<std::int32_t> widths(c.trail.size(), c.width);
      w.set(snake, attr_snake_segment_widths(), widths_value(widths));
    }
    w.ready(snake);
    const WorldIndex index = w.index();
    const MovementResolution r = w.resolve(index);
    ASSERT_EQ(r.stepped.size(), 1u);
    const SteppedSnake& stepped = r.stepped.front();
    EXPECT_EQ(stepped.node, snake);
    // The prepared move is looked up by snake, new head and width, so the values must be those the
    // batch reports in stepped, not the ones the case started with.
    const auto move = index.prepared_snake_move(snake, stepped.head.x, stepped.head.y, stepped.width);
    ASSERT_TRUE(move);
    EXPECT_TRUE(move->with_contact);
    // The commands must be written before the comparisons below, which read the body from the
    // scene and would otherwise find the old one.
    w.apply(r.commands);
    EXPECT_EQ(w.trail(snake).front(), stepped.head);
    EXPECT_TRUE(move->after == SnakeShapeState::read(w.node(snake)));
    EXPECT_EQ(move->regions, w.read_segments(snake));
  }
}

// A refused or idle snake hands nothing over.
TEST(MovementBatch, OnlySnakesThatStepAreListedAsStepped) {
  SteppedWorld w;
  const NodeId walker = w.snake_at(contact_test::straight({10, 4}, 3));
  // This snake gets no full credit through ready(), while the blocked one has credit but stands at
  // the right edge, at x 58. Both reasons for not stepping are thus covered.
  const NodeId idle = w.snake_at(contact_test::straight({10, 8}, 3));
  const NodeId blocked = w.snake_at(contact_test::straight({58, 2}, 3));
  w.ready(walker);
  w.ready(blocked);
  const MovementResolution r = w.resolve(w.index());
  ASSERT_EQ(r.stepped.size(), 1u);
  EXPECT_EQ(r.stepped.front(), (SteppedSnake{walker, {12, 4}, 1}));
  (void)idle;
}

// The cache takes a handed-over move at the next pass that finds the snake
// at the change counter it was handed at, and nowhere else: a snake written
// again after the hand-over is read, and a pass drops what it was handed.
TEST(SnapshotHandOver, TakenOnlyAtTheCounterItWasHandedAt) {
  for (const bool written_again : {false, true}) {
    SCOPED_TRACE(written_again ? "written again" : "as moved");
    SteppedWorld w;
    const NodeId snake = w.snake_at(contact_test::straight({10, 4}, 3));
    (void)w.snake_at(contact_test::straight({10, 8}, 4));
    w.ready(snake);
    const WorldIndex index = w.index();
    const MovementResolution r = w.resolve(index);
    ASSERT_EQ(r.stepped.size(), 1u);
    const SteppedSnake& s = r.stepped.front();
    w.apply(r.commands);
    // The version is read after the commands are applied, since writing them changes it. The
    // counter taken before would not match the one the next pass finds.
    snapshots::hand_over(w.scene, w.world, snake, w.node(snake).version(),
                         index.prepared_snake_move(snake, s.head.x, s.head.y, s.width));
    // The extra write moves the snake to (30, 6) and its counter past the one handed over, which
    // makes the handed move out of date.
    if (written_again) w.set_trail(snake, contact_test::straight({30, 6}, 3));

    contact_test::CounterProbe probe;
    const WorldIndex after = w.index();
    EXPECT_EQ(probe["index.snapshot_handed"], written_again ? 0u : 1u);
    const std::vector<RegionSnapshot> read = w.read_segments(snake);
    std::vector<RegionSnapshot> indexed;
    for (const RegionSnapshot& region : after.owner_regions(snake)) indexed.push_back(region);
    // Whether the move was taken or the body read again, the index must hold the same segments as
    // a direct read. The hand-over may save work but not change the result.
    EXPECT_EQ(indexed, read);
    const auto shape = after.snake_shapes().find(snake);
    ASSERT_NE(shape, after.snake_shapes().end());
    EXPECT_TRUE(shape->second == SnakeShapeState::read(w.node(snake)));

    // Handed over again and not taken by the pass that follows (the snake
    // did not change), it is gone for the pass after.
    snapshots::hand_over(w.scene, w.world, snake, w.node(snake).version(),
                         index.prepared_snake_move(snake, s.head.x, s.head.y, s.width));
    (void)w.index();
    // This write gives the snake a new counter, so the next pass has to bring it up to date and
    // would have an occasion to use a leftover move.
    w.set_trail(snake, contact_test::straight({40, 6}, 3));
    // The count from the earlier pass, 1 in the first round, is cleared so that the check below
    // sees just the pass that follows.
    probe.counts.clear();
    const WorldIndex later = w.index();
    EXPECT_EQ(probe["index.snapshot_handed"], 0u);
    indexed.clear();
    for (const RegionSnapshot& region : later.owner_regions(snake)) indexed.push_back(region);
    // The move handed over ends with the head at (12, 4), while the snake now stands at (40, 6),
    // so a leftover that was still used would show up here as wrong segments.
    EXPECT_EQ(indexed, w.read_segments(snake));
  }
}

}  // namespace
