// World unlocks: switches naming an unlock the player holds are broken open,
// once per scene change, only in the adventure, and a failure is retried.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/game/session/session.hpp"
#include "qarto/simulation/animator_inputs.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session {
namespace {

using fixture::Marker;
using qartore::attributes::AttributeValue;
using qartore::core::Vec3i;
namespace sim = qarto::simulation;

// Puts switches that name an unlock into a session, hands the held unlocks to apply_world_unlocks
// and checks which switches end up broken. The session remembers the last list applied and a stamp
// of the scene, and a call with the same list on an unchanged scene has nothing to do. advance
// applies the remembered list again after the scene has changed, which reaches nodes added later.
// One test goes the other way, feeding in collisions and collecting the unlocks they report.
const std::vector<std::string> gate{"world.garden-gate"};

SerializedNode node_named(const qartore::attributes::NodeTypeId& type, const std::string& name) {
  SerializedNode node(type);
  node.set(qartore::scene::attr_node_name(), fixture::text(name));
  return node;
}

// A switch of the given unlock, optionally already broken.
SerializedNode switch_node(const std::string& name, const std::string& unlock, bool broken = false) {
  SerializedNode node = node_named(sim::area_type(), name);
  node.set(sim::attr_contact_break_unlock(), fixture::text(unlock));
  // The attribute is written only for a broken switch; otherwise it stays unset and readers fall
  // back to false.
  if (broken) node.set(sim::attr_contact_broken(), AttributeValue(true));
  return node;
}

// The registry is an ordinary member, so a test can register a further type before it calls build.
class Unlocks : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = fixture::game_registry();

  // A page with the garden gate, an empty-named switch, one for another
  // unlock, and a door animator bound to the gate.
  GameSession build(std::string mode, std::vector<SerializedNode> extra = {}) {
    std::vector<SerializedNode> nodes{switch_node("gate", "world.garden-gate"), switch_node("blank", ""),
                                      switch_node("shed", "world.shed")};
    SerializedNode door = node_named(qartore::animator::animator_node_type(), "door");
    // The door refers to the gate by node name, and the contact state it waits for is "broken", so
    // breaking the gate is what drives its target to 1.
    door.set(sim::attr_animator_sensor(), AttributeValue::node_name("gate"));
    door.set(sim::attr_animator_contact_state(), fixture::text("broken"));
    nodes.push_back(std::move(door));
    // Extra nodes go in after the standard ones and may name the same unlock as the gate.
    for (auto& node : extra) nodes.push_back(std::move(node));
    const SerializedNode doc = fixture::document({Marker{Vec3i{8, 4, 0}}}, std::move(nodes));
    auto session = GameSession::from_asset_data(registry, doc, fixture::session_file(std::move(mode)), 5);
    EXPECT_TRUE(session.has_value()) << session.error().debug();
    return std::move(*session);
  }
  // The name must exist in the scene, as the id found is dereferenced. The reference points into
  // the session's scene, so the session has to outlive it.
  static const qartore::scene::SceneNode& find(const GameSession& s, std::string_view name) {
    const auto id = s.scene.find_by_name(name);
    EXPECT_TRUE(id.has_value()) << name;
    return *s.scene.node(*id);
  }
  static bool broken(const GameSession& s, std::string_view name) {
    return find(s, name).attr_bool(sim::attr_contact_broken(), false);
  }
};

TEST_F(Unlocks, TheGateOpensAndItsDoorFollows) {
  GameSession s = build("adventure");
  // The list holds an empty string on purpose: it equals the name of the blank switch, which must
  // stay shut all the same.
  ASSERT_TRUE(s.apply_world_unlocks({"world.garden-gate", ""}).has_value());
  EXPECT_TRUE(broken(s, "gate"));
  EXPECT_FALSE(broken(s, "blank")) << "an empty unlock name is never broken";
  EXPECT_FALSE(broken(s, "shed"));
  // The door is checked without an advance in between, so its target has to be updated within the
  // apply call itself.
  EXPECT_EQ(find(s, "door").attr_float(qartore::animator::attr_animator_target(), 0.0f), 1.0f);
  EXPECT_EQ(s.unlocks, (std::vector<std::string>{"world.garden-gate", ""}));
  // The stamp must be the one after the switches were broken. An earlier stamp would make the
  // call's own changes look like new ones, and the next call would go through the scene again.
  EXPECT_EQ(s.unlock_stamp, scene_stamp(s.scene));

  const SceneStamp before = scene_stamp(s.scene);
  ASSERT_TRUE(s.apply_world_unlocks({"world.garden-gate", ""}).has_value());
  EXPECT_EQ(scene_stamp(s.scene), before) << "the same list on an unchanged scene changes nothing";
}

TEST_F(Unlocks, WhatIsLeftAlone) {
  {
    GameSession s = build("adventure", {switch_node("old", "world.garden-gate", true)});
    const auto* old = s.scene.node(*s.scene.find_by_name("old"));
    // The version rises when a node is changed, so an equal version shows that not even the same
    // value was written again.
    const std::uint64_t version = old->version();
    ASSERT_TRUE(s.apply_world_unlocks(gate).has_value());
    EXPECT_EQ(s.scene.node(*s.scene.find_by_name("old"))->version(), version) << "already broken: nothing queued";
  }
  {
    GameSession s = build("chonk");
    const SceneStamp before = scene_stamp(s.scene);
    ASSERT_TRUE(s.apply_world_unlocks(gate).has_value());
    EXPECT_FALSE(broken(s, "gate")) << "only the adventure keeps unlocks";
    // Outside the adventure the list is not remembered either, so a later advance has nothing to
    // apply.
    EXPECT_TRUE(s.unlocks.empty());
    EXPECT_EQ(scene_stamp(s.scene), before);
  }
  {
    GameSession s = build("adventure");
    ASSERT_TRUE(s.apply_world_unlocks({}).has_value());
    EXPECT_FALSE(broken(s, "gate"));
    EXPECT_TRUE(s.unlocks.empty());
    // An empty list still counts as applied: the stamp is recorded although no switch was touched.
    EXPECT_TRUE(s.unlock_stamp.has_value());
  }
}

TEST_F(Unlocks, TheTickAppliesThemToNodesBuiltSince) {
  GameSession s = build("adventure");
  ASSERT_TRUE(s.apply_world_unlocks(gate).has_value());
  // A node built later (a page entered, a respawn) changes the scene.
  SerializedNode late = switch_node("late", "world.garden-gate");
  // The node is added after the unlocks were applied, so the scene no longer matches the recorded
  // stamp.
  ASSERT_TRUE(qartore::scene::add_serialized_child(s.scene, registry, *s.world_node, late).has_value());
  qartore::resources::RenderResources resources{std::make_unique<qartore::assets::EmptyAssetStore>(),
                                                qartore::render::OutputColorMode::Truecolor};
  // No list is passed here; the late switch can open only through the one the session remembered.
  ASSERT_TRUE(s.advance(registry, resources, 1.0f / 60.0f).has_value());
  EXPECT_TRUE(broken(s, "late"));
}

TEST_F(Unlocks, SwitchesThatChangeAreLookedAtAgain) {
  GameSession s = build("adventure");
  ASSERT_TRUE(s.apply_world_unlocks(gate).has_value());
  const auto set = [&](std::string_view name, const qartore::attributes::AttributeId& id, AttributeValue value) {
    // A failing ASSERT leaves only this lambda, so the test itself would carry on with its next
    // statement.
    ASSERT_TRUE(s.scene.node_mut(*s.scene.find_by_name(name))->set_attribute(id, std::move(value)));
  };
  // Another switch comes to name a held unlock; then the gate is shut again.
  set("shed", sim::attr_contact_break_unlock(), fixture::text("world.garden-gate"));
  // The list is the same as before, so it is the changed attribute, through the scene's stamp,
  // that makes the call look again.
  ASSERT_TRUE(s.apply_world_unlocks(gate).has_value());
  EXPECT_TRUE(broken(s, "shed"));
  set("gate", sim::attr_contact_broken(), AttributeValue(false));
  ASSERT_TRUE(s.apply_world_unlocks(gate).has_value());
  EXPECT_TRUE(broken(s, "gate"));
  // A newly held unlock opens a switch left alone before.
  set("shed", sim::attr_contact_break_unlock(), fixture::text("world.shed"));
  set("shed", sim::attr_contact_broken(), AttributeValue(false));
  ASSERT_TRUE(s.apply_world_unlocks(gate).has_value());
  // The shed now names world.shed, which is not in the list, so being shut again does not reopen
  // it.
  EXPECT_FALSE(broken(s, "shed"));
  // Nothing in the scene changed since the last call, so here the longer list alone must cause a
  // new pass.
  ASSERT_TRUE(s.apply_world_unlocks({"world.garden-gate", "world.shed"}).has_value());
  EXPECT_TRUE(broken(s, "shed"));
}

// A human snake touching a switch reports the switch's unlock; computer
// snakes, switches without one and the other modes report nothing.
TEST_F(Unlocks, ATouchedSwitchReportsItsUnlock) {
  qartore::resources::RenderResources resources{std::make_unique<qartore::assets::EmptyAssetStore>(),
                                                qartore::render::OutputColorMode::Truecolor};
  // The event is addressed to the switch that was touched, and the node that touched it travels
  // inside the collision.
  const auto collision = [](NodeId target, NodeId other) {
    return qartore::scene::SceneEvent{
        qarto::scene::scene_event_kind(qarto::scene::game_event::Collision{std::nullopt, std::nullopt, other}), {},
        target};
  };
  const struct {
    const char* mode;
    const char* touched;
    bool by_player;
    std::vector<std::string> reported;
  } cases[] = {
      {"adventure", "gate", true, gate},
      {"adventure", "shed", true, {"world.shed"}},
      {"adventure", "blank", true, {}},
      {"adventure", "gate", false, {}},
      {"chonk", "gate", true, {}},
  };
  for (const auto& c : cases) {
    GameSession s = build(c.mode);
    ASSERT_FALSE(s.entrants.empty());
    const NodeId player = *s.entrants[0].node;
    // The blank switch's node serves as the toucher that is not the player.
    const NodeId other = *s.scene.find_by_name("blank");
    const NodeId touched = *s.scene.find_by_name(c.touched);
    std::vector<GameSessionEvent> events;
    // The collisions are passed in directly, so no snake has to be steered onto a switch.
    ASSERT_TRUE(s.handle_runtime_events(registry, resources, {collision(touched, c.by_player ? player : other)}, events));
    std::vector<std::string> reported;
    for (const GameSessionEvent& e : events) {
      // Other events may come out of the same call, so only the unlock keys are collected and
      // compared.
      if (const auto* unlock = std::get_if<event::Unlock>(&e)) reported.push_back(unlock->key);
    }
    EXPECT_EQ(reported, c.reported) << c.mode << " " << c.touched << " " << c.by_player;
  }
}

TEST_F(Unlocks, AFailedApplicationIsRetried) {
  // A lock that names an unlock but cannot be broken: setting `contact.broken` fails.
  const qartore::attributes::NodeTypeId lock_type("test.lock");
  qartore::scene::NodeTypeRegistration lock(lock_type, "lock");
  // The type declares the unlock name but not the broken attribute. It is therefore found as a
  // match, and the write that should break it is refused.
  ASSERT_TRUE(registry.register_type(std::move(lock).with_attributes(
      {qartore::attributes::spec::string_attr(sim::attr_contact_break_unlock(), "unlock", "")})));
  SerializedNode odd = node_named(lock_type, "odd");
  odd.set(sim::attr_contact_break_unlock(), fixture::text("world.garden-gate"));
  GameSession s = build("adventure", {std::move(odd)});
  EXPECT_FALSE(s.apply_world_unlocks(gate).has_value());
  // Neither the list nor the stamp may be kept after an error, as together they would mark the
  // work as done.
  EXPECT_TRUE(s.unlocks.empty());
  EXPECT_FALSE(s.unlock_stamp.has_value()) << "nothing recorded, so the next advance tries again";
  // A skipped call would report success, so a second error proves that the work was tried again.
  EXPECT_FALSE(s.apply_world_unlocks(gate).has_value()) << "retried, not skipped";
}

}  // namespace
}  // namespace qarto::game::session
