// The snake readers: head, trail and its length, widths, directions, their
// written forms, and the world's node list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qarto/simulation/snake_readers.hpp"
#include "world_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using qartore::scene::SceneNode;

using world_test::Attributes;
using world_test::integer;
using world_test::snake_with;
using world_test::text;

// The list is declared as Vec2i, but the items are passed on as given. Some cases below put
// integers or text among the cells, to show that the readers check each item and not just the kind
// of the list.
AttributeValue cells(std::vector<AttributeValue> items) { return AttributeValue::list(KindIndex::Vec2i, std::move(items)); }
AttributeValue cell(std::int32_t x, std::int32_t y) { return AttributeValue(Vec2i{x, y}); }
// As a trail this list is ignored for its declared kind. As segment widths it is the expected
// kind, though a case can still slip a text item into it.
AttributeValue int_list(std::vector<AttributeValue> items) { return AttributeValue::list(KindIndex::Int, std::move(items)); }

// Covers both sources of a trail: stored cells, or a straight line built from position, direction
// and length. In the first row 7.5 rounds to 8 and 3.2 to 3, and heading left lays the cells to
// the right, two apart in x. No length is stored there, so six cells are expected. Vertical steps
// are one apart, and with no direction stored the line runs as for a heading of right.
TEST(SnakeReaders, HeadAndTrail) {
  const AttributeId trail = attr_snake_trail(), length = attr_snake_length(), position = attr_sim_position();
  const AttributeId direction = qartore::scene::attr_node_direction();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    Attributes attributes;
    // The node's own position, read when the position attribute is absent or is not a Vec3f. A NaN
    // there does not fall back to it: that row stores 9, 9 here and still expects 0, 0. Rounding
    // comes before x is made even, so -2.5 becomes -3 and then -4.
    Vec3i local;
    // Empty in two rows: an empty stored list with length 0, and a stored list whose items hold no
    // cell. The second does not fall back to a line.
    std::optional<Vec2i> head;
    std::vector<Vec2i> trail;
  } cases[] = {
      {"a list of Int is no trail", {{trail, int_list({integer(1)})}, {position, AttributeValue(Vec3f{7.5f, 3.2f, 0})},
        {direction, text("left")}}, {}, Vec2i{8, 3},
       {{8, 3}, {10, 3}, {12, 3}, {14, 3}, {16, 3}, {18, 3}}},
      {"stored cells, other items skipped", {{trail, cells({integer(3), cell(4, 1), text("x"), cell(6, 1)})}}, {},
       Vec2i{4, 1}, {{4, 1}, {6, 1}}},
      {"empty trail of length 0", {{trail, cells({})}, {length, integer(0)}}, {}, std::nullopt, {}},
      {"empty trail of length 3 is a line", {{trail, cells({})}, {length, integer(3)}}, {}, Vec2i{0, 0},
       {{0, 0}, {-2, 0}, {-4, 0}}},
      {"stored items without a cell", {{trail, cells({integer(1)})}}, {}, std::nullopt, {}},
      {"length below 1 is one cell", {{length, integer(-2)}}, {}, Vec2i{0, 0}, {{0, 0}}},
      {"heading up trails down", {{length, integer(3)}, {direction, text("up")}}, {}, Vec2i{0, 0},
       {{0, 0}, {0, 1}, {0, 2}}},
      {"heading down trails up", {{length, integer(2)}, {direction, text("down")}}, {}, Vec2i{0, 0}, {{0, 0}, {0, -1}}},
      {"local position, odd x made even", {{length, integer(1)}}, Vec3i{5, 7, 0}, Vec2i{4, 7}, {{4, 7}}},
      {"negative odd x rounds down", {{length, integer(1)}}, Vec3i{-3, 1, 0}, Vec2i{-4, 1}, {{-4, 1}}},
      {"half away from zero", {{length, integer(1)}, {position, AttributeValue(Vec3f{-2.5f, 2.5f, 0})}}, {},
       Vec2i{-4, 3}, {{-4, 3}}},
      {"NaN position is 0", {{length, integer(1)}, {position, AttributeValue(Vec3f{nan, nan, 0})}}, Vec3i{9, 9, 0},
       Vec2i{0, 0}, {{0, 0}}},
      {"a position of another kind falls back", {{length, integer(1)}, {position, AttributeValue(Vec3i{6, 6, 0})}},
       Vec3i{3, 2, 0}, Vec2i{2, 2}, {{2, 2}}},
  };
  for (const auto& c : cases) {
    const SceneNode node = snake_with(c.attributes, c.local);
    EXPECT_EQ(snake_head(node), c.head) << c.name;
    EXPECT_EQ(snake_trail(node), c.trail) << c.name;
    // The length must count only what the trail reader keeps: the row with four stored items, two
    // of them cells, has length 2.
    EXPECT_EQ(snake_trail_len(node), c.trail.size()) << c.name;
    // The head is the trail's first cell, and only an empty trail has none.
    EXPECT_EQ(snake_head(node), c.trail.empty() ? std::nullopt : std::optional(c.trail.front())) << c.name;
  }
  // An empty list counts as stored only when the length is 0. With length 1 the result is empty,
  // which is what lets the trail reader build a line instead.
  EXPECT_FALSE(stored_trail_items(snake_with({{trail, cells({})}, {length, integer(1)}})));
  EXPECT_EQ(stored_trail_items(snake_with({{trail, cells({})}, {length, integer(0)}}))->size(), 0u);
  // The items come back unfiltered, so the integer is counted here although the trail reader would
  // skip it.
  EXPECT_EQ(stored_trail_items(snake_with({{trail, cells({integer(1), cell(0, 0)})}}))->size(), 2u);
  EXPECT_FALSE(stored_trail_items(snake_with({})));
}

TEST(SnakeReaders, AHugeLengthDrawsAtMostTheCap) {
  // The empty widths list is stored on purpose, so that padding it must also stop at the capped
  // trail and not run to two billion entries.
  const SceneNode node = snake_with({{attr_snake_length(), integer(2'000'000'000)},
                                     {attr_snake_segment_widths(), int_list({})}});
  EXPECT_EQ(snake_trail_len(node), max_drawn_trail);
  const auto trail = snake_trail(node);
  // The literal pins the cap's value, which the check against the constant cannot do. It is an
  // assertion because back() needs a trail that is not empty.
  ASSERT_EQ(trail.size(), 65536u);
  EXPECT_EQ(trail.back(), (Vec2i{-2 * 65535, 0}));
  EXPECT_EQ(snake_segment_widths(node).size(), 65536u);
}

// The maximum is settled first, then the width is held between 1 and that maximum, then the
// segments are fitted to the trail.
TEST(SnakeReaders, Widths) {
  const AttributeId width = attr_snake_width(), widest = attr_snake_max_width(), limit = attr_snake_growth_limit();
  const AttributeId segments = attr_snake_segment_widths(), length = attr_snake_length();
  const struct {
    const char* name;
    Attributes attributes;
    std::int32_t max_width, width;
    // The first segment is the snake's width, whatever the list stores for it. With width 2,
    // maximum 4 and six cells, the items 5, 0, 3 give 2, 1, 3 and then three more of width 2. A
    // later item above the maximum is lowered to it, as 3 becomes 2 where the maximum is 2.
    std::vector<std::int32_t> segments;
  } cases[] = {
      {"nothing stored: the width throughout", {{length, integer(2)}}, 8, 1, {1, 1}},
      {"width 0 reads 1", {{width, integer(0)}, {length, integer(1)}}, 8, 1, {1}},
      {"width 12 reads 8", {{width, integer(12)}, {length, integer(1)}}, 8, 8, {8}},
      {"growth limit 2", {{width, integer(12)}, {limit, integer(2)}, {length, integer(1)}}, 2, 2, {2}},
      {"growth limit below 1", {{width, integer(3)}, {limit, integer(-3)}, {length, integer(1)}}, 1, 1, {1}},
      {"maximum width 0", {{width, integer(3)}, {widest, integer(0)}, {length, integer(1)}}, 1, 1, {1}},
      {"maximum width of another kind", {{widest, AttributeValue(3.0f)}, {width, integer(5)}, {length, integer(1)}},
       8, 5, {5}},
      {"stored widths fitted to the trail",
       {{width, integer(2)}, {widest, integer(4)}, {length, integer(6)},
        {segments, int_list({integer(5), integer(0), integer(3)})}},
       4, 2, {2, 1, 3, 2, 2, 2}},
      {"non-Int items read the width",
       {{width, integer(1)}, {widest, integer(2)}, {length, integer(3)},
        {segments, int_list({integer(0), integer(3), text("x")})}},
       2, 1, {1, 2, 1}},
      {"longer lists are cut", {{width, integer(3)}, {length, integer(2)}, {segments, int_list({integer(1), integer(2), integer(4)})}},
       8, 3, {3, 2}},
      {"an empty list is padded", {{width, integer(2)}, {length, integer(3)}, {segments, int_list({})}}, 8, 2, {2, 2, 2}},
      {"an empty trail has none", {{segments, int_list({integer(2)})}, {attr_snake_trail(), cells({})}, {length, integer(0)}},
       8, 1, {}},
  };
  for (const auto& c : cases) {
    const SceneNode node = snake_with(c.attributes);
    EXPECT_EQ(snake_max_width(node), c.max_width) << c.name;
    EXPECT_EQ(snake_width(node), c.width) << c.name;
    EXPECT_EQ(snake_segment_widths(node), c.segments) << c.name;
  }
}

// The stored widths 8, 4, 6, 1 read as 2, 4, 6, 1, because the head takes the snake's width. A
// fragment picks its widths from these by where its cells lie in the trail, in either direction.
TEST(SnakeReaders, FragmentWidths) {
  const SceneNode node = snake_with({
      {attr_snake_trail(), cells({cell(0, 0), cell(2, 0), cell(4, 0), cell(6, 0)})},
      {attr_snake_width(), integer(2)},
      {attr_snake_segment_widths(), int_list({integer(8), integer(4), integer(6), integer(1)})},
  });
  const struct {
    const char* name;
    std::vector<Vec2i> fragment;
    // Applied after the lookup and never below 1: a limit of 5 turns 6 into 5, and a limit of 0
    // gives 1.
    std::int32_t limit;
    // One cell outside the trail makes the whole fragment use the snake's width: 4, 0 alone would
    // read 6, but beside 8, 0 both read 2.
    std::vector<std::int32_t> widths;
  } cases[] = {
      {"forwards", {{2, 0}, {4, 0}, {6, 0}}, 8, {4, 6, 1}},
      {"backwards", {{4, 0}, {2, 0}, {0, 0}}, 8, {6, 4, 2}},
      {"capped", {{4, 0}, {2, 0}}, 5, {5, 4}},
      {"a limit below 1", {{4, 0}}, 0, {1}},
      {"not in the trail", {{4, 0}, {8, 0}}, 8, {2, 2}},
      {"not in the trail, capped", {{1, 1}, {3, 1}, {5, 1}}, 1, {1, 1, 1}},
      {"empty", {}, 8, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(widths_for_fragment(node, c.fragment, c.limit), c.widths) << c.name;
}

// Pieces are split at commas, trimmed and matched in exact case. Those that name no direction are
// dropped without leaving a gap, and the node's heading fills up to the count. So " up
// ,LEFT,,right" gives up and right, then down twice from the heading.
TEST(SnakeReaders, DirectionsAndTheWrittenForms) {
  using enum Direction2;
  const AttributeId text_id = attr_snake_segment_directions();
  const AttributeId heading = qartore::scene::attr_node_direction();
  const struct {
    const char* name;
    Attributes attributes;
    std::size_t count;
    std::vector<Direction2> want;
  } cases[] = {
      {"blank and unknown pieces skipped", {{text_id, text("up, ,down,north")}, {heading, text("left")}}, 4,
       {Up, Down, Left, Left}},
      {"trimmed, exact case", {{text_id, text(" up ,LEFT,,right")}, {heading, text("down")}}, 4, {Up, Right, Down, Down}},
      {"cut to the count", {{text_id, text("left,left,up")}}, 2, {Left, Left}},
      {"absent reads empty, padded with right", {}, 2, {Right, Right}},
      {"another kind reads empty", {{text_id, integer(4)}, {heading, text("up")}}, 1, {Up}},
      {"count 0", {{text_id, text("up")}}, 0, {}},
  };
  for (const auto& c : cases) {
    const SceneNode node = snake_with(c.attributes);
    EXPECT_EQ(snake_segment_directions(node, c.count), c.want) << c.name;
    // The lead direction is the list's first, read without the list.
    EXPECT_EQ(snake_lead_direction(node), snake_segment_directions(node, 1).front()) << c.name;
  }
  // These texts check only that the two readers agree, not which direction they give. They cover
  // empty text, lone commas, tabs and newlines, a no-break space and a word in the wrong case.
  for (const char* listed : {"", ",", " \t,north, down\n", "\u00a0up,left", "LEFT, right"}) {
    const SceneNode node = snake_with({{text_id, text(listed)}, {heading, text("up")}});
    // Asking for one direction gives front() something to read even when no piece is valid, since
    // the heading pads the list.
    EXPECT_EQ(snake_lead_direction(node), snake_segment_directions(node, 1).front()) << listed;
  }

  const struct {
    std::vector<Direction2> directions;
    const char* text;
  } forms[] = {{{}, ""}, {{Up}, "up"}, {{Up, Left, Right, Down}, "up,left,right,down"}};
  for (const auto& f : forms) {
    EXPECT_EQ(encode_segment_directions(f.directions), f.text);
    const SceneNode node = snake_with({{text_id, text(f.text)}});
    // The count equals the number written, so the heading is needed as padding only if a word
    // failed to read back.
    EXPECT_EQ(snake_segment_directions(node, f.directions.size()), f.directions) << f.text;
  }

  EXPECT_EQ(widths_value(std::vector<std::int32_t>{3, 1}), int_list({integer(3), integer(1)}));
  EXPECT_EQ(widths_value({}), int_list({}));
  // The first entry has to equal the snake width stored below, because the reader puts that width
  // at the head. Three entries match the three cells, so nothing is cut or padded.
  const std::vector<std::int32_t> widths{2, 5, 1};
  EXPECT_EQ(snake_segment_widths(snake_with({{attr_snake_segment_widths(), widths_value(widths)},
                                             {attr_snake_trail(), cells({cell(0, 0), cell(2, 0), cell(4, 0)})},
                                             {attr_snake_width(), integer(2)}})),
            widths);
}

// Membership follows the tree, not the type: the snake under the earlier node is left out.
TEST(SnakeReaders, WorldNodeIds) {
  world_test::WorldScene w;
  const NodeId before = w.add(w.scene.root(), NodeTypeId("scene.node"));
  const NodeId world = w.add(w.scene.root(), world_type());
  const NodeId a = w.add(world, snake_type());
  const NodeId b = w.add(world, food_type());
  const NodeId c = w.add(a, area_type());
  (void)w.add(before, snake_type());
  // The world comes first. The area lies below a but follows b, so the order is not depth first.
  EXPECT_EQ(world_node_ids(w.scene, world), (std::vector<NodeId>{world, a, b, c}));
  // An id that was never added to the scene is returned alone, not as an empty list.
  EXPECT_EQ(world_node_ids(w.scene, NodeId{999}), std::vector<NodeId>{NodeId{999}});
}

}  // namespace
