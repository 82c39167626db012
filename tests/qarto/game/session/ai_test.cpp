// The snake AI: candidates and safety levels, margins, room, wandering, food
// ties, fleeing, the controller's refusals, and a golden run of decisions.
#include <gtest/gtest.h>

#include <string>

#include "../../simulation/nav/nav_fixture.hpp"
#include "qarto/game/session/ai.hpp"

namespace {

using namespace nav_test;
using qarto::game::session::AiSettings;
using qarto::game::session::Candidate;
using qarto::game::session::DecisionScratch;
using qarto::game::session::NavCache;
using qarto::game::session::pick;
using qarto::game::session::snake_ai_controller_commands;
using qarto::game::session::snake_intent;

// Runs the snake decision code against small hand-built worlds and compares the chosen direction,
// and often the random stream, with answers worked out by hand. A test places snakes, walls and
// food in a NavWorld, whose grid goes to snake_intent through the decide helpers below; the
// controller tests go through a NavCache and read back scene commands. The first snake added is
// the one that decides, so the order in which snakes are placed matters. Snakes step two columns
// sideways but one row up or down, which is why horizontal distances are twice the vertical ones.
// Random state is checked because an extra or missing draw would shift later decisions.
const AiSettings steady{0.5f, 0.0f};  // default bravery, never wanders

// The decision for the first snake of the world's grid.
Direction2 decide(const NavWorld& w, Direction2 current, AiSettings settings, SimpleRng& random) {
  // The workspace and scratch are new on each call, so no decision here can lean on lists left by
  // an earlier one. The generator is the caller's, which lets a test count the draws afterwards.
  const auto grid = w.grid();
  EXPECT_TRUE(grid);
  SearchWorkspace workspace;
  DecisionScratch scratch;
  return snake_intent(*grid, 0, current, settings, workspace, scratch, random);
}

// Uses a fixed seed and throws the generator away, so it suits tests whose answer doesn't depend
// on a draw. Tests that check the random state call the longer form.
Direction2 decide(const NavWorld& w, Direction2 current, AiSettings settings = steady) {
  SimpleRng random{7};
  return decide(w, current, settings, random);
}

// A wander chance of 1 makes the random branch run for each of the 40 seeds, so the ban on
// reversing is tested where chance picks the move, not just where scoring does.
TEST(SnakeAi, NeverReverses) {
  NavWorld w(40, 20);
  w.snake(heading_right({20, 10}, 4));
  for (std::uint64_t seed = 0; seed < 40; ++seed) {
    SimpleRng random{seed};
    EXPECT_NE(decide(w, Direction2::Right, {0.5f, 1.0f}, random), Direction2::Left) << seed;
  }
}

// The walls take the cells above, below and ahead, and the snake's own body lies behind. With no
// candidate left the decision still has to return a direction, and that is the current one.
TEST(SnakeAi, FullyBlockedKeepsCourse) {
  NavWorld w(40, 20);
  w.snake(heading_right({20, 10}, 4));
  w.wall({20, 9});
  w.wall({20, 11});
  w.wall({22, 10});
  EXPECT_EQ(decide(w, Direction2::Right), Direction2::Right);
}

// Whether some threatening head, or its next cell, comes close to the
// footprint at a cell: every pair of cells asked, whatever lies between.
TEST(SnakeAi, HeadThreatenedMatchesAskingEveryPairOfCells) {
  // The snakes differ in width, heading and length, down to a single cell, so the comparison
  // covers footprints of several sizes and threats in both directions between wide and narrow.
  NavWorld w(60, 24);
  w.snake(heading_right({10, 10}, 3));
  w.snake({{26, 10}, {28, 10}, {30, 10}}, 2);
  w.snake({{40, 4}, {40, 5}, {40, 6}}, 3);
  w.snake({{16, 18}, {16, 17}, {16, 16}});
  w.snake({{50, 20}});
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  // Written out here instead of borrowed from the code under test, so that a wrong step there
  // can't make both sides agree. Sideways moves are two columns.
  const auto step = [](Direction2 d) {
    switch (d) {
      case Direction2::Up: return Vec2i{0, -1};
      case Direction2::Down: return Vec2i{0, 1};
      case Direction2::Left: return Vec2i{-2, 0};
      case Direction2::Right: return Vec2i{2, 0};
    }
    return Vec2i{};
  };
  // The slow reference answer: it tries each cell of this snake's footprint against each cell of a
  // threatening footprint. It stops at the first close pair, since one is enough.
  const auto asked_pair_by_pair = [&](std::size_t snake, Vec2i cell, std::int32_t margin) {
    const NavSnake& me = grid->snakes[snake];
    for (std::size_t k = 0; k < grid->snakes.size(); ++k) {
      const NavSnake& other = grid->snakes[k];
      // A snake doesn't threaten itself, one without a trail has no head to fear, and prey is left
      // out by head_threatens.
      if (k == snake || other.trail.empty() || !other.head_threatens(me)) continue;
      std::vector<Vec2i> heads{other.trail.front()};
      // The next cell counts as well as the present one, because the other snake may have moved
      // there by the time this one arrives. Without a known direction the head alone is used.
      if (const auto d = other.direction()) heads.push_back(other.trail.front() + step(*d));
      for (const Vec2i head : heads) {
        for (const Vec2i a : me.block) {
          for (const Vec2i b : other.block) {
            const Vec2i mine = cell + a, theirs = head + b;
            // Columns get twice the margin, as a sideways step covers two: margin 3 reaches 6
            // columns but 3 rows. Both limits are inclusive and both must hold.
            if (std::abs(mine.x - theirs.x) <= 2 * margin && std::abs(mine.y - theirs.y) <= margin) return true;
          }
        }
      }
    }
    return false;
  };
  int threatened = 0, asked = 0;
  for (std::size_t snake = 0; snake < grid->snakes.size(); ++snake) {
    // Margins 1 to 3 are the values that AiSettings::margin gives in the Margins test. Columns go
    // by two, so 30 cells in each of 24 rows are asked for each snake and margin.
    for (std::int32_t margin = 1; margin <= 3; ++margin) {
      for (std::int32_t y = 0; y < 24; ++y) {
        for (std::int32_t x = 0; x < 60; x += 2) {
          const bool expected = asked_pair_by_pair(snake, {x, y}, margin);
          ASSERT_EQ(qarto::game::session::head_threatened(*grid, snake, {x, y}, margin), expected)
              << "snake " << snake << " at " << x << "," << y << " margin " << margin;
          threatened += expected;
          ++asked;
        }
      }
    }
  }
  // Guards against an empty comparison: if no cell, or each cell, were threatened, the two answers
  // could agree without showing where the boundary lies.
  EXPECT_GT(threatened, 0);
  EXPECT_LT(threatened, asked);
}

// Bravery narrows the margin from 3 at 0 to 1 at 1, and values outside that range act like the
// nearer end. At 0.75 a straight line would give 1.5, and the table settles it as the wider 2.
TEST(SnakeAi, Margins) {
  const std::pair<float, std::int32_t> cases[] = {{1.0f, 1}, {0.0f, 3}, {0.5f, 2}, {0.75f, 2}, {2.0f, 1}, {-1.0f, 3}};
  for (const auto& [bravery, margin] : cases) EXPECT_EQ((AiSettings{bravery, 0.0f}.margin()), margin) << bravery;

  // A wider snake heading left, 16 columns off, its head four columns by
  // two rows: its next footprint (22 .. 25, rows 9 .. 10) lies 9 columns
  // from the cell's (12 .. 13).
  NavWorld w(60, 20);
  w.snake(heading_right({10, 10}, 3));
  w.snake({{26, 10}, {28, 10}, {30, 10}}, 2);
  const auto grid = w.grid();
  // Margin 4 reaches 8 columns, one short of the 9 between the footprints; margin 5 reaches 10.
  // This also shows that the next cell is counted: from the present head, whose columns start at
  // 24, the gap would be 11 and margin 5 would miss it.
  EXPECT_FALSE(qarto::game::session::head_threatened(*grid, 0, {12, 10}, 4));
  EXPECT_TRUE(qarto::game::session::head_threatened(*grid, 0, {12, 10}, 5));
  EXPECT_TRUE(qarto::game::session::head_threatened(*grid, 0, {12, 12}, 5)) << "two rows below its footprint";
  EXPECT_FALSE(qarto::game::session::head_threatened(*grid, 0, {12, 16}, 5)) << "six rows off";
  EXPECT_FALSE(qarto::game::session::head_threatened(*grid, 1, {24, 9}, 3)) << "prey is no threat";
  // The order matters as well as the cells, since vectors are compared: row by row from the top,
  // left to right. The wide head at (26, 10) covers two columns to its left, one to its right and
  // the row above.
  EXPECT_EQ(qarto::game::session::flee_sources(*grid, 0),
            (std::vector<Vec2i>{{24, 9}, {25, 9}, {26, 9}, {27, 9}, {24, 10}, {25, 10}, {26, 10}, {27, 10}}))
      << "the wide head's footprint";
  EXPECT_TRUE(qarto::game::session::flee_sources(*grid, 1).empty());
}

// Room is weighed against what the snake needs. The two cells above are too few for a snake of
// length 4, so up is dropped while down is still open. Once no way has enough room, the roomiest
// one wins instead of the snake giving up.
TEST(SnakeAi, APocketSmallerThanNeededIsLeftOut) {
  NavWorld w(40, 20);
  w.snake(heading_right({10, 10}, 4));
  w.wall({12, 10});  // ahead
  // Above: a pocket of two cells.
  w.wall({8, 8}, 2, 2);
  w.wall({12, 8}, 2, 2);
  w.wall({10, 7});
  // The pocket is (10, 9) and (10, 8), closed at the sides by the two tall walls and on top by the
  // wall at (10, 7).
  EXPECT_EQ(decide(w, Direction2::Right), Direction2::Down);
  // With room below closed too, the larger of the two is kept.
  w.wall({8, 12}, 6, 1);
  w.wall({8, 11});
  w.wall({12, 11});
  // Row 12 and the two side walls leave just (10, 11) below, so the choice is between one cell
  // there and two above.
  EXPECT_EQ(decide(w, Direction2::Right), Direction2::Up);
}

// A wide snake's neck is a cell beside its head, where the step check
// previews the whole moved body; with room enough elsewhere the decision
// never asks about it, and decides as it does with the neck answered first.
TEST(SnakeAi, AWideSnakeWithRoomLeavesItsNeckUnasked) {
  NavWorld w(40, 20);
  w.snake(heading_right({20, 10}, 4), 2);
  // Looks into the grid's step cache without asking for a step, which would fill the entry being
  // tested. Each cell has two entries, of which the second is read; 255 means not answered yet,
  // and an empty cache means nothing has been asked.
  const auto unknown_at = [](const NavGrid& grid, Vec2i cell) {
    const auto steps = grid.cached_steps(0);
    return steps.empty() || steps[grid.cell_index(cell) * 2 + 1] == 255;
  };
  for (std::uint64_t seed = 0; seed < 8; ++seed) {
    // Even seeds never wander and odd seeds do so half the time, so the neck must stay unasked on
    // both paths.
    const AiSettings settings{0.5f, seed % 2 == 0 ? 0.0f : 0.5f};
    const auto lazy = w.grid();
    // Two separate grids of the same world are needed because asking a step fills the cache of the
    // grid it is asked on.
    const auto eager = w.grid();
    ASSERT_TRUE(lazy && eager);
    const Vec2i neck = lazy->snakes[0].trail[1];
    (void)eager->snake_step(0, true, neck);
    SearchWorkspace workspace;
    DecisionScratch scratch;
    SimpleRng a{seed}, b{seed};
    const Direction2 decided = snake_intent(*lazy, 0, Direction2::Right, settings, workspace, scratch, a);
    EXPECT_EQ(snake_intent(*eager, 0, Direction2::Right, settings, workspace, scratch, b), decided) << seed;
    // Equal directions could hide a different number of draws, so the generators must also end in
    // the same state.
    EXPECT_EQ(a.state, b.state) << seed;
    EXPECT_TRUE(unknown_at(*lazy, neck)) << seed << ": the neck was asked";
    // The control for the check above: the three cells the snake could enter must have been asked,
    // which shows that the cache is in use and the neck wasn't unknown merely because nothing was.
    for (const Vec2i ahead : {Vec2i{20, 9}, Vec2i{20, 11}, Vec2i{22, 10}}) {
      EXPECT_FALSE(unknown_at(*lazy, ahead)) << seed << ": each candidate is asked";
    }
  }
}

TEST(SnakeAi, Wandering) {
  NavWorld w(40, 20);
  w.snake(heading_right({20, 10}, 4));
  SimpleRng never{11};
  // The field is open and holds no food, so nothing outranks the current direction.
  EXPECT_EQ(decide(w, Direction2::Right, {0.5f, 0.0f}, never), Direction2::Right);
  EXPECT_EQ(never.state, 11u) << "a zero chance never rolls";
  SimpleRng always{11};
  // When a wander comes up and the current direction is still a candidate, it is kept. The index
  // draw is then skipped, leaving the single roll for the chance.
  EXPECT_EQ(decide(w, Direction2::Right, {0.5f, 1.0f}, always), Direction2::Right) << "current survived";
  EXPECT_EQ(always.state, draws_after(11, 1)) << "one roll, no index";
  // Blocked ahead: a wander picks among the others by one index.
  w.wall({22, 10});
  std::set<Direction2> seen;
  for (std::uint64_t i = 0; i < 16; ++i) {
    // The product wraps round in 64 bits, giving 16 different seeds starting at 0.
    const std::uint64_t seed = i * 0x9e3779b97f4a7c15ull;
    SimpleRng random{seed};
    const Direction2 d = decide(w, Direction2::Right, {0.5f, 1.0f}, random);
    SimpleRng expected{seed};
    // Skips the draw spent on the wander roll, so that the next one is the draw used for the
    // index.
    expected.next();
    // The index comes from the upper 32 bits, modulo the two candidates left. Up stands before
    // Down in the list, so 0 means up.
    const std::uint64_t index = (expected.next() >> 32) % 2;
    EXPECT_EQ(d, index == 0 ? Direction2::Up : Direction2::Down) << seed;
    EXPECT_EQ(random.state, draws_after(seed, 2));
    seen.insert(d);
  }
  // Both directions must turn up over the 16 seeds, or the index would not really be choosing.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(SnakeAi, FoodAndTies) {
  {
    NavWorld w(40, 20);
    w.snake(heading_right({10, 10}, 3));
    w.food({10, 16});
    // From the cell below, the food is 5 steps away; from the cell to the right it is 7, one
    // sideways and six down. Food therefore outweighs keeping course.
    EXPECT_EQ(decide(w, Direction2::Right), Direction2::Down) << "nearest food";
  }
  {
    NavWorld w(40, 20);
    w.snake(heading_right({10, 10}, 3));
    w.food({14, 8});  // three steps by up and by right
    SimpleRng random{3};
    // Up leads to (10, 9) and right to (12, 10), each 3 steps from the food. Since the current
    // direction is among the best, no draw is made and the state stays at 3.
    EXPECT_EQ(decide(w, Direction2::Right, steady, random), Direction2::Right) << "the current direction wins a tie";
    EXPECT_EQ(random.state, 3u);
  }
  NavWorld w(40, 20);
  w.snake({{10, 10}, {10, 9}, {10, 8}});  // heading down
  w.wall({10, 11});
  w.food({10, 12});  // three steps by left and by right
  std::set<Direction2> seen;
  for (std::uint64_t i = 0; i < 16; ++i) {
    const std::uint64_t seed = i * 0x9e3779b97f4a7c15ull;
    SimpleRng random{seed};
    const Direction2 d = decide(w, Direction2::Down, steady, random);
    // With the current direction walled off, it can't settle the tie, so one draw does. There is
    // no wander roll before it because the chance is zero, and left comes before right in the
    // list.
    SimpleRng expected{seed};
    EXPECT_EQ(d, (expected.next() >> 32) % 2 == 0 ? Direction2::Left : Direction2::Right) << seed;
    seen.insert(d);
  }
  EXPECT_EQ(seen.size(), 2u);
}

// The flight distance is 8 steps and inclusive: 8 rows, or 16 columns at two columns a step. One
// row or column further, the snake carries on to the right as if alone.
TEST(SnakeAi, FleeDistances) {
  struct Case {
    const char* name;
    std::vector<Vec2i> threat;
    bool flees;
  };
  const Case cases[] = {
      {"8 rows below", {{20, 18}, {20, 19}, {20, 20}}, true},
      {"9 rows below", {{20, 19}, {20, 20}, {20, 21}}, false},
      {"16 columns on", {{36, 10}, {38, 10}, {40, 10}}, true},
      {"17 columns on", {{37, 10}, {39, 10}, {41, 10}}, false},
  };
  for (const Case& c : cases) {
    NavWorld w(60, 30);
    w.snake(heading_right({20, 10}, 3));
    w.snake(c.threat);  // as wide as the other: each is a danger to the other
    const Direction2 d = decide(w, Direction2::Right);
    // A fleeing snake is only required not to keep right; which other way it takes is left open.
    if (c.flees) EXPECT_NE(d, Direction2::Right) << c.name;
    else EXPECT_EQ(d, Direction2::Right) << c.name;
  }
}

// The lowest score wins. Among equals the current direction is preferred, and a draw is made only
// when it isn't one of them. With no candidates the current direction comes back and the score
// function isn't needed.
TEST(SnakeAi, Pick) {
  const Candidate three[] = {{Direction2::Up, {0, -1}}, {Direction2::Down, {0, 1}}, {Direction2::Right, {2, 0}}};
  SimpleRng random{5};
  EXPECT_EQ(pick(std::span<const Candidate>(), Direction2::Left, random, [](const Candidate&) { return 0; }),
            Direction2::Left);
  EXPECT_EQ(random.state, 5u) << "no candidates, no draw";
  const auto score = [](const Candidate& c) -> std::uint16_t { return c.direction == Direction2::Right ? 9 : 1; };
  // Up and down tie at 1, and down is current, so it wins without touching the generator.
  EXPECT_EQ(pick(three, Direction2::Down, random, score), Direction2::Down);
  EXPECT_EQ(random.state, 5u);
  SimpleRng expected{5};
  const Direction2 want = (expected.next() >> 32) % 2 == 0 ? Direction2::Up : Direction2::Down;
  // Right is current but scores 9, so it gets no preference over the two that tie at 1. One draw
  // then picks by index in the order given.
  EXPECT_EQ(pick(three, Direction2::Right, random, score), want);
  EXPECT_EQ(random.state, expected.state);
}

// A refusal is an empty command list, not an error: for an unknown node, a node that isn't a
// snake, a snake outside a world, and the root. The same cache then serves a valid snake, so the
// refusals neither stop it nor come from a controller that refuses everything.
TEST(SnakeAiController, Refusals) {
  NavWorld w(40, 20);
  const NodeId snake = w.snake(heading_right({20, 10}, 4));
  const NodeId stray = w.add(w.scene.root(), snake_type());  // under a node that is no world
  const NodeId rock = w.wall({2, 2});
  SearchWorkspace workspace;
  SimpleRng random{1};
  NavCache cache(w.scene, workspace);
  EXPECT_TRUE(snake_ai_controller_commands(w.scene, cache, random, NodeId{999}).empty());
  EXPECT_TRUE(snake_ai_controller_commands(w.scene, cache, random, rock).empty());
  EXPECT_TRUE(snake_ai_controller_commands(w.scene, cache, random, stray).empty());
  EXPECT_TRUE(snake_ai_controller_commands(w.scene, cache, random, w.scene.root()).empty());
  const auto commands = snake_ai_controller_commands(w.scene, cache, random, snake);
  ASSERT_EQ(commands.size(), 1u);
  const auto* set = commands[0].get_if<qartore::scene::SceneCommand::SetAttribute>();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->node, snake);
  // The controller asks for a turn through the pending direction and doesn't write the direction
  // itself.
  EXPECT_EQ(set->id, attr_snake_pending_direction());
  EXPECT_EQ(set->value, text("right"));

  w.set(snake, attr_actor_state(), text("dying"));
  // A cache keeps the grid it built for as long as it lives, so a changed scene needs a new one.
  // The search workspace can be shared between them.
  NavCache later(w.scene, workspace);
  EXPECT_TRUE(snake_ai_controller_commands(w.scene, later, random, snake).empty());
}

TEST(NavCache, OneGridPerWorldAndPass) {
  NavWorld w(40, 20);
  SearchWorkspace workspace;
  NavCache cache(w.scene, workspace);
  PerfProbe probe;
  const NavGrid* first = cache.grid(w.world);
  // The second request must return the same pointer, not just an equal grid.
  ASSERT_TRUE(first);
  EXPECT_EQ(cache.grid(w.world), first);
  EXPECT_FALSE(cache.grid(NodeId{999}));
  EXPECT_FALSE(cache.grid(NodeId{999}));
  // Four requests make two builds, one for the world and one for the unknown node. Without
  // remembering the failure, each later request would build in vain.
  EXPECT_EQ(probe.scope_of("nav.build"), 2u) << "a failed build is remembered too";
  EXPECT_EQ(&cache.workspace(), &workspace);
}

// A snake without cells has no head to decide from. The controller still sends one command,
// repeating the direction already set, and makes no draw.
TEST(SnakeAiController, AnEmptyTrailResendsTheCurrentDirection) {
  NavWorld w(40, 20);
  const NodeId snake = w.add(w.world, snake_type());
  w.set(snake, attr_snake_length(), AttributeValue(std::int32_t{0}));
  w.set(snake, qartore::scene::attr_node_direction(), text("up"));
  SearchWorkspace workspace;
  SimpleRng random{1};
  NavCache cache(w.scene, workspace);
  const auto commands = snake_ai_controller_commands(w.scene, cache, random, snake);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].get_if<qartore::scene::SceneCommand::SetAttribute>()->value, text("up"));
  EXPECT_EQ(random.state, 1u);
}

// Three snakes and some food in a walled room, stepped by hand for 200
// rounds: each moves where it chose unless that is blocked, and eaten food
// moves on. The decisions are the world's and the seed's alone, also when
// their lists are kept from pass to pass as a session keeps them, and when
// each pass's grid goes back to a ground memo that lends its room to the
// next; the random stream ends where it does without them.
TEST(SnakeAiController, GoldenDecisions) {
  std::optional<std::uint64_t> final_state;
  // The three runs build on each other: 0 keeps nothing, 1 keeps the scratch lists, 2 keeps the
  // ground memo too. World and generator start afresh each time, so a difference in the outcome
  // can only come from what was kept.
  for (const int keep : {0, 1, 2}) {
    const bool keep_scratch = keep >= 1, keep_grid = keep == 2;
    SCOPED_TRACE(keep_grid ? "scratch and grid kept across passes"
                           : keep_scratch ? "scratch kept across passes" : "scratch per pass");
    qarto::simulation::nav::GroundMemo ground;
    NavWorld w(48, 20);
    const std::vector<NodeId> snakes = {w.snake(heading_right({10, 4}, 5)), w.snake(heading_right({30, 10}, 6), 2),
                                        w.snake({{20, 16}, {20, 17}, {20, 18}})};
    w.wall({0, 0}, 48, 1);
    w.wall({0, 19}, 48, 1);
    w.wall({24, 6}, 2, 6);
    std::vector<NodeId> food = {w.food({40, 4}), w.food({6, 14}), w.food({16, 10})};
    SearchWorkspace workspace;
    SimpleRng random{0x5eed};
    std::string decisions;
    DecisionScratch kept;
    for (int round = 0; round < 200; ++round) {
      // One cache per round, shared by the three snakes. Its grid is built before the round's
      // first move, so later snakes don't see in it where earlier ones have just gone.
      NavCache cache(w.scene, workspace, keep_grid ? &ground : nullptr, keep_scratch ? &kept : nullptr);
      for (const NodeId s : snakes) {
        const auto commands = snake_ai_controller_commands(w.scene, cache, random, s);
        ASSERT_EQ(commands.size(), 1u);
        const auto& value = commands[0].get_if<qartore::scene::SceneCommand::SetAttribute>()->value;
        const Direction2 d = *qartore::core::parse_direction(*value.get_if<std::string>());
        // Indexes the letters by the enum's value, so it relies on the order up, down, left,
        // right; reordering the enum would change the recorded text.
        decisions += "udlr"[static_cast<int>(d)];
        // The direction is stored even if the move is then refused, so a blocked snake still turns
        // and its letter still counts.
        w.set(s, qartore::scene::attr_node_direction(), value);
        // Move the snake by hand where the world would let it.
        const NavGrid* grid = cache.grid(w.world);
        const std::size_t i = *grid->snake_index(s);
        // A copy, since the grid is shared by the whole round and must not change under the other
        // snakes.
        std::vector<Vec2i> trail = grid->snakes[i].trail;
        const Vec2i step = qartore::core::step(d);
        // The core step is one column wide and is doubled here to give a whole sideways move.
        const Vec2i next = trail.front() + Vec2i{step.x * 2, step.y};
        if (grid->snake_step(i, false, next) == Step::Blocked) continue;
        // Adding a head and dropping the tail keeps the length constant; eating doesn't make these
        // snakes grow.
        trail.insert(trail.begin(), next);
        trail.pop_back();
        std::vector<AttributeValue> items;
        for (const Vec2i c : trail) items.emplace_back(c);
        w.set(s, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(items)));
        for (NodeId& f : food) {
          const Vec3i at = w.scene.node(f)->local_position();
          // The head's cell spans two columns, so food counts as eaten in either. This matters
          // because moved food can land on an odd column.
          if (next.y != at.y || (next.x != at.x && next.x + 1 != at.x)) continue;
          // Depends on the old place alone and uses no draw, so the random stream stays with the
          // decisions. Food at (40, 4) goes to x = 293 % 44 + 2 = 31 and y = 23 % 16 + 2 = 9.
          // Columns stay within 2 to 45 and rows within 2 to 17, clear of the top and bottom
          // walls.
          const Vec2i moved{(at.x * 7 + 13) % 44 + 2, (at.y * 5 + 3) % 16 + 2};
          w.scene.remove_node_subtree(f).value();
          // The new food is another node, so the list must take its id or the next round would
          // look up a removed one.
          f = w.food(moved);
        }
      }
    }
    // Three letters per round (up, down, left, right), snake by snake.
    const std::string golden =
        "rrurrurrudrudruduulurduudulluddulllddlllluldldddddddrdrrlrduddurdrrlrrlrrld"
        "dlrduullululluuluulurulrulduldudludludduddudduddudduddudduddudrudrrdrrlrrlu"
        "rlurlurluruuduuduuduudlullrlduldudrldrdrudruduldrlrddrddrdrrdruduuruurluull"
        "udlrduudllruurlruuruldlldldlldlddddlddddlrlldluddullrddrllrddrrrrddrrrrurru"
        "rrurrurduuduuluulluuduudurruruuruurlurdurdludluruudlulluuluuuurrlduulluuluu"
        "luullllllllllllllllllllllllullullrlururrudrudrrdrrddrrdrrddrddrddrrddrdrrrd"
        "urrurruuruurruuruuduudludluldllddddddrrdrdlrdlddddllldldrllrdlrddudludludlu"
        "dluddurdurdrrddrddrddrdlrrurrurrrrrdrrdrrlrruuruuruurrurrurrlrrluruuruuruur";
    EXPECT_EQ(decisions, golden);
    // The first run sets the state that the two later ones must reach, so extra draws that
    // happened to leave the letters unchanged would still show.
    if (!final_state) final_state = random.state;
    EXPECT_EQ(random.state, *final_state);
  }
}

}  // namespace
