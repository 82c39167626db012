// Applying scene commands (every variant, partial application of a failing
// list, event ids), dispatching an event up the parent chain to node-type
// hooks, syncing composites and finding internal children.
#include "qartore/scene/apply.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "qartore/scene/layout_pass.hpp"
#include "tests/qartore/scene/test_node_types.hpp"

namespace {

using namespace qartore::scene;
using namespace scene_test;
using qartore::core::Box3i;
using qartore::core::EventId;
using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::core::Vec3i;

// The item specs declare the attributes that the tests read and change, such as the count and the
// label. A refused add makes value() throw, so a test cannot go on with a bad id.
NodeId add_item(Scene& scene, NodeId parent, NodeTypeId type = item_type) {
  return scene.add_typed_node(parent, std::move(type), {}, {}, item_specs()).value();
}

// A failed ASSERT leaves only this helper, not the test that called it, so the test runs on with
// the old value.
void set(Scene& scene, NodeId id, const AttributeId& attribute, AttributeValue value) {
  ASSERT_TRUE(scene.node_mut(id)->set_attribute(attribute, std::move(value)));
}

// The id matters only to tests that check what the hooks were given; the others take the default
// of 1.
SceneEvent message_event(NodeId target, std::uint64_t id = 1) {
  return SceneEvent{SceneEventKind::Message{"hello"}, EventId{id}, target};
}

// --- applying commands ---

TEST(SceneCommands, FailingCommandStopsTheListAndEarlierCommandsStayApplied) {
  TypeRegistry registry = registry_with();
  Scene scene;
  SceneRuntime runtime;
  const NodeId a = add_item(scene, scene.root());
  // The third command names a node that does not exist. The ones before it leave a trace in the
  // scene and in the id counter, and the one after it would change the label if it still ran.
  std::vector<SceneCommand> commands{
      SceneCommand::SetAttribute{a, count_id, AttributeValue(std::int32_t{5})},
      SceneCommand::EmitEvent{SceneEventKind::Text{"lost"}, a},
      SceneCommand::SetHidden{NodeId{77}, true},
      SceneCommand::SetAttribute{a, label_id, AttributeValue::string("never")},
  };

  auto events = apply_commands(scene, &registry, std::move(commands), runtime);
  ASSERT_FALSE(events);
  // The index counts from zero, so 2 points at the third command.
  EXPECT_EQ(events.error().index, 2u);
  EXPECT_EQ(events.error().message(), "missing scene node: NodeId(77)");
  EXPECT_EQ(scene.node(a)->attr_int(count_id, 0), 5);
  // "none" is the label a new item starts with, and it differs from the fallback passed here, so
  // the attribute really was read and the fourth command did not run.
  EXPECT_EQ(scene.node(a)->attr_string(label_id, ""), "none");
  // The emitted event is dropped with the error, but its id was taken.
  EXPECT_EQ(runtime.next_event_id, EventId{2});
}

TEST(SceneCommands, EmittedEventsTakeConsecutiveIdsInListOrder) {
  Scene scene;
  SceneRuntime runtime;
  // Starting at 40 shows that ids come from the runtime and not from a position in the list. The
  // command between the two emits takes no id, so they get 40 and 41 and the counter ends at 42.
  runtime.next_event_id = EventId{40};
  std::vector<SceneCommand> commands{
      SceneCommand::EmitEvent{SceneEventKind::Text{"a"}, NodeId{1}},
      SceneCommand::SetHidden{NodeId{1}, true},
      // A target that does not exist is no concern here.
      SceneCommand::EmitEvent{SceneEventKind::Submit{"b"}, NodeId{999}},
  };
  // No registry is passed, as neither emitting nor hiding needs one.
  auto events = apply_commands(scene, nullptr, std::move(commands), runtime);
  ASSERT_TRUE(events) << events.error().message();
  EXPECT_EQ(*events, (std::vector<SceneEvent>{{SceneEventKind::Text{"a"}, EventId{40}, NodeId{1}},
                                              {SceneEventKind::Submit{"b"}, EventId{41}, NodeId{999}}}));
  EXPECT_EQ(runtime.next_event_id, EventId{42});
}

TEST(SceneCommands, RefusedCommandsGiveTheirErrorTexts) {
  TypeRegistry registry = registry_with();
  Scene scene;
  const NodeId a = add_item(scene, scene.root());
  const NodeId missing{99};
  // Each row holds a label for failure output, the command, whether a registry is passed, and the
  // exact error text. Some rows are wrong in two ways to pin down which check comes first: the two
  // without a registry also name missing node 99, yet must complain about the registry.
  const struct {
    const char* name;
    SceneCommand command;
    bool with_registry;
    std::string message;
  } cases[] = {
      {"move", SceneCommand::Move{a, Vec3f{1, 0, 0}}, true, "cannot resolve move for node NodeId(2)"},
      {"serialized child without registry", SceneCommand::AddSerializedChild{missing, item()}, false,
       "command requires a type registry"},
      {"retype without registry", SceneCommand::SetNodeType{missing, item_type}, false,
       "command requires a type registry"},
      {"retype to an unregistered type", SceneCommand::SetNodeType{a, NodeTypeId("test.nope")}, true,
       "unregistered node type: NodeTypeId(\"test.nope\")"},
      {"retype a missing node", SceneCommand::SetNodeType{missing, item_type}, true, "missing scene node: NodeId(99)"},
      {"node type is read-only", SceneCommand::SetAttribute{a, AttributeId("node.type"), AttributeValue(item_type)},
       true, "attribute is read-only: AttributeId(\"node.type\")"},
      {"set on a missing node", SceneCommand::SetAttribute{missing, count_id, AttributeValue(std::int32_t{1})}, true,
       "missing scene node: NodeId(99)"},
      {"add to a float", SceneCommand::AddInt{a, ratio_id, 1}, true,
       "attribute AttributeId(\"test.ratio\") expects Float, received Int"},
      {"add to an undeclared attribute", SceneCommand::AddInt{a, AttributeId("test.nothing"), 1}, true,
       "unknown attribute: AttributeId(\"test.nothing\")"},
      {"add on a missing node", SceneCommand::AddInt{missing, count_id, 1}, true, "missing scene node: NodeId(99)"},
      {"typed node under a missing parent", SceneCommand::AddTypedNode{missing, item_type, {}}, true,
       "missing scene node: NodeId(99)"},
      {"serialized child under a missing parent", SceneCommand::AddSerializedChild{missing, item()}, true,
       "missing scene node: NodeId(99)"},
      {"reparent a missing node", SceneCommand::Reparent{missing, a, 0}, true, "missing scene node: NodeId(99)"},
      {"reparent under itself", SceneCommand::Reparent{a, a, 0}, true,
       "reparenting node NodeId(2) would invalidate the scene tree"},
      {"remove the root", SceneCommand::RemoveSubtree{scene.root()}, true, "cannot remove scene root"},
      {"remove a missing node", SceneCommand::RemoveSubtree{missing}, true, "missing scene node: NodeId(99)"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh runtime, but all share one scene, so a refused command that still
    // changed something could upset the rows after it.
    SceneRuntime runtime;
    // The version is taken just before the command, because a refusal must not count as a change
    // of content.
    const std::uint64_t content = scene.content_version();
    auto outcome = apply_command_inner(scene, c.with_registry ? &registry : nullptr, c.command, runtime);
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error().message(), c.message) << c.name;
    EXPECT_EQ(scene.content_version(), content) << c.name;
  }
}

TEST(SceneCommands, AttributeErrorsKeepTheirVariant) {
  Scene scene;
  SceneRuntime runtime;
  const NodeId a = add_item(scene, scene.root());
  // The node exists but its name is not an integer, so the failure comes from the attribute.
  auto wrong_kind = apply_command_inner(scene, nullptr, SceneCommand::AddInt{a, AttributeId("node.name"), 1}, runtime);
  ASSERT_FALSE(wrong_kind);
  EXPECT_TRUE(wrong_kind.error().is<CommandError::Attribute>());
  // Here the node itself is missing, and the same kind of call must give the scene variant, so
  // callers can tell the two apart without reading the text.
  auto missing = apply_command_inner(scene, nullptr, SceneCommand::SetHidden{NodeId{9}, true}, runtime);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<CommandError::Scene>());
}

TEST(SceneCommands, AddIntWrapsAndReplacesValuesOfOtherKinds) {
  Scene scene;
  SceneRuntime runtime;
  const NodeId a = add_item(scene, scene.root());
  set(scene, a, count_id, AttributeValue(std::int32_t{INT32_MAX}));
  // INT32_MAX + 1 must wrap to INT32_MIN and not fail or stop at the limit.
  ASSERT_TRUE(apply_command_inner(scene, nullptr, SceneCommand::AddInt{a, count_id, 1}, runtime));
  EXPECT_EQ(scene.node(a)->attr_int(count_id, 0), INT32_MIN);
  // Wrapping works downwards too: from INT32_MIN, one step back gives INT32_MAX and two more give
  // INT32_MAX - 2.
  ASSERT_TRUE(apply_command_inner(scene, nullptr, SceneCommand::AddInt{a, count_id, -3}, runtime));
  EXPECT_EQ(scene.node(a)->attr_int(count_id, 0), INT32_MAX - 2);

  // node.layer is stored only once set; a missing layer reads as Int 0.
  ASSERT_TRUE(apply_command_inner(scene, nullptr, SceneCommand::AddInt{a, AttributeId("node.layer"), 4}, runtime));
  // The missing layer counts as 0, so adding 4 gives 4 rather than an error.
  EXPECT_EQ(scene.node(a)->layer(), 4);
}

TEST(SceneCommands, AddedNodesAndRetypedNodes) {
  TypeRegistry registry = registry_with();
  Scene scene;
  SceneRuntime runtime;
  // Ids follow the order of creation: the typed node gets 2, the loaded child 3, and its own inner
  // child 4, as a parent is added before its children.
  auto added = apply_commands(
      scene, &registry,
      {SceneCommand::AddTypedNode{scene.root(), item_type, item_specs()},
       SceneCommand::AddSerializedChild{scene.root(), item("loaded", {item("inner")})}},
      runtime);
  ASSERT_TRUE(added) << added.error().message();
  const SceneNode& typed = *scene.node(NodeId{2});
  EXPECT_EQ(typed.node_type(), item_type);
  // The command carries no position or bounds. The position stays at the default, but the bounds
  // end up as 8 by 3 by 1, unlike those of the serialized child, which keep the default box.
  EXPECT_EQ(typed.local_position(), Vec3i{});
  EXPECT_EQ(typed.bounds(), (Box3i{{0, 0, 0}, {8, 3, 1}}));
  // The fallback of 0 differs from the expected 0.5, so the value must come from the specs passed
  // with the command.
  EXPECT_EQ(typed.attr_float(ratio_id, 0.0f), 0.5f);
  EXPECT_EQ(scene.find_by_name("loaded"), NodeId{3});
  EXPECT_EQ(scene.find_by_name("inner"), NodeId{4});
  EXPECT_EQ(scene.node(NodeId{3})->bounds(), Box3i{});

  // Retyping takes the registered specs and forgets the built layout kinds.
  ASSERT_TRUE(apply_layout(scene, registry, Box3i{{0, 0, 0}, {80, 24, 1}}));
  ASSERT_NE(scene.layout_kinds_revision(), UINT64_MAX);
  // This node starts without the item attributes, so the label read after retyping can only come
  // from the registered specs.
  const NodeId plain = scene.add_node(scene.root(), {}, {}).value();
  ASSERT_TRUE(apply_command_inner(scene, &registry, SceneCommand::SetNodeType{plain, item_type}, runtime));
  EXPECT_EQ(scene.node(plain)->node_type(), item_type);
  EXPECT_EQ(scene.node(plain)->attr_string(label_id, ""), "none");
  // UINT64_MAX marks the kinds as not built. A retyped node may be laid out in another way, so
  // what was built for the old type cannot be kept.
  EXPECT_EQ(scene.layout_kinds_revision(), UINT64_MAX);
}

TEST(SceneCommands, SetHiddenCountsOnlyAChange) {
  Scene scene;
  SceneRuntime runtime;
  const NodeId a = add_item(scene, scene.root());
  // Both versions are read after the node was added, so only the two hide commands count.
  const std::uint64_t content = scene.content_version();
  const std::uint64_t version = scene.node(a)->version();
  // A new node is already visible, so this command succeeds without changing anything.
  ASSERT_TRUE(apply_command_inner(scene, nullptr, SceneCommand::SetHidden{a, false}, runtime));
  EXPECT_EQ(scene.content_version(), content);
  ASSERT_TRUE(apply_command_inner(scene, nullptr, SceneCommand::SetHidden{a, true}, runtime));
  EXPECT_TRUE(scene.node(a)->hidden());
  EXPECT_EQ(scene.content_version(), content + 1);
  // The node version is checked only here, but the single step covers both calls: had the first
  // one counted as well, it would be up by two.
  EXPECT_EQ(scene.node(a)->version(), version + 1);
}

TEST(SceneCommands, MovingAChildOfALaidOutParentRequestsLayout) {
  TypeRegistry registry = registry_with();
  Scene scene;
  SceneRuntime runtime;
  const NodeId row = scene.add_typed_node(scene.root(), NodeTypeId("layout.row"), {}, {}, {}).value();
  const NodeId in_row = add_item(scene, row);
  const NodeId plain = add_item(scene, scene.root());
  // This layout settles the tree and leaves no request open, so each request seen below must come
  // from a move.
  ASSERT_TRUE(apply_layout(scene, registry, Box3i{{0, 0, 0}, {80, 24, 1}}));
  ASSERT_FALSE(scene.layout_requested());

  // The move goes through a plain attribute write, so the request for layout has to follow from
  // the attribute and the parent, not from a special command.
  const auto move = [&](NodeId id, Vec3i to) {
    return apply_command_inner(scene, &registry,
                               SceneCommand::SetAttribute{id, AttributeId("node.local_position"), AttributeValue(to)},
                               runtime);
  };
  // The root does not lay out its children, so a new position for this node stands as it is.
  ASSERT_TRUE(move(plain, {3, 3, 0}));
  EXPECT_FALSE(scene.layout_requested());
  // Writing the position the row gave it is no change, and must not start another layout.
  ASSERT_TRUE(move(in_row, scene.node(in_row)->local_position()));  // no change
  EXPECT_FALSE(scene.layout_requested());
  // The row decides where its children stand, so a position set from outside has to be followed by
  // a new layout.
  ASSERT_TRUE(move(in_row, {3, 3, 0}));
  EXPECT_TRUE(scene.layout_requested());
}

// --- dispatch ---

struct HookCall {
  std::string hook;
  NodeId node;
  EventId event;
  // Equality over all three members lets a whole log be compared at once, including the order of
  // the calls.
  friend bool operator==(const HookCall&, const HookCall&) = default;
};
// The hooks are free functions and leave their traces here. The log lives as long as the program,
// so each dispatch test clears it first.
std::vector<HookCall> hook_calls;
std::uint32_t seen_layer_weight = 0;

// Each hook answers with one AddInt on its node; a node labelled "stop"
// handles the event.
EventResponse answer(const char* hook, const SceneNode& node, const SceneEvent& event) {
  // The call is logged before the answer is made, with the node and event the hook was given, so
  // the log shows who was asked even if the command is not looked at.
  hook_calls.push_back({hook, node.id(), event.id});
  // The first part is the list of commands and the second the handled flag. Items start with the
  // label "none", so they let the event pass until a test sets "stop".
  return {{SceneCommand::AddInt{node.id(), count_id, 1}}, node.attr_string(label_id, "") == "stop"};
}
EventResponse plain_hook(const SceneNode& node, const SceneEvent& event) { return answer("plain", node, event); }
EventResponse scene_hook(const Scene&, const SceneNode& node, const SceneEvent& event) {
  return answer("scene", node, event);
}
EventResponse context_hook(const SceneNode& node, const SceneEvent& event,
                           const qartore::renderer::RenderContext& context) {
  // The weight is kept so that the test can compare it with the one in the registry's context.
  seen_layer_weight = context.layer_weight;
  return answer("context", node, event);
}

const NodeTypeId plain_type{"test.plain"};
const NodeTypeId both_type{"test.both"};
const NodeTypeId context_type{"test.context"};

// Two of the types carry a plain hook next to a more specific one. If dispatch chose wrongly or
// called both, "plain" would appear in the log for their nodes.
TypeRegistry hook_registry() {
  auto plain = item_registration(plain_type);
  plain.event_handler = plain_hook;
  auto both = item_registration(both_type);
  both.scene_event_handler = scene_hook;
  both.event_handler = plain_hook;
  auto context = item_registration(context_type);
  context.context_event_handler = context_hook;
  context.event_handler = plain_hook;
  return registry_with(std::move(plain), std::move(both), std::move(context));
}

TEST(SceneDispatch, WalksUpSkippingHiddenAndHooklessNodesUntilHandled) {
  hook_calls.clear();
  TypeRegistry registry = hook_registry();
  Scene scene;
  // root <- stopper <- above <- hidden <- deck <- stranger <- both <- target
  const NodeId stopper = add_item(scene, scene.root(), plain_type);
  set(scene, stopper, label_id, AttributeValue::string("stop"));
  const NodeId above = add_item(scene, stopper, context_type);
  const NodeId hidden = add_item(scene, above, plain_type);
  // Hiding takes only the node's own hook out of the walk. Nodes above it are still asked, and so
  // are those below it.
  scene.node_mut(hidden)->set_hidden(true);
  const NodeId deck = add_item(scene, hidden, plain_type);
  // The second way of being hidden has to skip a node just as the first does.
  scene.node_mut(deck)->set_deck_hidden(true);
  // An unregistered type is passed over in dispatch and is no error, unlike in a composite sync.
  const NodeId stranger = scene.add_typed_node(deck, NodeTypeId("test.unregistered"), {}, {}, {}).value();
  const NodeId both = add_item(scene, stranger, both_type);
  // The target's own type has no hook, so the first answer comes from its parent.
  const NodeId target = add_item(scene, both);

  auto outcome = dispatch_registered_event(scene, registry, message_event(target, 7));
  ASSERT_TRUE(outcome) << outcome.error().message();
  // The path runs from the target to the root and names every node on the way, including those
  // that were skipped and the root above the node that handled the event.
  EXPECT_EQ(outcome->path, (std::vector<NodeId>{target, both, stranger, deck, hidden, above, stopper, scene.root()}));
  EXPECT_TRUE(outcome->handled);
  // The scene hook alone answers for `both`; the context hook is preferred
  // over the plain one and gets the registry's context.
  EXPECT_EQ(hook_calls, (std::vector<HookCall>{{"scene", both, EventId{7}},
                                               {"context", above, EventId{7}},
                                               {"plain", stopper, EventId{7}}}));
  EXPECT_EQ(seen_layer_weight, registry.context_pair().layer_weight);
  // Commands are gathered in the order the hooks answered. The one from the handling hook is kept
  // as well; handling only stops the walk after it.
  EXPECT_EQ(outcome->commands, (std::vector<SceneCommand>{SceneCommand::AddInt{both, count_id, 1},
                                                          SceneCommand::AddInt{above, count_id, 1},
                                                          SceneCommand::AddInt{stopper, count_id, 1}}));
  // Dispatch applies nothing.
  EXPECT_EQ(scene.node(both)->attr_int(count_id, 0), 0);
}

TEST(SceneDispatch, UnhandledEventReachesTheRootAndAMissingTargetFails) {
  hook_calls.clear();
  TypeRegistry registry = hook_registry();
  Scene scene;
  const NodeId a = add_item(scene, scene.root(), plain_type);
  const NodeId b = add_item(scene, a, plain_type);
  auto outcome = dispatch_registered_event(scene, registry, message_event(b));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->handled);
  // Both nodes still have the label "none", so each adds its command and lets the event go on
  // until the root is passed.
  EXPECT_EQ(outcome->commands.size(), 2u);
  EXPECT_EQ(hook_calls.size(), 2u);

  // The target is looked up before anything else can happen, so a missing one is an error and not
  // an empty path.
  auto missing = dispatch_registered_event(scene, registry, message_event(NodeId{50}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "missing scene node: NodeId(50)");
}

// --- composites ---

std::vector<NodeId> synced;
const NodeTypeId composite_type{"test.composite"};
const NodeTypeId failing_type{"test.failing"};

// Makes sure the composite has one internal part, itself a composite; removes
// the node its test.link names.
SceneResult<void> composite_hook(Scene& scene, NodeId id, const TypeRegistry&) {
  // The id is noted first, so a visit shows up even if the hook fails later on.
  synced.push_back(id);
  const SceneNode& node = *scene.node(id);
  // The link text is copied out of the node, and the node reference is not used again once the
  // scene starts to change.
  const std::string link = node.attr_name(link_id);
  // An empty link, or a name that no node has, removes nothing; the hook then goes on to its own
  // part.
  if (const auto victim = link.empty() ? std::nullopt : scene.find_by_name(link)) {
    if (auto removed = scene.remove_node_subtree(*victim); !removed) return removed;
  }
  // Looking for the part before adding one is what keeps repeated syncs from piling up parts under
  // the same node.
  const auto part = internal_child(scene, id, [](const SceneNode& child) { return child.node_type() == composite_type; });
  if (!part) {
    // The part has the composite type itself, so a later sync visits it and gives it a part of its
    // own.
    auto added = scene.add_internal_typed_node(id, composite_type, {}, {}, item_specs());
    if (!added) return std::unexpected(added.error());
  }
  return {};
}
SceneResult<void> failing_hook(Scene&, NodeId id, const TypeRegistry&) {
  // Noting the id before failing lets the test count how far the sync got.
  synced.push_back(id);
  return scene_fail(SceneError{SceneError::InvalidContent{"sync failed"}});
}

TypeRegistry composite_registry() {
  auto composite = item_registration(composite_type);
  composite.composite_sync = composite_hook;
  auto failing = item_registration(failing_type);
  failing.composite_sync = failing_hook;
  return registry_with(std::move(composite), std::move(failing));
}

TEST(SceneComposites, SyncVisitsASnapshotInIdOrder) {
  synced.clear();
  TypeRegistry registry = composite_registry();
  Scene scene;
  const NodeId first = add_item(scene, scene.root(), composite_type);
  const NodeId second = add_item(scene, scene.root(), composite_type);

  ASSERT_TRUE(sync_composites(scene, registry));
  // Both hooks add a composite during this sync, but the ids to visit were fixed before the first
  // hook ran. Otherwise each new part would add another and the sync would not end.
  EXPECT_EQ(synced, (std::vector<NodeId>{first, second}));  // the new parts wait
  // The five are the root, the two composites and one part for each.
  ASSERT_EQ(scene.nodes().size(), 5u);
  synced.clear();
  ASSERT_TRUE(sync_composites(scene, registry));
  EXPECT_EQ(synced, (std::vector<NodeId>{first, second, NodeId{4}, NodeId{5}}));
  // Only nodes 4 and 5 lacked a part, so two nodes are added to the five. Without the lookup in
  // the hook there would be nine.
  EXPECT_EQ(scene.nodes().size(), 7u);  // the first two found their parts

  // A node removed by an earlier hook is skipped when its turn comes.
  synced.clear();
  set(scene, second, AttributeId("node.name"), AttributeValue::string("victim"));
  set(scene, first, link_id, AttributeValue::node_name("victim"));
  // The first hook removes the second composite with all its parts while their ids are still in
  // the snapshot, so each id has to be looked up again before its hook is called.
  ASSERT_TRUE(sync_composites(scene, registry));
  EXPECT_EQ(synced.front(), first);
  EXPECT_EQ(std::ranges::count(synced, second), 0);
}

TEST(SceneComposites, SyncStopsAtAnUnregisteredTypeOrAFailingHook) {
  synced.clear();
  TypeRegistry registry = composite_registry();
  Scene scene;
  // The failing node is added first and so has the lower id. One entry in the list then shows that
  // the composite after it was not visited.
  add_item(scene, scene.root(), failing_type);
  add_item(scene, scene.root(), composite_type);
  auto failed = sync_composites(scene, registry);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "sync failed");
  EXPECT_EQ(synced.size(), 1u);

  Scene stranger;
  // The scene itself accepts a type it does not know; it is the sync that refuses it, since it has
  // to look up each node's registration.
  stranger.add_typed_node(stranger.root(), NodeTypeId("test.unregistered"), {}, {}, {}).value();
  EXPECT_EQ(sync_composites(stranger, registry).error().message(),
            "unregistered node type: NodeTypeId(\"test.unregistered\")");
}

TEST(SceneComposites, InternalChildFindsOnlyInternalMatches) {
  Scene scene;
  const NodeId parent = add_item(scene, scene.root());
  const NodeId authored = add_item(scene, parent);
  // This internal child has another type, so it must be passed over when an item is wanted.
  const NodeId wrong = scene.add_internal_typed_node(parent, NodeTypeId("scene.node"), {}, {}, {}).value();
  const NodeId part = scene.add_internal_typed_node(parent, item_type, {}, {}, item_specs()).value();
  const NodeId later = scene.add_internal_typed_node(parent, item_type, {}, {}, item_specs()).value();
  const auto is_item = [](const SceneNode& child) { return child.node_type() == item_type; };

  // The authored child matches the test and was added first, but it is not internal. Of the two
  // internal items the earlier one is returned.
  EXPECT_EQ(internal_child(scene, parent, is_item), part);
  EXPECT_NE(internal_child(scene, parent, is_item), authored);
  // With a test that accepts everything, the first internal child is found, and the authored one
  // is still left out.
  EXPECT_EQ(internal_child(scene, parent, [](const SceneNode&) { return true; }), wrong);
  EXPECT_EQ(internal_child(scene, part, is_item), std::nullopt);
  // A missing parent gives no result, just like a parent without children, so callers cannot tell
  // the two apart by this call.
  EXPECT_EQ(internal_child(scene, NodeId{99}, is_item), std::nullopt);
  ASSERT_TRUE(scene.remove_node_subtree(part));
  // Once the first match is gone the next one takes its place, so the answer follows the current
  // children and is not remembered.
  EXPECT_EQ(internal_child(scene, parent, is_item), later);
}

}  // namespace
