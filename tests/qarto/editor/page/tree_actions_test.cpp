// Editing through the trees: pointer selection (plain, Ctrl, Shift), drags
// that move a node under another, the tree and page actions, and the
// context menus of the canvas and the trees.
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/gui/list.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace {

using namespace editor_app_test;
using qartore::scene::EventModifiers;
using qartore::scene::PointerPhase;

// Node tree rows of "main": 0 main, 1 group, 2 a, 3 b, 4 inner.
// Page tree rows: 0 main, 1 inner, 2 library.
class TreeActions : public ::testing::Test {
 protected:
  // Both trees are made up front, as the tests address them by node id. The fixture's members are
  // ready by then, since the body runs after their initialisers.
  TreeActions() {
    page_tree = app.ensure_panel_content(types, shell_node(app, "editor.page_panel"), qarto::editor::tree_type(),
                                         "editor.page_tree")
                    .value();
    node_tree =
        app.ensure_panel_content(types, shell_node(app, "editor.tree_panel"), qarto::editor::tree_type(), "editor.tree")
            .value();
  }
  // An unknown name is reported as a failure and yields node 0, so the test goes on to its other
  // checks instead of ending in an exception.
  NodeId doc(std::string_view name) {
    const auto id = app.document.scene.find_by_name(name);
    if (!id) ADD_FAILURE() << "no document node " << name;
    return id.value_or(NodeId{0});
  }
  // A press and a release on the same row. The checks on the selection come after both, so they
  // don't depend on which of the two phases changes it.
  void click(NodeId tree, std::int32_t row, EventModifiers modifiers = {}) {
    ASSERT_TRUE(app.handle_tree_pointer(types, tree, PointerPhase::Press, row, modifiers));
    ASSERT_TRUE(app.handle_tree_pointer(types, tree, PointerPhase::Release, row, modifiers));
  }
  // The move marks the row under the pointer as the drop target, even where the drop is going to
  // be refused; the verdict falls at the release. That release must clear source and target in
  // either case, or a mark would stay behind in the tree.
  void drag(NodeId tree, std::int32_t from, std::int32_t to) {
    ASSERT_TRUE(app.handle_tree_pointer(types, tree, PointerPhase::Press, from, {}));
    ASSERT_TRUE(app.handle_tree_pointer(types, tree, PointerPhase::Move, to, {}));
    EXPECT_TRUE(app.tree_drop_target.has_value());
    ASSERT_TRUE(app.handle_tree_pointer(types, tree, PointerPhase::Release, to, {}));
    EXPECT_FALSE(app.tree_drop_target || app.tree_drag_source);
  }
  // The node must have a parent: for the scene's root the lookup would throw.
  std::string parent_of(NodeId node) {
    const auto parent = app.document.scene.node(node)->parent().value();
    return std::string(app.document.scene.node(parent)->attr_str(AttributeId("node.name"), ""));
  }

  // The store comes before the app, which is loaded from it; the row numbers listed above hold for
  // the pages of this store.
  TestStore store = pages_store();
  EditorApp app = load_editor(store);
  qartore::scene::TypeRegistry& types = editor_types();
  NodeId page_tree;
  NodeId node_tree;
};

TEST_F(TreeActions, PointerSelection) {
  click(node_tree, 3);
  EXPECT_EQ(app.status, "selected b");
  EXPECT_EQ(app.document.selection, std::vector<NodeId>{doc("b")});

  // Shift from b up to group keeps b primary; from group down to inner ends on inner.
  click(node_tree, 1, {.shift = true});
  EXPECT_EQ(app.document.selection, (std::vector<NodeId>{doc("group"), doc("a"), doc("b")}));
  EXPECT_EQ(app.document.primary_selection, doc("b"));
  app.document.select_node(doc("group"));
  click(node_tree, 4, {.shift = true});
  EXPECT_EQ(app.document.selection, (std::vector<NodeId>{doc("group"), doc("a"), doc("b"), doc("inner")}));
  EXPECT_EQ(app.document.primary_selection, doc("inner"));
  app.document.select_node(std::nullopt);
  // With nothing selected there is no row to draw a range from, so Shift acts like a plain click.
  click(node_tree, 2, {.shift = true});
  EXPECT_EQ(app.document.selection, std::vector<NodeId>{doc("a")});

  // Ctrl toggles rows in and out.
  app.document.select_node(std::nullopt);
  for (const std::int32_t row : {1, 3, 4}) click(node_tree, row, {.ctrl = true});
  EXPECT_EQ(app.status, "3 selected");
  // Row 3 is b, already selected by the loop, so this click takes it out and leaves group and
  // inner.
  click(node_tree, 3, {.ctrl = true});
  EXPECT_EQ(app.status, "2 selected");
  EXPECT_EQ(app.document.selection, (std::vector<NodeId>{doc("group"), doc("inner")}));

  // A click past the rows selects nothing new.
  click(node_tree, 40);
  EXPECT_EQ(app.document.selection, (std::vector<NodeId>{doc("group"), doc("inner")}));
}

TEST_F(TreeActions, DraggingMovesUnderTheDropRow) {
  // Row 3 is b and row 1 is group. The move is a single undo step and leaves the dragged node
  // selected.
  drag(node_tree, 3, 1);
  EXPECT_EQ(app.status, "moved into group");
  EXPECT_EQ(parent_of(doc("b")), "group");
  EXPECT_EQ(app.document.selection, std::vector<NodeId>{doc("b")});
  EXPECT_EQ(app.document.history.undo_stack.size(), 1u);

  // Onto its own descendant: refused, nothing moves.
  drag(node_tree, 1, 2);
  EXPECT_EQ(app.status, "can't drop there");
  EXPECT_EQ(parent_of(doc("group")), "main");
  EXPECT_EQ(app.document.history.undo_stack.size(), 1u);

  // Page tree: inner onto library, and it becomes the active page.
  drag(page_tree, 1, 2);
  EXPECT_EQ(parent_of(doc("inner")), "library");
  EXPECT_EQ(app.active_page, doc("inner"));
  // The page tree works on pages, so the drop sets the active page and leaves no node selected.
  EXPECT_FALSE(app.document.primary_selection);
}

TEST_F(TreeActions, TreeAndPageActions) {
  ASSERT_TRUE(app.apply_tree_action(types, "move_up", 1));
  EXPECT_EQ(app.status, "selected group") << "the first child stays where it is";
  // Group changes places with b, so from here the rows are 0 main, 1 b, 2 group, 3 a, 4 inner. The
  // row numbers further down count on this order.
  ASSERT_TRUE(app.apply_tree_action(types, "move_down", 1));
  EXPECT_EQ(app.status, "moved group");
  EXPECT_EQ(app.document.scene.node(doc("main"))->children()[1], doc("group"));
  EXPECT_EQ(app.followed_tree_node, doc("group"));

  // Row 1 is b by now, not group as before the move.
  ASSERT_TRUE(app.apply_tree_action(types, "collapse", 1));
  EXPECT_TRUE(app.collapsed.contains(doc("b")));
  ASSERT_TRUE(app.apply_tree_action(types, "expand", 1));
  EXPECT_TRUE(app.collapsed.empty());

  app.document.select_node(std::nullopt);
  // Row -1 stands for no row. With nothing selected either, the child goes under the scene's root,
  // without a position.
  ASSERT_TRUE(app.apply_tree_action(types, "add_child", -1));
  EXPECT_EQ(app.status, "pick node type");
  // The picker must be the kind of modal that is waiting: std::get throws on another one.
  const auto& picker = std::get<qarto::editor::ModalRequest::Choice>(app.pending_modal->value).picker;
  EXPECT_EQ(picker.target, (qarto::editor::ChoiceTarget{
                               qarto::editor::ChoiceTarget::AddChild{app.document.scene.root(), std::nullopt}}));

  // Row 3 is a, moved along with its parent group; it has no children, so one node goes.
  ASSERT_TRUE(app.apply_tree_action(types, "delete", 3));
  EXPECT_EQ(app.status, "removed 1 node(s)");

  ASSERT_TRUE(app.apply_page_action(types, "select", 2));
  EXPECT_EQ(app.status, "page library");
  EXPECT_EQ(app.active_page, doc("library"));
  // The page moves among its siblings, not by rows: the row above library is inner, a child of
  // main, but library passes main and becomes the root's first child.
  ASSERT_TRUE(app.apply_page_action(types, "move_up", 2));
  EXPECT_EQ(app.status, "moved library");
  EXPECT_EQ(app.document.scene.node(app.document.scene.root())->children().front(), doc("library"));
  EXPECT_EQ(app.followed_page, doc("library"));
  // Rows before the first and past the last are accepted and ignored; the status still tells of
  // the move before.
  ASSERT_TRUE(app.apply_page_action(types, "select", -1));
  ASSERT_TRUE(app.apply_page_action(types, "select", 9));
  EXPECT_EQ(app.status, "moved library");
}

TEST_F(TreeActions, ContextMenus) {
  const NodeId canvas = app.ensure_panel_content(types, shell_node(app, "editor.canvas_panel"),
                                                 qarto::editor::canvas_type(), "editor.canvas")
                            .value();
  auto* b = app.document.scene.node_mut(doc("b"));
  // At 5,3 with a size of 4 by 2, b covers columns 5 to 8 and rows 3 to 4. The pointer at 6,4
  // therefore hits it, and the one at 20,15 misses.
  b->set_bounds({{0, 0, 0}, {4, 2, 1}});
  (void)b->set_attribute(qartore::scene::attr_local_position(), AttributeValue(qartore::core::Vec3i{5, 3, 0}));
  // The entries sit one level down, in the first child of the opened node. The open menu is looked
  // up at each call, as every opening may make another one.
  const auto opened_menu = [&] {
    return app.shell.node(app.shell.node(app.open_context_menu.value())->children().front());
  };

  // Over empty page area the selection stays and becomes the target.
  app.document.select_node(doc("a"));
  // The numbers are the pointer's column and line, then the tree row under it, which is 0 for the
  // canvas.
  ASSERT_TRUE(app.open_context_menu_at(types, canvas, 20, 15, 0));
  EXPECT_EQ(app.document.selection, std::vector<NodeId>{doc("a")});
  EXPECT_EQ(app.context_target, doc("a"));
  // The page and the cell under the pointer, so that an added node can go where the menu was
  // opened. The page tree below gives a page without a cell.
  EXPECT_EQ(app.context_add_target, (std::pair{doc("main"), std::optional(qartore::core::Vec2i{20, 15})}));
  EXPECT_EQ(opened_menu()->children().size(), 7u) << "the canvas menu";

  // Over a node it selects it first.
  ASSERT_TRUE(app.open_context_menu_at(types, canvas, 6, 4, 0));
  EXPECT_EQ(app.document.selection, std::vector<NodeId>{doc("b")});
  EXPECT_EQ(app.context_target, doc("b"));

  // The page tree selects the page under the pointer and opens the page menu.
  ASSERT_TRUE(app.open_context_menu_at(types, page_tree, 2, 2, 2));
  EXPECT_EQ(app.active_page, doc("library"));
  EXPECT_EQ(app.context_target, doc("library"));
  EXPECT_EQ(app.context_add_target, (std::pair{doc("library"), std::optional<qartore::core::Vec2i>{}}));
  EXPECT_EQ(opened_menu()->children().size(), 3u) << "the page menu";

  // The node tree: the row's node, no add target.
  app.active_page = doc("main");
  ASSERT_TRUE(app.open_context_menu_at(types, node_tree, 1, 3, 3));
  EXPECT_EQ(app.context_target, doc("b"));
  EXPECT_FALSE(app.context_add_target);

  // Without the canvas menu's template: the selection still changes, no menu opens.
  app.shell.remove_node_subtree(app.open_context_menu.value()).value();
  app.open_context_menu.reset();
  app.set_node_string(shell_node(app, "editor.context_menu"), AttributeId("node.name"), "elsewhere");
  // Cleared, so that b can be selected afterwards through the call alone.
  app.document.select_node(std::nullopt);
  ASSERT_TRUE(app.open_context_menu_at(types, canvas, 6, 4, 0));
  EXPECT_EQ(app.document.selection, std::vector<NodeId>{doc("b")});
  EXPECT_FALSE(app.open_context_menu);
}

}  // namespace
