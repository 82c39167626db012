// Width classes, body geometry and the exact command lists that place,
// resize and replace a snake's body.
#include "qarto/simulation/snake_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact_fixture.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qarto/simulation/snake_readers.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Direction2;
using qartore::core::Rect2i;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using qartore::scene::SceneCommand;
using contact_test::text;

// The attribute ids the commands set, in order ("emit" for events).
std::vector<std::string> ids_of(const SceneCommands& commands) {
  // The lists built here are compared whole against the expected ids, so a missing, extra or
  // reordered command fails the test. The ids are copied into strings, so the result does not
  // depend on the commands staying alive.
  std::vector<std::string> out;
  for (const SceneCommand& c : commands) {
    const auto* set = c.get_if<SceneCommand::SetAttribute>();
    out.emplace_back(set ? std::string(set->id.as_str()) : "emit");
  }
  return out;
}

// Returns the value of the first command that sets the id, by reference into the list. Passing a
// temporary list works inside one EXPECT_EQ, because the temporary lives until the comparison has
// run. A reference kept past that statement would dangle.
const AttributeValue& value_of(const SceneCommands& commands, std::string_view id) {
  for (const SceneCommand& c : commands) {
    const auto* set = c.get_if<SceneCommand::SetAttribute>();
    if (set && set->id.as_str() == id) return set->value;
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so a value must still be
  // returned. The static outlives the call, which keeps the returned reference valid.
  static const AttributeValue none;
  ADD_FAILURE() << "no command sets " << id;
  return none;
}

// Expected widths go through widths_value so that they are compared as attribute values. The
// vector parameter lets callers write a braced list such as {2, 1, 1}.
AttributeValue width_list(std::vector<std::int32_t> widths) { return widths_value(widths); }

TEST(SnakeWidthClasses, Tables) {
  // The pairs sit on both sides of each step: length 14 gives width 1 and 15 gives 2. A negative
  // length falls in the smallest class, and 9999 stays at width 8.
  const std::pair<std::int32_t, std::int32_t> by_length[] = {{-5, 1}, {0, 1}, {14, 1}, {15, 2}, {29, 2},
                                                             {30, 4}, {44, 4}, {45, 6}, {59, 6}, {60, 8}, {9999, 8}};
  for (const auto& [length, width] : by_length) EXPECT_EQ(snake_width_for_length(length), width) << length;
  // This is the shortest length that reaches a width. A width between two classes takes the length
  // of the class above, so 3 needs 30 just as 4 does, and 9 stays at the 60 of the largest class.
  const std::pair<std::int32_t, std::int32_t> by_width[] = {{0, 0}, {1, 0}, {2, 15}, {3, 30}, {4, 30},
                                                            {5, 45}, {6, 45}, {7, 60}, {8, 60}, {9, 60}};
  for (const auto& [width, length] : by_width) EXPECT_EQ(snake_length_for_width(width), length) << width;

  // The next class is capped by the limit: from 4 it would be 6, but limit 5 gives 5. There is no
  // next width once the current one equals the limit. Outside the classes the cap still rules: -3
  // with limit 0 gives 0, and 9 with limit 12 gives 12.
  struct Next {
    std::int32_t current, limit;
    std::optional<std::int32_t> next;
  };
  for (const Next& n : {Next{4, 5, 5}, Next{8, 8, std::nullopt}, Next{0, 6, 1}, Next{1, 1, std::nullopt},
                        Next{1, 8, 2}, Next{2, 3, 3}, Next{6, 8, 8}, Next{-3, 0, 0}, Next{9, 12, 12}}) {
    EXPECT_EQ(next_snake_width(n.current, n.limit), n.next) << n.current << " " << n.limit;
  }
}

TEST(SnakeBodyGeometry, DirectionsAndVisualBounds) {
  // Trails run head first, with steps of two columns or one row. Each direction is the step from
  // the cell behind: (2, 3) to (4, 3) is Right and (2, 4) to (2, 3) is Up. The last cell has none
  // behind it and repeats Up. The Left passed in does not show, since both steps are regular.
  const std::vector<Vec2i> bent{{4, 3}, {2, 3}, {2, 4}};
  EXPECT_EQ(segment_directions_for_trail(bent, Direction2::Left),
            (std::vector{Direction2::Right, Direction2::Up, Direction2::Up}));
  EXPECT_TRUE(segment_directions_for_trail({}, Direction2::Left).empty());
  EXPECT_EQ(segment_directions_for_trail(std::vector<Vec2i>{{10, 5}}, Direction2::Down), (std::vector{Direction2::Down}));
  // A gap and a diagonal fall back to the head direction.
  EXPECT_EQ(segment_directions_for_trail(std::vector<Vec2i>{{10, 5}, {4, 5}, {2, 6}}, Direction2::Up),
            (std::vector{Direction2::Up, Direction2::Up, Direction2::Up}));

  struct Case {
    std::vector<Vec2i> trail;
    Direction2 direction;
    std::int32_t width;
    Rect2i bounds;
  };
  // The bounds cover the 2 by 1 cells plus one more cell ahead of the head. Above width 1 they
  // also gain that many cells on each side: for width 2, columns 10 to 14 grow by 4 to 6 to 18,
  // and rows 5 to 6 grow by 2 to 3 to 8. An empty trail has only this margin, around the origin.
  const Case cases[] = {
      {{{10, 5}}, Direction2::Right, 1, {{10, 5}, {4, 1}}},
      {{{10, 5}}, Direction2::Left, 1, {{8, 5}, {4, 1}}},
      {{{10, 5}}, Direction2::Up, 1, {{10, 4}, {2, 2}}},
      {{{10, 5}}, Direction2::Right, 2, {{6, 3}, {12, 5}}},
      {bent, Direction2::Right, 1, {{2, 3}, {6, 2}}},
      {{}, Direction2::Right, 1, {{0, 0}, {0, 0}}},
      {{}, Direction2::Right, 3, {{-6, -3}, {12, 6}}},
  };
  for (const Case& c : cases) EXPECT_EQ(snake_visual_bounds_for_width(c.trail, c.direction, c.width), c.bounds);
}

struct BodyWorld : contact_test::ContactWorld {
  // The base class is constructed before this initializer runs, so its world node already exists
  // when the snake is added under it.
  qartore::core::NodeId body = add(world, snake_type());
};

TEST(SnakeCommands, StateCommandsShiftWidthsBehindAMovingHead) {
  BodyWorld w;
  w.set_trail(w.body, {{10, 4}, {8, 4}, {6, 4}});
  w.set(w.body, attr_snake_width(), AttributeValue(std::int32_t{2}));
  w.set(w.body, attr_snake_segment_widths(), width_list({2, 1, 1}));
  const std::vector<Vec2i> stepped{{12, 4}, {10, 4}, {8, 4}};
  const std::vector<Direction2> right(3, Direction2::Right);
  const SceneCommands moved = snake_state_commands(w.scene, w.body, stepped, right);
  EXPECT_EQ(ids_of(moved), (std::vector<std::string>{"snake.segment_widths", "snake.width", "snake.trail",
                                                      "snake.segment_directions", "sim.position", "node.local_position",
                                                      "node.bounds"}));
  // The new head takes the snake's width 2, the old widths 2, 1, 1 move back one cell, and the
  // last one drops off.
  EXPECT_EQ(value_of(moved, "snake.segment_widths"), width_list({2, 2, 1}));
  EXPECT_EQ(value_of(moved, "snake.width"), AttributeValue(std::int32_t{2}));
  EXPECT_EQ(value_of(moved, "snake.segment_directions"), text("right,right,right"));
  EXPECT_EQ(value_of(moved, "sim.position"), AttributeValue(Vec3f{12, 4, 0}));
  // The node sits at the top left of the visual bounds, not at the head. Columns 8 to 16 and rows
  // 4 to 5 with a margin of 4 columns and 2 rows start at (4, 2) and measure 16 by 5.
  EXPECT_EQ(value_of(moved, "node.local_position"), AttributeValue(Vec3i{4, 2, 0}));
  EXPECT_EQ(value_of(moved, "node.bounds"), AttributeValue(Box3i{{0, 0, 0}, {16, 5, 1}}));

  // The same head (or a dying snake) takes the widths of the trail found in its body.
  const std::vector<Vec2i> same_head{{10, 4}, {8, 4}};
  // The command lists are compared but not applied, so the stored body still starts at (10, 4)
  // here and in the calls below.
  EXPECT_EQ(value_of(snake_state_commands(w.scene, w.body, same_head, right), "snake.segment_widths"), width_list({2, 1}));
  w.set(w.body, attr_actor_state(), text("dying"));
  // The cell (12, 4) is not in the stored body, so the trail is not found and all cells take width
  // 2. Matching cell by cell would have given 2, 2, 1.
  EXPECT_EQ(value_of(snake_state_commands(w.scene, w.body, stepped, right), "snake.segment_widths"), width_list({2, 2, 2}));

  // An empty trail also sets the length to 0.
  const SceneCommands emptied = snake_state_commands(w.scene, w.body, {}, {});
  EXPECT_EQ(ids_of(emptied).back(), "snake.length");
  EXPECT_EQ(value_of(emptied, "snake.width"), AttributeValue(std::int32_t{1}));
  EXPECT_EQ(value_of(emptied, "sim.position"), AttributeValue(Vec3f{0, 0, 0}));
  // With the widths supplied by the caller, a missing node gives an empty list, while
  // snake_state_commands stops the process.
  EXPECT_TRUE(snake_state_commands_with_widths(w.scene, NodeId{999}, stepped, right, {}).empty());
}

TEST(SnakeCommandsDeathTest, AMissingSnakeStops) {
  BodyWorld w;
  // The statement runs in a child process, and its error output must match the quoted text.
  EXPECT_DEATH(snake_state_commands(w.scene, NodeId{999}, {}, {}), "snake exists");
}

TEST(SnakeCommands, SetWidth) {
  BodyWorld w;
  w.set_trail(w.body, {{10, 4}, {8, 4}});
  w.set(w.body, qartore::scene::attr_local_position(), AttributeValue(Vec3i{0, 0, 7}));
  w.set(w.body, attr_snake_max_width(), AttributeValue(std::int32_t{4}));
  // The requested 6 is cut to the stored maximum of 4, which is why both segments below expect 4.
  const SceneCommands set = snake_set_width_commands(w.scene, w.body, 6, true, 1.5f);
  EXPECT_EQ(ids_of(set), (std::vector<std::string>{"snake.segment_widths", "snake.width", "snake.growth_tail_width",
                                                   "snake.growth_from_head", "node.local_position", "node.bounds"}));
  EXPECT_EQ(value_of(set, "snake.segment_widths"), width_list({4, 4}));
  EXPECT_EQ(value_of(set, "snake.growth_tail_width"), AttributeValue(1.5f));
  // Only x and y follow the bounds; the stored z of 7 must survive a width change.
  EXPECT_EQ(value_of(set, "node.local_position"), AttributeValue(Vec3i{0, 0, 7}));
  EXPECT_EQ(value_of(set, "node.bounds"), AttributeValue(Box3i{{0, 0, 0}, {22, 9, 1}}));
  // The 1.5 passed in is stored as 0 when the flag is false, and a width of -2 is raised to 1.
  EXPECT_EQ(value_of(snake_set_width_commands(w.scene, w.body, -2, false, 1.5f), "snake.growth_tail_width"),
            AttributeValue(0.0f));
  EXPECT_EQ(value_of(snake_set_width_commands(w.scene, w.body, -2, false, 0.0f), "snake.width"),
            AttributeValue(std::int32_t{1}));
  const NodeId food = w.add(w.world, food_type());
  EXPECT_TRUE(snake_set_width_commands(w.scene, food, 2, false, 0.0f).empty());
  EXPECT_TRUE(snake_set_width_commands(w.scene, NodeId{999}, 2, false, 0.0f).empty());
}

TEST(SnakeCommands, AdjustLength) {
  BodyWorld w;
  w.set_trail(w.body, contact_test::straight({100, 5}, 40));
  w.set(w.body, attr_snake_length(), AttributeValue(std::int32_t{40}));
  w.set(w.body, attr_snake_width(), AttributeValue(std::int32_t{4}));
  w.set(w.body, attr_snake_segment_widths(), width_list(std::vector<std::int32_t>(40, 4)));
  const SceneCommands shrunk = snake_adjust_length_commands(w.scene, w.body, -30);
  ASSERT_GE(shrunk.size(), 2u);
  EXPECT_EQ(shrunk[0], (SceneCommand::SetAttribute{w.body, attr_snake_length(), AttributeValue(std::int32_t{10})}));
  // Length 10 falls in width class 1. The trail keeps its 40 cells here, so the list still needs
  // 40 widths.
  EXPECT_EQ(value_of(shrunk, "snake.segment_widths"), width_list(std::vector<std::int32_t>(40, 1)));
  EXPECT_EQ(value_of(shrunk, "snake.width"), AttributeValue(std::int32_t{1}));
  // Starting from the stored 40, length 45 belongs to width class 6, yet the whole list is one
  // length command: growing does not widen the snake here.
  const SceneCommands grown = snake_adjust_length_commands(w.scene, w.body, 5);
  EXPECT_EQ(grown, (SceneCommands{SceneCommand::SetAttribute{w.body, attr_snake_length(), AttributeValue(std::int32_t{45})}}));
  // Below 1 sets 0, saturating far below.
  EXPECT_EQ(value_of(snake_adjust_length_commands(w.scene, w.body, -2147483647 - 1), "snake.length"),
            AttributeValue(std::int32_t{0}));
  w.set(w.body, attr_snake_length(), AttributeValue(std::int32_t{2147483600}));
  // The plain sum 2147483600 + 1000 does not fit in 32 bits, so the length must stop at the
  // largest value.
  EXPECT_EQ(value_of(snake_adjust_length_commands(w.scene, w.body, 1000), "snake.length"),
            AttributeValue(std::int32_t{2147483647}));
  EXPECT_TRUE(snake_adjust_length_commands(w.scene, w.add(w.world, food_type()), 3).empty());
}

TEST(SnakeCommands, ReplacementStateInItsOrder) {
  BodyWorld w;
  w.set_trail(w.body, {{10, 4}, {8, 4}, {6, 4}});
  w.set(w.body, attr_snake_width(), AttributeValue(std::int32_t{2}));
  w.set(w.body, attr_snake_segment_widths(), width_list({2, 2, 1}));
  const std::vector<Vec2i> piece{{8, 4}, {6, 4}};
  const SceneCommands replaced = snake_replacement_state_commands(w.scene, w.body, piece, 8, Direction2::Up);
  EXPECT_EQ(ids_of(replaced),
            (std::vector<std::string>{"snake.segment_widths", "snake.trail", "snake.segment_directions", "snake.length",
                                      "snake.width", "snake.growth_tail_width", "sim.position", "node.local_position",
                                      "node.bounds", "snake.growth_from_head", "node.direction",
                                      "snake.pending_direction", "snake.step_accumulator"}));
  // The piece matches the stored body from its second cell on, so it keeps the widths 2 and 1 of
  // those cells instead of the 8 passed in.
  EXPECT_EQ(value_of(replaced, "snake.segment_widths"), width_list({2, 1}));
  // The piece's own first step, from (6, 4) to (8, 4), wins over the Up passed in.
  EXPECT_EQ(value_of(replaced, "node.direction"), text("right"));
  EXPECT_EQ(value_of(replaced, "snake.length"), AttributeValue(std::int32_t{2}));
  // A missing node repeats the width; an empty trail keeps the given direction and length 1.
  const SceneCommands fresh = snake_replacement_state_commands(w.scene, NodeId{999}, {}, 3, Direction2::Down);
  EXPECT_EQ(value_of(fresh, "snake.length"), AttributeValue(std::int32_t{1}));
  // Without cells there is no segment to take a width from, so the 3 passed in gives way to 1.
  EXPECT_EQ(value_of(fresh, "snake.width"), AttributeValue(std::int32_t{1}));
  EXPECT_EQ(value_of(fresh, "snake.pending_direction"), text("down"));
  EXPECT_EQ(value_of(snake_replacement_state_commands(w.scene, NodeId{999}, piece, 3, Direction2::Down),
                     "snake.segment_widths"),
            width_list({3, 3}));
}

}  // namespace
