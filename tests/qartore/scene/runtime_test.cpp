// Draining events: queue order with emitted events at the back, the resolver
// between hooks and scene, the outcome's counts, dropped events, the per-drain
// cap (reported and skipped), errors, and merging outcomes.
#include "qartore/scene/drain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/scene/apply.hpp"
#include "tests/qartore/scene/test_node_types.hpp"

namespace {

using namespace qartore::scene;
using namespace scene_test;
using qartore::core::EventId;
using qartore::core::NodeId;

// Pairs the node with the event id, so one comparison of whole vectors checks who was called, for
// which event and in what order.
struct Seen {
  NodeId node;
  EventId event;
  friend bool operator==(const Seen&, const Seen&) = default;
};
// Shared by all tests in this file, so each test that lets the emitter hook run clears it first.
// The silent hook does not write here.
std::vector<Seen> seen;

// Counts the event on its node, sends "hop" to each node its test.links
// names, and handles the event when labelled "stop".
EventResponse emitter_hook(const Scene& scene, const SceneNode& node, const SceneEvent& event) {
  seen.push_back({node.id(), event.id});
  EventResponse response;
  // The count comes first and the emits follow in the order of the links, so the count is always
  // command 0 of an emitter's answer.
  response.commands.push_back(SceneCommand::AddInt{node.id(), count_id, 1});
  // The hook relies on the node having a list stored under this id. World::add sets one on each
  // node it makes, an empty one when there are no links.
  const auto* links = node.stored_attribute(links_id)->get_if<qartore::attributes::AttributeList>();
  for (const AttributeValue& link : links->items) {
    // Names are looked up when the hook runs, not when the link is made. An unknown name becomes
    // node 999, so the event is still emitted, to a target that these small scenes do not have.
    const auto target = scene.find_by_name(link.get_if<qartore::attributes::NodeName>()->text);
    response.commands.push_back(SceneCommand::EmitEvent{SceneEventKind::Message{"hop"}, target.value_or(NodeId{999})});
  }
  response.handled = node.attr_string(label_id, "") == "stop";
  return response;
}

const NodeTypeId emitter_type{"test.emitter"};
const NodeTypeId silent_node_type{"test.silent"};

// Returns no commands and does not handle the event, so whatever a drain still records for it
// comes from the drain or the resolver.
EventResponse silent_hook(const SceneNode&, const SceneEvent&) { return {}; }

// The two types cover both forms of hook: the emitter's also receives the scene, which it needs to
// find names, while the silent one gets only its node and the event.
TypeRegistry drain_registry() {
  auto emitter = item_registration(emitter_type);
  emitter.scene_event_handler = emitter_hook;
  auto silent = item_registration(silent_node_type);
  silent.event_handler = silent_hook;
  return registry_with(std::move(emitter), std::move(silent));
}

// Records what it is given; can refuse one event, and can add a command.
class ProbeResolver final : public CommandResolver {
 public:
  // The number of commands is the one the hook produced, taken before the resolver adds its own.
  struct Call {
    EventId event;
    std::size_t commands;
    friend bool operator==(const Call&, const Call&) = default;
  };
  std::vector<Call> calls;
  // While this is empty it equals no event id, so nothing is refused.
  std::optional<EventId> refuse;
  std::vector<SceneCommand> extra;

  CommandResult<std::vector<SceneCommand>> resolve(const Scene&, const TypeRegistry&, SceneEvent event,
                                                   std::vector<SceneCommand> commands) override {
    // Recorded before the refusal is checked, so a refused event still appears among the calls.
    calls.push_back({event.id, commands.size()});
    if (refuse == event.id) return std::unexpected(CommandError::unresolved_move(event.target));
    // The extra commands go to the end, so the hook's commands keep their indexes. An extra one
    // after a single count is command 1, which the error test below relies on.
    commands.insert(commands.end(), extra.begin(), extra.end());
    return commands;
  }
};

struct World {
  TypeRegistry registry = drain_registry();
  Scene scene;
  SceneRuntime runtime;

  // The links are names, so a node may point to others that are added later, as the first test
  // does with c and d.
  NodeId add(std::string name, NodeTypeId type = emitter_type, std::vector<std::string> links = {}) {
    const NodeId id = scene.add_typed_node(scene.root(), std::move(type), {}, {}, item_specs()).value();
    SceneNode& node = *scene.node_mut(id);
    EXPECT_TRUE(node.set_attribute(AttributeId("node.name"), AttributeValue::string(std::move(name))));
    std::vector<AttributeValue> items;
    for (std::string& link : links) items.push_back(AttributeValue::node_name(std::move(link)));
    // Set even when there are no links, because the emitter hook reads the list without asking
    // whether it is there.
    EXPECT_TRUE(node.set_attribute(links_id, AttributeValue::list(KindIndex::NodeName, std::move(items))));
    return id;
  }
  // Takes the id from the same counter the drain uses for emitted events, so the order of these
  // calls decides the ids the tests expect.
  SceneEvent event_for(NodeId target) {
    return SceneEvent{SceneEventKind::Message{"start"}, runtime.take_event_id(), target};
  }
  // The fallback of -1 keeps a missing count apart from a count of 0, which means that the hook's
  // commands were never applied.
  std::int32_t count(NodeId id) const { return scene.node(id)->attr_int(count_id, -1); }
};

TEST(SceneRuntimeDrain, EmittedEventsJoinTheBackOfTheQueue) {
  seen.clear();
  World world;
  const NodeId a = world.add("a", emitter_type, {"c", "d"});
  const NodeId b = world.add("b");
  const NodeId c = world.add("c");
  const NodeId d = world.add("d");
  const SceneEvent first = world.event_for(a);   // id 1
  const SceneEvent second = world.event_for(b);  // id 2
  ProbeResolver resolver;

  auto outcome = drain_events(world.runtime, world.scene, world.registry, {first, second}, resolver);
  ASSERT_TRUE(outcome) << outcome.error().message();
  // a's two events (ids 3 and 4) come after b's, in the order emitted.
  EXPECT_EQ(seen, (std::vector<Seen>{{a, EventId{1}}, {b, EventId{2}}, {c, EventId{3}}, {d, EventId{4}}}));
  ASSERT_EQ(outcome->events.size(), 4u);
  EXPECT_EQ(outcome->events[0], first);
  EXPECT_EQ(outcome->events[2], (SceneEvent{SceneEventKind::Message{"hop"}, EventId{3}, c}));
  EXPECT_EQ(outcome->dispatched, 4u);
  // These are the commands as the hooks returned them; the next number is what the resolver handed
  // back. They agree here because this resolver has no extras.
  EXPECT_EQ(outcome->handler_commands, 6u);  // a: 1 + 2 emits; b, c, d: 1 each
  EXPECT_EQ(outcome->resolved_commands, 6u);
  EXPECT_EQ(outcome->dropped_events, 0u);
  // Ids 1 and 2 went to the starting events and 3 and 4 to the emitted ones, so 5 is the next free
  // one.
  EXPECT_EQ(world.runtime.next_event_id, EventId{5});
  EXPECT_EQ(world.count(a), 1);
  EXPECT_EQ(world.count(d), 1);
  EXPECT_EQ(resolver.calls, (std::vector<ProbeResolver::Call>{
                                {EventId{1}, 3}, {EventId{2}, 1}, {EventId{3}, 1}, {EventId{4}, 1}}));
}

TEST(SceneRuntimeDrain, MissingTargetsAreDroppedUncountedAndSilentHooksStillCount) {
  seen.clear();
  World world;
  const NodeId quiet = world.add("quiet", silent_node_type);
  const NodeId stopper = world.add("stopper");
  world.scene.node_mut(stopper)->set_attribute(label_id, AttributeValue::string("stop")).value();
  // Node 77 does not exist, but its event still uses up an id. It appears neither in the outcome's
  // events nor in the count of dispatched ones.
  const SceneEvent gone = world.event_for(NodeId{77});
  const SceneEvent silent = world.event_for(quiet);
  const SceneEvent handled = world.event_for(stopper);
  ProbeResolver resolver;
  // Added on every call of the resolver, so it is applied twice in this drain, once for each event
  // that reaches a node.
  resolver.extra.push_back(SceneCommand::SetHidden{quiet, true});

  auto outcome = drain_events(world.runtime, world.scene, world.registry, {gone, silent, handled}, resolver);
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(outcome->events, (std::vector<SceneEvent>{silent, handled}));
  EXPECT_EQ(outcome->dispatched, 2u);
  EXPECT_EQ(outcome->handled_events, std::vector<EventId>{handled.id});
  // The silent hook's empty answer still went through the resolver, whose
  // own commands were applied.
  EXPECT_EQ(resolver.calls, (std::vector<ProbeResolver::Call>{{silent.id, 0}, {handled.id, 1}}));
  EXPECT_EQ(outcome->handler_commands, 1u);
  // Hiding alone for the silent event makes one, and the count plus hiding for the stopper makes
  // two. Only the stopper's count is a hook command, hence 1 above.
  EXPECT_EQ(outcome->resolved_commands, 3u);
  EXPECT_TRUE(world.scene.node(quiet)->hidden());
}

TEST(SceneRuntimeDrain, CapReportsAndDropsWhatIsStillQueued) {
  seen.clear();
  World world;
  world.runtime.set_max_events_per_drain(1);
  // Both links name b, and each gives an event of its own: two are waiting when the cap of 1 is
  // reached, and they are not merged into one.
  const NodeId a = world.add("a", emitter_type, {"b", "b"});
  const NodeId b = world.add("b");
  ProbeResolver resolver;

  // The report goes to standard error and not into the result: reaching the cap leaves the drain
  // successful, so the text has to be captured around the call.
  testing::internal::CaptureStderr();
  auto outcome = drain_events(world.runtime, world.scene, world.registry, world.event_for(a), resolver);
  const std::string report = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(report, "qartore scene: scene event limit exceeded: 1; 2 queued events dropped\n");
  EXPECT_EQ(outcome->dispatched, 1u);
  EXPECT_EQ(outcome->dropped_events, 2u);
  // The first event's commands were applied; the dropped ones reached nobody.
  EXPECT_EQ(world.count(a), 1);
  EXPECT_EQ(world.count(b), 0);
  EXPECT_EQ(seen.size(), 1u);

  // The cap counts dispatched events only, and a drain that ends right at it is complete.
  world.runtime.set_max_events_per_drain(2);
  testing::internal::CaptureStderr();
  // The event for node 50 has no target and uses up none of the cap, which leaves room for both
  // events to b. As b has no links, the queue is empty when the count reaches 2, so nothing is
  // reported or dropped.
  auto exact = drain_events(world.runtime, world.scene, world.registry,
                            {world.event_for(NodeId{50}), world.event_for(b), world.event_for(b)}, resolver);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->dispatched, 2u);
  EXPECT_EQ(exact->dropped_events, 0u);

  const RuntimeError limit{RuntimeError::EventLimitExceeded{1024}};
  EXPECT_EQ(limit.message(), "scene event limit exceeded: 1024");
}

TEST(SceneRuntimeDrain, ResolverAndCommandErrorsEndTheDrainKeepingAppliedChanges) {
  seen.clear();
  World world;
  const NodeId a = world.add("a", emitter_type, {"b"});
  const NodeId b = world.add("b");

  ProbeResolver refusing;
  // The starting event for a takes id 1, so the one it emits to b gets id 2. The refusal thus
  // comes after a's commands have been applied.
  refusing.refuse = EventId{2};  // the event a emits to b
  auto refused = drain_events(world.runtime, world.scene, world.registry, world.event_for(a), refusing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "cannot resolve move for node NodeId(3)");
  ASSERT_NE(refused.error().get_if<RuntimeError::Command>(), nullptr);
  // The resolver refused before any command of this event was tried, so there is no index to give.
  EXPECT_EQ(refused.error().get_if<RuntimeError::Command>()->command_index, std::nullopt);
  // The drain does not take back what earlier events changed: a keeps its count, while the refused
  // event's commands never reach b.
  EXPECT_EQ(world.count(a), 1);
  EXPECT_EQ(world.count(b), 0);

  // A command the scene refuses: its place in the resolved list is reported.
  ProbeResolver failing;
  failing.extra.push_back(SceneCommand::RemoveSubtree{NodeId{123}});
  auto failed = drain_events(world.runtime, world.scene, world.registry, world.event_for(b), failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "missing scene node: NodeId(123)");
  // Command 0 is b's own count and command 1 the removal of a node that is not there. The index
  // refers to the resolved list, with the resolver's additions included.
  EXPECT_EQ(failed.error().get_if<RuntimeError::Command>()->command_index, 1u);
  // Within one event, too, the commands before the failing one stay applied.
  EXPECT_EQ(world.count(b), 1);
}

TEST(SceneRuntimeDrain, MergeAddsCountsAndKeepsOrder) {
  const auto event = [](std::uint64_t id) { return SceneEvent{SceneEventKind::Flag{true}, EventId{id}, NodeId{1}}; };
  RuntimeOutcome first{{event(1), event(2)}, {EventId{2}}, 2, 3, 4, 0};
  const RuntimeOutcome second{{event(5)}, {EventId{5}}, 1, 10, 20, 7};
  // Both lists are appended after the first outcome's own and the counts are summed: 2 + 1 is 3, 3
  // + 10 is 13, 4 + 20 is 24 and 0 + 7 is 7.
  first.merge(second);
  EXPECT_EQ(first, (RuntimeOutcome{{event(1), event(2), event(5)}, {EventId{2}, EventId{5}}, 3, 13, 24, 7}));
}

TEST(SceneRuntimeDrain, PassthroughResolverReturnsTheHooksCommands) {
  World world;
  PassthroughResolver resolver;
  // The second command names a node this scene does not have. That does no harm here, because
  // resolving only returns the list and applies nothing.
  const std::vector<SceneCommand> commands{SceneCommand::SetHidden{NodeId{1}, true},
                                           SceneCommand::RemoveSubtree{NodeId{2}}};
  auto resolved = resolver.resolve(world.scene, world.registry, world.event_for(NodeId{1}), commands);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, commands);
}

}  // namespace
