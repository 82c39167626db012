// Lifecycle timers and the fixed step's filters: ageing, finishing with and
// without removal, removal of a parent taking its timed children along, the
// lifecycles an earlier phase touched, deferred removals and stale signals.
#include "qarto/simulation/lifecycle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/step_filters.hpp"
#include "qarto/simulation/world_config.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::lines;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::SceneCommand;
using Lines = std::vector<std::string>;

// A scene whose nodes carry running lifecycle timers, so that each test can take the commands of
// one step and decide for itself whether to apply them.
struct TimedWorld : ActorWorld {
  // The age is not written here. Tests count on it starting at zero: a first step of 0.03 must
  // give an age of 0.03.
  NodeId timed(NodeId parent, float duration, bool remove, const char* state = "default") {
    const NodeId id = add(parent, splash_type());
    set(id, attr_lifecycle_enabled(), AttributeValue(true));
    set(id, attr_lifecycle_duration(), AttributeValue(duration));
    set(id, attr_lifecycle_remove_on_finished(), AttributeValue(remove));
    set(id, attr_lifecycle_state(), text(state));
    return id;
  }
  std::string n(NodeId id) const { return std::to_string(id.value); }
};

TEST(Lifecycle, AgesUntilTheDurationThenFinishesOnce) {
  TimedWorld w;
  const NodeId id = w.timed(w.world, 0.05f, false, "chick.egg");
  const NodeId ids[] = {id};
  SceneCommands first = lifecycle_commands(w.scene, ids, 0.03f);
  EXPECT_EQ(lines(first), Lines{w.n(id) + " lifecycle.age = Float(0.03)"});
  // The next call ages from what the scene holds, so the first batch has to be applied before it.
  // The age then goes 0.03 + 0.03 = 0.06, past the duration of 0.05.
  w.apply(first);
  const SceneCommands second = lifecycle_commands(w.scene, ids, 0.03f);
  // Finishing without removal gives three commands; with removal a fourth follows. The size is
  // asserted first because the lines below index into the list.
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(lines(second)[1], w.n(id) + " lifecycle.enabled = Bool(false)");
  const auto* signal = second[2].get_if<SceneCommand::EmitEvent>();
  ASSERT_TRUE(signal);
  EXPECT_EQ(signal->kind, qartore::scene::SceneEventKind(qartore::scene::SceneEventKind::LifecycleState{"chick.egg"}));
  w.apply(second);
  // Applying the finish stored enabled = false, and that is what keeps a finished timer from
  // signalling again on later steps.
  EXPECT_TRUE(lifecycle_commands(w.scene, ids, 0.03f).empty());
}

TEST(Lifecycle, DurationZeroOrNegativeFinishesInTheFirstStepAndRemovalIsRequested) {
  for (const float duration : {0.0f, -1.0f}) {
    TimedWorld w;
    const NodeId id = w.timed(w.world, duration, true);
    const NodeId ids[] = {id};
    // A step of 0.0 adds no age, so the duration alone must bring the finish: an age of 0 against
    // a duration of 0 already counts as reached.
    const Lines out = lines(lifecycle_commands(w.scene, ids, 0.0f));
    ASSERT_EQ(out.size(), 4u) << duration;
    // Removal comes last, as a request event sent to the node itself; the lifecycle code does not
    // put a RemoveSubtree here.
    EXPECT_EQ(out[3], w.n(id) + " <- DestroyRequest { node: NodeId(" + w.n(id) + ") }");
  }
}

TEST(Lifecycle, AFinishingRemovedParentSilencesItsTimedChildren) {
  TimedWorld w;
  const NodeId parent = w.timed(w.world, 0.0f, true);
  const NodeId child = w.timed(parent, 5.0f, false);
  const NodeId other = w.timed(w.world, 5.0f, false);
  const NodeId ids[] = {parent, child, other};
  const SceneCommands out = lifecycle_commands(w.scene, ids, 0.1f);
  // At 0.1 of its 5.0 the child would normally have its age written, as the sibling does. No
  // attribute write may reach it once its parent is finishing with removal.
  for (const SceneCommand& c : out) {
    const auto* set = c.get_if<SceneCommand::SetAttribute>();
    if (set) {
      EXPECT_NE(set->node, child);
    }
  }
  // Only the removed parent's descendants are silenced; a sibling later in the list still ages.
  EXPECT_EQ(lines(out).back(), w.n(other) + " lifecycle.age = Float(0.1)");
}

TEST(StepFilters, StepListDropsTheWorldWhereverItIs) {
  const NodeId world{3};
  // The world's id stands both first and between the others, so dropping only a leading or a
  // single entry would fail. The remaining ids keep their order.
  const std::vector<NodeId> twice{NodeId{3}, NodeId{4}, NodeId{3}, NodeId{9}};
  EXPECT_EQ(step_node_list(twice, world), (std::vector<NodeId>{NodeId{4}, NodeId{9}}));
  const std::vector<NodeId> none{NodeId{4}};
  EXPECT_EQ(step_node_list(none, world), none);
}

TEST(StepFilters, LifecyclesTouchedEarlierAreNotAged) {
  TimedWorld w;
  const NodeId armed = w.timed(w.world, 5.0f, false);
  const NodeId plain = w.timed(w.world, 5.0f, false);
  // Both nodes are written to, but only the first write is to a lifecycle attribute. A change of
  // actor state does not count as touching the timer, so the second node is still aged.
  const SceneCommands earlier{set_attribute(armed, attr_lifecycle_state(), text("snake.zap")),
                              set_attribute(plain, attr_actor_state(), text("alive"))};
  const NodeSet touched = lifecycle_touched(earlier);
  EXPECT_EQ(touched, NodeSet{armed});
  const std::vector<NodeId> ids{armed, plain};
  EXPECT_EQ(lifecycle_candidates(ids, touched), std::vector<NodeId>{plain});
}

TEST(StepFilters, RemovalsAreTakenOutAndOrderedById) {
  // Node 9 is queued twice and ahead of node 4, so the result shows both the merging of duplicates
  // and the ordering by id.
  SceneCommands commands{SceneCommand::RemoveSubtree{NodeId{9}},
                         set_attribute(NodeId{2}, attr_lifecycle_age(), AttributeValue(1.0f)),
                         SceneCommand::RemoveSubtree{NodeId{4}}, SceneCommand::RemoveSubtree{NodeId{9}}};
  // The removals are cut out of the caller's list in place, leaving the attribute write behind.
  EXPECT_EQ(take_removals(commands), (NodeSet{NodeId{4}, NodeId{9}}));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(commands[0].get_if<SceneCommand::SetAttribute>());
}

TEST(StepFilters, StaleSignalsAreDroppedUnlessTheirNodeIsGone) {
  TimedWorld w;
  const NodeId rearmed = w.timed(w.world, 1.0f, false, "snake.zap");
  const NodeId same = w.timed(w.world, 1.0f, false, "death");
  const auto signal = [](NodeId target, const char* state) {
    return qartore::scene::SceneEvent{qartore::scene::SceneEventKind::LifecycleState{state}, {}, target};
  };
  // A signal is stale when its state differs from the one its node holds now: "death" against
  // "snake.zap" is dropped, "death" against "death" stays. Node 999 is not in the scene, so there
  // is no state to compare and its signal is kept.
  std::vector<qartore::scene::SceneEvent> events{signal(rearmed, "death"), signal(same, "death"),
                                                 signal(NodeId{999}, "death")};
  drop_stale_lifecycle_signals(w.scene, events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].target, same);
  EXPECT_EQ(events[1].target, NodeId{999});
}

TEST(WorldConfigRead, DefaultsClampsAndTheMissingWorld) {
  TimedWorld w;
  EXPECT_EQ(*WorldConfig::read(w.scene, w.world), WorldConfig{});
  w.set(w.world, attr_world_fixed_step(), AttributeValue(0.0f));
  w.set(w.world, attr_world_time_scale(), AttributeValue(-1.0f));
  // NaN compares false with everything, so a clamp can let it through depending on how it is
  // written. Here it must end at the lower bound.
  w.set(w.world, attr_world_max_catch_up(), AttributeValue(std::numeric_limits<float>::quiet_NaN()));
  // The fixed step of 0 rises to 0.001, the time scale of -1 to 0, and the catch-up limit becomes
  // 0.001.
  EXPECT_EQ(*WorldConfig::read(w.scene, w.world), (WorldConfig{0.001f, 0.0f, 0.001f}));
  // A world node that does not exist gives an error naming that node, not the default
  // configuration.
  const auto missing = WorldConfig::read(w.scene, NodeId{777});
  ASSERT_FALSE(missing);
  const auto* scene_error = missing.error().get_if<qartore::scene::RuntimeError::Scene>();
  ASSERT_TRUE(scene_error);
  EXPECT_EQ(scene_error->error, qartore::scene::SceneError::missing_node(NodeId{777}));
}

}  // namespace
