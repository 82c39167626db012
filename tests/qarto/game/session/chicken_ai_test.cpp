// The computer chickens: the cooldown, hesitation, speed and air time of a
// decision, what a chicken wants to reach, and which hop takes it there.
#include <gtest/gtest.h>

#include <string>

#include "../../simulation/nav/nav_fixture.hpp"
#include "qarto/game/session/ai.hpp"

namespace {

using namespace nav_test;
using qarto::game::session::chicken_ai_controller_commands;
using qarto::game::session::chicken_hop_choice;
using qarto::game::session::chicken_protection_focus;
using qarto::game::session::chicken_target;
using qarto::game::session::ChickenHop;
using qarto::game::session::ChickenMemory;
using qarto::game::session::NavCache;
using qartore::core::Direction2;

// A world with one chicken that neither hesitates nor wanders unless told.
struct ChickenWorld : NavWorld {
  NodeId chicken;
  // Search storage shared by the decisions and the direct hop choices of one test.
  SearchWorkspace workspace;

  // With speed 0.7 a full pause lasts 1 / 0.7 s, about 1.43 s, which is the number the cooldown
  // checks build on.
  ChickenWorld(std::int32_t width, std::int32_t height, Vec2i at_cell) : NavWorld(width, height) {
    chicken = at(chicken_type(), at_cell, world);
    set(chicken, attr_chicken_hesitation(), AttributeValue(0.0f));
    set(chicken, attr_ai_wander_chance(), AttributeValue(0.0f));
    set(chicken, attr_chicken_speed(), AttributeValue(0.7f));
  }
  NodeId corn(Vec2i cell) {
    // The food is placed first and then given its kind, so that the chicken sees it as a meal.
    const NodeId id = food(cell);
    set(id, attr_edible_kind(), text("corn"));
    return id;
  }
  // One decision; the number of draws it made goes to `draws` (up to 8).
  qarto::simulation::SceneCommands decide(ChickenMemory& memory, float elapsed, int* draws = nullptr) {
    // A new cache for each decision keeps a grid from an earlier call from hiding attributes that
    // the test has changed since.
    NavCache cache(scene, workspace);
    // Every decision starts from the same seed. That lets the number of draws be read off the
    // final state, by comparing it with the state after n draws from 11.
    SimpleRng random{11};
    auto out = chicken_ai_controller_commands(scene, cache, random, chicken, memory, elapsed);
    if (draws) {
      *draws = -1;
      // If no count from 0 to 8 matches, the result stays -1, which no expected count equals.
      for (int n = 0; n <= 8; ++n) {
        if (draws_after(11, n) == random.state) *draws = n;
      }
    }
    return out;
  }
  // Asks for the hop alone, without cooldown, hesitation or the search for a target, so a test can
  // give the facing, the target and the wander chance directly.
  std::optional<ChickenHop> choose(Vec2i position, Direction2 facing, std::optional<Vec2i> target, float wander,
                                   std::uint64_t seed = 3) {
    // The local name hides the member function, hence the explicit this.
    const auto grid = this->grid();
    EXPECT_TRUE(grid);
    const ChickenProbe probe{chicken, {{0, 0, 0}, {2, 1, 1}}, 3, true, false};
    SimpleRng random{seed};
    return chicken_hop_choice(*grid, workspace, probe, position, facing, target, wander, random);
  }
};

TEST(ChickenAi, CooldownRunsOutWithinOneEpsilon) {
  ChickenWorld w(40, 10, {10, 5});
  w.set(w.chicken, attr_chicken_hesitation(), AttributeValue(1.0f));
  // In float arithmetic 0.3 - 0.2 - 0.1 leaves about 7e-9 and not 0. Without the tolerance the
  // second decision would be put off by one more step.
  ChickenMemory memory{0.3f};
  int draws = 0;
  EXPECT_TRUE(w.decide(memory, 0.2f, &draws).empty());
  EXPECT_EQ(draws, 0);
  EXPECT_NEAR(memory.cooldown, 0.1f, 1e-6f);
  EXPECT_EQ(w.decide(memory, 0.1f, &draws).size(), 1u) << "the remainder is spent";
  // Hesitation is drawn first, and at chance 1 it ends the decision after that single draw with
  // one command.
  EXPECT_EQ(draws, 1);
  EXPECT_NEAR(memory.cooldown, 1.0f / 0.7f, 1e-5f);
}

TEST(ChickenAi, HesitationSpeedAndAirTime) {
  struct Case {
    const char* name;
    Vec2i world;
    float hesitation;
    float wander;
    // Nullopt leaves the speed of 0.7 that the world was built with.
    std::optional<float> speed;
    std::optional<Vec2i> corn;
    std::size_t commands;  // 0: rests; 1: hesitates; more: hops
    // One draw when the chicken hesitates, two when it goes on to rest or to hop at a meal, three
    // when it wanders.
    int draws;
    float cooldown;
  };
  // A rest or a hesitation costs a full pause, 1 / speed, or 10 s at speed 0. A hop costs three
  // quarters of that plus 0.14 s for each cell of air, where two columns or one row make a cell.
  // Three columns round up to two cells: 0.75 / 0.7 + 0.28. At speed 0 a two-column hop gives 7.5
  // + 0.14.
  const Case cases[] = {
      {"always hesitates", {40, 10}, 1.0f, 1.0f, std::nullopt, std::nullopt, 1, 1, 1.0f / 0.7f},
      {"never hesitates and never wanders: rests", {40, 10}, 0.0f, 0.0f, std::nullopt, std::nullopt, 0, 2,
       1.0f / 0.7f},
      {"speed 0 rests for 10 s", {40, 10}, 0.0f, 0.0f, 0.0f, std::nullopt, 0, 2, 10.0f},
      {"speed 0 after a hop of 2 columns", {40, 1}, 0.0f, 1.0f, 0.0f, std::nullopt, 2, 3, 7.5f + 0.14f},
      {"3 columns toward a meal: two cells of air", {40, 10}, 0.0f, 0.0f, std::nullopt, Vec2i{13, 5}, 2, 2,
       0.75f / 0.7f + 0.28f},
      {"1 row toward a meal", {40, 10}, 0.0f, 0.0f, std::nullopt, Vec2i{10, 6}, 2, 2, 0.75f / 0.7f + 0.14f},
  };
  for (const Case& c : cases) {
    // In a world one row high the chicken must stand on row 0, and since no row lies above or
    // below, its wander hop can only go sideways by two columns.
    ChickenWorld w(c.world.x, c.world.y, {10, c.world.y == 1 ? 0 : 5});
    w.set(w.chicken, attr_chicken_hesitation(), AttributeValue(c.hesitation));
    w.set(w.chicken, attr_ai_wander_chance(), AttributeValue(c.wander));
    if (c.speed) w.set(w.chicken, attr_chicken_speed(), AttributeValue(*c.speed));
    if (c.corn) w.corn(*c.corn);
    ChickenMemory memory;
    int draws = 0;
    const auto commands = w.decide(memory, 0.016f, &draws);
    // Resting and hesitating have exact command counts. For a hop only the lower bound of 2 is
    // fixed, which is enough to tell it from the other two.
    if (c.commands < 2) {
      EXPECT_EQ(commands.size(), c.commands) << c.name;
    } else {
      EXPECT_GE(commands.size(), 2u) << c.name;
    }
    EXPECT_EQ(draws, c.draws) << c.name;
    EXPECT_NEAR(memory.cooldown, c.cooldown, 1e-5f) << c.name;
  }
}

TEST(ChickenAi, SilentWhenItCannotDecide) {
  ChickenWorld w(40, 10, {10, 5});
  w.set(w.chicken, attr_chicken_hop_remaining(), AttributeValue(0.1f));
  ChickenMemory memory;
  int draws = 0;
  EXPECT_TRUE(w.decide(memory, 0.1f, &draws).empty()) << "in the air";
  w.set(w.chicken, attr_chicken_hop_remaining(), AttributeValue(0.0f));
  w.set(w.chicken, attr_actor_state(), text("dead"));
  EXPECT_TRUE(w.decide(memory, 0.1f, &draws).empty()) << "dead";
  // A chicken that cannot act must leave the random sequence alone and must not start a pause, or
  // it would disturb the decisions that follow.
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(memory.cooldown, 0.0f);

  // The helper always steers the world's own chicken, so a node that does not exist needs a direct
  // call. The state still being the seed, 1, shows that nothing was drawn.
  NavCache cache(w.scene, w.workspace);
  SimpleRng random{1};
  EXPECT_TRUE(chicken_ai_controller_commands(w.scene, cache, random, NodeId{4242}, memory, 0.1f).empty()) << "gone";
  EXPECT_EQ(random.state, 1u);
}

TEST(ChickenAi, Targets) {
  // The place to stand is one column left of the second point, (9, 3), so (8, 3). The distance
  // counts a row as one step and two columns as one step: 3 rows + 8 / 2 = 7.
  EXPECT_EQ(chicken_protection_focus({0, 0}, {9, 3}).cell, (Vec2i{8, 3}));
  EXPECT_EQ(chicken_protection_focus({0, 0}, {9, 3}).distance, 3 + 4);

  // A snake close to an egg it can eat threatens it.
  NavWorld w(60, 20);
  const NodeId egg = w.at(chick_type(), {20, 10}, w.world);
  (void)egg;
  // The head is four columns from the egg, which is two steps.
  w.snake({{24, 10}, {26, 10}, {28, 10}});
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  // Guarding depends on a snake that can eat the egg. Were this not so, the first case below would
  // fail for a reason that has nothing to do with the chicken.
  ASSERT_TRUE(grid->can_eat_food(0, {20, 10})) << "the fixture's snake eats eggs";
  struct Case {
    const char* name;
    Vec2i chicken;
    float cockiness;
    bool hen;
    std::optional<Vec2i> target;
  };
  // The guard case has cockiness 0, so guarding does not depend on it. The head is at (24, 10):
  // from row 5 it is 5 steps away, still within reach at 0.1, while from row 4 it is 6 and out of
  // reach. From (30, 4) it is 6 rows + 3 = 9 steps, which cockiness 1 covers.
  const Case cases[] = {
      {"a hen guards the threatened egg", {30, 4}, 0.0f, true, Vec2i{19, 10}},
      {"a rooster never guards", {30, 4}, 0.0f, false, std::nullopt},
      {"a cocky rooster struts to the head", {30, 4}, 1.0f, false, Vec2i{24, 10}},
      {"cockiness 0.1 reaches 5", {24, 5}, 0.1f, false, Vec2i{24, 10}},
      {"but not 6", {24, 4}, 0.1f, false, std::nullopt},
      {"negative cockiness never struts", {24, 9}, -0.5f, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chicken_target(*grid, c.chicken, c.cockiness, c.hen), c.target) << c.name;

  // Here the egg is 19 + 8 = 27 steps from the head, so it is not threatened and the hen falls
  // back to strutting.
  NavWorld far(60, 20);
  far.at(chick_type(), {2, 2}, far.world);
  far.snake({{40, 10}, {42, 10}});
  EXPECT_EQ(chicken_target(*far.grid(), {30, 4}, 1.0f, true), (Vec2i{40, 10}))
      << "a hen with no threatened egg struts";
}

TEST(ChickenAi, HopChoice) {
  ChickenWorld w(60, 20, {10, 5});
  struct Case {
    const char* name;
    Direction2 facing;
    std::optional<Vec2i> target;
    float wander;
    std::optional<ChickenHop> hop;
  };
  // In the tie, going right by 2 leaves one row, and going down by 1 leaves two columns, which is
  // also one step. The two limits agree in the same measure: 6 columns and 3 rows are three steps
  // each.
  const Case cases[] = {
      {"4 columns right, 1 row down: right by 4", Direction2::Left, Vec2i{14, 6}, 0.0f, ChickenHop{Direction2::Right, 4}},
      {"2 columns right, 1 row down ties and goes right", Direction2::Right, Vec2i{12, 6}, 0.0f,
       ChickenHop{Direction2::Right, 2}},
      {"far away: at most 6 columns", Direction2::Left, Vec2i{40, 5}, 0.0f, ChickenHop{Direction2::Right, 6}},
      {"far above: at most 3 rows", Direction2::Left, Vec2i{10, 0}, 0.0f, ChickenHop{Direction2::Up, 3}},
      {"no target, no wander: rests", Direction2::Left, std::nullopt, 0.0f, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(w.choose({10, 5}, c.facing, c.target, c.wander), c.hop) << c.name;

  // Twenty seeds let the wander choice vary. The direction is left open, but the length must be
  // one step: 1 row or 2 columns.
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    const auto hop = w.choose({10, 5}, Direction2::Left, std::nullopt, 1.0f, seed);
    ASSERT_TRUE(hop);
    EXPECT_EQ(hop->length, hop->direction == Direction2::Up || hop->direction == Direction2::Down ? 1 : 2);
  }
}

TEST(ChickenAi, ABodyLandingOutranksFreeLandings) {
  ChickenWorld w(60, 20, {10, 5});
  // The body lies right below the chicken. Hopping down brings it no nearer to the target at (30,
  // 5), so only the landing on the snake can make that hop win.
  w.snake({{10, 6}, {12, 6}, {14, 6}});
  EXPECT_EQ(w.choose({10, 5}, Direction2::Right, Vec2i{30, 5}, 0.0f), (ChickenHop{Direction2::Down, 1}));
}

TEST(ChickenAi, WallsShortenHops) {
  ChickenWorld w(60, 20, {10, 5});
  // The full hop of 6 would land on column 16, where the wall stands, so the chicken goes two
  // columns less and lands on column 14.
  w.wall({16, 5}, 2, 1);
  EXPECT_EQ(w.choose({10, 5}, Direction2::Right, Vec2i{30, 5}, 0.0f), (ChickenHop{Direction2::Right, 4}));
}

}  // namespace
