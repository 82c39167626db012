/*
 * Tests the editable document: how commands change its scene, how the history takes them back, and
 * how the selection and the dirty flag follow. A command that succeeds leaves a step on the undo
 * stack, either a patch of one node's values or a whole copy of the scene. Undoing a whole copy
 * rebuilds the scene and can give nodes new ids, so the tests look nodes up again by name after an
 * undo, and the document carries its selection across by name and child path. The dirty flag tells
 * whether the document differs from the saved one, so it can clear again through undo or redo.
 * Transactions gather several commands into one step, and instances are expanded again from their
 * library templates when an edit affects them. The fixture supplies the registry, the store and
 * the folders that hold the scene files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/instance.hpp"
#include "qartore/scene/serialization.hpp"

using namespace editor_test;
using qarto::editor::EditorDocumentError;
using qarto::editor::NodeIdentity;
using qartore::scene::SceneCommand;
using qartore::scene::SceneRuntime;

namespace {

// Builds the plain value edit used throughout. The size is stored as a 32-bit integer, the type
// size_of() reads back.
SceneCommand set_size(NodeId node, std::int32_t size) {
  return SceneCommand::SetAttribute{node, box_size, AttributeValue(size)};
}

// Gives -1 when the node stores no size or stores one of another type, which keeps that case apart
// from a stored 0. The node must exist.
std::int32_t size_of(const EditorDocument& document, NodeId node) {
  const auto* stored = document.scene.node(node)->stored_attribute(box_size);
  return stored && stored->get_if<std::int32_t>() ? *stored->get_if<std::int32_t>() : -1;
}

// The names of the generated copy under an instance node.
std::vector<std::string> expansion_of(const EditorDocument& document, NodeId instance_node) {
  std::vector<std::string> names;
  // Looks at direct children alone: a copy of snake gives one name, without the snake.head inside
  // it.
  for (const NodeId child : document.scene.node(instance_node)->children()) {
    const auto* node = document.scene.node(child);
    // Generated nodes are marked internal, which tells them from children written in the document.
    if (node && node->internal()) names.push_back(qartore::scene::node_name(*node));
  }
  return names;
}

using DocumentChanges = DocumentTest;

}  // namespace

TEST_F(DocumentChanges, AFreshDocumentIsCleanWithNothingToUndo) {
  EditorDocument document = open();
  EXPECT_FALSE(document.dirty);
  EXPECT_TRUE(document.selection.empty());
  EXPECT_EQ(document.primary_selection, std::nullopt);
  EXPECT_EQ(document.asset_path, "scenes/doc.json");
  EXPECT_EQ(document.reload_source, "scenes/doc.json");
  // The saved scene is the state later edits are measured against, so it has to match the file as
  // opened.
  EXPECT_EQ(document.saved_scene, sample_document());
  // An empty history is no error: undo and redo answer false, meaning nothing was done.
  EXPECT_EQ(document.undo(registry), false);
  EXPECT_EQ(document.redo(registry), false);
  // The instance is expanded from its library template.
  EXPECT_EQ(expansion_of(document, find(document, "enemy")), (std::vector<std::string>{"enemy"}));
}

TEST_F(DocumentChanges, UndoRestoresTheValueAndTheSelectionByIdentity) {
  EditorDocument document = open();
  const NodeId start = find(document, "start");
  // The last child of main has no name, so it can be found again by its path alone, while start is
  // found by its name.
  const NodeId unnamed = document.scene.node(find(document, "main"))->children().back();
  // The order counts: the last node given becomes the primary selection, here start.
  document.set_selection({unnamed, start});
  SceneRuntime events;
  ASSERT_TRUE(document.apply_command(set_size(start, 5), events));
  EXPECT_TRUE(document.dirty);
  EXPECT_EQ(size_of(document, start), 5);

  ASSERT_EQ(document.undo(registry), true);
  EXPECT_FALSE(document.dirty) << "the restored document equals the saved one";
  // The id is looked up again and not reused, so the checks hold whether or not the undo rebuilt
  // the scene.
  const NodeId start_again = find(document, "start");
  EXPECT_EQ(size_of(document, start_again), 0);
  // Found again by name and by path in the new scene.
  EXPECT_EQ(document.selection,
            (std::vector<NodeId>{document.scene.node(find(document, "main"))->children().back(), start_again}));
  EXPECT_EQ(document.primary_selection, start_again);

  ASSERT_EQ(document.redo(registry), true);
  EXPECT_TRUE(document.dirty);
  EXPECT_EQ(size_of(document, find(document, "start")), 5);
  // A redo puts the step back on the undo stack with its label. A command applied outside a
  // transaction is labelled "scene edit".
  EXPECT_EQ(document.history.undo_stack.back().label, "scene edit");
}

// A file may spell out values at their defaults, which the writer leaves
// off: undoing back to it is still the document as opened.
TEST_F(DocumentChanges, UndoingEveryEditOfAFileWithDefaultsSpelledOutLeavesItClean) {
  SerializedScene spelled = sample_document();
  // The path {0, 0} leads to start, the first child of main. Its size 0 and scale 1 are the
  // defaults that a rewritten file would omit.
  SerializedNode& start = spelled.root.children.at(0).children.at(0);
  start.set(box_size, AttributeValue(std::int32_t{0}));
  start.set(box_scale, AttributeValue(1.0f));
  EditorDocument document = open(spelled);
  EXPECT_FALSE(document.dirty);
  SceneRuntime events;
  ASSERT_TRUE(document.apply_command(set_size(find(document, "start"), 5), events));
  // The second edit goes through a transaction, so the two undos below cover both ways of
  // recording a step.
  ASSERT_TRUE(document.begin_transaction());
  ASSERT_TRUE(document.apply_transaction_command(registry, set_size(find(document, "twin"), 7)));
  ASSERT_EQ(document.commit_transaction(registry), true);
  EXPECT_TRUE(document.dirty);
  ASSERT_EQ(document.undo(registry), true);
  ASSERT_EQ(document.undo(registry), true);
  EXPECT_FALSE(document.dirty);
  // One redo brings back the size 5 on start, which is enough to differ from the opened file.
  ASSERT_EQ(document.redo(registry), true);
  EXPECT_TRUE(document.dirty);
}

TEST_F(DocumentChanges, TwoNodesOfOneNameResolveToTheLowestId) {
  EditorDocument document = open();
  const auto& children = document.scene.node(find(document, "main"))->children();
  // The ids are copied out while the reference to the children is still good. The rebuild further
  // down replaces the nodes it refers to.
  const NodeId first_twin = children[2];
  const NodeId second_twin = children[3];
  const NodeId unnamed = children[4];
  document.set_selection({first_twin, second_twin});
  SceneRuntime events;
  // A patched step rebuilds nothing: the selection stays as it was.
  ASSERT_TRUE(document.apply_command(set_size(second_twin, 3), events));
  ASSERT_EQ(document.undo(registry), true);
  EXPECT_EQ(document.selection, (std::vector<NodeId>{first_twin, second_twin}));
  // A rebuild finds both by their name.
  ASSERT_TRUE(document.apply_command_with_registry(SceneCommand::RemoveSubtree{unnamed}, registry, events));
  // Removing a node is a structural edit, so this undo rebuilds the scene, unlike the undo of the
  // size before it.
  ASSERT_EQ(document.undo(registry), true);
  const NodeId lowest = *document.scene.find_by_name("twin");
  // The name is tried before the path, so the second twin also resolves to the first: the
  // selection keeps two entries, both for the same node.
  EXPECT_EQ(document.selection, (std::vector<NodeId>{lowest, lowest}));
}

TEST_F(DocumentChanges, IdentitiesAreChildPathsAndNames) {
  EditorDocument document = open();
  const NodeId unnamed = document.scene.node(find(document, "main"))->children().back();
  // The root is the empty path with no name, which is why an empty identity resolves to it at the
  // end of this test.
  EXPECT_EQ(document.identity_for(document.scene.root()), (NodeIdentity{{}, std::nullopt}));
  // Paths count children from 0 starting below the root: {0, 4} is the fifth child of main, the
  // first page.
  EXPECT_EQ(document.identity_for(unnamed), (NodeIdentity{{0, 4}, std::nullopt}));
  // The path runs through the library at {1} and snake at {1, 0} to the head at {1, 0, 0}.
  EXPECT_EQ(document.identity_for(find(document, "snake.head")), (NodeIdentity{{1, 0, 0}, "snake.head"}));
  EXPECT_EQ(document.identity_for(NodeId{999}), std::nullopt);
  EXPECT_EQ(document.resolve_identity(NodeIdentity{{0, 4}, std::nullopt}), unnamed);
  // The name is enough even when the path leads nowhere, as after nodes have been moved about.
  EXPECT_EQ(document.resolve_identity(NodeIdentity{{9, 9}, "start"}), find(document, "start"));
  // Neither the name nor the path matches, so there is no node and no nearest guess.
  EXPECT_EQ(document.resolve_identity(NodeIdentity{{0, 9}, "gone"}), std::nullopt);
  EXPECT_EQ(document.resolve_identity(NodeIdentity{}), document.scene.root());
}

TEST_F(DocumentChanges, SelectionOperations) {
  EditorDocument document = open();
  const NodeId a{2}, b{3}, c{4};
  document.select_node(a);
  EXPECT_EQ(document.selection, std::vector<NodeId>{a});
  // The selection grows to {a, b}, then {a, b, c}, and the second toggle of b takes it out from
  // the middle, leaving {a, c}. The primary stays the last entry, c.
  document.toggle_in_selection(b);
  document.toggle_in_selection(c);
  document.toggle_in_selection(b);
  EXPECT_EQ(document.selection, (std::vector<NodeId>{a, c}));
  EXPECT_EQ(document.primary_selection, c);
  EXPECT_TRUE(document.is_selected(a));
  EXPECT_FALSE(document.is_selected(b));
  // Selecting nothing clears the list and the primary together.
  document.select_node(std::nullopt);
  EXPECT_TRUE(document.selection.empty());
  EXPECT_EQ(document.primary_selection, std::nullopt);
}

TEST_F(DocumentChanges, ARemovedSelectedNodeStaysSelectedUntilARebuild) {
  EditorDocument document = open();
  const NodeId start = find(document, "start");
  document.select_node(start);
  SceneRuntime events;
  ASSERT_TRUE(document.apply_command(SceneCommand::RemoveSubtree{start}, events));
  // The selection holds ids and is not pruned when a node is removed, so code that reads it must
  // cope with an id that has no node. The label does so by saying "missing" and the id.
  EXPECT_EQ(document.selection, std::vector<NodeId>{start});
  EXPECT_EQ(document.primary_selection, start);
  EXPECT_EQ(document.node_label(start), "missing " + std::to_string(start.value));
  // The identity is taken from the scene as it is just before the undo, where start no longer
  // exists. The node comes back, but its place in the selection does not.
  ASSERT_EQ(document.undo(registry), true);
  EXPECT_TRUE(document.scene.find_by_name("start"));
  EXPECT_TRUE(document.selection.empty()) << "a node that is gone has no identity";
}

TEST_F(DocumentChanges, AFailedCommandRecordsNothingAndChangesNothing) {
  EditorDocument document = open();
  SceneRuntime events;
  // No node has the id 999, so the command fails before it changes anything.
  const auto missing = document.apply_command(set_size(NodeId{999}, 1), events);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<EditorDocumentError::Command>());
  // Adding a serialized subtree needs the type registry to build its nodes, and apply_command has
  // none to give it. Such commands go through apply_command_with_registry.
  const auto needs_registry =
      document.apply_command(SceneCommand::AddSerializedChild{document.scene.root(), box("late")}, events);
  ASSERT_FALSE(needs_registry);
  EXPECT_EQ(needs_registry.error().get_if<EditorDocumentError::Command>()->error.message(),
            "command requires a type registry");

  // A subtree that fails half-way (its second child's type is unknown) is
  // taken out again.
  const SerializedNode half = box("half", {box("fine"), named(NodeTypeId("test.unknown"), "bad")});
  const auto partial = document.apply_command_with_registry(
      SceneCommand::AddSerializedChild{find(document, "main"), half}, registry, events);
  ASSERT_FALSE(partial);
  // Comparing the whole scene also catches a leftover "fine", which a search for "half" would
  // miss.
  EXPECT_EQ(qartore::scene::to_serialized(document.scene).value(), sample_document());
  EXPECT_EQ(document.scene.find_by_name("half"), std::nullopt);
  // A failed command must leave no step behind, or the next undo would appear to do nothing.
  EXPECT_TRUE(document.history.undo_stack.empty());
  EXPECT_FALSE(document.dirty);
}

TEST_F(DocumentChanges, AHundredAndOneStepsUndoAHundredTimes) {
  EditorDocument document = open();
  const NodeId start = find(document, "start");
  SceneRuntime events;
  // The history holds 100 steps. The 101st edit pushes out the oldest, the one from the opened
  // document to size 1.
  for (int i = 1; i <= 101; ++i) ASSERT_TRUE(document.apply_command(set_size(start, i), events));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(document.undo(registry), true) << i;
  EXPECT_EQ(document.undo(registry), false);
  // A hundred undos lead from 101 back to 1. The opened state is out of reach, so the document
  // stays dirty.
  EXPECT_EQ(size_of(document, find(document, "start")), 1);
  EXPECT_TRUE(document.dirty);
}

// Edits of one node's values are recorded as patches of that node, the
// rest as whole copies; undo and redo across both kinds give back exactly
// each document, and the saved one is clean again.
TEST_F(DocumentChanges, PatchedAndWholeStepsUndoAndRedoExactly) {
  EditorDocument document = open();
  const auto serialized = [&] { return qartore::scene::to_serialized(document.scene).value(); };
  // Reads the newest step, so the undo stack must not be empty when this is called.
  const auto top_is_patch = [&] { return document.history.undo_stack.back().patch.has_value(); };
  const NodeId main = find(document, "main");
  const NodeId second_twin = document.scene.node(main)->children().at(3);
  SceneRuntime events;

  ASSERT_TRUE(document.apply_command(set_size(find(document, "start"), 5), events));
  EXPECT_TRUE(top_is_patch());
  // Saving after the first step puts the saved state in the middle of the history, so it can be
  // approached from both sides.
  document.set_writable_path(temp / "out.json");
  ASSERT_TRUE(document.save());
  const SerializedScene saved = serialized();
  ASSERT_TRUE(document.apply_command(SceneCommand::SetHidden{second_twin, true}, events));
  EXPECT_TRUE(top_is_patch());
  // This step separates the patches before it from those after it. Their paths refer to different
  // child lists, so undo has to go back through the steps strictly in order.
  ASSERT_TRUE(document.apply_command_with_registry(SceneCommand::RemoveSubtree{find(document, "start")}, registry,
                                                   events));
  EXPECT_FALSE(top_is_patch()) << "a structural edit keeps a whole copy";
  // The second "twin" after the removal shifted it: found by its path all the same.
  const NodeId twin_now = document.scene.node(main)->children().at(2);
  // The size becomes 9 and then 12, as two steps: edits of the same value are not merged.
  ASSERT_TRUE(document.apply_command(set_size(twin_now, 9), events));
  ASSERT_TRUE(document.apply_command(SceneCommand::AddInt{twin_now, box_size, 3}, events));
  EXPECT_TRUE(top_is_patch());
  // Renaming an instance changes what it expands to: a whole copy.
  ASSERT_TRUE(document.apply_command_with_registry(
      SceneCommand::SetAttribute{find(document, "enemy"), qartore::scene::attr_node_name(), AttributeValue::string("foe")},
      registry, events));
  EXPECT_FALSE(top_is_patch());
  // Six steps are recorded by now, five of them after the save.
  const SerializedScene last = serialized();

  for (int i = 0; i < 5; ++i) ASSERT_EQ(document.undo(registry), true) << i;
  EXPECT_EQ(serialized(), saved);
  EXPECT_FALSE(document.dirty) << "back at the saved state";
  ASSERT_EQ(document.undo(registry), true);
  // A freshly opened document serves as the reference for the state before the first edit.
  EXPECT_EQ(serialized(), *qartore::scene::to_serialized(open().scene));
  // The flag follows the distance from the saved state, not the number of edits left: going back
  // beyond the save is a change too.
  EXPECT_TRUE(document.dirty) << "past the saved state";
  ASSERT_EQ(document.redo(registry), true);
  EXPECT_FALSE(document.dirty);
  // Five redos cross both kinds of step again, up to the renamed instance.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(document.redo(registry), true) << i;
  EXPECT_EQ(serialized(), last);
  EXPECT_TRUE(document.dirty);

  // A patched undo leaves the scene's node ids as they are.
  ASSERT_EQ(document.undo(registry), true);
  // The id is taken after the undo of the rename, since that step is a whole copy and may renumber
  // the nodes. The next undo takes back the added 3, a patch.
  const NodeId kept = find(document, "snake.head");
  ASSERT_EQ(document.undo(registry), true);
  EXPECT_EQ(find(document, "snake.head"), kept);
  // Two of the six steps have been undone, which leaves four.
  EXPECT_EQ(document.history.undo_stack.size(), 4u);
}

TEST_F(DocumentChanges, AValueEditOfAnExpandedNodeKeepsAWholeCopy) {
  EditorDocument document = open();
  const NodeId enemy = find(document, "enemy");
  // The generated copy is the last child of its instance. Being internal, it has no place in the
  // written document and so no authored path, which a patch would need to find its node again.
  const NodeId part = document.scene.node(enemy)->children().back();
  ASSERT_TRUE(document.scene.node(part)->internal());
  EXPECT_EQ(qarto::editor::authored_path(document.scene, part), std::nullopt);
  const auto path = qarto::editor::authored_path(document.scene, find(document, "twin"));
  ASSERT_TRUE(path);
  // Two nodes are called twin. The lookup gives the first, the third child of main, hence {0, 2}.
  EXPECT_EQ(*path, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(qarto::editor::resolve_authored_path(document.scene, *path), find(document, "twin"));
  // The children of main end at index 4, so 9 has nothing to resolve to.
  EXPECT_EQ(qarto::editor::resolve_authored_path(document.scene, {0, 9}), std::nullopt);
}

TEST_F(DocumentChanges, Transactions) {
  EditorDocument document = open();
  const NodeId start = find(document, "start");
  document.select_node(start);
  // Committing or cancelling with no transaction open is harmless and answers false.
  EXPECT_EQ(document.commit_transaction(registry), false);
  EXPECT_EQ(document.cancel_transaction(registry), false);

  // A drag that returns to its start: nothing recorded, still clean.
  ASSERT_TRUE(document.begin_transaction());
  ASSERT_TRUE(document.apply_transaction_command(registry, set_size(start, 4)));
  // The flag rises during the transaction, before anything is committed.
  EXPECT_TRUE(document.dirty);
  ASSERT_TRUE(document.apply_transaction_command(registry, SceneCommand::SetAttribute{start, box_size, AttributeValue(std::int32_t{0})}));
  // The commit compares the scene with the snapshot from the beginning, not the number of
  // commands: 0 to 4 and back to 0 is no change. It still closes the transaction.
  EXPECT_EQ(document.commit_transaction(registry), false);
  EXPECT_FALSE(document.transaction);
  EXPECT_FALSE(document.dirty);
  EXPECT_TRUE(document.history.undo_stack.empty());
  EXPECT_EQ(document.selection, std::vector<NodeId>{find(document, "start")});

  // A second begin keeps the first snapshot; the commit records one step.
  ASSERT_TRUE(document.begin_transaction());
  ASSERT_TRUE(document.apply_transaction_command(registry, set_size(start, 4)));
  ASSERT_TRUE(document.begin_transaction());
  ASSERT_TRUE(document.apply_transaction_command(registry, set_size(start, 6)));
  // The snapshot still holds size 0. Had the second begin taken a new one, it would hold 4, and
  // undo would stop there.
  EXPECT_EQ(document.transaction->before, sample_document());
  EXPECT_EQ(document.commit_transaction(registry), true);
  EXPECT_TRUE(document.dirty);
  // The edits to 4 and 6 make up one step, so a single undo returns to 0.
  ASSERT_EQ(document.history.undo_stack.size(), 1u);
  EXPECT_EQ(document.history.undo_stack.back().label, "scene transaction");

  // A cancel puts the scene and the flag back.
  ASSERT_TRUE(document.undo(registry));
  EXPECT_FALSE(document.dirty);
  ASSERT_TRUE(document.begin_transaction());
  // The undo just above may have renumbered the nodes, so start is looked up again.
  ASSERT_TRUE(document.apply_transaction_command(registry, set_size(find(document, "start"), 9)));
  EXPECT_EQ(document.cancel_transaction(registry), true);
  EXPECT_FALSE(document.dirty);
  EXPECT_EQ(size_of(document, find(document, "start")), 0);

  // A failed command leaves the transaction open and `changed` as it was.
  ASSERT_TRUE(document.begin_transaction());
  // The failed command neither closes the transaction nor counts as a change, so the commit below
  // has nothing to record.
  EXPECT_FALSE(document.apply_transaction_command(registry, set_size(NodeId{999}, 1)));
  ASSERT_TRUE(document.transaction);
  EXPECT_FALSE(document.transaction->changed);
  EXPECT_EQ(document.commit_transaction(registry), false);

  // Without a transaction a command is a step of its own.
  ASSERT_TRUE(document.apply_transaction_command(registry, set_size(find(document, "start"), 2)));
  EXPECT_EQ(document.history.undo_stack.back().label, "scene edit");
}

// Renaming an instance expands it again under its new name; renaming a plain
// node outside library pages does not touch the expansions.
TEST_F(DocumentChanges, InstanceReexpansion) {
  EditorDocument document = open();
  SceneRuntime events;
  // This id is used to the end of the test. Edits going forward keep the ids of written nodes; it
  // is undoing a whole copy that may replace them.
  const NodeId enemy = find(document, "enemy");
  ASSERT_TRUE(document.apply_command_with_registry(SceneCommand::SetAttribute{enemy, name_id, AttributeValue::string("foe")},
                                                   registry, events));
  EXPECT_EQ(expansion_of(document, enemy), (std::vector<std::string>{"foe"}));

  // A template edit in the library reaches the instance's copy.
  ASSERT_TRUE(document.apply_command_with_registry(set_size(find(document, "snake"), 7), registry, events));
  // The copy is fetched after the template edit, because expanding again may replace the generated
  // children.
  const NodeId copy = document.scene.node(enemy)->children().back();
  EXPECT_EQ(size_of(document, copy), 7);

  // Inside a transaction the expansion waits for the commit.
  ASSERT_TRUE(document.begin_transaction());
  ASSERT_TRUE(document.apply_transaction_command(
      registry, SceneCommand::SetAttribute{enemy, name_id, AttributeValue::string("rival")}));
  // The instance already has its new name here, but its copy still has the old one. The flag below
  // records that the commit owes an expansion, which spares a drag from expanding at every move.
  EXPECT_EQ(expansion_of(document, enemy), (std::vector<std::string>{"foe"}));
  EXPECT_TRUE(document.transaction->needs_reexpand);
  ASSERT_EQ(document.commit_transaction(registry), true);
  EXPECT_EQ(expansion_of(document, enemy), (std::vector<std::string>{"rival"}));
}

TEST_F(DocumentChanges, ExpansionAffectedByEveryCommandKind) {
  EditorDocument document = open();
  const qartore::scene::Scene& scene = document.scene;
  const NodeId root = scene.root();
  const NodeId main = find(document, "main");
  const NodeId library = find(document, "library");
  const NodeId start = find(document, "start");
  const NodeId snake = find(document, "snake");
  const NodeId enemy = find(document, "enemy");
  const NodeTypeId instance_type("scene.instance");
  // Gives a node a string value under any attribute id; the cases use it for names.
  const auto set = [](NodeId node, const char* id) {
    return SceneCommand::SetAttribute{node, AttributeId(id), AttributeValue::string("x")};
  };
  struct Case {
    const char* what;
    SceneCommand command;
    bool affected;
  };
  // The commands are judged, not applied, so every case sees the same untouched scene and its ids
  // stay good. Two things make a command matter: an instance that is added, retyped, renamed,
  // moved to another parent or removed, also as part of a larger subtree, or a change inside a
  // library page. Changing the size of an instance matters to neither, which is why that case is
  // false.
  const Case cases[] = {
      {"add a plain node", SceneCommand::AddTypedNode{main, box_type, {}}, false},
      {"add an instance node", SceneCommand::AddTypedNode{main, instance_type, {}}, true},
      {"add into a library page", SceneCommand::AddTypedNode{snake, box_type, {}}, true},
      {"add a plain subtree", SceneCommand::AddSerializedChild{main, box("a", {box("b")})}, false},
      {"add a subtree holding an instance", SceneCommand::AddSerializedChild{main, box("a", {instance("i", "snake")})},
       true},
      {"add a subtree into a library", SceneCommand::AddSerializedChild{library, box("a")}, true},
      {"name a plain node", set(start, "node.name"), false},
      {"name an instance", set(enemy, "node.name"), true},
      {"size an instance", SceneCommand::SetAttribute{enemy, box_size, AttributeValue(std::int32_t{1})}, false},
      {"size a template", set_size(snake, 1), true},
      {"retype to an instance", SceneCommand::SetNodeType{start, instance_type}, true},
      {"retype an instance", SceneCommand::SetNodeType{enemy, box_type}, true},
      {"retype a plain node", SceneCommand::SetNodeType{start, box_type}, false},
      {"hide a plain node", SceneCommand::SetHidden{start, true}, false},
      {"hide a template", SceneCommand::SetHidden{snake, true}, true},
      {"add to an int", SceneCommand::AddInt{start, box_size, 1}, false},
      {"add to a template's int", SceneCommand::AddInt{find(document, "snake.head"), box_size, 1}, true},
      {"move", SceneCommand::Move{start, {1, 0, 0}}, false},
      {"move a template", SceneCommand::Move{snake, {1, 0, 0}}, true},
      {"reparent a plain node", SceneCommand::Reparent{start, root, 0}, false},
      {"reparent into a library", SceneCommand::Reparent{start, library, 0}, true},
      {"reparent out of a library", SceneCommand::Reparent{snake, main, 0}, true},
      {"reparent a page holding an instance", SceneCommand::Reparent{main, root, 1}, true},
      {"remove a plain node", SceneCommand::RemoveSubtree{start}, false},
      {"remove an instance's page", SceneCommand::RemoveSubtree{main}, true},
      {"remove a template", SceneCommand::RemoveSubtree{snake}, true},
      {"emit an event", SceneCommand::EmitEvent{qartore::scene::SceneEventKind::Text{"hi"}, start}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(qarto::editor::expansion_affected(scene, c.command), c.affected) << c.what;
  // An id without a node is answered with false and not treated as an error.
  EXPECT_FALSE(qarto::editor::node_in_library_page(scene, NodeId{999}));
  // The library page counts as inside itself, so adding directly to it is noticed. The root above
  // it does not.
  EXPECT_TRUE(qarto::editor::node_in_library_page(scene, library));
  EXPECT_FALSE(qarto::editor::node_in_library_page(scene, root));
}

TEST_F(DocumentChanges, ReloadReplacesAllButTheWritablePath) {
  EditorDocument document = open();
  document.set_writable_path(temp / "out.json");
  SceneRuntime events;
  // The edit and the selection give the reload something to discard: the file still has the old
  // size, since nothing was saved.
  ASSERT_TRUE(document.apply_command(set_size(find(document, "start"), 3), events));
  document.select_node(find(document, "start"));
  ASSERT_TRUE(document.reload(registry, store));
  EXPECT_FALSE(document.dirty);
  EXPECT_TRUE(document.selection.empty());
  EXPECT_TRUE(document.history.undo_stack.empty());
  EXPECT_EQ(document.writable_path, temp / "out.json");

  // A reload that fails keeps the document.
  std::filesystem::remove(folder / "scenes/doc.json");
  // The file is gone from the folder by now. The new edit makes the document dirty, so the flag
  // shows afterwards whether the failed reload left it alone.
  ASSERT_TRUE(document.apply_command(set_size(find(document, "start"), 3), events));
  const auto failed = document.reload(registry, store);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<EditorDocumentError::Asset>());
  EXPECT_TRUE(document.dirty);
  document.reload_source.reset();
  // The file is still missing, yet the error is now ReadOnly and not Asset: a document with no
  // source to reload from is turned away before the store is asked.
  EXPECT_EQ(document.reload(registry, store).error(), EditorDocumentError{EditorDocumentError::ReadOnly{}});
}

TEST_F(DocumentChanges, LoadFailures) {
  // Failures come in two kinds. A file that cannot be read is an Asset error, while one that reads
  // well but cannot be built into a scene is a Scene error.
  const auto missing = EditorDocument::load_asset(registry, store, qartore::assets::AssetPath::make("none.json").value());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<EditorDocumentError::Asset>()) << missing.error().debug();
  // The JSON is well formed and the root type is known. What fails is the child, whose type the
  // registry does not have.
  const SerializedScene unknown{SerializedNode(NodeTypeId("scene.root"), {}, {named(NodeTypeId("test.unknown"), "x")})};
  qarto::testing::write_file(folder / "bad.json", unknown.to_json_text().value());
  const auto bad = EditorDocument::load_asset(registry, store, qartore::assets::AssetPath::make("bad.json").value());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().is<EditorDocumentError::Scene>()) << bad.error().debug();
}
