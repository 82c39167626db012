// Chicks: staying while no snake can eat them, fleeing one that can, moves
// refused by walls, other chicks and the world's edge, and the draws each
// open move takes.
#include "qarto/simulation/chick.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/schema.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::last_set;
using actor_test::lines;
using contact_test::straight;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using Lines = std::vector<std::string>;

struct ChickWorld : ActorWorld {
  ChickWorld() { scene.node_mut(world)->set_bounds({{0, 0, 0}, {60, 40, 1}}); }
  NodeId chick(Vec2i cell, const char* stage = "chick") {
    const NodeId id = actor(chick_type(), Vec3f{static_cast<float>(cell.x), static_cast<float>(cell.y), 0.0f});
    scene.node_mut(id)->set_bounds({{0, 0, 0}, {2, 1, 1}});
    set(id, attr_contact_shape(), text("bounds"));
    set(id, attr_chick_stage(), text(stage));
    return id;
  }
  // A solid wall that bodies bump into.
  void block(Vec2i cell) {
    const NodeId id = wall(world, {cell.x, cell.y, 0});
    set(id, attr_contact_solid(), AttributeValue(true));
    set(id, attr_contact_category(), text("body"));
    set(id, attr_contact_filter(), text("*"));
  }
  SceneCommands step(SimpleRng& rng) {
    const StepView v = view();
    return chick_commands(scene, world, v, rng);
  }
};

// How many draws the commands took from a generator that started at `seed`.
int draws_since(std::uint64_t seed, const SimpleRng& now) {
  SimpleRng replay{seed};
  for (int n = 0; n < 64; ++n) {
    if (replay == now) return n;
    replay.next();
  }
  return -1;
}

TEST(Chicks, NoPredatorMeansStayingWithADrawPerOpenMove) {
  ChickWorld w;
  const NodeId chick = w.chick({20, 20});
  SimpleRng rng{3};
  EXPECT_EQ(lines(w.step(rng)), Lines{std::to_string(chick.value) + " sim.velocity = Vec3f(Vec3f { x: 0.0, y: 0.0, z: 0.0 })"});
  EXPECT_EQ(draws_since(3, rng), 4);
  // A snake that cannot eat chicks, or a dead one, changes nothing.
  const NodeId snake = w.snake(w.world, straight({20, 18}, 3));
  w.set(snake, attr_eating_diet(), AttributeValue::list(qartore::attributes::KindIndex::String, {text("food")}));
  SimpleRng again{3};
  EXPECT_EQ(*last_set(w.step(again), chick, "sim.velocity"), AttributeValue(Vec3f{}));
  EXPECT_EQ(draws_since(3, again), 4);
}

TEST(Chicks, FleeingASnakeAboveNeverStepsUp) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    ChickWorld w;
    const NodeId chick = w.chick({20, 13});
    w.snake(w.world, straight({20, 10}, 3));
    SimpleRng rng{seed};
    const SceneCommands out = w.step(rng);
    ASSERT_EQ(out.size(), 2u) << seed;
    const std::string facing = std::string(*last_set(out, chick, "node.direction")->get_if<std::string>());
    EXPECT_NE(facing, "up") << seed;
    const Vec3f velocity = *last_set(out, chick, "sim.velocity")->get_if<Vec3f>();
    const Vec3f expected = facing == "down" ? Vec3f{0.0f, 6.0f, 0.0f}
                           : facing == "left" ? Vec3f{-12.0f, 0.0f, 0.0f}
                                              : Vec3f{12.0f, 0.0f, 0.0f};
    EXPECT_EQ(velocity, expected) << seed << " " << facing;
    // Fleeing, staying draws too: five draws.
    EXPECT_EQ(draws_since(seed, rng), 5);
  }
}

TEST(Chicks, BlockedMovesLeaveAThreatenedChickStill) {
  ChickWorld w;
  const NodeId chick = w.chick({20, 20});
  w.snake(w.world, straight({20, 10}, 3));
  for (const Vec2i cell : {Vec2i{20, 21}, Vec2i{19, 20}, Vec2i{22, 20}}) w.block(cell);
  SimpleRng rng{9};
  EXPECT_EQ(lines(w.step(rng)), Lines{std::to_string(chick.value) + " sim.velocity = Vec3f(Vec3f { x: 0.0, y: 0.0, z: 0.0 })"});
  // Only the move up was open.
  EXPECT_EQ(draws_since(9, rng), 1);
}

TEST(Chicks, ChicksAndTheEdgeRefuseMoves) {
  ChickWorld w;
  // Side by side: neither may step into the other; each may step within itself.
  w.chick({20, 5});
  w.chick({22, 5});
  // At the right edge: x + 1 is the last column.
  w.chick({58, 30});
  SimpleRng rng{4};
  (void)w.step(rng);
  EXPECT_EQ(draws_since(4, rng), 3 + 3 + 3);
}

TEST(Chicks, EggsAndCorpsesDoNothing) {
  ChickWorld w;
  w.chick({20, 20}, "egg");
  w.chick({30, 20}, "corpse");
  w.chick({40, 20}, "hatching");
  SimpleRng rng{4};
  EXPECT_TRUE(w.step(rng).empty());
  EXPECT_EQ(rng, SimpleRng{4});
}

TEST(Chicks, SnapshotCollectsWallsSnakesAndChicks) {
  ChickWorld w;
  const NodeId chick = w.chick({20, 20});
  w.block({5, 5});
  const NodeId snake = w.snake(w.world, straight({40, 10}, 2));
  const StepView view = w.view();
  const ChickWorldSnapshot snapshot = ChickWorldSnapshot::build(w.scene, view);
  EXPECT_TRUE(snapshot.blocked(Vec2i{5, 5}));
  EXPECT_FALSE(snapshot.blocked(Vec2i{7, 5}));
  EXPECT_TRUE(snapshot.blocked(Vec2i{40, 10}));
  EXPECT_TRUE(snapshot.blocked(Vec2i{39, 10}));
  EXPECT_FALSE(snapshot.blocked(Vec2i{20, 20}));
  ASSERT_EQ(snapshot.predators.size(), 1u);
  EXPECT_EQ(snapshot.predators[0].first, (Vec2i{40, 10}));
  EXPECT_TRUE(snapshot.occupied_by_other(Vec2i{21, 20}, w.world));
  EXPECT_FALSE(snapshot.occupied_by_other(Vec2i{21, 20}, chick));
  EXPECT_FALSE(snapshot.occupied_by_other(Vec2i{22, 20}, w.world));
  // Each cell holds the chick once, however many of its regions cover it.
  EXPECT_EQ(std::ranges::count(snapshot.occupants, std::pair{Vec2i{21, 20}, chick}), 1);
  (void)snake;
}

// The actors found for a list are kept between calls, so they must follow
// the scene: a node retyped while the list stays the same moves to its new
// kind's list.

// The blockers found once for an area answer every cell inside it as the
// cell asked alone would, around walls, a body and open ground.
TEST(Chicks, BlockersNearAnAreaAnswerAsEachCellAlone) {
  ChickWorld w;
  w.chick({20, 20});
  w.block({5, 5});
  w.block({6, 7});
  w.snake(w.world, straight({40, 10}, 3));
  const StepView view = w.view();
  const ChickWorldSnapshot snapshot = ChickWorldSnapshot::build(w.scene, view);
  for (const Vec2i around : {Vec2i{5, 5}, Vec2i{6, 6}, Vec2i{4, 6}, Vec2i{39, 10}, Vec2i{41, 11}, Vec2i{20, 20}}) {
    const BodyBounds area{static_cast<float>(around.x - 1), static_cast<float>(around.y - 1),
                          static_cast<float>(around.x + 3), static_cast<float>(around.y + 2)};
    std::vector<std::size_t> blockers;
    for (const std::size_t i : snapshot.blockers_near(area)) blockers.push_back(i);
    for (std::int32_t y = around.y - 1; y <= around.y + 1; ++y) {
      for (std::int32_t x = around.x - 1; x <= around.x + 2; ++x) {
        EXPECT_EQ(snapshot.blocked_among(blockers, {x, y}), snapshot.blocked({x, y}))
            << "around " << around.x << "," << around.y << " cell " << x << "," << y;
      }
    }
  }
}
TEST(Chicks, KeptActorListsFollowARetypedNode) {
  ChickWorld w;
  const NodeId chick = w.chick({20, 20});
  const NodeId snake = w.snake(w.world, straight({40, 10}, 2));
  const std::vector<NodeId> ids = world_nodes(w.scene, w.world);
  const auto before = world_actors(w.scene, ids);
  EXPECT_EQ(before->chicks, std::vector{chick});
  EXPECT_EQ(before->snakes, std::vector{snake});
  EXPECT_TRUE(before->chickens.empty());
  w.apply({qartore::scene::SceneCommand::SetNodeType{chick, chicken_type()}});
  const auto after = world_actors(w.scene, ids);
  EXPECT_TRUE(after->chicks.empty());
  EXPECT_EQ(after->chickens, std::vector{chick});
  EXPECT_EQ(after->snakes, std::vector{snake});
  // What was handed out before stays as it was.
  EXPECT_EQ(before->chicks, std::vector{chick});
}

// A kept eating profile is read again after any write of what it reads:
// each write below changes the profile, and the kept one must follow.
TEST(Chicks, KeptEatingProfilesFollowEveryWriteTheyRead) {
  ChickWorld w;
  const NodeId snake = w.snake(w.world, straight({40, 10}, 2));
  const NodeId chick = w.chick({20, 20});
  using qartore::attributes::KindIndex;
  struct Write {
    NodeId node;
    const qartore::attributes::AttributeId& id;
    AttributeValue value;
  };
  const Write writes[] = {
      {snake, attr_eating_diet(), AttributeValue::list(KindIndex::String, {text("food")})},
      {snake, attr_eating_excludes(), AttributeValue::list(KindIndex::String, {text("apple")})},
      {snake, attr_snake_width(), AttributeValue(5)},
      {snake, attr_snake_max_width(), AttributeValue(4)},
      {snake, attr_snake_growth_limit(), AttributeValue(2)},
      {chick, attr_edible_kind(), text("fish")},
      {chick, attr_edible_rule(), text("minimum")},
      {chick, attr_edible_min_width(), AttributeValue(4)},
      {chick, attr_edible_size(), AttributeValue(2)},
      {chick, attr_chick_stage(), text("corpse")},
  };
  for (const Write& write : writes) {
    const qartore::scene::SceneNode& node = *w.scene.node(write.node);
    const Eating kept = Eating::read_kept(w.scene, node);
    ASSERT_EQ(kept, Eating::read(node)) << write.id.as_str();
    w.set(write.node, write.id, write.value);
    EXPECT_NE(Eating::read(node), kept) << write.id.as_str() << " changes nothing here";
    EXPECT_EQ(Eating::read_kept(w.scene, node), Eating::read(node)) << write.id.as_str();
  }
}

// Whether a chick surely keeps to what it does, against what its decision
// does under many draws: a "yes" must hold for every seed, and a "no" here
// is a chick that some seed sends another way. Without the index every move
// counts as open, so its "yes" is rarer and never wrong.
TEST(Chicks, KeepingOnIsForeseenExactlyWhereNoDrawCanTurnTheChick) {
  struct Case {
    const char* name;
    Vec2i chick;
    std::vector<Vec2i> snake;  // none: no snake
    std::vector<Vec2i> walls;
    const char* running;  // the way it runs now; empty: it stands
    bool keeps;           // with the world's index
    bool keeps_unindexed;
  };
  const std::vector<Case> cases{
      {"no snake", {20, 20}, {}, {}, "", true, true},
      // Far off (7 or more), a chick moves only to get farther away.
      {"far, free to run", {20, 30}, straight({20, 10}, 3), {}, "", false, false},
      {"far, walled in", {20, 30}, straight({20, 10}, 3), {{20, 31}, {19, 30}, {22, 30}}, "", true, false},
      {"far, in the world's corner", {0, 39}, straight({0, 10}, 3), {{2, 39}}, "", true, false},
      // Along the bottom edge no move gets it farther, walls or none.
      {"far, on the bottom edge", {1, 39}, straight({0, 10}, 3), {}, "", true, true},
      // Near, an equally far move leaves it to chance.
      {"near, walled in", {21, 13}, straight({20, 10}, 3), {{21, 14}, {23, 13}}, "", true, false},
      {"near, an equally far move open", {21, 13}, straight({20, 10}, 3), {{21, 14}}, "", false, false},
      // Running: on while its way is the only one that gets it farther.
      {"running the one way away", {20, 30}, straight({20, 10}, 3), {{19, 30}, {22, 30}}, "down", true, false},
      {"running, other ways as good", {20, 30}, straight({20, 10}, 3), {}, "down", false, false},
      {"running, its way walled", {20, 30}, straight({20, 10}, 3), {{20, 31}, {22, 30}}, "down", false, false},
      {"running with no snake about", {20, 20}, {}, {}, "left", false, false},
  };
  const auto velocity_of = [](std::string_view way) {
    return way == "down" ? Vec3f{0.0f, 6.0f, 0.0f} : way == "left" ? Vec3f{-12.0f, 0.0f, 0.0f} : Vec3f{};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool turned = false;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
      ChickWorld w;
      const NodeId chick = w.chick(c.chick);
      const std::string_view way = c.running;
      if (!way.empty()) {
        w.set(chick, attr_sim_velocity(), AttributeValue(velocity_of(way)));
        w.set(chick, qartore::scene::attr_node_direction(), text(c.running));
      }
      if (!c.snake.empty()) w.snake(w.world, c.snake);
      for (const Vec2i cell : c.walls) w.block(cell);
      const StepView view = w.view();
      const auto bounds = w.scene.node(w.world)->effective_bounds();
      if (seed == 1) {
        EXPECT_EQ(chick_keeps_on(w.scene, ChickWorldSnapshot::build(w.scene, view), bounds, chick), c.keeps);
        EXPECT_EQ(chick_keeps_on(w.scene, ChickWorldSnapshot::build(w.scene, view.ids, nullptr), bounds, chick),
                  c.keeps_unindexed);
      }
      SimpleRng rng{seed};
      const SceneCommands out = w.step(rng);
      const AttributeValue* facing = last_set(out, chick, "node.direction");
      turned = turned || *last_set(out, chick, "sim.velocity") != AttributeValue(velocity_of(way)) ||
               (facing && *facing != text(c.running));
    }
    EXPECT_EQ(turned, !c.keeps);
  }
}

}  // namespace
