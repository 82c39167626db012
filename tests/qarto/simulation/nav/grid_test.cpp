// The navigation grid's build and its queries: which cells are occupied and
// Blocked, snakes and their covers, food, eggs, prey and threats, target head
// cells, and chicken ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "nav_fixture.hpp"

namespace {

using namespace nav_test;

// Asks for a single cell as a half-open block, rows before columns, counted from the bounds'
// origin. With an origin of (-2, 3), cell (0, 4) becomes row 1, column 2. Nothing here checks the
// cell against the bounds, so pass one that lies inside the grid.
bool occupied(const NavGrid& grid, Vec2i cell) {
  const std::int32_t r = cell.y - grid.bounds.origin.y, c = cell.x - grid.bounds.origin.x;
  return grid.occupied_in(r, c, r + 1, c + 1) > 0;
}
// Takes a cell in world coordinates, as occupied() does, and leaves the origin shift to
// cell_index. It tells Blocked from Open, which is a different question from being occupied: a
// cell can be occupied and still Open.
NavCell at(const NavGrid& grid, Vec2i cell) { return (*grid.cells)[grid.cell_index(cell)]; }

// A grid built with the memo of an earlier build equals one built afresh,
// whatever changed in between: the ground, the bodies or the bounds.
TEST(GroundMemo, AKeptGroundEqualsAFreshOneAfterEveryChange) {
  struct Case {
    const char* name;
    // A plain function pointer, so a case's lambda can't capture; the ids it may need come in as
    // arguments instead.
    void (*change)(NavWorld&, NodeId wall, NodeId hazard, NodeId snake);
  };
  // Some cases alter the ground itself (wall, hazard, bounds), others leave it alone and change a
  // body or a meal. Both kinds matter: reusing too much shows up in the first, reading the wrong
  // thing back in the second.
  const Case cases[] = {
      {"nothing", [](NavWorld&, NodeId, NodeId, NodeId) {}},
      {"the wall no longer solid",
       [](NavWorld& w, NodeId wall, NodeId, NodeId) { w.set(wall, attr_contact_solid(), AttributeValue(false)); }},
      {"the wall grown",
       [](NavWorld& w, NodeId wall, NodeId, NodeId) { w.scene.node_mut(wall)->set_bounds({{0, 0, 0}, {6, 3, 1}}); }},
      {"the hazard harmless", [](NavWorld& w, NodeId, NodeId hazard, NodeId) { w.set(hazard, attr_contact_damage(), text("")); }},
      {"the hazard for chickens",
       [](NavWorld& w, NodeId, NodeId hazard, NodeId) { w.set(hazard, attr_contact_damage_targets(), text("chicken")); }},
      {"a wall more", [](NavWorld& w, NodeId, NodeId, NodeId) { w.wall({30, 15}, 4, 2); }},
      {"a meal that neither stands nor hurts", [](NavWorld& w, NodeId, NodeId, NodeId) { w.food({12, 4}); }},
      {"the snake moved",
       [](NavWorld& w, NodeId, NodeId, NodeId snake) {
         // The new trail has four segments like the old one, so the length attribute needs no
         // change. heading_right lists the head first and steps two columns left for each segment:
         // (24, 14), (22, 14), (20, 14), (18, 14).
         std::vector<AttributeValue> items;
         for (const Vec2i c : heading_right({24, 14}, 4)) items.emplace_back(c);
         w.set(snake, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(items)));
       }},
      {"the world smaller",
       [](NavWorld& w, NodeId, NodeId, NodeId) { w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {36, 18, 1}}); }},
  };
  for (const Case& c : cases) {
    // Each case gets its own world and memo, so changes don't add up from one case to the next.
    NavWorld w(40, 20);
    const NodeId wall = w.wall({10, 4}, 4, 2);
    const NodeId hazard = w.hazard({20, 8}, 4, 1);
    const NodeId snake = w.snake(heading_right({16, 12}, 4));
    GroundMemo memo;
    ASSERT_TRUE(NavGrid::build(w.scene, w.world, &memo)) << c.name;
    // Guards the test itself: with an empty memo the next build would have nothing to reuse, and
    // the comparisons below would pass without proving anything.
    EXPECT_TRUE(memo.holds_any());
    c.change(w, wall, hazard, snake);
    // The change has to fall between the two builds that share the memo. This build meets a memo
    // describing the world as it was, while the fresh grid gives the answer expected for the world
    // as it is now.
    const auto kept = NavGrid::build(w.scene, w.world, &memo);
    const auto fresh = w.grid();
    ASSERT_TRUE(kept && fresh) << c.name;
    EXPECT_EQ(kept->bounds, fresh->bounds) << c.name;
    EXPECT_EQ(*kept->cells, *fresh->cells) << c.name;
    // Comparing the cells alone isn't enough. A hazard that isn't solid leaves its cells Open, so
    // a stale hazard would show only in these sums.
    EXPECT_EQ(*kept->occupied_sums, *fresh->occupied_sums) << c.name;
    // And once more from the memo the second build left.
    const auto again = NavGrid::build(w.scene, w.world, &memo);
    EXPECT_EQ(*again->cells, *fresh->cells) << c.name;
    EXPECT_EQ(*again->occupied_sums, *fresh->occupied_sums) << c.name;
  }
}

// The memo keeps the last grid's row sums, bodies included: after any change
// of the bodies, a grid built with it equals one built afresh, and so does
// the next one built from the memo that grid left.
TEST(GroundMemo, KeptRowSumsFollowEveryBodyChange) {
  // Writes the length together with the trail, so cases that grow or shrink the snake stay
  // consistent: five cells set a length of 5, a lone head sets 1.
  const auto trail_of = [](NavWorld& w, NodeId snake, const std::vector<Vec2i>& trail) {
    std::vector<AttributeValue> items;
    for (const Vec2i c : trail) items.emplace_back(c);
    w.set(snake, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(items)));
    w.set(snake, attr_snake_length(), AttributeValue(static_cast<std::int32_t>(trail.size())));
  };
  struct Case {
    const char* name;
    // std::function rather than a function pointer, because several cases capture trail_of. They
    // hold it by reference, so it must be declared before the list and live as long as it.
    std::function<void(NavWorld&, NodeId a, NodeId b)> change;
  };
  // Snake a starts at (16, 12), (14, 12), (12, 12), (10, 12). The step to (18, 12) stays on that
  // row: columns 18 and 19 are gained, 10 and 11 lost. In "across the edge" the second trail cell
  // is at column 38 after a head at column 0, so one body touches both ends of a row in a world 40
  // wide.
  const std::vector<Case> cases = {
      {"nothing", [](NavWorld&, NodeId, NodeId) {}},
      {"a step: a head cell in, a tail cell out",
       [&](NavWorld& w, NodeId a, NodeId) { trail_of(w, a, heading_right({18, 12}, 4)); }},
      {"a step down, onto a row of its own",
       [&](NavWorld& w, NodeId a, NodeId) {
         // A vertical step moves one row where a horizontal one moves two columns. The head now
         // stands alone on row 13 while row 12 loses the old tail at (10, 12), so two rows have to
         // be summed again.
         trail_of(w, a, {{16, 13}, {16, 12}, {14, 12}, {12, 12}});
       }},
      {"grown by one", [&](NavWorld& w, NodeId a, NodeId) { trail_of(w, a, heading_right({18, 12}, 5)); }},
      {"shrunk to its head", [&](NavWorld& w, NodeId a, NodeId) { trail_of(w, a, {{16, 12}}); }},
      {"wider", [](NavWorld& w, NodeId a, NodeId) { w.set(a, attr_snake_width(), AttributeValue(2)); }},
      {"both moved at once",
       [&](NavWorld& w, NodeId a, NodeId b) {
         // Two snakes on rows far apart change between the same two builds, so following just one
         // changed body would leave the other's rows stale.
         trail_of(w, a, heading_right({18, 12}, 4));
         trail_of(w, b, heading_right({30, 3}, 6));
       }},
      {"a snake removed", [](NavWorld& w, NodeId, NodeId b) { ASSERT_TRUE(w.scene.remove_node_subtree(b)); }},
      {"a snake added", [](NavWorld& w, NodeId, NodeId) { w.snake(heading_right({30, 16}, 3)); }},
      {"across the edge",
       [&](NavWorld& w, NodeId a, NodeId) { trail_of(w, a, {{0, 12}, {38, 12}, {36, 12}, {34, 12}}); }},
      {"dead", [](NavWorld& w, NodeId a, NodeId) { w.set(a, attr_actor_state(), text("dead")); }},
      {"the world one row shorter",
       [](NavWorld& w, NodeId, NodeId) { w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {40, 19, 1}}); }},
  };
  for (const Case& c : cases) {
    NavWorld w(40, 20);
    w.wall({10, 4}, 4, 2);
    w.hazard({20, 8}, 4, 1);
    const NodeId a = w.snake(heading_right({16, 12}, 4));
    const NodeId b = w.snake(heading_right({28, 3}, 6), 2);
    GroundMemo memo;
    ASSERT_TRUE(NavGrid::build(w.scene, w.world, &memo)) << c.name;
    c.change(w, a, b);
    // Build 0 works from the memo as it was before the change, build 1 from what build 0 left in
    // it. A memo updated wrongly could still give a right first grid and fail at the second.
    for (int build = 0; build < 2; ++build) {
      const auto kept = NavGrid::build(w.scene, w.world, &memo);
      const auto fresh = w.grid();
      ASSERT_TRUE(kept && fresh) << c.name;
      EXPECT_EQ(*kept->cells, *fresh->cells) << c.name << " build " << build;
      EXPECT_EQ(*kept->occupied_sums, *fresh->occupied_sums) << c.name << " build " << build;
      // Reduces each grid's covers to its cells and how many segments lie on each. The visiting
      // order is part of the comparison, but which snake or segment covers a cell is not.
      std::vector<std::pair<Vec2i, std::size_t>> kept_covers, fresh_covers;
      kept->bodies.for_each([&](Vec2i cell, std::span<const BodyCover> covers) { kept_covers.push_back({cell, covers.size()}); });
      fresh->bodies.for_each([&](Vec2i cell, std::span<const BodyCover> covers) { fresh_covers.push_back({cell, covers.size()}); });
      EXPECT_EQ(kept_covers, fresh_covers) << c.name << " build " << build;
    }
  }
}
// What a grid read of the nodes other than snakes, in the order it holds it.
struct ActorParts {
  std::vector<Vec2i> food, eggs;
  std::vector<std::pair<Vec2i, Eating>> meals;
  std::vector<std::pair<NodeId, Eating>> actors;
  // Member by member and in order: two reads that found the same nodes in a different sequence
  // count as different.
  friend bool operator==(const ActorParts&, const ActorParts&) = default;
};
// The braces fill the members in the order they are declared. Food and eggs have the same type, so
// swapping them would still compile. The vectors are copied, so the result doesn't depend on the
// grid staying alive.
ActorParts actor_parts(const NavGrid& grid) {
  return {grid.food, grid.eggs, grid.meals, grid.actors};
}

// The memo keeps what the last build read of the nodes under the world
// while they stand: after any change of one of them, of the world's place or
// of the scene's nodes, a grid built with it equals one built afresh, and so
// does the next.
TEST(GroundMemo, KeptActorReadsFollowEveryChange) {
  struct Case {
    const char* name;
    std::function<void(NavWorld&, NodeId food, NodeId chick, NodeId group, NodeId nested)> change;
  };
  // Sets the position relative to the node's parent. Moving the group therefore moves the food
  // nested in it without writing to that food.
  const auto move = [](NavWorld& w, NodeId id, Vec2i to) {
    w.set(id, qartore::scene::attr_local_position(), AttributeValue(qartore::core::Vec3i{to.x, to.y, 0}));
  };
  // The cases touch a node's place, its contact and food attributes, its existence, and the
  // position of a node above it. The last kind is the subtle one, since the nested food's own
  // attributes are unchanged.
  const std::vector<Case> cases = {
      {"nothing", [](NavWorld&, NodeId, NodeId, NodeId, NodeId) {}},
      {"the food moved", [&](NavWorld& w, NodeId food, NodeId, NodeId, NodeId) { move(w, food, {20, 3}); }},
      {"the food disabled",
       [](NavWorld& w, NodeId food, NodeId, NodeId, NodeId) { w.set(food, attr_contact_enabled(), AttributeValue(false)); }},
      {"the egg dead", [](NavWorld& w, NodeId, NodeId chick, NodeId, NodeId) { w.set(chick, attr_actor_state(), text("dead")); }},
      {"the food no food", [](NavWorld& w, NodeId food, NodeId, NodeId, NodeId) { w.set(food, attr_edible_kind(), text("none")); }},
      {"the food removed",
       [](NavWorld& w, NodeId food, NodeId, NodeId, NodeId) { ASSERT_TRUE(w.scene.remove_node_subtree(food)); }},
      {"a food added", [](NavWorld& w, NodeId, NodeId, NodeId, NodeId) { w.food({30, 9}); }},
      {"the egg hatched", [](NavWorld& w, NodeId, NodeId chick, NodeId, NodeId) { w.set(chick, attr_chick_stage(), text("chick")); }},
      {"the egg moved",
       [](NavWorld& w, NodeId, NodeId chick, NodeId, NodeId) {
         // An egg's cell follows its simulated position once that is set, not the local position
         // it was placed with, so this moves it from (6, 14) to (8, 9).
         w.set(chick, attr_sim_position(), AttributeValue(qartore::core::Vec3f{8.0f, 9.0f, 0.0f}));
       }},
      {"the world moved", [&](NavWorld& w, NodeId, NodeId, NodeId, NodeId) { move(w, w.world, {3, 1}); }},
      // A node below another: its own version stands while its parent moves it.
      {"the group moved", [&](NavWorld& w, NodeId, NodeId, NodeId group, NodeId) { move(w, group, {4, 2}); }},
      {"the nested food moved", [&](NavWorld& w, NodeId, NodeId, NodeId, NodeId nested) { move(w, nested, {2, 2}); }},
  };
  for (const Case& c : cases) {
    NavWorld w(40, 20);
    w.wall({10, 4}, 4, 2);
    w.snake(heading_right({16, 12}, 4));
    const NodeId food = w.food({24, 6});
    const NodeId chick = w.at(chick_type(), {6, 14}, w.world);
    // The nested food sits at (0, 0) in its group, and the group is moved to (30, 14) before the
    // first build, so the food's cell comes entirely from its parent. Moving the group puts it at
    // (4, 2); moving the food itself to (2, 2) puts it at (32, 16).
    const NodeId group = w.add(w.world, body_type());
    const NodeId nested = w.at(food_type(), {0, 0}, group);
    w.set(nested, attr_contact_shape(), text("bounds"));
    move(w, group, {30, 14});
    GroundMemo memo;
    const auto first = NavGrid::build(w.scene, w.world, &memo);
    ASSERT_TRUE(first) << c.name;
    // The three are the plain food, the nested one and the egg. Checking the starting counts
    // matters because two grids that had both read nothing would compare equal below.
    ASSERT_EQ(first->food.size(), 3u) << c.name;  // the egg is food too
    ASSERT_EQ(first->eggs.size(), 1u) << c.name;
    c.change(w, food, chick, group, nested);
    for (int build = 0; build < 2; ++build) {
      const auto kept = NavGrid::build(w.scene, w.world, &memo);
      const auto fresh = w.grid();
      ASSERT_TRUE(kept && fresh) << c.name;
      EXPECT_EQ(actor_parts(*kept), actor_parts(*fresh)) << c.name << " build " << build;
    }
  }
}

// The memo sums again, in place, only the rows of the grid it kept; a grid
// still held when the next one is built keeps the sums of its own bodies.
TEST(GroundMemo, AGridStillHeldKeepsItsSumsWhileTheNextIsBuilt) {
  NavWorld w(40, 20);
  w.wall({10, 4}, 4, 2);
  const NodeId snake = w.snake(heading_right({16, 12}, 4));
  // Changes the trail alone; it keeps four cells, so the snake's length still fits.
  const auto move_to = [&](Vec2i head) {
    std::vector<AttributeValue> items;
    for (const Vec2i c : heading_right(head, 4)) items.emplace_back(c);
    w.set(snake, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(items)));
  };
  GroundMemo memo;
  // Held until the end of the test. That is what forbids the memo to write into these sums, so
  // don't let this grid go early or move it into a narrower scope.
  const auto first = NavGrid::build(w.scene, w.world, &memo);
  ASSERT_TRUE(first);
  // A copy of the numbers, not a second handle on the same storage, so a later write into the
  // first grid's sums would show as a difference.
  const std::vector<std::int32_t> first_sums = *w.grid()->occupied_sums;
  EXPECT_EQ(*first->occupied_sums, first_sums);
  move_to({18, 12});
  // Not const, because it is reset below to give up its hold on the sums.
  auto second = NavGrid::build(w.scene, w.world, &memo);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first->occupied_sums, first_sums) << "the held grid's sums were changed under it";
  EXPECT_EQ(*second->occupied_sums, *w.grid()->occupied_sums);
  // Once no grid holds them, the next build changes them in place.
  second.reset();
  // The grid built here is a temporary that dies at the end of the statement, so it no longer
  // holds the sums when the next build comes. The pointer is kept just to compare addresses and is
  // never read through.
  const std::int32_t* storage = NavGrid::build(w.scene, w.world, &memo)->occupied_sums->data();
  // A new row as well as a new column: row 12 has to lose the body and row 13 to gain it, both in
  // the storage that is kept.
  move_to({16, 13});
  const auto third = NavGrid::build(w.scene, w.world, &memo);
  ASSERT_TRUE(third);
  // The same address shows that the sums were rewritten where they lay. The two checks after it
  // are needed too: the contents must be right, and the first grid, still held, must not have been
  // touched.
  EXPECT_EQ(third->occupied_sums->data(), storage);
  EXPECT_EQ(*third->occupied_sums, *w.grid()->occupied_sums);
  EXPECT_EQ(*first->occupied_sums, first_sums);
}


// gather takes pairs of a cell and a cover, the cover being a snake's index and a segment's index.
// Looking up a cell that nothing covers gives an empty span, also when nothing was gathered at
// all.
TEST(BodyCovers, GathersEachCellsSegmentsInTheOrderMet) {
  const BodyCovers none = BodyCovers::gather({});
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.at({0, 0}).empty());
  // Met out of order, with one cell met three times apart.
  const BodyCovers b = BodyCovers::gather({{{4, 2}, {0, 1}},
                                           {{1, 3}, {1, 0}},
                                           {{4, 2}, {1, 2}},
                                           {{9, 0}, {2, 0}},
                                           {{4, 2}, {0, 0}}});
  struct Case {
    Vec2i cell;
    std::vector<BodyCover> expected;
  };
  // Cell (4, 2) keeps its covers as they were met, {0, 1}, {1, 2}, {0, 0}, not sorted by snake or
  // segment. The last two cells are direct neighbours of it, in its row and in its column, and
  // have no covers.
  const Case cases[] = {
      {{4, 2}, {{0, 1}, {1, 2}, {0, 0}}}, {{1, 3}, {{1, 0}}}, {{9, 0}, {{2, 0}}}, {{5, 2}, {}}, {{4, 3}, {}},
  };
  for (const Case& c : cases) {
    const auto covers = b.at(c.cell);
    // A span has no equality of its own, so the covers are copied into a vector to be compared.
    EXPECT_EQ(std::vector(covers.begin(), covers.end()), c.expected) << c.cell.x << "," << c.cell.y;
    EXPECT_EQ(b.contains(c.cell), !c.expected.empty());
  }
  // Cell (4, 2) was met three times but is visited once. Rows decide before columns, which puts
  // (9, 0) first in spite of its large x.
  std::vector<Vec2i> order;
  b.for_each([&](Vec2i cell, std::span<const BodyCover>) { order.push_back(cell); });
  EXPECT_EQ(order, (std::vector<Vec2i>{{9, 0}, {4, 2}, {1, 3}})) << "row by row";
}

// However the segments were met (rows near or far apart, a row of many), the
// covers come out as a stable sort by (y, x) of the list met would give them.
TEST(BodyCovers, GatherIsAStableSortByRowThenColumn) {
  using Met = std::vector<std::pair<Vec2i, BodyCover>>;
  // Puts 60 covers on the 23 columns of row 5 in scattered order: i of 0, 1, 2 gives columns 0,
  // 14, 5. Each column is met two or three times, and the segment index i is unique, so a swap
  // within a cell would be seen.
  const auto long_row = [] {
    Met met;
    for (std::size_t i = 0; i < 60; ++i) met.push_back({{static_cast<std::int32_t>((i * 37) % 23), 5}, {i % 3, i}});
    // Met last, yet it lies on row 2 and so has to come out first.
    met.push_back({{4, 2}, {9, 9}});
    return met;
  };
  struct Case {
    const char* name;
    Met met;
  };
  // The far rows span -1000 to 1000 for just four covers, so a gather that relies on rows being
  // close must still get them right. The negative cells check that -6 comes before -4 and row -3
  // before row -2.
  const Case cases[] = {
      {"rows close together", {{{6, 3}, {0, 0}}, {{2, 3}, {0, 1}}, {{6, 3}, {1, 0}}, {{0, 4}, {1, 1}}, {{2, 2}, {2, 0}}}},
      {"rows far apart", {{{3, 1000}, {0, 0}}, {{1, -1000}, {0, 1}}, {{3, 1000}, {1, 2}}, {{0, 1000}, {1, 3}}}},
      {"negative cells", {{{-4, -2}, {0, 0}}, {{-6, -2}, {0, 1}}, {{-4, -3}, {1, 0}}, {{-4, -2}, {1, 1}}}},
      {"a row of many, with repeats", long_row()},
  };
  for (const Case& c : cases) {
    Met sorted = c.met;
    // The projection hands the comparison the cell alone. Covers of one cell are therefore ties,
    // and the stable sort leaves them as they were met; a plain sort could shuffle them and make
    // the expected list wrong.
    std::ranges::stable_sort(sorted, [](Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; },
                             &std::pair<Vec2i, BodyCover>::first);
    const BodyCovers covers = BodyCovers::gather(c.met);
    Met gathered;
    covers.for_each([&](Vec2i cell, std::span<const BodyCover> at) {
      for (const BodyCover& b : at) gathered.push_back({cell, b});
    });
    EXPECT_EQ(gathered, sorted) << c.name;
  }
}

// Covers a node id the scene doesn't have, then a world of zero width, zero height and negative
// width. Each must give no grid rather than an empty one.
TEST(NavGridBuild, NoGridForMissingOrEmptyWorlds) {
  NavWorld w;
  EXPECT_FALSE(NavGrid::build(w.scene, NodeId{999}));
  for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}}) {
    w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {width, height, 1}});
    EXPECT_FALSE(w.grid()) << width << " x " << height;
  }
}

TEST(NavGridBuild, AWorldOverTheCellLimitIsNotNavigable) {
  NavWorld w;
  // 4097 by 4096 is 16,781,312 cells, one row's worth past the limit in the other direction. The
  // 4096 by 4096 world at the end, 16,777,216 cells, must still be accepted, so the limit itself
  // is included.
  w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {4097, 4096, 1}});
  // Capture starts before the first of two refused builds, so that a message repeated by the
  // second would be caught.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(w.grid());
  EXPECT_FALSE(w.grid());
  const std::string said = testing::internal::GetCapturedStderr();
  // Needed ahead of the next check: were the message missing, find and rfind would both return
  // npos, compare equal, and pass as "said once".
  EXPECT_NE(said.find("qarto nav: "), std::string::npos) << said;
  EXPECT_EQ(said.find("qarto nav: "), said.rfind("qarto nav: ")) << "said once: " << said;
  w.scene.node_mut(w.world)->set_bounds({{0, 0, 0}, {4096, 4096, 1}});
  EXPECT_TRUE(w.grid());
}

TEST(NavGridBuild, BoundsCellsAndRowSums) {
  NavWorld w(10, 4);
  // An origin away from zero tells world cells from grid indices. The wall covers x 0 to 3 and y 4
  // to 5, which are rows 1 and 2 and columns 2 to 5 of the grid; the occupied_in calls below use
  // those indices.
  w.scene.node_mut(w.world)->set_bounds({{-2, 3, 0}, {10, 4, 1}});
  w.wall({0, 4}, 4, 2);  // local to the world's origin, the world at (0, 0) in the scene
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->bounds, (Rect2i{{-2, 3}, {10, 4}}));
  EXPECT_EQ(grid->cells->size(), 40u);
  // Each row has one more entry than it has columns: 11 for 10, over 4 rows.
  EXPECT_EQ(grid->occupied_sums->size(), 11u * 4u);
  EXPECT_EQ(grid->occupied_in(0, 0, 4, 10), 8);
  EXPECT_EQ(grid->occupied_in(1, 0, 3, 10), 8) << "the wall's two rows";
  EXPECT_EQ(grid->occupied_in(0, 0, 1, 10), 0);
  // The end row and column are excluded, so this is column 5, x = 3, on rows 1 and 2: two cells.
  EXPECT_EQ(grid->occupied_in(1, 5, 3, 6), 2) << "the wall's right column";
  EXPECT_EQ(grid->occupied_in(1, 3, 3, 6), 6);
  EXPECT_EQ(grid->occupied_in(2, 2, 2, 10), 0) << "no rows";
  for (const Vec2i c : {Vec2i{0, 4}, Vec2i{3, 5}}) EXPECT_EQ(at(*grid, c), NavCell::Blocked);
  EXPECT_EQ(at(*grid, {4, 4}), NavCell::Open);
  EXPECT_EQ(at(*grid, {-2, 3}), NavCell::Open);
}

TEST(NavGridBuild, OccupiedButNotBlocked) {
  struct Case {
    const char* name;
    void (*make)(NavWorld&, NodeId);
    // Whether the region's cells should count as occupied. There is no matching field for Blocked,
    // since every case here must leave the cell Open.
    bool occupied;
  };
  const Case cases[] = {
      {"damaging, not solid", [](NavWorld& w, NodeId id) { w.set(id, attr_contact_damage(), text("zap")); }, true},
      {"damaging chickens only",
       [](NavWorld& w, NodeId id) {
         // A hazard counts as occupied whoever it hurts, so damage aimed at chickens alone still
         // marks the cell.
         w.set(id, attr_contact_damage(), text("zap"));
         w.set(id, attr_contact_damage_targets(), text("chicken"));
       },
       true},
      {"solid, filter refuses body",
       [](NavWorld& w, NodeId id) {
         // Solid but not to a snake's body: the filter names something else. The cell stays Open,
         // yet it is still occupied. The category case below comes to the same result from the
         // region's other side.
         w.set(id, attr_contact_solid(), AttributeValue(true));
         w.set(id, attr_contact_filter(), text("car"));
       },
       true},
      {"solid, category is not body",
       [](NavWorld& w, NodeId id) {
         w.set(id, attr_contact_solid(), AttributeValue(true));
         w.set(id, attr_contact_category(), text("cloud"));
       },
       true},
      // The world's index holds enabled regions only, so a disabled one is
      // not there to be marked at all.
      {"solid, disabled",
       [](NavWorld& w, NodeId id) {
         w.set(id, attr_contact_solid(), AttributeValue(true));
         w.set(id, attr_contact_enabled(), AttributeValue(false));
       },
       false},
      {"solid, broken", [](NavWorld& w, NodeId id) {
         // A broken region drops out altogether, solid or not, unlike one whose filter or category
         // merely rules out a body.
         w.set(id, attr_contact_solid(), AttributeValue(true));
         w.set(id, attr_contact_broken(), AttributeValue(true));
       }, false},
      {"neither solid nor damaging", [](NavWorld&, NodeId) {}, false},
  };
  for (const Case& c : cases) {
    NavWorld w(10, 4);
    const NodeId id = w.at(body_type(), {2, 1}, w.world);
    w.set(id, attr_contact_shape(), text("bounds"));
    // Two cells wide, so both (2, 1) and (3, 1) are checked; marking the first cell alone would
    // not pass.
    w.scene.node_mut(id)->set_bounds({{0, 0, 0}, {2, 1, 1}});
    c.make(w, id);
    const auto grid = w.grid();
    ASSERT_TRUE(grid) << c.name;
    EXPECT_EQ(occupied(*grid, {2, 1}), c.occupied) << c.name;
    EXPECT_EQ(occupied(*grid, {3, 1}), c.occupied) << c.name;
    EXPECT_EQ(at(*grid, {2, 1}), NavCell::Open) << c.name;
  }
}

TEST(NavGridBuild, SnakesCoversAndFootprints) {
  NavWorld w(20, 6);
  // Segments at (8, 2), (6, 2) and (4, 2), each two columns wide, so the body covers columns 4 to
  // 9 of row 2.
  const NodeId first = w.snake(heading_right({8, 2}, 3));
  const NodeId second = w.snake({{6, 2}, {6, 3}, {6, 4}});  // its head on the first's second cell
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->snakes.size(), 2u);
  EXPECT_EQ(grid->snakes[0].node, first);
  EXPECT_EQ(grid->snakes[1].node, second);
  EXPECT_EQ(grid->snake_index(second), 1u);
  EXPECT_FALSE(grid->snake_index(w.world));
  const auto covers = grid->bodies.at({6, 2});
  // The pairs are snake and segment: segment 1 of the first snake, then the head of the second.
  // Covers of a shared cell follow the order of the snakes.
  EXPECT_EQ(std::vector(covers.begin(), covers.end()), (std::vector<BodyCover>{{0, 1}, {1, 0}}));
  // Column 9 is the right half of the head at (8, 2); column 10 is the first one past it.
  EXPECT_TRUE(grid->has_body({9, 2}));
  EXPECT_FALSE(grid->has_body({10, 2}));
  const NavSnake& s = grid->snakes[0];
  // The footprint is a list of offsets from a segment's cell, and block_at adds them to a given
  // cell. At width 1 it is two columns by one row.
  EXPECT_EQ(s.block, (std::vector<Vec2i>{{0, 0}, {1, 0}}));
  EXPECT_EQ(s.block_at({4, 1}), (std::vector<Vec2i>{{4, 1}, {5, 1}}));
  ASSERT_TRUE(s.head_region);
  ASSERT_TRUE(s.head_extent);
  EXPECT_EQ(*s.head_extent, (BodyBounds{0, 0, 2, 1}));
  ASSERT_TRUE(s.coverage);
  EXPECT_EQ(s.coverage->size(), 3u);
  EXPECT_EQ(s.segment_widths, (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_TRUE(grid->cached_steps(0).empty()) << "the step cache starts empty";
}

TEST(NavGridBuild, FoodMealsAndActors) {
  NavWorld w(20, 6);
  // The world itself stands at (5, 5), yet the cells below are still (4, 1): the grid works in the
  // world's own coordinates.
  w.set(w.world, qartore::scene::attr_local_position(), AttributeValue(Vec3i{5, 5, 0}));
  // Two foods on one cell, to show which lists keep both. The food list, the meals and
  // food_targets hold the cell twice, while meal_targets names it once.
  const NodeId a = w.food({4, 1});
  const NodeId b = w.food({4, 1});
  const NodeId off = w.food({8, 1});
  w.set(off, attr_contact_enabled(), AttributeValue(false));
  const NodeId rock = w.at(body_type(), {10, 1}, w.world);  // no food kind
  const NodeId snake = w.snake(heading_right({12, 4}, 2));
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->food, (std::vector<Vec2i>{{4, 1}, {4, 1}}));
  EXPECT_EQ(grid->meals_at({4, 1}).size(), 2u);
  EXPECT_TRUE(grid->actor_eating(a));
  EXPECT_TRUE(grid->actor_eating(b));
  EXPECT_TRUE(grid->actor_eating(snake));
  for (const NodeId id : {off, rock}) EXPECT_FALSE(grid->actor_eating(id));
  EXPECT_TRUE(grid->can_eat_food(0, {4, 1}));
  EXPECT_FALSE(grid->can_eat_food(0, {6, 1}));
  EXPECT_EQ(grid->food_targets(0), (std::vector<Vec2i>{{4, 1}, {4, 1}}));
  EXPECT_EQ(grid->meal_targets(grid->snakes[0].eating), (std::vector<Vec2i>{{4, 1}}));
}

// Meals met out of row order lie by cell, each cell's in the order of their
// ids; a cell counts when any of its meals is edible, whichever comes first.
TEST(NavGridBuild, MealsLieByCellWhateverOrderTheyAreMet) {
  NavWorld w(20, 6);
  // Makes a food that the thin snake can't eat: under the "larger" rule its size of 5 is more than
  // the snake's width. The size then appears as the width of its meal below.
  const auto too_big = [&](NodeId food) {
    w.set(food, attr_edible_rule(), text("larger"));
    w.set(food, attr_edible_size(), AttributeValue(5));
  };
  const NodeId big_first = w.food({6, 3});
  const NodeId small_after = w.food({6, 3});
  const NodeId row_one = w.food({2, 1});
  const NodeId between = w.food({4, 1});
  const NodeId row_one_again = w.food({2, 1});
  const NodeId big_alone = w.food({8, 3});
  // Done after all the foods are made, so the ids, and with them the order within a cell, are
  // settled already.
  too_big(big_first);
  too_big(big_alone);
  w.snake(heading_right({12, 5}, 2));
  const auto grid = w.grid();
  ASSERT_TRUE(grid);

  // Pairs each cell with its meal's width to tell the two meals on (6, 3) apart: the 5 comes
  // before the 1 because the big food has the lower id.
  std::vector<std::pair<Vec2i, std::int32_t>> meals;
  for (const auto& [cell, eating] : grid->meals) meals.push_back({cell, eating.width});
  EXPECT_EQ(meals, (std::vector<std::pair<Vec2i, std::int32_t>>{
                       {{2, 1}, 1}, {{2, 1}, 1}, {{4, 1}, 1}, {{6, 3}, 5}, {{6, 3}, 1}, {{8, 3}, 5}}));
  ASSERT_EQ(grid->meals_at({6, 3}).size(), 2u);
  EXPECT_EQ(grid->meals_at({6, 3})[0].second, *grid->actor_eating(big_first));
  EXPECT_EQ(grid->meals_at({6, 3})[1].second, *grid->actor_eating(small_after));
  // Lookups that must miss: a gap between two filled cells of one row, a cell before the first
  // meal and one after the last.
  EXPECT_TRUE(grid->meals_at({3, 1}).empty());
  EXPECT_TRUE(grid->meals_at({0, 0}).empty());
  EXPECT_TRUE(grid->meals_at({19, 5}).empty());

  const Eating& eater = grid->snakes[0].eating;
  // Each cell once, by row and column. (8, 3) is left out because its one meal is too big, while
  // (6, 3) stays thanks to its second.
  EXPECT_EQ(grid->meal_targets(eater), (std::vector<Vec2i>{{2, 1}, {4, 1}, {6, 3}}));
  EXPECT_TRUE(grid->can_eat_food(0, {6, 3})) << "the second meal of the cell";
  EXPECT_FALSE(grid->can_eat_food(0, {8, 3}));
  // The first (6, 3) comes from the big food, which this snake couldn't eat; it is listed because
  // the cell holds another meal that it can.
  EXPECT_EQ(grid->food_targets(0), (std::vector<Vec2i>{{6, 3}, {6, 3}, {2, 1}, {4, 1}, {2, 1}}))
      << "food keeps the order of ids, and a cell counts for each of its meals";

  // Every edible actor by id, whatever its cell.
  std::vector<NodeId> actors;
  for (const auto& [id, eating] : grid->actors) actors.push_back(id);
  // Checked first, since the binary search below is meaningful only on a sorted list.
  EXPECT_TRUE(std::ranges::is_sorted(actors));
  for (const NodeId id : {big_first, small_after, row_one, between, row_one_again, big_alone}) {
    EXPECT_TRUE(std::ranges::binary_search(actors, id)) << id.value;
  }
  EXPECT_FALSE(grid->actor_eating(w.world));
}

TEST(NavGridBuild, ChickStages) {
  // A null stage means the attribute is never set, and such a chick counts as an egg. One that has
  // hatched or is a corpse doesn't.
  const std::pair<const char*, bool> cases[] = {{nullptr, true}, {"egg", true}, {"hatching", true},
                                                 {"chick", false}, {"corpse", false}};
  for (const auto& [stage, egg] : cases) {
    NavWorld w;
    const NodeId chick = w.at(chick_type(), {3, 4}, w.world);
    if (stage) w.set(chick, attr_chick_stage(), text(stage));
    const auto grid = w.grid();
    ASSERT_TRUE(grid);
    const std::vector<Vec2i> expected = egg ? std::vector<Vec2i>{{3, 4}} : std::vector<Vec2i>{};
    EXPECT_EQ(grid->eggs, expected) << (stage ? stage : "missing");
  }
  NavWorld w;
  const NodeId moved = w.at(chick_type(), {0, 0}, w.world);
  // The simulated position is rounded to the nearest cell: 6.5 gives 7 and -2.4 gives -2, where
  // rounding down would give 6 and -3. It also takes precedence over the (0, 0) the chick was
  // placed at.
  w.set(moved, attr_sim_position(), AttributeValue(qartore::core::Vec3f{6.5f, -2.4f, 0.0f}));
  EXPECT_EQ(w.grid()->eggs, (std::vector<Vec2i>{{7, -2}}));
}

TEST(NavGridQueries, DyingSnakeIsNeverPreyAndHarmless) {
  NavWorld w(30, 8);
  // The big snake has index 0 and width 2, the small one index 1 and width 1. The queries below
  // refer to them by those indices.
  const NodeId big = w.snake(heading_right({10, 1}, 3), 2);
  const NodeId small = w.snake(heading_right({10, 5}, 3), 1);
  {
    const auto grid = w.grid();
    ASSERT_TRUE(grid);
    const auto prey = grid->prey_cells(2, 0);
    EXPECT_FALSE(prey.empty());
    EXPECT_TRUE(std::ranges::all_of(prey, [&](Vec2i c) {
      return std::ranges::all_of(grid->bodies.at(c), [](const BodyCover& b) { return b.snake == 1; });
    }));
    // At width 1 the big snake's own width of 2 no longer counts, and a snake of equal width isn't
    // prey.
    EXPECT_TRUE(grid->prey_cells(1, 0).empty()) << "the caller's width decides";
    EXPECT_TRUE(grid->prey_cells(1, 1).empty()) << "the small one eats nothing here";
    EXPECT_FALSE(grid->snakes[1].head_threatens(grid->snakes[0])) << "prey that cannot bite back";
    EXPECT_TRUE(grid->snakes[0].head_threatens(grid->snakes[1]));
  }
  // A grid holds what it read when it was built, so the new state needs another build. The dying
  // snake keeps its cells in the new one but is no longer food, nor a threat.
  w.set(small, attr_actor_state(), text("dying"));
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  EXPECT_FALSE(grid->snakes[1].alive);
  EXPECT_TRUE(grid->has_body({10, 5}));
  EXPECT_TRUE(grid->prey_cells(2, 0).empty());
  EXPECT_FALSE(grid->actor_eating(small));
  EXPECT_FALSE(grid->snakes[1].head_threatens(grid->snakes[0]));
  EXPECT_TRUE(grid->actor_eating(big));
}

// Equal widths can't eat each other, yet both heads are threats. Not being able to eat a snake is
// thus no proof that its head is harmless.
TEST(NavGridQueries, EqualSnakesThreatenEachOther) {
  NavWorld w(30, 8);
  w.snake(heading_right({10, 1}, 3), 2);
  w.snake(heading_right({10, 5}, 3), 2);
  const auto grid = w.grid();
  EXPECT_TRUE(grid->snakes[0].head_threatens(grid->snakes[1]));
  EXPECT_TRUE(grid->snakes[1].head_threatens(grid->snakes[0]));
}

TEST(NavGridQueries, CanEatActorWithAGivenWidth) {
  NavWorld w(30, 8);
  w.snake(heading_right({10, 1}, 3), 2);
  const NodeId other = w.snake(heading_right({10, 5}, 3), 2);
  const auto grid = w.grid();
  // Without a width the other snake's own counts, 2 against 2, which isn't edible. The width given
  // next stands for the other's, not the eater's: at 1 it becomes prey. An unknown id is refused
  // even with a width.
  EXPECT_FALSE(grid->can_eat_actor(grid->snakes[0], other, std::nullopt));
  EXPECT_TRUE(grid->can_eat_actor(grid->snakes[0], other, 1));
  EXPECT_FALSE(grid->can_eat_actor(grid->snakes[0], NodeId{999}, 1));
}

TEST(NavGridQueries, SnakeDirection) {
  struct Case {
    const char* name;
    std::vector<Vec2i> trail;
    std::optional<Direction2> expected;
  };
  // The heading runs from the second trail cell, the neck, to the head, with y growing downwards,
  // so a neck on the row below means Up. Columns are taken in pairs: x 4 and 5 share one, so (5,
  // 3) is straight below (4, 2) while (5, 2) is no step at all.
  const Case cases[] = {
      {"short", {{4, 2}}, std::nullopt},
      {"same lattice column, same row", {{4, 2}, {5, 2}}, std::nullopt},
      {"neck below", {{4, 2}, {5, 3}}, Direction2::Up},
      {"neck above", {{4, 3}, {4, 2}}, Direction2::Down},
      {"neck right", {{4, 2}, {6, 2}}, Direction2::Left},
      {"neck left, negative columns", {{-2, 2}, {-4, 2}}, Direction2::Right},
      {"diagonal", {{4, 2}, {6, 3}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The heading needs the trail alone, so a bare snake without a world or a grid is enough.
    NavSnake s;
    s.trail = c.trail;
    EXPECT_EQ(s.direction(), c.expected) << c.name;
  }
}

TEST(NavGridQueries, SnakeTargetPositions) {
  NavWorld w(20, 6);
  w.snake(heading_right({8, 2}, 2));
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  struct Case {
    const char* name;
    std::vector<Vec2i> targets;
    std::vector<Vec2i> expected;
  };
  // The footprint is the offsets (0, 0) and (1, 0), and a head must stand on an even column.
  // Target (7, 3) gives heads at 7, which is odd, and 6, which is kept. Targets (4, 1) and (5, 1)
  // both lead to (4, 1), listed once.
  const Case cases[] = {
      {"both offsets reach one even head", {{4, 1}, {5, 1}}, {{4, 1}}},
      {"odd target column", {{7, 3}}, {{6, 3}}},
      {"sorted by row then column", {{10, 4}, {2, 1}, {12, 1}}, {{2, 1}, {12, 1}, {10, 4}}},
      {"outside dropped", {{0, -1}, {20, 2}, {0, 0}}, {{0, 0}}},
      {"the second offset would leave the grid", {{0, 2}}, {{0, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(grid->snake_target_positions(0, c.targets), c.expected) << c.name;
  // There is no snake with index 5, which gives an empty list rather than a failure.
  EXPECT_TRUE(grid->snake_target_positions(5, {{4, 1}}).empty());

  NavWorld negative(20, 6);
  // Columns now run from -6 to 13. Target -3 gives heads at -3, odd, and -4, even and inside, so
  // -4 remains.
  negative.scene.node_mut(negative.world)->set_bounds({{-6, 0, 0}, {20, 6, 1}});
  negative.snake(heading_right({8, 2}, 2));
  const auto shifted = negative.grid();
  EXPECT_EQ(shifted->snake_target_positions(0, {{-3, 1}}), (std::vector<Vec2i>{{-4, 1}})) << "odd negative columns";
}

// Every target less every footprint offset, kept when even and inside,
// sorted and distinct: over random target lists, for a thin and a wide
// head, with the world's origin at zero and left of it.
TEST(NavGridQueries, SnakeTargetPositionsMatchSortingEveryHead) {
  // The seed is fixed and the engine's sequence is set by the standard, so every run draws the
  // same targets. One engine serves all the loops: adding an origin, a width or a trial shifts the
  // draws that come after it.
  std::mt19937 random(611);
  for (const std::int32_t origin : {0, -8}) {
    for (const std::int32_t width : {1, 3}) {
      NavWorld w(24, 9);
      w.scene.node_mut(w.world)->set_bounds({{origin, 0, 0}, {24, 9, 1}});
      w.snake(heading_right({origin + 10, 4}, 3), width);
      const auto grid = w.grid();
      ASSERT_TRUE(grid);
      const std::vector<Vec2i>& block = grid->snakes[0].block;
      for (int trial = 0; trial < 40; ++trial) {
        std::vector<Vec2i> targets;
        // From 0 to 79 targets, so an empty list can come up too.
        const int count = static_cast<int>(random() % 80);
        for (int i = 0; i < count; ++i) {
          // Targets reach past the grid on every side: three columns to the left and right, two
          // rows above and below. This exercises the dropping of heads outside as well as targets
          // outside that a head inside can still reach.
          targets.push_back({origin - 3 + static_cast<std::int32_t>(random() % 30), -2 + static_cast<std::int32_t>(random() % 13)});
        }
        std::vector<Vec2i> expected;
        for (const Vec2i t : targets) {
          for (const Vec2i o : block) {
            const Vec2i h = t - o;
            // The bit test works for negative columns, where -3 & 1 is 1 but -3 % 2 is -1.
            if ((h.x & 1) == 0 && grid->contains(h)) expected.push_back(h);
          }
        }
        std::ranges::sort(expected, [](Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        // unique removes just neighbouring repeats, so it depends on the sort above.
        expected.erase(std::ranges::unique(expected).begin(), expected.end());
        EXPECT_EQ(grid->snake_target_positions(0, targets), expected)
            << "origin " << origin << ", width " << width << ", trial " << trial;
      }
    }
  }
}

// Prey cells are the covered cells where some other living snake's segment
// may be eaten at the caller's width, asked cover by cover: bodies of
// several widths side by side and a dying one, every eater and width.
TEST(NavGridQueries, PreyCellsMatchAskingEveryCover) {
  NavWorld w(40, 10);
  w.snake(heading_right({10, 1}, 4), 3);
  w.snake(heading_right({10, 3}, 5), 1);
  w.snake(heading_right({18, 3}, 3), 2);
  const NodeId dying = w.snake(heading_right({10, 7}, 4), 1);
  w.set(dying, attr_actor_state(), text("dying"));
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  // The dying snake takes its turn as eater too. Being dead rules a snake out as prey here, not as
  // the one who asks.
  for (std::size_t eater = 0; eater < grid->snakes.size(); ++eater) {
    // The widths go past each snake's own in both directions or one, because prey_cells judges by
    // the width it is given and takes the rest from the eater.
    for (std::int32_t width = 1; width <= 4; ++width) {
      std::vector<Vec2i> expected;
      grid->bodies.for_each([&](Vec2i cell, std::span<const BodyCover> covers) {
        // One edible cover is enough, so a cell shared by several snakes is listed once. The width
        // compared is that of the covering segment, not a single width for the whole snake.
        const bool prey = std::ranges::any_of(covers, [&](const BodyCover& c) {
          const NavSnake& other = grid->snakes[c.snake];
          return c.snake != eater && other.alive &&
                 Eating::can_eat(grid->snakes[eater].eating, width, other.eating, other.segment_widths[c.segment]);
        });
        if (prey) expected.push_back(cell);
      });
      EXPECT_EQ(grid->prey_cells(width, eater), expected) << "eater " << eater << ", width " << width;
    }
  }
}

TEST(NavGridQueries, ChickenGround) {
  NavWorld w(20, 6);
  w.wall({10, 2}, 2, 1);
  w.hazard({14, 2}, 2, 1, "chicken");
  w.snake(heading_right({4, 2}, 2));
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  // The probe's box is two cells wide and one high, so its cell is the left one of two: at (11, 2)
  // it stands on columns 11 and 12. Its node id belongs to nothing in this world.
  ChickenProbe probe{NodeId{999}, {{0, 0, 0}, {2, 1, 1}}, 1, false, false};
  struct Case {
    const char* name;
    Vec2i cell;
    bool avoid;
    bool ground;
  };
  // The wall covers columns 10 and 11 of row 2, so a probe at 11 is half on it and one at 12 is
  // clear. In a world 20 wide the last column it fits on is 18.
  const Case cases[] = {
      {"open field", {6, 4}, false, true},
      {"on a wall", {10, 2}, false, false},
      {"half on a wall", {11, 2}, false, false},
      {"beside the wall", {12, 2}, false, true},
      {"a snake body is not ground's business", {2, 2}, false, true},
      {"a hazard when not avoiding", {14, 2}, false, true},
      {"a hazard when avoiding", {14, 2}, true, false},
      {"right edge", {18, 0}, false, true},
      {"one column over the right edge", {19, 0}, false, false},
      {"one row over the bottom", {0, 6}, false, false},
      {"left of the origin", {-1, 0}, false, false},
  };
  for (const Case& c : cases) {
    probe.avoid_hazards = c.avoid;
    EXPECT_EQ(grid->chicken_ground(probe, c.cell.x, c.cell.y), c.ground) << c.name;
  }
  // The snake covers columns 2 to 5 of row 2. A probe at 1 touches it with its right half, one at
  // 5 with its left; at 6 it stands just beyond. This check is separate from chicken_ground, which
  // ignored the same body above.
  EXPECT_TRUE(grid->chicken_overlaps_body(probe, 1, 2));
  EXPECT_TRUE(grid->chicken_overlaps_body(probe, 5, 2));
  EXPECT_FALSE(grid->chicken_overlaps_body(probe, 6, 2));
}

TEST(NavGridQueries, HazardTargets) {
  RegionSnapshot r;
  // The region shares this object, so later edits through the pointer change what hazard_targets
  // sees without assigning it again.
  auto effect = std::make_shared<RegionEffect>();
  effect->damage = "zap";
  effect->damage_targets = "snake|chick";
  r.damage = effect;
  EXPECT_TRUE(hazard_targets(r, "snake"));
  EXPECT_TRUE(hazard_targets(r, "chick"));
  // Targets are matched as whole names between the bars: "chick" in the list doesn't cover
  // "chicken".
  EXPECT_FALSE(hazard_targets(r, "chicken"));
  // From here one condition at a time is spoiled and then restored, so each false has a single
  // cause. Keep the restoring lines, or a later check would pass for an earlier reason.
  r.broken = true;
  EXPECT_FALSE(hazard_targets(r, "snake"));
  r.broken = false;
  // A region that carries segment information isn't counted as a hazard, even with damage set and
  // in force.
  r.segment = SegmentInfo{};
  EXPECT_FALSE(hazard_targets(r, "snake"));
  r.segment.reset();
  effect->damage_in_force = false;
  EXPECT_FALSE(hazard_targets(r, "snake"));
  effect->damage_in_force = true;
  // Targets alone don't make a hazard: with the damage left empty the answer is false, though
  // "snake" is still listed.
  effect->damage = "";
  EXPECT_FALSE(hazard_targets(r, "snake"));
}

}  // namespace
