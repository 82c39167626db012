// Cutting trails, crushes with their surviving heads, split-off tails and
// squashed fragments, bites, and the lifting of crush protection.
#include "qarto/simulation/body_damage.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::added;
using actor_test::last_set;
using actor_test::lines;
using actor_test::repr;
using contact_test::straight;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using Lines = std::vector<std::string>;

// Turns positions along a trail into the cells held there, so a test can name hits by index.
// Positions are not range-checked and must be below the trail's length.
std::vector<Vec2i> cells_at(const std::vector<Vec2i>& trail, std::initializer_list<std::size_t> positions) {
  std::vector<Vec2i> out;
  for (const std::size_t p : positions) out.push_back(trail[p]);
  return out;
}

// The range is half-open: `from` is kept and `to` is not, so slice 0 to 4 holds four cells, and
// equal ends give an empty trail.
std::vector<Vec2i> trail_slice(const std::vector<Vec2i>& trail, std::size_t from, std::size_t to) {
  return {trail.begin() + static_cast<std::ptrdiff_t>(from), trail.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Goes through the same list value and `repr` as a stored trail, so the two texts match only when
// the cells and their order do.
std::string trail_repr(const std::vector<Vec2i>& cells) {
  const AttributeValue value = vec2i_list(cells);
  return repr(&value);
}

// Checks the split alone, without a scene: the run of masked cells around the index is cut out,
// and what lies before and after it is returned.
TEST(SnakeSplit, Table) {
  const std::vector<Vec2i> trail = straight({40, 3}, 10);
  struct Case {
    const char* name;
    std::vector<bool> mask;
    std::size_t index;
    // `head` is the number of cells kept in front and `tail_from` the first index kept behind, so
    // `removed` is `tail_from - head` in each row.
    std::size_t head, tail_from, removed;
  };
  const auto mask = [](std::size_t n, std::initializer_list<std::size_t> set) {
    std::vector<bool> m(n);
    for (const std::size_t s : set) m[s] = true;
    return m;
  };
  // The cut grows from the index in both directions while cells are masked. With 2, 3 and 4 masked
  // and index 4 it reaches back to 2, leaving cells 0 and 1 as head, 5 to 9 as tail and 3 removed.
  // With 4 and 8 masked it stops at the unmasked 5, so cell 8 survives in the tail.
  const Case cases[] = {
      {"run of two", mask(10, {4, 5}), 4, 4, 6, 2},
      {"gap keeps the later hit", mask(10, {4, 8}), 4, 4, 5, 1},
      {"masked cells before the index go too", mask(10, {2, 3, 4}), 4, 2, 5, 3},
      {"index unmasked is still removed", mask(10, {}), 6, 6, 7, 1},
      {"to the end", mask(10, {7, 8, 9}), 7, 7, 10, 3},
      {"everything", mask(10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 0, 0, 10, 10},
  };
  for (const Case& c : cases) {
    // `std::vector<bool>` packs its bits and has no array of `bool` to point at, so the mask is
    // copied into one before it is passed as pointer and size.
    const auto flags = std::make_unique<bool[]>(c.mask.size());
    std::ranges::copy(c.mask, flags.get());
    const SnakeSplit split = snake_split_at_mask(trail, {flags.get(), c.mask.size()}, c.index);
    EXPECT_EQ(split, (SnakeSplit{trail_slice(trail, 0, c.head), trail_slice(trail, c.tail_from, 10), c.removed})) << c.name;
  }
}

// A victim of the given length, with its head at (40, 3) and each later cell two columns further
// left, and a three-cell crusher far away at (90, 30). Hits are passed in by the tests, so the two
// never need to touch. The victim is made in the constructor body, after the trail it is built
// from.
struct CrushWorld : ActorWorld {
  std::vector<Vec2i> trail;
  NodeId victim;
  NodeId crusher = snake(world, straight({90, 30}, 3));
  explicit CrushWorld(std::size_t length) : trail(straight({40, 3}, length)) {
    victim = snake(world, trail);
    set(victim, attr_snake_length(), AttributeValue(static_cast<std::int32_t>(length)));
    set(victim, qartore::scene::attr_node_name(), text("Noodle"));
  }
};

// Pins the whole command list and its order for a cut through the middle, then looks into the two
// added nodes.
TEST(SnakeCrush, TenCellsAtFourAndFiveGolden) {
  CrushWorld w(10);
  const std::string v = std::to_string(w.victim.value), world = std::to_string(w.world.value);
  const SceneCommands out =
      snake_crush_commands(w.scene, w.victim, w.crusher, "audio/sfx/squish.ogg", cells_at(w.trail, {4, 5}));
  // The event comes first and lists the crushed cells from the head backwards: cell 4 is at 40 - 2
  // * 4 = 32, cell 5 at 30.
  Lines expected{v + " <- SnakeCrushed { crusher: Some(NodeId(" + std::to_string(w.crusher.value)
                     + ")), sound: \"audio/sfx/squish.ogg\", cells: [Vec2i { x: 32, y: 3 }, Vec2i { x: 30, y: 3 }] }"};
  // The surviving head is cells 0 to 3. Its commands are taken from the function itself on the
  // same unchanged scene, so this test fixes their place and arguments, not their wording.
  for (const std::string& l :
       lines(snake_replacement_state_commands(w.scene, w.victim, trail_slice(w.trail, 0, 4), 1, qartore::core::Direction2::Right)))
    expected.push_back(l);
  for (const std::string& l : Lines{v + " snake.crush_protected = Bool(true)", world + " += snake.node",
                                    world + " += snake.node",
                                    v + " <- SoundRequest { path: \"audio/sfx/squish.ogg\", volume: 1.0, speed: 1.0 }"})
    expected.push_back(l);
  EXPECT_EQ(lines(out), expected);

  const auto nodes = added(out);
  // Stops the test here if a node is missing, since both are indexed below.
  ASSERT_EQ(nodes.size(), 2u);
  // The squashed fragment: cells 4 and 5, reversed, dying the squash death and removed at its end.
  const auto& fragment = *nodes[0];
  EXPECT_EQ(repr(fragment.stored_attribute(attr_snake_trail())), trail_repr(std::vector<Vec2i>{w.trail[5], w.trail[4]}));
  EXPECT_EQ(*fragment.stored_attribute(attr_actor_state()), text("dying"));
  EXPECT_EQ(*fragment.stored_attribute(qartore::animator::attr_actor_animation()), text("squash"));
  EXPECT_EQ(*fragment.stored_attribute(attr_lifecycle_state()), text("death"));
  EXPECT_EQ(*fragment.stored_attribute(attr_lifecycle_remove_on_finished()), AttributeValue(true));
  // The fragment names no snake it came from, unlike the new snake, which carries the victim's
  // node name.
  EXPECT_EQ(*fragment.stored_attribute(attr_snake_split_from()), text(""));
  // The new snake: cells 6 to 9 with the old cell 9 as its head, heading left, protected.
  const auto& tail = *nodes[1];
  EXPECT_EQ(repr(tail.stored_attribute(attr_snake_trail())), trail_repr(std::vector<Vec2i>{w.trail[9], w.trail[8], w.trail[7], w.trail[6]}));
  EXPECT_EQ(*tail.stored_attribute(qartore::scene::attr_node_direction()), text("left"));
  EXPECT_EQ(*tail.stored_attribute(attr_snake_pending_direction()), text("left"));
  // The length is that of the split-off part, four cells, not the victim's old ten.
  EXPECT_EQ(*tail.stored_attribute(attr_snake_length()), AttributeValue(std::int32_t{4}));
  EXPECT_EQ(*tail.stored_attribute(attr_snake_split_from()), text("Noodle"));
  EXPECT_EQ(*tail.stored_attribute(attr_actor_state()), text("alive"));
  EXPECT_EQ(*tail.stored_attribute(attr_actor_player()), AttributeValue(false));
  EXPECT_EQ(*tail.stored_attribute(attr_snake_crush_protected()), AttributeValue(true));
  // The position follows the new head, old cell 9: 40 - 2 * 9 = 22.
  EXPECT_EQ(*tail.stored_attribute(attr_sim_position()), AttributeValue(Vec3f{22.0f, 3.0f, 0.0f}));
}

TEST(SnakeCrush, WhereTheCutFallsDecidesWhatIsLeft) {
  {
    // A later hit after a gap stays in the new snake.
    CrushWorld w(10);
    // Only the run at cell 4 is cut. Cells 5 to 9 form the new snake, hit cell 8 among them, hence
    // the length of 5 below.
    const SceneCommands out = snake_crush_commands(w.scene, w.victim, std::nullopt, "", cells_at(w.trail, {4, 8}));
    const auto nodes = added(out);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(repr(nodes[0]->stored_attribute(attr_snake_trail())), trail_repr(std::vector<Vec2i>{w.trail[4]}));
    EXPECT_EQ(nodes[1]->stored_attribute(attr_snake_length())->get_if<std::int32_t>()[0], 5);
  }
  {
    // A one-cell tail is squashed with the cut: no new snake.
    CrushWorld w(9);
    // Cutting cell 7 of nine leaves only cell 8 behind it, too short for a snake, so it joins the
    // fragment.
    const SceneCommands out = snake_crush_commands(w.scene, w.victim, std::nullopt, "", cells_at(w.trail, {7}));
    const auto nodes = added(out);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(repr(nodes[0]->stored_attribute(attr_snake_trail())), trail_repr(std::vector<Vec2i>{w.trail[8], w.trail[7]}));
    // An empty sound path asks for no sound; with a path, the request would be the last command,
    // as in the golden list.
    EXPECT_EQ(lines(out).back().find("SoundRequest"), std::string::npos);
  }
  {
    // A crush at cell 1 kills: the crusher scores, nothing is left behind.
    CrushWorld w(10);
    // The score request below must carry this position as whole cells.
    w.set(w.victim, attr_sim_position(), AttributeValue(Vec3f{40.0f, 3.0f, 0.0f}));
    const SceneCommands out = snake_crush_commands(w.scene, w.victim, w.crusher, "", cells_at(w.trail, {1}));
    EXPECT_TRUE(added(out).empty());
    EXPECT_EQ(*last_set(out, w.victim, "actor.animation"), text("squash"));
    EXPECT_EQ(lines(out).back(), std::to_string(w.crusher.value) +
                                     " <- ScoreRequest { position: Some(Vec3i { x: 40, y: 3, z: 0 }), scorer: NodeId(" +
                                     std::to_string(w.crusher.value) + "), points: 5 }");
  }
}

// Each guard must yield no commands at all: hits off the trail, an unknown node, protection, and a
// dying victim.
TEST(SnakeCrush, NothingForProtectedDyingOrUntouchedSnakes) {
  CrushWorld w(10);
  EXPECT_TRUE(snake_crush_commands(w.scene, w.victim, std::nullopt, "", std::vector<Vec2i>{{0, 0}}).empty());
  EXPECT_TRUE(snake_crush_commands(w.scene, NodeId{999}, std::nullopt, "", w.trail).empty());
  // From here the whole trail is hit, so only the victim's state can explain an empty result.
  // Protection is lifted again before the dying state is tested, to keep the two guards apart.
  w.set(w.victim, attr_snake_crush_protected(), AttributeValue(true));
  EXPECT_TRUE(snake_crush_commands(w.scene, w.victim, std::nullopt, "", w.trail).empty());
  w.set(w.victim, attr_snake_crush_protected(), AttributeValue(false));
  w.set(w.victim, attr_actor_state(), text("dying"));
  EXPECT_TRUE(snake_crush_commands(w.scene, w.victim, std::nullopt, "", w.trail).empty());
}

// A bite cuts like a crush but rewards the eater: three cells taken give 3 more length, 3 points
// and a growth of 3.0.
TEST(SnakeBite, ThreeCellsFeedTheEater) {
  CrushWorld w(10);
  const NodeId eater = w.crusher;
  w.set(eater, attr_snake_length(), AttributeValue(std::int32_t{3}));
  const std::string e = std::to_string(eater.value), v = std::to_string(w.victim.value);
  const SceneCommands out = snake_bite_cells_commands(w.scene, eater, w.victim, cells_at(w.trail, {3, 4, 5}));
  // Cells 0 to 2 stay with the victim. The bite's commands are not applied, so the scene still
  // holds the full trail when this list is built.
  Lines expected = lines(snake_replacement_state_commands(w.scene, w.victim, trail_slice(w.trail, 0, 3), 1,
                                                          qartore::core::Direction2::Right));
  // Only the tail, cells 6 to 9, is added. The eaten cells leave no fragment, where a crush adds
  // two nodes.
  expected.push_back(std::to_string(w.world.value) + " += snake.node");
  // The eater's set length of 3 plus the three eaten cells.
  expected.push_back(e + " snake.length = Int(6)");
  expected.push_back(e + " <- ScoreRequest { position: Some(Vec3i { x: 0, y: 0, z: 0 }), scorer: NodeId(" + e +
                     "), points: 3 }");
  expected.push_back(e + " <- ActorEaten { food_kind: \"snake\", chick_stage: None, skin: Some(\"classic\"), eater: "
                         "NodeId(" + e + "), eaten: NodeId(" + v + "), growth: 3.0, prey_width: 1 }");
  EXPECT_EQ(lines(out), expected);
  // The new snake from a bite is not protected.
  EXPECT_EQ(added(out).front()->stored_attribute(attr_snake_crush_protected()), nullptr);

  // Biting the second cell kills the victim with the ordinary death.
  const SceneCommands fatal = snake_bite_cells_commands(w.scene, eater, w.victim, cells_at(w.trail, {1}));
  // A crush at the same cell plays "squash" instead.
  EXPECT_EQ(*last_set(fatal, w.victim, "actor.animation"), text("die"));
  EXPECT_TRUE(added(fatal).empty());
}

// Protection is lifted only from snakes that no crushing region touches, and a snake without it
// gets no command.
TEST(CrushRecovery, ProtectionStaysWhileACrushingRegionTouches) {
  ActorWorld w;
  const NodeId pressed = w.snake(w.world, straight({20, 5}, 4));
  const NodeId free = w.snake(w.world, straight({20, 12}, 4));
  const NodeId plain = w.snake(w.world, straight({20, 18}, 4));
  for (const NodeId s : {pressed, free}) w.set(s, attr_snake_crush_protected(), AttributeValue(true));
  // A crushing wall on the pressed snake's third cell (world-relative cells).
  const NodeId wall = w.wall(w.world, {16, 5, 0});
  // Must be set before the index is built below, which reads the regions from the scene as it is
  // then.
  w.set(wall, attr_contact_damage(), text("crush"));

  const WorldIndex index = WorldIndex::build(w.scene, w.world);
  std::vector<TouchingPair> touching;
  const auto regions = index.regions();
  for (std::size_t i = 0; i < regions.size(); ++i) {
    // Starting `j` below `i` visits each pair once. Regions of the same owner are skipped, so a
    // snake's own cells do not count as touching. The pairs hold positions in `index.regions()`
    // and mean nothing with another index.
    for (std::size_t j = 0; j < i; ++j) {
      if (regions[i].owner != regions[j].owner && intersects(regions[i], regions[j])) touching.push_back({i, j});
    }
  }
  // Without a touching pair the next check would not show that contact keeps the protection.
  ASSERT_FALSE(touching.empty());
  // The pressed snake is held by the wall, and the plain one was never protected, so only the free
  // snake appears.
  EXPECT_EQ(lines(crush_recovery_commands(w.scene, index, touching)),
            Lines{std::to_string(free.value) + " snake.crush_protected = Bool(false)"});
  (void)plain;
  // Without any touching pair every protected snake recovers, in id order.
  EXPECT_EQ(lines(crush_recovery_commands(w.scene, index, {})),
            (Lines{std::to_string(pressed.value) + " snake.crush_protected = Bool(false)",
                   std::to_string(free.value) + " snake.crush_protected = Bool(false)"}));
}

}  // namespace
