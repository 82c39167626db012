// Animator inputs: which sensor an animator follows, when it is active, which
// animators are bound, when commands are made, and when the bindings are rebuilt.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qarto/simulation/animator_inputs.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/perf/perf.hpp"
#include "world_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qartore::animator::animator_node_type;
using qartore::animator::attr_animator_target;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;

// Counts binding rebuilds while it lives.
struct RebuildProbe : qartore::perf::Recorder {
  // Adds up only the amounts reported under the rebuild counter; other counters reach count() too
  // and are ignored.
  std::uint64_t rebuilds = 0;
  // The recorder is installed as a raw pointer to this object and the destructor installs null,
  // not whatever was there before. Keep one probe at a time, and create it before the first call
  // whose rebuilds should count.
  RebuildProbe() { qartore::perf::install(this); }
  ~RebuildProbe() override { qartore::perf::install(nullptr); }
  void count(std::string_view name, std::uint64_t amount) override {
    if (name == "sensors.binding_rebuilds") rebuilds += amount;
  }
  void scope_ended(std::string_view, std::chrono::nanoseconds) override {}
};

AttributeValue name(const char* text) { return AttributeValue::string(text); }

// world
//   room                     (scene.node)
//     button  "button"       (sim.area)
//       pad                  (sim.area)
//     door                   (animator.node, listens to "button")
//   far      "button"        (sim.area)
// outside    (animator.node, listens to "far")
struct Rooms : world_test::WorldScene {
  NodeId world, room, button, pad, door, far, outside;
  // Builds the tree drawn above. Two areas carry the name "button", one inside the room and one
  // directly under the world, and both animators listen to that name, so only the scope rules
  // decide which area the door follows.
  Rooms() {
    world = add(scene.root(), world_type());
    room = add(world, NodeTypeId("scene.node"));
    button = add(room, area_type());
    pad = add(button, area_type());
    door = add(room, animator_node_type());
    far = add(world, area_type());
    outside = add(scene.root(), animator_node_type());
    set(button, qartore::scene::attr_node_name(), name("button"));
    set(far, qartore::scene::attr_node_name(), name("button"));
    listen(door, "button");
    listen(outside, "button");
  }
  // Points an animator at a sensor name. A null state writes nothing, so the attribute keeps its
  // default or whatever an earlier call stored: after listen(door, "button", "broken"), a later
  // listen(door, "far") still leaves "broken" in place.
  void listen(NodeId animator, const char* sensor, const char* state = nullptr) {
    set(animator, attr_animator_sensor(), AttributeValue::node_name(sensor));
    if (state) set(animator, attr_animator_contact_state(), AttributeValue::string(state));
  }
  // Uses the free function, which takes no AnimatorInputs. Tests that look at bindings or count
  // rebuilds hold their own AnimatorInputs object instead.
  std::vector<SceneCommand> commands() { return animator_input_commands(scene, world); }
};

// The command a test expects, built whole so that animator, attribute and value are compared
// together. Active animators are expected at 1, inactive ones at 0.
SceneCommand target(NodeId animator, float value) {
  return SceneCommand::SetAttribute{animator, attr_animator_target(), AttributeValue(value)};
}

TEST(AnimatorInputs, NearestScopeSensorAndItsRegions) {
  {
    Rooms r;
    AnimatorInputs inputs;
    // The door is bound, yet no command comes out: neither flag is set, and the inactive value
    // equals the target the door starts with.
    EXPECT_TRUE(inputs.commands(r.scene, r.world).empty());
    ASSERT_EQ(inputs.bindings().size(), 1u) << "the animator outside the world is never bound";
    EXPECT_EQ(inputs.bindings()[0].animator, r.door);
    // The sensor itself comes first, followed by the regions below it. The cases further down rely
    // on that order when they read front().
    EXPECT_EQ(inputs.bindings()[0].sensors, (std::vector<NodeId>{r.button, r.pad}));
    // listen() was called without a state here, so this also pins the default contact state.
    EXPECT_EQ(inputs.bindings()[0].source.value,
              (decltype(InputSource::value){InputSource::SensorState{"button", "occupied-or-broken"}}));
  }
  {
    Rooms r;  // the far namesake does not count
    // The room holds a "button" of its own, so the door's search ends there and this flag changes
    // nothing.
    r.set(r.far, attr_contact_occupied(), AttributeValue(true));
    EXPECT_TRUE(r.commands().empty());
  }
  {
    Rooms r;  // a region below the sensor does
    // Only the pad is occupied while the button's own flags stay off, so the command can come from
    // the region alone.
    r.set(r.pad, attr_contact_occupied(), AttributeValue(true));
    EXPECT_EQ(r.commands(), std::vector<SceneCommand>{target(r.door, 1.0f)});
  }
  {
    Rooms r;  // in one scope the ancestor itself wins over its descendants
    // The room now bears the same name as the button inside it, and it is an ancestor of the door,
    // so both are candidates in one scope.
    r.set(r.room, qartore::scene::attr_node_name(), name("button"));
    AnimatorInputs inputs;
    (void)inputs.commands(r.scene, r.world);
    ASSERT_EQ(inputs.bindings().size(), 1u);
    EXPECT_EQ(inputs.bindings()[0].sensors.front(), r.room);
  }
  {
    Rooms r;  // among descendants the first in descendants order: later children first
    // Added after the button as its sibling, so it comes earlier in descendants order. Comparing
    // the whole list also shows that the button and its pad are not merged in.
    const NodeId late = r.add(r.room, area_type());
    r.set(late, qartore::scene::attr_node_name(), name("button"));
    AnimatorInputs inputs;
    (void)inputs.commands(r.scene, r.world);
    EXPECT_EQ(inputs.bindings()[0].sensors, std::vector<NodeId>{late});
  }
  {
    Rooms r;  // no sensor in the room: the search goes up to the world, and no further
    r.listen(r.door, "far-away");
    // This area sits beside the world under the scene root, just past the point where the search
    // ends. The door stays bound all the same, only with an empty sensor list.
    const NodeId above = r.add(r.scene.root(), area_type());
    r.set(above, qartore::scene::attr_node_name(), name("far-away"));
    AnimatorInputs inputs;
    (void)inputs.commands(r.scene, r.world);
    ASSERT_EQ(inputs.bindings().size(), 1u);
    EXPECT_TRUE(inputs.bindings()[0].sensors.empty());
  }
}

TEST(AnimatorInputs, ContactStates) {
  // With no state, either flag activates the animator; "occupied" and "broken" each look at their
  // own flag alone. A word outside these still becomes active on a broken sensor, so the fallback
  // is not the "occupied" rule.
  const struct {
    const char* state;
    bool occupied, broken, active;
  } cases[] = {
      {nullptr, false, false, false}, {nullptr, true, false, true},    {nullptr, false, true, true},
      {"occupied", true, false, true}, {"occupied", false, true, false}, {"broken", true, false, false},
      {"broken", false, true, true},  {"anything", false, true, true},  {"anything", false, false, false},
  };
  // Each row gets a fresh scene, so no flag or target carries over from the row before.
  for (const auto& c : cases) {
    Rooms r;
    r.listen(r.door, "button", c.state);
    r.set(r.button, attr_contact_occupied(), AttributeValue(c.occupied));
    r.set(r.button, attr_contact_broken(), AttributeValue(c.broken));
    const auto want = c.active ? std::vector<SceneCommand>{target(r.door, 1.0f)} : std::vector<SceneCommand>{};
    EXPECT_EQ(r.commands(), want) << (c.state ? c.state : "default") << c.occupied << c.broken;
  }
}

TEST(AnimatorInputs, UnboundAnimatorsAreLeftAlone) {
  Rooms r;
  r.set(r.door, attr_animator_sensor(), AttributeValue::node_name(""));
  // A bound animator with a NaN target gets a command on each call, since NaN compares equal to
  // nothing. An empty result therefore shows that the door is skipped, not that its target
  // happened to match.
  r.set(r.door, attr_animator_target(), AttributeValue(std::numeric_limits<float>::quiet_NaN()));
  AnimatorInputs inputs;
  EXPECT_TRUE(inputs.commands(r.scene, r.world).empty());
  EXPECT_TRUE(inputs.bindings().empty());
}

TEST(AnimatorInputs, PlayerWidth) {
  const struct {
    const char* name;
    std::int32_t minimum;
    bool player;
    const char* state;
    bool enabled;
    std::int32_t width;
    bool active;
  } cases[] = {
      {"wide player", 2, true, "alive", true, 2, true},
      {"narrow player", 2, true, "alive", true, 1, false},
      {"computer snake", 1, false, "alive", true, 8, false},
      {"dying player", 1, true, "dying", true, 8, false},
      {"player without contacts", 1, true, "alive", false, 8, false},
      {"minimum 0 is 1", 0, true, "alive", true, 1, true},
      {"negative minimum is 1", -5, true, "alive", true, 1, true},
  };
  for (const auto& c : cases) {
    Rooms r;
    // The door keeps the sensor name given by Rooms, but this input kind makes the binding collect
    // snakes instead.
    r.set(r.door, attr_animator_input(), AttributeValue::string("player-width"));
    r.set(r.door, attr_animator_minimum_width(), AttributeValue(c.minimum));
    // The binding is expected to hold this snake in every row, even when it is a computer snake,
    // dying or without contacts. Those conditions are judged when the input is evaluated, so
    // changing them needs no new binding.
    const NodeId snake = r.add(r.world, snake_type());
    r.set(snake, attr_actor_player(), AttributeValue(c.player));
    r.set(snake, attr_actor_state(), AttributeValue::string(c.state));
    r.set(snake, attr_contact_enabled(), AttributeValue(c.enabled));
    r.set(snake, attr_snake_width(), AttributeValue(c.width));
    r.set(snake, attr_snake_max_width(), AttributeValue(std::int32_t{8}));
    // A player snake outside the world never counts.
    const NodeId stray = r.add(r.scene.root(), snake_type());
    r.set(stray, attr_actor_player(), AttributeValue(true));
    // Width 8 would satisfy every minimum in the table, and the exact sensor list checked below
    // would reveal this snake if the search left the world.
    r.set(stray, attr_snake_width(), AttributeValue(std::int32_t{8}));

    AnimatorInputs inputs;
    const auto want = c.active ? std::vector<SceneCommand>{target(r.door, 1.0f)} : std::vector<SceneCommand>{};
    EXPECT_EQ(inputs.commands(r.scene, r.world), want) << c.name;
    EXPECT_EQ(inputs.bindings().at(0).sensors, std::vector<NodeId>{snake}) << c.name;
    // The binding stores the minimum already raised to at least 1: -5 and 0 both become 1, while 2
    // stays 2.
    EXPECT_EQ(inputs.bindings().at(0).source.value,
              (decltype(InputSource::value){InputSource::PlayerWidth{std::max(c.minimum, 1)}}))
        << c.name;
  }

  // A snake declaring no width counts as 1 wide.
  Rooms r;
  r.set(r.door, attr_animator_input(), AttributeValue::string("player-width"));
  r.set(r.door, attr_animator_minimum_width(), AttributeValue(std::int32_t{1}));
  // Takes the registered specs and drops the width, then adds a node with that shorter list, so
  // the attribute is truly absent and not just at its default.
  std::vector<AttributeSpec> specs = r.registry.node_type(snake_type())->specs;
  std::erase_if(specs, [](const AttributeSpec& s) { return s.id == attr_snake_width(); });
  const NodeId widthless = r.scene.add_typed_node(r.world, snake_type(), {}, {}, specs).value();
  r.set(widthless, attr_actor_player(), AttributeValue(true));
  // The assumed width 1 meets the minimum 1, so the door becomes active.
  EXPECT_EQ(r.commands(), std::vector<SceneCommand>{target(r.door, 1.0f)});
}

TEST(AnimatorInputs, CommandsOnlyForChangedTargets) {
  // The stored target is compared with exactly 0 or 1 and not with a threshold: an inactive
  // animator at 0.5 still gets a command to 0.
  const struct {
    const char* name;
    AttributeValue current;
    bool active;
    bool command;
  } cases[] = {
      {"active, already 1", AttributeValue(1.0f), true, false},
      {"inactive, already 0", AttributeValue(0.0f), false, false},
      {"active from 0", AttributeValue(0.0f), true, true},
      {"inactive from 1", AttributeValue(1.0f), false, true},
      {"inactive from a half", AttributeValue(0.5f), false, true},
      {"NaN is always rewritten", AttributeValue(std::numeric_limits<float>::quiet_NaN()), false, true},
  };
  for (const auto& c : cases) {
    Rooms r;
    r.set(r.door, attr_animator_target(), c.current);
    // The door has the default contact state, under which a broken sensor alone is enough to
    // activate it.
    r.set(r.button, attr_contact_broken(), AttributeValue(c.active));
    const auto want = c.command ? std::vector<SceneCommand>{target(r.door, c.active ? 1.0f : 0.0f)}
                                : std::vector<SceneCommand>{};
    EXPECT_EQ(r.commands(), want) << c.name;
    // Commands are returned, not applied, so the target in the scene is unchanged and the second
    // call must give the same answer.
    EXPECT_EQ(r.commands(), want) << c.name << " (the same again)";
  }
}

TEST(AnimatorInputs, RebuildsOnlyOnStructuralOrInputChange) {
  Rooms r;
  // Must exist before the first commands() call below, or the initial build would go uncounted and
  // the later totals would be one too high.
  RebuildProbe probe;
  AnimatorInputs inputs;
  (void)inputs.commands(r.scene, r.world);
  EXPECT_EQ(probe.rebuilds, 1u);

  // Flags and targets change: evaluated afresh, not rebuilt.
  r.set(r.button, attr_contact_occupied(), AttributeValue(true));
  EXPECT_EQ(inputs.commands(r.scene, r.world), std::vector<SceneCommand>{target(r.door, 1.0f)});
  // Plays the part of applying the command just returned; only then does the stored target match
  // and the next call fall silent.
  r.set(r.door, attr_animator_target(), AttributeValue(1.0f));
  EXPECT_TRUE(inputs.commands(r.scene, r.world).empty());
  r.set(r.button, attr_contact_occupied(), AttributeValue(false));
  // The hold passes from the occupied button to the broken pad between two calls, so the target
  // stays 1 and no command is due.
  r.set(r.pad, attr_contact_broken(), AttributeValue(true));
  EXPECT_TRUE(inputs.commands(r.scene, r.world).empty()) << "a region below the sensor holds it";
  r.set(r.pad, attr_contact_broken(), AttributeValue(false));
  EXPECT_EQ(inputs.commands(r.scene, r.world), std::vector<SceneCommand>{target(r.door, 0.0f)});
  EXPECT_EQ(probe.rebuilds, 1u);

  // The changes pile up on the same scene and the same inputs, in table order. Each must cost
  // exactly one rebuild, and a second call with nothing changed must cost none.
  const struct {
    const char* name;
    void (*change)(Rooms&);
  } changes[] = {
      {"an input's state", [](Rooms& s) { s.listen(s.door, "button", "broken"); }},
      {"a sensor name", [](Rooms& s) { s.listen(s.door, "far"); }},
      {"a node added", [](Rooms& s) { (void)s.add(s.room, area_type()); }},
      {"a node renamed", [](Rooms& s) { s.set(s.pad, qartore::scene::attr_node_name(), name("pad")); }},
      {"a new animator", [](Rooms& s) { s.listen(s.add(s.world, animator_node_type()), "button"); }},
  };
  // Starts at the one rebuild already counted for the first call.
  std::uint64_t expected = 1;
  for (const auto& c : changes) {
    c.change(r);
    (void)inputs.commands(r.scene, r.world);
    EXPECT_EQ(probe.rebuilds, ++expected) << c.name;
    (void)inputs.commands(r.scene, r.world);
    EXPECT_EQ(probe.rebuilds, expected) << c.name << " (then steady)";
  }

  // Another world, or a copy of the scene, rebuilds.
  (void)inputs.commands(r.scene, r.room);
  EXPECT_EQ(probe.rebuilds, ++expected);
  // The copy has the same nodes and the world argument stays the same, so the different scene
  // object is the only reason left to rebuild.
  const Scene copy = r.scene;
  (void)inputs.commands(copy, r.room);
  EXPECT_EQ(probe.rebuilds, ++expected);
}

}  // namespace
