// The editor's commands on the scene document: each command in the
// document states that matter, with the exact status line, and the tree
// edits they run (delete, add a child, add a page).
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::ChoiceTarget;
using qarto::editor::EditorCommand;
using qarto::editor::ModalRequest;

class EditorCommands : public ::testing::Test {
 protected:
  // A missing name is recorded as a failure and answered with id 0, so the test runs on and
  // reports its other checks too.
  NodeId doc(std::string_view name) {
    const auto id = app.document.scene.find_by_name(name);
    if (!id) ADD_FAILURE() << "no document node " << name;
    return id.value_or(NodeId{0});
  }
  // Separates a command that failed, which fails the test here, from one that ran and answered
  // false. In these tests true comes from Quit on an unchanged document. A refusal such as
  // "nothing to undo" is no failure: it only shows in the status line.
  bool run(EditorCommand command) {
    auto done = app.apply_editor_command(types, store, command);
    EXPECT_TRUE(done) << done.error().debug();
    return done.value_or(false);
  }
  std::size_t nodes() const { return app.document.scene.nodes().size(); }
  // Throws when no request is waiting or when it is not a choice, so a test that expects a picker
  // fails at once instead of reading something else.
  const qarto::editor::ChoicePickerRequest& pending_picker() {
    return std::get<ModalRequest::Choice>(app.pending_modal.value().value).picker;
  }

  // The order of these members matters: the store is built first because the editor is loaded from
  // it.
  TestStore store = pages_store();
  EditorApp app = load_editor(store);
  qartore::scene::TypeRegistry& types = editor_types();
};

TEST_F(EditorCommands, QuitAndReloadAskFirstWhenTheDocumentChanged) {
  EXPECT_TRUE(run(EditorCommand::Quit));
  EXPECT_FALSE(app.pending_modal);
  EXPECT_FALSE(run(EditorCommand::Reload));
  EXPECT_EQ(app.status, "reloaded scenes/doc.json");

  // The duplicate is there only to change the document; from here on Quit answers false and asks.
  app.document.select_node(doc("b"));
  EXPECT_FALSE(run(EditorCommand::Duplicate));
  EXPECT_FALSE(run(EditorCommand::Quit));
  EXPECT_EQ(app.status, "unsaved changes in scenes/doc.json");
  EXPECT_EQ(pending_picker().target, (ChoiceTarget{ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Quit{}}}));
  // The quit question is still waiting, and the reload question takes its place.
  EXPECT_FALSE(run(EditorCommand::Reload));
  EXPECT_EQ(pending_picker().target, (ChoiceTarget{ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Reload{}}}));
  EXPECT_EQ(pending_picker().options[0].label, "save and reload");
  EXPECT_TRUE(app.document.dirty) << "reload went ahead without asking";

  // A refused save still counts as a command that ran, so only the status tells.
  EXPECT_FALSE(run(EditorCommand::Save));
  EXPECT_EQ(app.status, "scenes/doc.json is read-only");
}

TEST_F(EditorCommands, UndoAndRedoKeepTheView) {
  EXPECT_FALSE(run(EditorCommand::Undo));
  EXPECT_EQ(app.status, "nothing to undo");
  EXPECT_FALSE(run(EditorCommand::Redo));
  EXPECT_EQ(app.status, "nothing to redo");

  // Page, collapsed rows and selection are set by hand to something other than the start, so an
  // undo that reset the view would show.
  app.active_page = doc("library");
  app.collapsed = {doc("group")};
  app.document.select_node(doc("b"));
  const auto before = nodes();
  run(EditorCommand::Delete);
  EXPECT_EQ(app.status, "removed 1 node(s)");
  EXPECT_EQ(nodes(), before - 1);
  // A key is put in by hand so that the check after the undo can see it being cleared.
  app.inspector_built_for = qarto::editor::InspectorKey{};
  run(EditorCommand::Undo);
  EXPECT_EQ(app.status, "undo");
  EXPECT_EQ(nodes(), before);
  EXPECT_EQ(app.active_page, doc("library"));
  EXPECT_EQ(app.collapsed, (std::unordered_set<NodeId>{doc("group")}));
  EXPECT_FALSE(app.inspector_built_for);
  run(EditorCommand::Redo);
  EXPECT_EQ(app.status, "redo");
  EXPECT_EQ(nodes(), before - 1);
}

TEST_F(EditorCommands, CutDeletesOnlyWhatItCopied) {
  // With nothing selected the copy fails first, and the delete after it must not run.
  const auto before = nodes();
  run(EditorCommand::Cut);
  EXPECT_EQ(app.status, "nothing to copy");
  EXPECT_EQ(nodes(), before);

  // "group" holds one child. The status counts the one subtree removed, while the document loses
  // two nodes; the paste brings both back.
  app.document.select_node(doc("group"));
  run(EditorCommand::Cut);
  EXPECT_EQ(app.status, "removed 1 node(s)");
  EXPECT_EQ(nodes(), before - 2);
  ASSERT_EQ(app.clipboard.size(), 1u);
  EXPECT_EQ(app.clipboard[0].children.size(), 1u);
  EXPECT_EQ(app.document.primary_selection, doc("main")) << "the parent of what was cut is selected";
  run(EditorCommand::Paste);
  EXPECT_EQ(app.status, "pasted");
  EXPECT_EQ(nodes(), before);
}

TEST_F(EditorCommands, DeleteSkipsTheRootAndWhatIsAlreadyGone) {
  // The root is skipped, "group" takes "a" with it, and "a" is then already gone and not counted.
  // With "b" that makes 2 in the status but 3 nodes fewer.
  app.document.set_selection({app.document.scene.root(), doc("group"), doc("a"), doc("b")});
  const auto before = nodes();
  run(EditorCommand::Delete);
  EXPECT_EQ(app.status, "removed 2 node(s)");
  EXPECT_EQ(nodes(), before - 3);
  EXPECT_EQ(app.document.selection, std::vector<NodeId>{doc("main")});

  // With the root alone nothing is removed, yet the selection is dropped, which leaves the next
  // delete with only the context target to go by.
  app.document.select_node(app.document.scene.root());
  run(EditorCommand::Delete);
  EXPECT_EQ(app.status, "cannot remove root");
  EXPECT_FALSE(app.document.primary_selection);

  // Deleting the active page through a context menu: the first page left takes its place.
  app.active_page = doc("main");
  app.context_target = doc("main");
  run(EditorCommand::Delete);
  // The active page is left empty rather than set to another one; active_page_node() then falls
  // back to the first page there is.
  EXPECT_FALSE(app.active_page);
  EXPECT_FALSE(app.context_target);
  EXPECT_EQ(app.active_page_node(), doc("library"));
}

TEST_F(EditorCommands, RenameNeedsANodeBelowTheRoot) {
  run(EditorCommand::Rename);
  EXPECT_EQ(app.status, "nothing selected to rename");
  app.document.select_node(app.document.scene.root());
  run(EditorCommand::Rename);
  EXPECT_EQ(app.status, "nothing selected to rename");
  EXPECT_FALSE(app.pending_modal);

  // The menu's node wins over the selection, but for one command only: the first rename asks about
  // "a" and uses the context target up, the second asks about "b".
  app.document.select_node(doc("b"));
  app.context_target = doc("a");
  run(EditorCommand::Rename);
  EXPECT_EQ(app.status, "rename");
  EXPECT_EQ(*app.pending_modal, (ModalRequest{ModalRequest::Rename{doc("a")}}));
  EXPECT_FALSE(app.context_target);
  run(EditorCommand::Rename);
  EXPECT_EQ(*app.pending_modal, (ModalRequest{ModalRequest::Rename{doc("b")}}));
}

TEST_F(EditorCommands, AddChildAsksForATypeAndNewPageAddsOne) {
  // Nothing is selected, so the root becomes the parent, and no position is given.
  run(EditorCommand::AddChild);
  EXPECT_EQ(app.status, "pick node type");
  EXPECT_EQ(pending_picker().title, "add child");
  EXPECT_EQ(pending_picker().target,
            (ChoiceTarget{ChoiceTarget::AddChild{app.document.scene.root(), std::nullopt}}));
  EXPECT_EQ(pending_picker().options.size(), app.node_type_choices.size());

  app.document.select_node(doc("b"));
  run(EditorCommand::AddChild);
  EXPECT_EQ(pending_picker().target, (ChoiceTarget{ChoiceTarget::AddChild{doc("b"), std::nullopt}}));
  // The place from the context menu wins over the selected "b" and, like the context target, is
  // used up by the command.
  app.context_add_target = {{doc("main"), qartore::core::Vec2i{4, 5}}};
  run(EditorCommand::AddChild);
  EXPECT_EQ(pending_picker().target, (ChoiceTarget{ChoiceTarget::AddChild{doc("main"), qartore::core::Vec2i{4, 5}}}));
  EXPECT_FALSE(app.context_add_target);

  run(EditorCommand::NewPage);
  EXPECT_EQ(app.status, "added page");
  const NodeId page = app.document.primary_selection.value();
  EXPECT_EQ(app.document.scene.node(page)->node_type(), NodeTypeId("scene.page"));
  // "b" is still selected, but the page goes under "main" and not under "b".
  EXPECT_EQ(app.document.scene.node(page)->parent(), doc("main"));
  // The three AddChild commands only opened pickers and left no step, so the new page is the only
  // one on the stack.
  EXPECT_EQ(app.document.history.undo_stack.size(), 1u) << "one undo step";
}

TEST_F(EditorCommands, AFailedAdditionLeavesNoOpenTransaction) {
  // Dereferenced without a check, so the plain node type must be among the choices.
  const auto& choice = *std::ranges::find(app.node_type_choices, NodeTypeId("scene.node"),
                                          &qarto::editor::NodeTypeChoice::node_type);
  ASSERT_TRUE(app.add_child_node_of_at(types, doc("b"), choice, qartore::core::Vec2i{2, 3}));
  EXPECT_EQ(app.status, "added scene node");
  const NodeId added = app.document.primary_selection.value();
  // The two-dimensional position is taken over with depth 0.
  EXPECT_EQ(app.document.scene.node(added)->local_position(), (qartore::core::Vec3i{2, 3, 0}));

  const auto before = nodes();
  // No node has this id, so the addition fails after a successful one. The transaction must be
  // closed again, the node count unchanged, and the status still that of the earlier addition.
  EXPECT_FALSE(app.add_child_node_of_at(types, NodeId{999999}, choice, std::nullopt));
  EXPECT_FALSE(app.document.transaction);
  EXPECT_EQ(nodes(), before);
  EXPECT_EQ(app.status, "added scene node");
}

TEST_F(EditorCommands, DocumentCommandsWaitInTheTextureAndTeletextWorkspaces) {
  // Gives the scene document a selection and an undo step, so each command would have something to
  // work on if it reached it.
  app.document.select_node(doc("b"));
  ASSERT_TRUE(app.duplicate_selection(types));
  for (const std::uint32_t workspace : {2u, 3u}) {
    app.active_workspace = workspace;
    app.status = "ready";
    const auto before = nodes();
    // Save is last, so its answer is the status left behind. From the scene document that would be
    // "scenes/doc.json is read-only", which the search for the path below would find.
    for (const auto command : {EditorCommand::Undo, EditorCommand::Redo, EditorCommand::Copy, EditorCommand::Cut,
                               EditorCommand::Paste, EditorCommand::Save}) {
      run(command);
    }
    // The workspace's own document answers (with none open, the texture says
    // so; the teletext one is read-only here); the scene document is not touched.
    EXPECT_EQ(app.status.find("scenes/doc.json"), std::string::npos) << workspace;
    if (workspace == 2) {
      EXPECT_EQ(app.status, "no texture open");
    }
    EXPECT_EQ(nodes(), before) << workspace;
  }
}

}  // namespace
