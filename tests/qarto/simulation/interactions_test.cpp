// Meetings of movers: who may bite whom, the four outcomes of a snake
// meeting, and the facing of an impact.
#include "qarto/simulation/interactions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/schema.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::lines;
using contact_test::straight;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::core::Vec3i;

struct MeetingWorld : ActorWorld {
  NodeId a = snake(world, straight({20, 5}, 4));
  // Food at (x, y) in world cells.
  NodeId food_at(std::int32_t x, std::int32_t y) {
    const NodeId id = add(world, food_type());
    scene.node_mut(id)->set_bounds({{0, 0, 0}, {2, 1, 1}});
    set(id, attr_sim_position(), AttributeValue(Vec3f{static_cast<float>(x), static_cast<float>(y), 0.0f}));
    set(id, attr_contact_shape(), text("bounds"));
    set(id, attr_contact_sensor(), AttributeValue(true));
    set(id, attr_contact_category(), text("food"));
    set(id, attr_contact_filter(), text("snake"));
    return id;
  }
  MeetingOutcome meet(NodeId b, std::optional<Vec3f> da, std::optional<Vec3f> db = std::nullopt) {
    const WorldIndex index = WorldIndex::build(scene, world);
    return snake_meeting_at(scene, index, a, b, da, db);
  }
};

const Vec3f right_step{2.0f, 0.0f, 0.0f};

TEST(Meetings, FoodIsBittenWhileAlive) {
  MeetingWorld w;
  const NodeId ahead = w.food_at(22, 5);
  const NodeId far = w.food_at(60, 9);
  EXPECT_EQ(w.meet(ahead, right_step), MeetingOutcome::Bite);
  EXPECT_EQ(w.meet(far, right_step), MeetingOutcome::None);
  // Without A's displacement every region of B touches.
  EXPECT_EQ(w.meet(far, std::nullopt), MeetingOutcome::Bite);
  // A prey that is dying is met but not bitten.
  const NodeId chick = w.add(w.world, chick_type());
  w.set(chick, attr_sim_position(), AttributeValue(Vec3f{22.0f, 5.0f, 0.0f}));
  w.scene.node_mut(chick)->set_bounds({{0, 0, 0}, {2, 1, 1}});
  w.set(chick, attr_contact_shape(), text("bounds"));
  EXPECT_EQ(w.meet(chick, right_step), MeetingOutcome::Bite);
  w.set(chick, attr_actor_state(), text("dying"));
  EXPECT_EQ(w.meet(chick, right_step), MeetingOutcome::Yield);
  // Food A may not eat is no meeting at all.
  w.set(w.a, attr_eating_diet(), AttributeValue::list(qartore::attributes::KindIndex::String, {text("bird")}));
  EXPECT_EQ(w.meet(far, std::nullopt), MeetingOutcome::None);
}

TEST(Meetings, ADeadSnakeYieldsToSnakesOnly) {
  MeetingWorld w;
  const NodeId food = w.food_at(22, 5);
  const NodeId other = w.snake(w.world, straight({26, 5}, 3));
  w.set(w.a, attr_actor_state(), text("dying"));
  EXPECT_EQ(w.meet(other, right_step), MeetingOutcome::Yield);
  EXPECT_EQ(w.meet(food, right_step), MeetingOutcome::None);
  EXPECT_EQ(w.meet(NodeId{999}, right_step), MeetingOutcome::None);
}

TEST(Meetings, SnakesHeadOn) {
  MeetingWorld w;
  // Heads two lattice cells apart, facing each other; both step into the middle cell.
  const NodeId b = w.snake(w.world, {{24, 5}, {26, 5}, {28, 5}});
  w.set(b, qartore::scene::attr_node_direction(), text("left"));
  const Vec3f left_step{-2.0f, 0.0f, 0.0f};
  // Equal widths: neither is larger, so neither may eat the other.
  EXPECT_EQ(w.meet(b, right_step, left_step), MeetingOutcome::Clash);
  // Each could bite the other: A, asked first, bites.
  for (const NodeId s : {w.a, b}) w.set(s, attr_edible_rule(), text("at-least"));
  EXPECT_EQ(w.meet(b, right_step, left_step), MeetingOutcome::Bite);
  // B can eat A but A may not bite B: A yields.
  w.set(w.a, attr_eating_diet(), AttributeValue::list(qartore::attributes::KindIndex::String, {text("food")}));
  EXPECT_EQ(w.meet(b, right_step, left_step), MeetingOutcome::Yield);
}

TEST(Meetings, HalfCellDisplacementsRoundAwayFromZero) {
  MeetingWorld w;
  // The head cell covers columns 20 and 21; food two columns wide at 24 is
  // reached only when the head moves by 3 columns.
  const NodeId food = w.food_at(24, 5);
  EXPECT_EQ(w.meet(food, Vec3f{2.5f, 0.0f, 0.0f}), MeetingOutcome::Bite);
  EXPECT_EQ(w.meet(food, Vec3f{2.4f, 0.0f, 0.0f}), MeetingOutcome::None);
  const NodeId behind = w.food_at(16, 4);
  w.set_trail(w.a, {{20, 4}, {22, 4}, {24, 4}});
  w.set(w.a, qartore::scene::attr_node_direction(), text("left"));
  EXPECT_EQ(w.meet(behind, Vec3f{-2.5f, 0.0f, 0.0f}), MeetingOutcome::Bite);
  EXPECT_EQ(w.meet(behind, Vec3f{-2.4f, 0.0f, 0.0f}), MeetingOutcome::None);
}

TEST(Meetings, OnlyTheHeadBitesAndSwitchedOffContactsDoNot) {
  MeetingWorld w;
  const NodeId food = w.food_at(22, 5);
  const WorldIndex index = WorldIndex::build(w.scene, w.world);
  const auto regions = [&](NodeId owner) {
    std::vector<RegionSnapshot> out;
    for (const RegionSnapshot& r : index.owner_regions(owner)) out.push_back(r);
    return out;
  };
  const std::vector<RegionSnapshot> body = regions(w.a), meal_region = regions(food);
  ASSERT_GE(body.size(), 2u);
  ASSERT_EQ(meal_region.size(), 1u);
  EXPECT_TRUE(bite_allowed(w.scene, body[0], meal_region[0]));
  EXPECT_FALSE(bite_allowed(w.scene, body[1], meal_region[0]));
  EXPECT_TRUE(meal(w.scene, body[0], meal_region[0]));
  // A meal needs a living eater; a bite does not.
  w.set(w.a, attr_actor_state(), text("dying"));
  EXPECT_FALSE(meal(w.scene, body[0], meal_region[0]));
  EXPECT_TRUE(bite_allowed(w.scene, body[0], meal_region[0]));
  w.set(food, attr_contact_enabled(), AttributeValue(false));
  EXPECT_FALSE(bite_allowed(w.scene, body[0], meal_region[0]));
}

TEST(Meetings, ImpactFacesAgainstTheDominantAxis) {
  struct Case {
    Vec3f motion;
    int code;  // 0 up, 1 down, 2 left, 3 right, 255 none
  };
  for (const Case& c : {Case{{2.0f, 0.0f, 0.0f}, 2}, Case{{0.0f, -1.0f, 0.0f}, 1}, Case{{1.0f, 1.0f, 0.0f}, 2},
                        Case{{-3.0f, 1.0f, 0.0f}, 3}, Case{{0.0f, 2.0f, 0.0f}, 0}, Case{{0.0f, 0.0f, 0.0f}, 255}}) {
    const auto command = impact_event(NodeId{7}, NodeId{8}, NodeId{9}, c.motion);
    const auto* emit = command.get_if<qartore::scene::SceneCommand::EmitEvent>();
    ASSERT_TRUE(emit);
    EXPECT_EQ(emit->target, NodeId{7});
    const auto* impact = std::get_if<qarto::scene::game_event::ContactImpact>(qarto::scene::game_event_of(emit->kind));
    ASSERT_TRUE(impact);
    EXPECT_EQ(*impact, (qarto::scene::game_event::ContactImpact{NodeId{9}, NodeId{8}, {c.motion.x, c.motion.y},
                                                                c.motion.z, static_cast<std::uint8_t>(c.code)}))
        << c.motion.x << "," << c.motion.y;
  }
}

}  // namespace
