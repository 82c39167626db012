// The editor shell's work on the document as a whole: the page tree and the
// active page, workspaces, saving, unsaved work and its confirmation, the
// node clipboard, reloading with the view kept, and re-listing assets.
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/persist/fixtures.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::ChoiceTarget;
using qarto::editor::ModalRequest;
using qarto::editor::TreeEntryKind;
using qarto::editor::TreeRow;

// Every test starts from its own store and an editor loaded from it. Two scenes are in play:
// app.document.scene is the scene being edited, which doc() searches, while app.shell is the
// editor's own interface, reached through shell_node().
class DocumentOps : public ::testing::Test {
 protected:
  // A missing name is reported as a non-fatal failure, and the test goes on with NodeId{0}. A
  // wrong name can therefore bring further failures after the first one, which is the one to read.
  NodeId doc(std::string_view name) {
    const auto id = app.document.scene.find_by_name(name);
    if (!id) ADD_FAILURE() << "no document node " << name;
    return id.value_or(NodeId{0});
  }
  // Flattens the page tree from the root at depth 0 and shows depth as two spaces per level, so
  // one comparison covers both order and nesting: "  inner" is a page one level below main.
  std::vector<std::string> page_labels() {
    std::vector<TreeRow> rows;
    app.push_page_rows(app.document.scene.root(), 0, rows);
    std::vector<std::string> out;
    for (const TreeRow& row : rows) out.push_back(std::string(row.depth * 2, ' ') + row.label);
    return out;
  }
  // The node must exist and have a parent, so don't pass the root. A parent without a name gives
  // an empty string.
  std::string parent_name(NodeId node) {
    const auto parent = app.document.scene.node(node)->parent().value();
    return std::string(app.document.scene.node(parent)->attr_str(AttributeId("node.name"), ""));
  }

  // The store has to stay declared before app: members are initialized in this order, and
  // load_editor reads from the store.
  TestStore store = pages_store();
  EditorApp app = load_editor(store);
  qartore::scene::TypeRegistry& types = editor_types();
};

TEST_F(DocumentOps, PageRowsAndTheActivePage) {
  EXPECT_EQ(page_labels(), (std::vector<std::string>{"main", "  inner", "library [library]"}));
  EXPECT_EQ(app.active_page_node(), doc("main"));
  EXPECT_EQ(app.page_node_at_row(2), doc("library"));
  // The three rows are 0 to 2, so 3 is one past the end. It and a negative row both give no node.
  EXPECT_FALSE(app.page_node_at_row(3));
  EXPECT_FALSE(app.page_node_at_row(-1));

  app.active_page = doc("library");
  EXPECT_EQ(app.active_page_node(), doc("library"));
  // An id that no node has. The stale value is tolerated when the active page is read.
  app.active_page = NodeId{999999};
  EXPECT_EQ(app.active_page_node(), doc("main")) << "a page that is gone falls back to the first";

  // With no active page set, the node tree shows the first page, main.
  app.active_page.reset();
  app.collapsed.insert(doc("group"));
  std::vector<std::string> nodes;
  for (const TreeRow& row : app.tree_rows()) nodes.push_back(row.label + (row.collapsed ? " +" : ""));
  // The nodes under the collapsed group take no rows, so b directly follows it and sits at row 2.
  EXPECT_EQ(nodes, (std::vector<std::string>{"main", "group +", "b", "inner"}));
  EXPECT_EQ(app.tree_node_at_row(2), doc("b"));
}

TEST_F(DocumentOps, Workspaces) {
  struct Case {
    std::int32_t index;
    std::uint32_t stored;
    std::string status;
  };
  // The order of the cases matters: -1 is refused and must leave the index and the status of the
  // case before it, 5 and the teletext tab.
  const Case cases[] = {{2, 2, "texture tab"}, {0, 0, "assets tab"}, {5, 5, "teletext tab"}, {-1, 5, "teletext tab"}};
  for (const Case& c : cases) {
    app.select_workspace(c.index);
    EXPECT_EQ(app.active_workspace, c.stored) << c.index;
    EXPECT_EQ(app.status, c.status) << c.index;
    // The choice is mirrored in two shell nodes, the workspace stack and the tab bar, and both
    // must agree with the stored index. The fallback -1 matches no case, so an attribute that was
    // not set fails the check.
    EXPECT_EQ(app.shell.node(shell_node(app, "editor.workspaces"))->attr_int(qartore::scene::attr_layout_selected(), -1),
              static_cast<std::int32_t>(c.stored));
    EXPECT_EQ(app.shell.node(shell_node(app, "editor.tabs"))->attr_int(qartore::gui::attr_gui_selected(), -1),
              static_cast<std::int32_t>(c.stored));
  }
}

TEST_F(DocumentOps, SavingAndUnsavedWork) {
  // Saving a read-only document counts as handled: the call succeeds and the status tells the user
  // why nothing was saved.
  ASSERT_TRUE(app.save_document());
  EXPECT_EQ(app.status, "scenes/doc.json is read-only");
  EXPECT_TRUE(app.unsaved_names().empty());

  // Two sources of unsaved work are set up: the duplicate makes the document dirty, and a texture
  // stack with no saved revision counts as unsaved under its stem.
  app.document.select_node(doc("b"));
  ASSERT_TRUE(app.duplicate_selection(types));
  app.texture.stack = qartore::render::TextureStack{};
  app.texture.stack->stem = "sprites/box/idle/right/0";
  app.texture.history.saved_revision.reset();
  EXPECT_EQ(app.unsaved_names(), (std::vector<std::string>{"scenes/doc.json", "sprites/box/idle/right/0"}));
  // The names are joined with a comma into one sentence, which serves as both the status and the
  // title of the picker.
  app.open_confirm(ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Quit{}}, app.unsaved_names());
  const std::string title = "unsaved changes in scenes/doc.json, sprites/box/idle/right/0";
  EXPECT_EQ(app.status, title);
  ASSERT_TRUE(app.pending_modal);
  const auto& picker = std::get<ModalRequest::Choice>(app.pending_modal->value).picker;
  EXPECT_EQ(picker.title, title);
  std::vector<std::string> labels;
  for (const auto& option : picker.options) labels.push_back(option.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"save and quit", "quit without saving", "cancel"}));
  // The choice is acted on by its value, not its label, so the value has to stay paired with "quit
  // without saving" at index 1.
  EXPECT_EQ(picker.options[1].value, qarto::editor::ChoiceValue(AttributeValue::string("discard")));

  qarto::testing::TempDir temp;
  // A writable path lifts the read-only state. The file goes to that path, yet the status still
  // names the asset, scenes/doc.json.
  app.document.set_writable_path(temp / "doc.json");
  ASSERT_TRUE(app.save_document());
  EXPECT_EQ(app.status, "saved scenes/doc.json");
  EXPECT_TRUE(std::filesystem::exists(temp / "doc.json"));
  // Saving the document does not save the texture, whose stem stays in the list.
  EXPECT_EQ(app.unsaved_names(), (std::vector<std::string>{"sprites/box/idle/right/0"}));
}

TEST_F(DocumentOps, ClipboardTargetsAndStatus) {
  // With nothing copied or selected, the three operations explain themselves in the status and
  // leave the document unchanged, hence not dirty.
  app.copy_selection();
  EXPECT_EQ(app.status, "nothing to copy");
  ASSERT_TRUE(app.paste_clipboard(types));
  EXPECT_EQ(app.status, "clipboard empty");
  ASSERT_TRUE(app.duplicate_selection(types));
  EXPECT_EQ(app.status, "nothing selected to duplicate");
  EXPECT_FALSE(app.document.dirty);

  struct Case {
    const char* selected;
    const char* parent;
  };
  // Beside a node of the page, into a group of the page, into the page itself.
  const Case cases[] = {{"b", "main"}, {"a", "group"}, {"main", "main"}};
  // b is copied once and pasted three times. The selection at the moment of pasting decides the
  // parent, not where the copy came from.
  app.document.select_node(doc("b"));
  app.copy_selection();
  EXPECT_EQ(app.status, "copied 1");
  for (const Case& c : cases) {
    app.document.select_node(doc(c.selected));
    ASSERT_TRUE(app.paste_clipboard(types));
    EXPECT_EQ(app.status, "pasted");
    const NodeId pasted = app.document.primary_selection.value();
    EXPECT_EQ(parent_name(pasted), c.parent) << c.selected;
    // A pasted node is appended as the last child of its parent, and it replaces the selection
    // that chose the target.
    EXPECT_EQ(app.document.scene.node(app.document.scene.node(pasted)->parent().value())->children().back(), pasted);
    EXPECT_EQ(app.document.selection, std::vector<NodeId>{pasted});
  }
  // Pasting does not use up the clipboard, nor does it add to it.
  EXPECT_EQ(app.clipboard.size(), 1u);

  // Three at once: only the third copy ends up selected.
  app.document.set_selection({doc("a"), doc("b"), doc("inner")});
  // The nodes are copied in selection order, so inner, a page, is the third and last.
  app.copy_selection();
  EXPECT_EQ(app.status, "copied 3");
  // Duplicating b between the copy and the paste must not overwrite the clipboard. If it did, the
  // last child of main would be another b and not a page.
  app.document.select_node(doc("b"));
  ASSERT_TRUE(app.duplicate_selection(types));
  EXPECT_EQ(app.status, "duplicated 1");
  ASSERT_TRUE(app.paste_clipboard(types));
  const auto& page = *app.document.scene.node(doc("main"));
  EXPECT_EQ(app.document.selection, std::vector<NodeId>{page.children().back()});
  EXPECT_EQ(app.document.scene.node(page.children().back())->node_type(), NodeTypeId("scene.page"));
  EXPECT_TRUE(app.document.dirty);
}

TEST_F(DocumentOps, ReloadKeepsTheViewByIdentity) {
  // Sets up view state of two sorts: the active page and the collapsed nodes, which should survive
  // a reload, and the canvas drag and inspector key, which should be dropped.
  app.active_page = doc("library");
  app.collapsed = {doc("group")};
  app.canvas_drag = qarto::editor::CanvasDrag{};
  app.inspector_built_for = qarto::editor::InspectorKey{};
  // The file changes under the editor: a page before the others moves every path.
  SerializedScene changed = SerializedScene::from_json_text(pages_document()).value();
  // The new page pushes main from path {0} to {1} and group from {0, 0} to {1, 0}, so the old
  // paths now lead to other nodes and the names have to do the work.
  changed.root.children.insert(changed.root.children.begin(), named_node("scene.page", "first"));
  store.files["scenes/doc.json"] = changed.to_json_text().value();

  ASSERT_TRUE(app.reload_document_keeping_view(types, store));
  EXPECT_EQ(app.status, "reloaded scenes/doc.json");
  EXPECT_EQ(app.active_page, doc("library")) << "found by name";
  EXPECT_EQ(app.collapsed, (std::unordered_set<NodeId>{doc("group")}));
  EXPECT_FALSE(app.canvas_drag);
  EXPECT_FALSE(app.inspector_built_for);

  // A node without a name is found by its path; one whose path is gone is dropped.
  app.restore_node_remap({{qarto::editor::NodeIdentity{{1, 0}, std::nullopt},
                           qarto::editor::NodeIdentity{{7, 7}, std::nullopt}},
                          qarto::editor::NodeIdentity{{0}, std::string("nowhere")}});
  // The path {1, 0} leads to group, while {7, 7} leads nowhere and is left out without an error.
  EXPECT_EQ(app.collapsed, (std::unordered_set<NodeId>{doc("group")}));
  // The name "nowhere" matches no node, so the path {0} decides, and that is now the page called
  // first.
  EXPECT_EQ(app.active_page, doc("first"));

  // With the scene hidden from the store the reload fails, and the status keeps the text of the
  // last reload that worked.
  store.hidden.insert("scenes/doc.json");
  EXPECT_FALSE(app.reload_document_keeping_view(types, store));
  EXPECT_EQ(app.status, "reloaded scenes/doc.json");
}

TEST_F(DocumentOps, RescanKeepsOnlyAListedSelection) {
  // The selection, its preview and the highlight are set by hand, to see which of them a rescan
  // keeps.
  app.selected_asset = "scenes/doc.json";
  app.asset_preview = qarto::editor::AssetPreview{qarto::editor::AssetPreview::Text{3}};
  app.asset_highlight = 4;
  app.rescan_assets(store);
  // The asset is still listed, so it stays selected with its preview. The highlight is cleared all
  // the same.
  EXPECT_TRUE(app.selected_asset && app.asset_preview);
  EXPECT_FALSE(app.asset_highlight);
  store.files["scenes/new.json"] = "{}";
  app.rescan_assets(store);
  EXPECT_NE(std::ranges::find(app.assets, path("scenes/new.json")), app.assets.end());

  // Once the asset is gone from the listing, the selection and the preview must both go; the check
  // fails if either is left.
  store.hidden.insert("scenes/doc.json");
  store.files.erase("scenes/doc.json");
  app.rescan_assets(store);
  EXPECT_FALSE(app.selected_asset || app.asset_preview);
  // A listing that fails empties the asset list instead of leaving the old entries in place.
  store.listing_fails = true;
  app.rescan_assets(store);
  EXPECT_TRUE(app.assets.empty());
}

TEST_F(DocumentOps, RenameFromATree) {
  // Both trees must be built first, because a rename request tells by the id of the tree which
  // node it is about.
  const NodeId page_tree =
      app.ensure_panel_content(types, shell_node(app, "editor.page_panel"), qarto::editor::tree_type(), "editor.page_tree")
          .value();
  const NodeId node_tree =
      app.ensure_panel_content(types, shell_node(app, "editor.tree_panel"), qarto::editor::tree_type(), "editor.tree")
          .value();
  app.request_rename_from_tree(node_tree);
  EXPECT_FALSE(app.pending_modal) << "nothing selected";
  // The page tree renames the active page. None is set here, so the request falls back to the
  // first page, main, even with nothing selected.
  app.request_rename_from_tree(page_tree);
  ASSERT_TRUE(app.pending_modal);
  EXPECT_EQ(*app.pending_modal, (ModalRequest{ModalRequest::Rename{doc("main")}}));
  EXPECT_EQ(app.status, "rename");
  // The node tree renames the selected node, and its request replaces the one still pending.
  app.document.select_node(doc("a"));
  app.request_rename_from_tree(node_tree);
  EXPECT_EQ(*app.pending_modal, (ModalRequest{ModalRequest::Rename{doc("a")}}));
}

}  // namespace
