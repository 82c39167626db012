// The step checks: the cached snake step with its two slots, the exact check
// next to the head, the projected check farther away (summed-area fast path,
// bites, own body and neck allowance), and chicken hops.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "nav_fixture.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/shape.hpp"
#include "qarto/simulation/shape_moves.hpp"

namespace {

using namespace nav_test;

constexpr std::uint8_t unknown = 255;

std::uint8_t cached(const NavGrid& grid, std::size_t snake, Vec2i cell, bool avoid) {
  const auto steps = grid.cached_steps(snake);
  return steps.empty() ? unknown : steps[grid.cell_index(cell) * 2 + (avoid ? 1 : 0)];
}

Box3i world_box(const NavGrid& grid) {
  return {{grid.bounds.origin.x, grid.bounds.origin.y, 0}, {grid.bounds.size.width, grid.bounds.size.height, 1}};
}

TEST(SnakeStep, PlainAnswers) {
  NavWorld w(30, 10);
  w.snake(heading_right({10, 4}, 4));
  w.wall({12, 2}, 2, 1);
  w.wall({20, 4}, 2, 1);
  const NodeId meal = w.food({12, 4});
  w.set(meal, attr_contact_solid(), AttributeValue(true));
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  struct Case {
    const char* name;
    Vec2i cell;
    Step expected;
  };
  const Case cases[] = {
      {"odd column", {11, 4}, Step::Blocked},
      {"its own head", {10, 4}, Step::Blocked},
      {"outside", {30, 4}, Step::Blocked},
      {"above the grid", {10, -1}, Step::Blocked},
      {"next cell, open", {10, 3}, Step::Open},
      {"next cell, food it may eat", {12, 4}, Step::Bite},
      {"its neck", {8, 4}, Step::Blocked},
      {"far, open", {16, 8}, Step::Open},
      {"far, a wall", {20, 4}, Step::Blocked},
      {"far, its middle", {6, 4}, Step::Blocked},
      {"far, its tail", {4, 4}, Step::Open},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid->snake_step(0, false, c.cell), c.expected) << c.name;
    EXPECT_EQ(grid->snake_step(0, false, c.cell), c.expected) << c.name << ", asked again";
  }
  EXPECT_EQ(grid->snake_step(7, false, {10, 3}), Step::Blocked) << "no such snake";
  EXPECT_EQ(cached(*grid, 0, {16, 8}, false), static_cast<std::uint8_t>(Step::Open));
  EXPECT_EQ(cached(*grid, 0, {16, 8}, true), unknown);
}

TEST(SnakeStep, TheTwoSlotsAreIndependent) {
  NavWorld w(30, 10);
  w.snake(heading_right({10, 4}, 4));
  w.hazard({10, 3});
  w.hazard({20, 6});
  const auto grid = w.grid();
  for (const Vec2i cell : {Vec2i{10, 3}, Vec2i{20, 6}}) {
    EXPECT_EQ(grid->snake_step(0, true, cell), Step::Blocked);
    EXPECT_EQ(cached(*grid, 0, cell, false), unknown) << "asking one slot leaves the other";
    EXPECT_EQ(grid->snake_step(0, false, cell), Step::Open);
    EXPECT_EQ(cached(*grid, 0, cell, true), static_cast<std::uint8_t>(Step::Blocked));
    EXPECT_EQ(cached(*grid, 0, cell, false), static_cast<std::uint8_t>(Step::Open));
  }
}

TEST(SnakeStep, AFarEmptyCellIsAnsweredByTheSummedAreaTable) {
  NavWorld w(30, 10);
  w.snake(heading_right({10, 4}, 4));
  w.wall({20, 8}, 2, 1);
  auto grid = w.grid();
  ASSERT_TRUE(grid);
  {
    PerfProbe probe;
    EXPECT_EQ(grid->snake_step(0, true, {16, 2}), Step::Open);
    EXPECT_EQ(probe.scope_of("nav.projected"), 1u);
    EXPECT_EQ(probe.scope_of("shape.prepare_move"), 0u) << "no move preview for a far cell";
  }
  // With the table saying nothing is anywhere, a wall under the head goes
  // unseen: the table alone answered.
  grid->occupied_sums = std::make_shared<const std::vector<std::int32_t>>(grid->occupied_sums->size(), 0);
  EXPECT_EQ(grid->snake_step(0, false, {20, 8}), Step::Open);
  NavWorld same(30, 10);
  same.snake(heading_right({10, 4}, 4));
  same.wall({20, 8}, 2, 1);
  EXPECT_EQ(same.grid()->snake_step(0, false, {20, 8}), Step::Blocked);
}

TEST(SnakeStep, BiteThenAnInedibleBlockerInTheSameSpot) {
  NavWorld w(30, 10);
  w.snake(heading_right({10, 4}, 4), 2);
  const NodeId meal = w.food({20, 6});
  w.set(meal, attr_contact_solid(), AttributeValue(true));
  EXPECT_EQ(w.grid()->snake_step(0, false, {20, 6}), Step::Bite);
  w.set(meal, attr_edible_min_width(), AttributeValue(std::int32_t{3}));
  w.set(meal, attr_edible_rule(), text("minimum"));
  EXPECT_EQ(w.grid()->snake_step(0, false, {20, 6}), Step::Blocked) << "too narrow to eat it";
  w.set(meal, attr_edible_min_width(), AttributeValue(std::int32_t{1}));
  w.wall({20, 6}, 2, 1);
  EXPECT_EQ(w.grid()->snake_step(0, false, {20, 6}), Step::Blocked);
}

// Next to the head the world's own move test answers, and it names one
// blocker at a time: a meal in front of a wall must not make the wall a bite.
TEST(SnakeStep, BesideTheHeadEveryBlockerMustBeEdible) {
  NavWorld w(30, 10);
  w.snake(heading_right({10, 4}, 4), 2);
  const NodeId meal = w.food({12, 4});
  w.set(meal, attr_contact_solid(), AttributeValue(true));
  EXPECT_EQ(w.grid()->snake_step(0, false, {12, 4}), Step::Bite);
  w.wall({12, 4}, 2, 1);
  EXPECT_EQ(w.grid()->snake_step(0, false, {12, 4}), Step::Blocked);
}

TEST(SnakeStep, AnotherSnakesBody) {
  NavWorld w(40, 12);
  w.snake(heading_right({10, 2}, 3), 2);
  w.snake(heading_right({30, 8}, 6), 1);
  const auto grid = w.grid();
  EXPECT_EQ(grid->snake_step(0, false, {24, 8}), Step::Bite) << "the wider eats the narrower";
  EXPECT_EQ(grid->snake_step(1, false, {10, 2}), Step::Blocked) << "not the other way round";
}

TEST(SnakeStep, PassAndBreakWidths) {
  struct Case {
    const char* name;
    std::int32_t pass;
    std::int32_t brk;
    std::int32_t width;
    Step expected;
  };
  const Case cases[] = {
      {"a plain wall", 0, 0, 2, Step::Blocked},
      {"wide enough to pass", 2, 0, 2, Step::Open},
      {"too narrow to pass", 3, 0, 2, Step::Blocked},
      {"wide enough to break", 0, 2, 2, Step::Open},
      {"too narrow to break", 0, 3, 2, Step::Blocked},
  };
  for (const Case& c : cases) {
    NavWorld w(40, 12);
    w.snake(heading_right({10, 4}, 3), c.width);
    const NodeId wall = w.wall({24, 4}, 2, 1);
    w.set(wall, attr_contact_pass_width(), AttributeValue(c.pass));
    w.set(wall, attr_contact_break_width(), AttributeValue(c.brk));
    EXPECT_EQ(w.grid()->snake_step(0, false, {24, 4}), c.expected) << c.name;
  }
}

TEST(ProjectedStep, OwnBodyNeckAndTail) {
  NavWorld w(30, 10);
  const std::vector<Vec2i> trail{{10, 2}, {8, 2}, {6, 2}, {6, 3}, {8, 3}, {10, 3}, {12, 3}, {14, 3}};
  w.snake(trail);
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->snake_step(0, false, {12, 3}), Step::Blocked) << "a middle segment";
  EXPECT_EQ(grid->snake_step(0, false, {14, 3}), Step::Open) << "the last segment";
  // A neck that reaches the cell: every segment up to the projected one
  // overlaps it, so none of them blocks.
  NavSnake necked = grid->snakes[0];
  auto coverage = std::make_shared<CoverageList>(trail.size(), Coverage{{{12, 3, 14, 4}}});
  necked.coverage = coverage;
  const Box3i world = world_box(*grid);
  EXPECT_EQ(grid->projected_step(*grid->world_index, necked, {12, 3}, world, false), Step::Open);
  (*coverage)[3] = Coverage{{{0, 0, 1, 1}}};  // the neck ends at segment 3
  EXPECT_EQ(grid->projected_step(*grid->world_index, necked, {12, 3}, world, false), Step::Blocked);
  (*coverage)[3] = Coverage{};  // an empty segment is passed over
  EXPECT_EQ(grid->projected_step(*grid->world_index, necked, {12, 3}, world, false), Step::Open);
}

TEST(ProjectedStep, TheHeadMustStayInsideTheWorld) {
  NavWorld w(30, 10);
  w.snake(heading_right({10, 4}, 3));
  const auto grid = w.grid();
  EXPECT_EQ(grid->snake_step(0, false, {28, 9}), Step::Open);
  NavSnake wide = grid->snakes[0];
  wide.head_extent = BodyBounds{0, 0, 3, 1};
  EXPECT_EQ(grid->projected_step(*grid->world_index, wide, {28, 9}, world_box(*grid), false), Step::Blocked);
  wide.head_region.reset();
  EXPECT_EQ(grid->projected_step(*grid->world_index, wide, {20, 9}, world_box(*grid), false), Step::Blocked);
}

// A snake keeps its answers by even column, wherever the world's origin lies:
// a grid that is asked about every cell of the world in turn answers each
// cell as a grid asked about that cell alone, and shows each in its cache.
TEST(SnakeStep, KeptAnswersBelongToTheirOwnCellWhateverTheOrigin) {
  for (const Vec2i origin : {Vec2i{0, 0}, Vec2i{-3, -2}, Vec2i{5, 1}, Vec2i{-4, 3}}) {
    NavWorld w(14, 6);
    w.scene.node_mut(w.world)->set_bounds({{origin.x, origin.y, 0}, {14, 6, 1}});
    const std::int32_t left = origin.x + (origin.x & 1);  // the first even column
    w.snake(heading_right({left + 6, origin.y + 2}, 3));
    w.wall({left + 8, origin.y + 1}, 2, 1);
    w.hazard({left + 6, origin.y + 3}, 2, 1);
    w.hazard({left + 2, origin.y + 4}, 4, 1);
    const auto asked_all = w.grid();
    ASSERT_TRUE(asked_all);
    for (std::int32_t y = origin.y; y < origin.y + 6; ++y) {
      for (std::int32_t x = origin.x; x < origin.x + 14; ++x) {
        for (const bool avoid : {false, true}) (void)asked_all->snake_step(0, avoid, {x, y});
      }
    }
    for (std::int32_t y = origin.y; y < origin.y + 6; ++y) {
      for (std::int32_t x = origin.x; x < origin.x + 14; ++x) {
        for (const bool avoid : {false, true}) {
          const auto alone = w.grid();
          const Step expected = alone->snake_step(0, avoid, {x, y});
          const std::string where = "origin (" + std::to_string(origin.x) + ", " + std::to_string(origin.y) +
                                    "), cell (" + std::to_string(x) + ", " + std::to_string(y) + "), avoid " +
                                    std::to_string(avoid);
          EXPECT_EQ(asked_all->snake_step(0, avoid, {x, y}), expected) << where;
          EXPECT_EQ(cached(*asked_all, 0, {x, y}, avoid),
                    (x & 1) != 0 ? unknown : static_cast<std::uint8_t>(expected))
              << where;
        }
      }
    }
  }
}

// Beside the head, a move whose body meets a hurting region of another (none
// here is edible) is refused when hazards are avoided, whichever segment
// meets it: the grid narrows which body regions it asks the index about, so
// every answer must still be the one that tries every hurting region against
// every region of the prepared move. Seeded worlds put hazards on heads,
// necks, middles and tails, and beside them.
TEST(SnakeStep, EveryHazardTheMovedBodyMeetsBlocksBesideTheHead) {
  std::map<std::pair<Step, bool>, int> seen;  // the answer, and whether a hazard made it
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    SimpleRng random{seed};
    const auto below = [&](std::int32_t n) { return static_cast<std::int32_t>((random.next() >> 33) % n); };
    NavWorld w(40, 16);
    std::vector<std::vector<Vec2i>> trails;
    for (int i = 0; i < 3; ++i) {
      trails.push_back(heading_right({12 + 2 * below(13), 1 + below(14)}, 3 + below(6)));
      w.snake(trails.back(), 1 + below(2));
    }
    for (int i = 0; i < 3; ++i) w.wall({below(38), below(16)}, 1 + below(3), 1);
    for (int i = 0; i < 5; ++i) {
      const std::vector<Vec2i>& trail = trails[static_cast<std::size_t>(below(3))];
      const Vec2i near = trail[static_cast<std::size_t>(below(static_cast<std::int32_t>(trail.size())))];
      w.hazard({near.x - 2 + below(5), near.y - 1 + below(3)}, 1 + below(3), 1, below(4) == 0 ? "chicken" : "snake");
    }
    const auto grid = w.grid();
    ASSERT_TRUE(grid) << "seed " << seed;
    const WorldIndex& index = *grid->world_index;
    for (std::size_t s = 0; s < grid->snakes.size(); ++s) {
      const NavSnake& snake = grid->snakes[s];
      const Vec2i head = snake.trail.front();
      for (const Vec2i cell : {head + Vec2i{0, -1}, head + Vec2i{0, 1}, head + Vec2i{-2, 0}, head + Vec2i{2, 0}}) {
        const std::string where = "seed " + std::to_string(seed) + ", snake " + std::to_string(s) + ", cell (" +
                                  std::to_string(cell.x) + ", " + std::to_string(cell.y) + ")";
        const Step plain = grid->snake_step(s, false, cell);
        bool hurts = false;
        if (plain != Step::Blocked) {
          const auto move = index.prepared_snake_move(snake.node, cell.x, cell.y, snake.width);
          ASSERT_TRUE(move) << where;
          for (const RegionSnapshot& p : index.regions()) {
            if (!hazard_targets(p, "snake") || p.owner == snake.node) continue;
            hurts = hurts || std::ranges::any_of(move->regions, [&](const RegionSnapshot& q) {
                      return intersects(p, q) && !region_can_break(p, q) && levels_meet(p, q);
                    });
          }
        }
        const Step avoided = grid->snake_step(s, true, cell);
        EXPECT_EQ(avoided, hurts ? Step::Blocked : plain) << where;
        ++seen[{avoided, hurts}];
      }
    }
  }
  EXPECT_GT((seen[{Step::Blocked, true}]), 0) << "some moves meet a hazard";
  EXPECT_GT((seen[{Step::Open, false}]), 0) << "some moves are free";
}

// The grid keeps what each region does to a snake's head, asked once per
// snake and region; every far cell must still get the answer of the check
// that asks the regions afresh, in seeded worlds of walls, hazards, solid
// food and snakes of both widths lying across each other.
TEST(ProjectedStep, KeptRegionEffectsAnswerAsTheFreshCheck) {
  std::map<Step, int> seen;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SimpleRng random{seed};
    const auto below = [&](std::int32_t n) { return static_cast<std::int32_t>((random.next() >> 33) % n); };
    NavWorld w(40, 16);
    for (int i = 0; i < 6; ++i) w.wall({below(38), below(16)}, 1 + below(4), 1 + below(2));
    for (int i = 0; i < 4; ++i) w.hazard({below(38), below(16)}, 2 + below(4), 1);
    for (int i = 0; i < 6; ++i) w.set(w.food({below(40), below(16)}), attr_contact_solid(), AttributeValue(true));
    for (int i = 0; i < 3; ++i) w.snake(heading_right({12 + 2 * below(13), 1 + below(14)}, 3 + below(6)), 1 + below(2));
    const auto grid = w.grid();
    ASSERT_TRUE(grid) << "seed " << seed;
    const Box3i world = world_box(*grid);
    for (std::size_t s = 0; s < grid->snakes.size(); ++s) {
      const NavSnake& snake = grid->snakes[s];
      for (std::int32_t y = 0; y < 16; ++y) {
        for (std::int32_t x = 0; x < 40; x += 2) {
          if (lattice_distance({x, y}, snake.trail.front()) <= 1) continue;
          for (const bool avoid : {false, true}) {
            const Step kept = grid->snake_step(s, avoid, {x, y});
            ASSERT_EQ(kept, grid->projected_step(*grid->world_index, snake, {x, y}, world, avoid))
                << "seed " << seed << ", snake " << s << ", cell (" << x << ", " << y << "), avoid " << avoid;
            ++seen[kept];
          }
        }
      }
    }
  }
  EXPECT_GT(seen[Step::Open], 0);
  EXPECT_GT(seen[Step::Bite], 0) << "the worlds hold food to bite";
  EXPECT_GT(seen[Step::Blocked], 0);
}

// A thin body's own neck is refused without a preview of the move, as the
// move check would refuse it: wherever that happens, the world's own move
// check must find a blocker of the snake's own there (which refuses the move
// whatever else it finds). Skins drawn with thin glyphs or whole cells, wide
// bodies (never refused so), bodies too short to keep their neck, bent
// bodies, necks under a hazard or beside a wall, heading every way.
TEST(SnakeStep, ANeckRefusedWithoutAPreviewHasAnOwnBlocker) {
  const auto heading = [](Vec2i head, Vec2i step, std::size_t cells) {
    std::vector<Vec2i> out;
    for (std::size_t i = 0; i < cells; ++i) {
      const auto k = static_cast<std::int32_t>(i);
      out.push_back({head.x - step.x * k, head.y - step.y * k});
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<Vec2i> trail;
    bool hazard_on_neck = false;
    bool wall_by_neck = false;
  };
  const std::vector<Case> cases = {
      {"right, three cells", heading({10, 4}, {2, 0}, 3)},
      {"left, five cells", heading({10, 4}, {-2, 0}, 5)},
      {"up, four cells", heading({10, 4}, {0, -1}, 4)},
      {"down, six cells", heading({10, 3}, {0, 1}, 6)},
      {"two cells keep no neck", heading({10, 4}, {2, 0}, 2)},
      {"bent", {{10, 4}, {10, 5}, {8, 5}, {6, 5}, {6, 6}}},
      {"a hazard on the neck", heading({10, 4}, {2, 0}, 4), true},
      {"a wall by the neck", heading({10, 4}, {0, 1}, 4), false, true},
  };
  PerfProbe probe;
  int refused = 0, checked = 0;
  for (const char* skin : {"classic", "skinny", "noodle", "sausage"}) {
    for (const std::int32_t width : {1, 2}) {
      for (const Case& c : cases) {
        NavWorld w(30, 12);
        const NodeId snake = w.snake(c.trail, width);
        w.set(snake, attr_snake_skin(), text(skin));
        const Vec2i neck = c.trail[1];
        if (c.hazard_on_neck) w.hazard(neck);
        if (c.wall_by_neck) w.wall({neck.x + 2, neck.y});
        const auto grid = w.grid();
        ASSERT_TRUE(grid) << c.name;
        const std::string name = std::string(skin) + ", width " + std::to_string(width) + ", " + c.name;
        for (const bool avoid : {false, true}) {
          const std::uint64_t before = probe.count_of("nav.neck_refused");
          const Step step = grid->snake_step(0, avoid, neck);
          if (probe.count_of("nav.neck_refused") == before) {
            ++checked;
            continue;
          }
          ++refused;
          EXPECT_EQ(step, Step::Blocked) << name;
          SnakeMovePreviews planned;
          planned[snake] = {c.trail.back(), c.trail.front(), neck};
          const auto blockers = shape_move_blockers(*grid->world_index, snake, neck.x, neck.y, width, planned);
          EXPECT_TRUE(std::ranges::any_of(blockers, [&](const RegionHit& hit) { return hit.owner == snake; }))
              << name << ", avoid " << avoid << ": the move check finds no blocker of its own";
        }
      }
    }
  }
  EXPECT_GT(refused, 0) << "thin necks are refused without a preview";
  EXPECT_GT(checked, 0) << "the rest go to the move check";
}

// A step beside the head that a thin body takes clear of everything else is
// answered without previewing the move: every answer must still be the
// preview's, in seeded worlds of winding bodies of every skin and both widths
// lying close to walls, hazards, solid food and each other; and what the
// shortcut rests on (that a stepped body newly claims pixels only in the cells
// it names, each inside its cell) must hold of the preview itself.
TEST(SnakeStep, StepsAnsweredWithoutAPreviewAnswerAsThePreview) {
  std::map<std::pair<Step, bool>, int> seen;  // the answer, and whether avoiding hazards
  PerfProbe probe;
  const char* const skins[] = {"classic", "skinny", "noodle", "sausage"};
  const Vec2i steps[] = {{2, 0}, {-2, 0}, {0, 1}, {0, -1}};
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SimpleRng random{seed};
    const auto below = [&](std::int32_t n) { return static_cast<std::int32_t>((random.next() >> 33) % n); };
    NavWorld w(36, 14);
    std::vector<bool> taken(36 * 14, false);
    const auto free_cell = [&](Vec2i c) {
      return c.x >= 0 && c.x + 1 < 36 && c.y >= 0 && c.y < 14 && !taken[static_cast<std::size_t>(c.y * 36 + c.x)];
    };
    for (int i = 0; i < 3; ++i) {
      // A winding trail: a walk from the head that never meets a cell taken.
      std::vector<Vec2i> trail{{2 * below(18), below(14)}};
      if (!free_cell(trail[0])) continue;
      taken[static_cast<std::size_t>(trail[0].y * 36 + trail[0].x)] = true;
      const std::size_t cells = 2 + static_cast<std::size_t>(below(9));
      while (trail.size() < cells) {
        const Vec2i next = trail.back() + steps[below(4)];
        if (!free_cell(next)) {
          if (below(4) == 0) break;
          continue;
        }
        taken[static_cast<std::size_t>(next.y * 36 + next.x)] = true;
        trail.push_back(next);
      }
      const NodeId snake = w.snake(trail, below(4) == 0 ? 2 : 1);
      w.set(snake, attr_snake_skin(), text(skins[below(4)]));
    }
    for (int i = 0; i < 4; ++i) w.wall({below(35), below(14)}, 1 + below(3), 1);
    for (int i = 0; i < 3; ++i) w.hazard({below(35), below(14)}, 1 + below(3), 1, below(3) == 0 ? "chicken" : "snake");
    for (int i = 0; i < 4; ++i) w.set(w.food({2 * below(18), below(14)}), attr_contact_solid(), AttributeValue(true));
    const auto grid = w.grid();
    ASSERT_TRUE(grid) << "seed " << seed;
    const WorldIndex& index = *grid->world_index;
    const Box3i world = world_box(*grid);
    for (std::size_t s = 0; s < grid->snakes.size(); ++s) {
      const NavSnake& snake = grid->snakes[s];
      for (const Vec2i step : steps) {
        const Vec2i cell = snake.trail.front() + step;
        if (!grid->contains(cell)) continue;
        const std::string where = "seed " + std::to_string(seed) + ", snake " + std::to_string(s) + ", cell (" +
                                  std::to_string(cell.x) + ", " + std::to_string(cell.y) + ")";
        for (const bool avoid : {false, true}) {
          const Step kept = grid->snake_step(s, avoid, cell);
          EXPECT_EQ(kept, grid->previewed_step(index, snake, cell, world, avoid)) << where << ", avoid " << avoid;
          ++seen[{kept, avoid}];
        }
        const auto shape = index.snake_shapes().find(snake.node);
        if (shape == index.snake_shapes().end()) continue;
        const SnakeShapeState& state = shape->second;
        std::vector<Vec2i> cells, redrawn;
        if (!thin_step_cells(state, cell, snake.width, cells, redrawn)) {
          EXPECT_TRUE(snake.width != 1 ||
                      std::ranges::any_of(state.widths.span(), [](std::int32_t v) { return v != 1; }))
              << where << ": a thin body's step";
          continue;
        }
        const auto move = index.prepared_snake_move(snake.node, cell.x, cell.y, snake.width);
        ASSERT_TRUE(move) << where;
        ASSERT_EQ(cells, state.preview(cell, snake.width).trail.to_vector()) << where;
        ASSERT_EQ(move->fresh_coverage.size(), cells.size()) << where;
        for (std::size_t k = 0; k < cells.size(); ++k) {
          const float x = static_cast<float>(cells[k].x), y = static_cast<float>(cells[k].y);
          for (const BodyBounds& run : (*move->new_coverage)[k].runs) {
            EXPECT_TRUE(run.left >= x && run.right <= x + 2.0f && run.top >= y && run.bottom <= y + 1.0f)
                << where << ", segment " << k << " outside its cell";
          }
          if (!move->fresh_coverage[k].runs.empty()) {
            EXPECT_NE(std::ranges::find(redrawn, cells[k]), redrawn.end())
                << where << ", segment " << k << " claims pixels in a cell not named";
          }
        }
      }
    }
  }
  EXPECT_GT(probe.count_of("nav.step_unpreviewed"), 0u) << "clear steps skip the preview";
  for (const bool avoid : {false, true}) {
    EXPECT_GT((seen[{Step::Open, avoid}]), 0) << avoid;
    EXPECT_GT((seen[{Step::Bite, avoid}]), 0) << avoid;
    EXPECT_GT((seen[{Step::Blocked, avoid}]), 0) << avoid;
  }
}

TEST(HopOpen, Table) {
  NavWorld w(30, 10);
  w.wall({6, 4}, 1, 1);
  w.snake({{12, 4}, {12, 5}, {12, 6}});
  const auto grid = w.grid();
  ASSERT_TRUE(grid);
  ChickenProbe probe{NodeId{999}, {{0, 0, 0}, {1, 1, 1}}, 1, false, false};
  struct Case {
    const char* name;
    Vec2i from;
    Direction2 direction;
    std::int32_t distance;
    bool skip_bodies;
    std::optional<std::int32_t> min_y;
    bool open;
  };
  const Case cases[] = {
      {"distance 0", {6, 4}, Direction2::Left, 0, false, std::nullopt, true},
      {"one cell", {3, 4}, Direction2::Right, 1, false, std::nullopt, true},
      {"over a wall", {5, 4}, Direction2::Right, 2, false, std::nullopt, false},
      {"onto a wall", {4, 4}, Direction2::Right, 2, false, std::nullopt, false},
      {"over a snake body", {11, 4}, Direction2::Right, 2, false, std::nullopt, false},
      {"over a snake body, skipping bodies", {11, 4}, Direction2::Right, 2, true, std::nullopt, true},
      {"landing on a snake body", {11, 5}, Direction2::Right, 1, false, std::nullopt, true},
      {"out of the world", {1, 4}, Direction2::Left, 2, false, std::nullopt, false},
      {"above the lowest row allowed", {3, 4}, Direction2::Up, 2, false, 3, false},
      {"down to the lowest row allowed", {3, 5}, Direction2::Up, 2, false, 3, true},
  };
  for (const Case& c : cases) {
    probe.skip_bodies = c.skip_bodies;
    EXPECT_EQ(grid->hop_open(probe, c.from, c.direction, c.distance, c.min_y), c.open) << c.name;
  }
}

}  // namespace
