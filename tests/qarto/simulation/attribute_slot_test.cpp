// Attribute slots: a slot's answer is always the node's own stored value,
// whatever node of whatever layout it read before, and its typed reads agree
// with the node's.
#include "qarto/simulation/attribute_slot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/scene/document.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using contact_test::text;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::scene::Scene;

// Ids alike in their first 16 bytes, which only their texts tell apart; the
// shifted nodes hold the first and last, none holds the middle one.
const AttributeId& long_a() {
  static const AttributeId id("test.sixteen_bytes_a");
  return id;
}
const AttributeId& long_between() {
  static const AttributeId id("test.sixteen_bytes_b");
  return id;
}
const AttributeId& long_c() {
  static const AttributeId id("test.sixteen_bytes_c");
  return id;
}

// Nodes whose maps hold the slots' ids at different places, or not at all.
struct Layouts : ActorWorld {
  NodeId wall_node = wall(world, {0, 0, 0});
  // The same ids behind one that sorts before them all.
  NodeId shifted = typed("test.shifted", [] {
    std::vector<AttributeSpec> specs = contact_attributes();
    specs.push_back(qartore::attributes::spec::int_attr(AttributeId("aaa.first"), "First", 0));
    specs.push_back(qartore::attributes::spec::int_attr(long_a(), "Long a", 1));
    specs.push_back(qartore::attributes::spec::int_attr(long_c(), "Long c", 3));
    return specs;
  }());
  NodeId snake_node = snake(world, {{6, 2}, {4, 2}, {2, 2}});
  NodeId chicken = actor(chicken_type(), {3.0f, 4.0f, 0.0f});
  // The same spec lists, but a name in the map moves every id after it.
  NodeId named_chicken = actor(chicken_type(), {5.0f, 4.0f, 0.0f});
  NodeId named_snake = snake(world, {{6, 6}, {4, 6}});
  NodeId bare = group(world, {1, 1, 0});
  NodeId named_bare = group(world, {2, 1, 0});

  Layouts() {
    for (const NodeId named : {named_chicken, named_snake, named_bare}) {
      set(named, qartore::scene::attr_node_name(), text("named " + std::to_string(named.value)));
    }
    set(shifted, attr_contact_shape(), text("bounds"));
    set(shifted, attr_contact_solid(), AttributeValue(true));
    set(snake_node, attr_snake_width(), AttributeValue(std::int32_t{3}));
  }
  NodeId typed(const char* type, const std::vector<AttributeSpec>& specs) {
    return scene.add_typed_node(world, NodeTypeId(type), {}, {{0, 0, 0}, {1, 1, 1}}, specs).value();
  }
  std::vector<NodeId> all() const {
    return {wall_node, shifted, snake_node, named_snake, chicken, named_chicken, bare, named_bare};
  }
};

const std::vector<const AttributeId*>& slot_ids() {
  static const std::vector<const AttributeId*> ids = {&attr_contact_shape(), &attr_contact_solid(),
                                                      &attr_contact_filter(), &attr_contact_enabled(),
                                                      &attr_sim_position(),  &attr_snake_width(),
                                                      &long_a(),             &long_between(),
                                                      &long_c()};
  return ids;
}

// Every node in `order`, each id, against `stored_attribute`: the very value
// the node holds, not an equal one elsewhere.
void expect_same_answers(const Scene& scene, const std::vector<NodeId>& order, std::vector<AttributeSlot>& slots,
                         const std::string& when) {
  for (std::size_t k = 0; k < slots.size(); ++k) {
    for (const NodeId id : order) {
      const qartore::scene::SceneNode& node = *scene.node(id);
      EXPECT_EQ(slots[k].find(node), node.stored_attribute(*slot_ids()[k]))
          << when << ": " << slot_ids()[k]->as_str() << " of node " << id.value;
    }
  }
}

TEST(AttributeSlot, AnswersAsTheNodesMapWhateverItReadBefore) {
  Layouts w;
  std::vector<AttributeSlot> slots;
  for (const AttributeId* id : slot_ids()) slots.emplace_back(*id);
  std::vector<NodeId> order = w.all();
  expect_same_answers(w.scene, order, slots, "in order");
  std::reverse(order.begin(), order.end());
  expect_same_answers(w.scene, order, slots, "reversed");
  expect_same_answers(w.scene, {w.wall_node, w.shifted, w.wall_node, w.bare, w.shifted}, slots, "alternating");
  expect_same_answers(w.scene, {w.chicken, w.named_chicken, w.chicken, w.named_snake, w.snake_node, w.named_snake},
                      slots, "named and not");

  // A node retyped in place moves its ids; a new node and a copied scene are
  // read where they keep their own values.
  const std::vector<AttributeSpec> actor_specs = w.registry.node_type(chicken_type())->specs;
  w.scene.node_mut(w.wall_node)->set_node_type(chicken_type(), actor_specs);
  expect_same_answers(w.scene, order, slots, "after a retype");
  const NodeId fresh = w.wall(w.world, {5, 5, 0});
  expect_same_answers(w.scene, {fresh, w.snake_node, fresh}, slots, "a new node");
  const Scene copy = w.scene;
  expect_same_answers(copy, order, slots, "a copied scene");
  expect_same_answers(w.scene, order, slots, "the original again");
}

TEST(AttributeSlot, TypedReadsAgreeWithTheNodes) {
  Layouts w;
  w.set(w.shifted, attr_contact_pass_width(), AttributeValue(std::int32_t{3}));
  w.set(w.chicken, attr_chicken_speed(), AttributeValue(2.5f));
  const AttributeSlot solid(attr_contact_solid()), pass(attr_contact_pass_width()), shape(attr_contact_shape()),
      speed(attr_chicken_speed()), height(attr_chicken_height());
  for (int pass_number = 0; pass_number < 2; ++pass_number) {
    for (const NodeId id : w.all()) {
      const qartore::scene::SceneNode& node = w.node(id);
      SCOPED_TRACE(id.value);
      for (const bool fallback : {false, true}) EXPECT_EQ(solid.read_bool(node, fallback), node.attr_bool(attr_contact_solid(), fallback));
      EXPECT_EQ(pass.read_int(node, -1), node.attr_int(attr_contact_pass_width(), -1));
      EXPECT_EQ(shape.read_str(node, "none"), node.attr_str(attr_contact_shape(), "none"));
      EXPECT_EQ(speed.read_float(node, -1.0f), node.attr_float(attr_chicken_speed(), -1.0f));
      // An Int read as a number converts, as the node's reader does.
      EXPECT_EQ(height.read_float(node, -1.0f), node.attr_float(attr_chicken_height(), -1.0f));
    }
  }
}

TEST(AttributeSlotDeathTest, RefusesTheCoreNodeFields) {
  EXPECT_DEATH(AttributeSlot{qartore::scene::attr_node_name()}, "core node field");
}

}  // namespace
