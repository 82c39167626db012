// The tree panels: rows drawn with their fold markers, details and marks,
// the widget's selection and its pane's scrolling kept in range, and a
// selection followed into view.
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::TreeEntryKind;
using qarto::editor::TreeRow;
using qartore::render::Color;

// The tests make their own tree widgets with tree_of, each in a scroll pane of its own, and call
// the drawing and scrolling steps directly. No layout runs in between, so sizes and offsets are
// exactly what a test sets.
class TreePanel : public ::testing::Test {
 protected:
  // A tree widget of `width` × `height` in a pane `pane_height` lines high.
  NodeId tree_of(std::int32_t width, std::int32_t height, std::int32_t pane_height = 5) {
    // The tree is a direct child of its pane, because the code under test and pane_of reach the
    // pane as the tree's parent.
    const NodeId pane = app.add_shell_node(types, app.shell.root(), NodeTypeId("gui.scroll_pane")).value();
    app.shell.node_mut(pane)->set_bounds({{0, 0, 0}, {width, pane_height, 1}});
    const NodeId tree = app.add_shell_node(types, pane, qarto::editor::tree_type()).value();
    // The height may exceed the pane's, which is what gives it something to scroll: 20 lines in a
    // pane of 5 allow offsets up to 15.
    app.shell.node_mut(tree)->set_bounds({{0, 0, 0}, {width, height, 1}});
    return tree;
  }
  NodeId doc(std::string_view name) { return app.document.scene.find_by_name(name).value(); }
  // The fallback -99 is a value that no case expects, so a missing attribute fails the check
  // instead of passing for a 0.
  std::int32_t int_of(NodeId node, const AttributeId& id) { return app.shell.node(node)->attr_int(id, -99); }
  NodeId pane_of(NodeId tree) { return app.shell.node(tree)->parent().value(); }

  TestStore store = pages_store();
  EditorApp app = load_editor(store);
  qartore::scene::TypeRegistry& types = editor_types();
};

TEST_F(TreePanel, RowsDrawnWithMarkersDetailsAndMarks) {
  const NodeId tree = tree_of(16, 7);
  app.set_node_int(tree, qartore::gui::attr_gui_selected(), 1);
  app.document.select_node(doc("b"));
  app.tree_drop_target = doc("a");
  // After the kind come label, detail and depth, then whether the row can be folded and whether it
  // is. The labels needn't match the document: the row of node a says "enemy", and its node id is
  // what decides the marks.
  const std::vector<TreeRow> rows = {
      {TreeEntryKind{TreeEntryKind::Node{doc("main")}}, "main", "", 0, true, false},
      {TreeEntryKind{TreeEntryKind::Node{doc("group")}}, "group", "", 1, true, true},
      {TreeEntryKind{TreeEntryKind::Node{doc("a")}}, "enemy", "-> snake", 2, false, false},
      {TreeEntryKind{TreeEntryKind::Node{doc("b")}}, "b", "-> far", 1, false, false},
      {TreeEntryKind{TreeEntryKind::AssetDirectory{"sprites"}}, "a rather long label", "", 0, true, true},
      {TreeEntryKind{TreeEntryKind::AssetFile{"x"}}, "enemy", "-> snake", 0, false, false},
      {TreeEntryKind{TreeEntryKind::AssetFile{"y"}}, "enemy-long", "-> snake", 0, false, false},
  };
  // Row 2 is also the drop target, so both marks compete for the same row below.
  app.set_node_int(tree, qartore::gui::attr_gui_selected(), 2);
  const auto drawn = app.render_tree_rows(tree, rows);
  ASSERT_TRUE(drawn) << drawn.error().debug();
  // Two columns per depth and two for the marker come before the label. At depth 2 "enemy" starts
  // in column 6 and leaves 4 columns for the detail, which is cut to "-> …". The same text at
  // depth 0 takes 2 + 5 + 1 + 8 = 16 columns and just fits. After "enemy-long" 3 columns remain,
  // too few for a cut detail, so it is dropped whole.
  EXPECT_EQ(qartore::render::frame_rows(*drawn), (std::vector<std::string>{
                                                     "▾ main          ",
                                                     "  ▸ group       ",
                                                     "      enemy -> …",
                                                     "    b -> far    ",
                                                     "▸ a rather long…",
                                                     "  enemy -> snake",
                                                     "  enemy-long    ",
                                                 }));
  const auto bg = [&](int x, int y) { return drawn->get(x, y)->bg; };
  const auto fg = [&](int x, int y) { return drawn->get(x, y)->fg; };
  EXPECT_EQ(bg(0, 0), (Color{0, 0, 0}));
  EXPECT_EQ(bg(0, 2), (Color{255, 255, 0})) << "the drop target's yellow wins over the selected row";
  // Column 12 is where the detail starts. On a row with a bright mark it is drawn in a dark tone,
  // and on the plain row 5 in grey.
  EXPECT_EQ(fg(12, 2), (Color{0, 96, 96}));
  EXPECT_EQ(bg(4, 3), (Color{0, 255, 255})) << "a document-selected row is marked";
  EXPECT_EQ(fg(6, 3), (Color{0, 96, 96}));
  EXPECT_EQ(fg(0, 4), (Color{0, 255, 255})) << "a directory row";
  EXPECT_EQ(fg(8, 5), (Color{128, 128, 128}));

  // The rows a scroll pane shows, alone: the rest are never drawn.
  const auto window = app.render_tree_rows(tree, rows, qarto::editor::TreeRowWindow{2, 3});
  ASSERT_TRUE(window) << window.error().debug();
  EXPECT_EQ(qartore::render::frame_rows(*window), (std::vector<std::string>{
                                                      "      enemy -> …",
                                                      "    b -> far    ",
                                                      "▸ a rather long…",
                                                  }));
  EXPECT_EQ(window->get(0, 0)->bg, (Color{255, 255, 0}));
  app.set_node_int(pane_of(tree), qartore::scene::attr_layout_scroll_offset(), 4);
  // From offset 4 of 7 rows there are 7 - 4 = 3 left, fewer than the pane could show; the window
  // must not reach past the end.
  EXPECT_EQ(app.tree_row_window(tree), (qarto::editor::TreeRowWindow{4, 3})) << "the pane's 5 rows, 3 of them left";

  EXPECT_FALSE(app.render_tree_rows(NodeId{999999}, rows));
  // A tree without width can't be drawn, and the error carries the size that was refused, width
  // first.
  app.shell.node_mut(tree)->set_bounds({{0, 0, 0}, {0, 3, 1}});
  const auto empty = app.render_tree_rows(tree, rows);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), (qarto::editor::EditorError{qarto::editor::EditorError::InvalidRenderSize{{0, 3}}}));
}

TEST_F(TreePanel, SelectionAndScrollingStayInRange) {
  struct Case {
    const char* name;
    std::int32_t rows;
    std::int32_t current;
    std::int32_t offset;
    // The row to select; left empty, the current one stays.
    std::optional<std::int32_t> wanted;
    // Scrolls to the selected row even when the selection hasn't changed.
    bool force;
    std::int32_t selected;
    std::int32_t new_offset;
  };
  // The pane shows 5 rows. Row 12 of 10 becomes row 9, and 9 - 5 + 1 = 5 puts it on the last line.
  // An offset of 8 is cut to 10 - 5 = 5, though row 2 then lies above the window: without a new
  // selection or force the view doesn't chase it. Forced, row 15 gives 15 - 5 + 1 = 11. Row 3,
  // above a window starting at 8, becomes its first line.
  const Case cases[] = {
      {"a wanted row past the end", 10, 0, 0, 12, false, 9, 5},
      {"no rows", 0, 3, 0, std::nullopt, false, 0, 0},
      {"an offset past the end", 10, 2, 8, std::nullopt, false, 2, 5},
      {"unchanged and not forced", 10, 2, 0, 2, false, 2, 0},
      {"forced into view", 20, 15, 0, std::nullopt, true, 15, 11},
      {"moved above the window", 20, 9, 8, 3, false, 3, 3},
  };
  for (const Case& c : cases) {
    // A new pane and tree for each case, so no offset or selection carries over from the one
    // before.
    const NodeId tree = tree_of(10, 20);
    app.set_node_int(tree, qartore::gui::attr_gui_selected(), c.current);
    app.set_node_int(pane_of(tree), qartore::scene::attr_layout_scroll_offset(), c.offset);
    app.sync_tree_node(tree, c.rows, c.wanted, c.force);
    EXPECT_EQ(int_of(tree, qartore::gui::attr_gui_selected()), c.selected) << c.name;
    EXPECT_EQ(int_of(tree, qartore::gui::attr_gui_content_len()), c.rows) << c.name;
    // The row count is kept twice, on the tree as its content length and on the pane as its
    // scrolling extent, and the two must agree.
    EXPECT_EQ(int_of(pane_of(tree), qartore::scene::attr_layout_content_main()), c.rows) << c.name;
    EXPECT_EQ(int_of(pane_of(tree), qartore::scene::attr_layout_scroll_offset()), c.new_offset) << c.name;
  }
}

TEST_F(TreePanel, ScrollingARowIntoView) {
  struct Case {
    std::int32_t offset;
    std::int32_t row;
    std::int32_t moved;
  };
  // The offset moves as little as needed. From 3 the pane shows rows 3 to 7, so rows 5 and 7
  // change nothing, and row 8 moves it by one line. A row above becomes the first line, and a row
  // below the last: 12 - 5 + 1 = 8. A negative row must not make the offset negative.
  const Case cases[] = {{0, 12, 8}, {8, 2, 2}, {3, 5, 3}, {3, 7, 3}, {3, 8, 4}, {0, -4, 0}};
  for (const Case& c : cases) {
    const NodeId pane = pane_of(tree_of(10, 20));
    app.set_node_int(pane, qartore::scene::attr_layout_scroll_offset(), c.offset);
    app.scroll_tree_selection_into_view(pane, c.row);
    EXPECT_EQ(int_of(pane, qartore::scene::attr_layout_scroll_offset()), c.moved) << c.offset << " " << c.row;
  }
  // A pane that doesn't exist must be passed over quietly.
  app.scroll_tree_selection_into_view(NodeId{999999}, 3);
}

TEST_F(TreePanel, FollowingASelection) {
  const NodeId tree = tree_of(10, 20);
  // The widget to follow in is found by its name, so the tree made here has to carry it.
  app.set_node_string(tree, AttributeId("node.name"), "editor.tree");
  std::vector<TreeRow> rows;
  // The rows stand for nodes 100 to 111, so node 110 is row 10, and showing it on the last of 5
  // lines takes the offset 10 - 5 + 1 = 6.
  for (int i = 0; i < 12; ++i) rows.push_back({TreeEntryKind{TreeEntryKind::Node{NodeId{100u + i}}}, "n", "", 0});
  app.follow_document_tree_selection("editor.tree", rows, NodeId{110});
  EXPECT_EQ(int_of(tree, qartore::gui::attr_gui_selected()), 10);
  EXPECT_EQ(int_of(pane_of(tree), qartore::scene::attr_layout_scroll_offset()), 6);
  // Node 5 is in none of the rows, and the next call names a tree that doesn't exist: both must
  // leave the selection at row 10.
  app.follow_document_tree_selection("editor.tree", rows, NodeId{5});
  app.follow_document_tree_selection("editor.nowhere", rows, NodeId{101});
  EXPECT_EQ(int_of(tree, qartore::gui::attr_gui_selected()), 10);
}

TEST_F(TreePanel, ListedRowsOutliveEditsThatChangeNoRow) {
  using qartore::scene::SceneCommand;
  // Asks for the list anew at each call, so the labels are those after the latest change.
  const auto labels = [&] {
    std::vector<std::string> made;
    for (const TreeRow& row : *app.listed_tree_rows()) made.push_back(row.label);
    return made;
  };
  qartore::scene::SceneRuntime events;
  // Held for comparison: after edits to a position or to the hidden flag, the call must still give
  // this same result.
  const auto listed = app.listed_tree_rows();
  ASSERT_TRUE(app.document.apply_command(
      SceneCommand::SetAttribute{doc("b"), AttributeId("node.local_position"), AttributeValue(qartore::core::Vec3i{3, 1, 0})},
      events));
  EXPECT_EQ(app.listed_tree_rows(), listed) << "a move changes no row: the rows are not listed again";
  // Hiding a node takes no row away and alters no label, so it must not cause a new listing
  // either.
  ASSERT_TRUE(app.document.apply_command(SceneCommand::SetHidden{doc("a"), true}, events));
  EXPECT_EQ(app.listed_tree_rows(), listed);

  ASSERT_TRUE(app.document.apply_command(
      SceneCommand::SetAttribute{doc("b"), AttributeId("node.name"), AttributeValue::string("bee")}, events));
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "group", "a", "bee", "inner"}));
  // A change made past the document's edits is listed too.
  ASSERT_TRUE(app.document.apply_command(
      SceneCommand::SetAttribute{doc("a"), AttributeId("node.local_position"), AttributeValue(qartore::core::Vec3i{1, 1, 0})},
      events));
  (void)app.document.scene.node_mut(doc("bee"))->set_attribute(AttributeId("node.name"), AttributeValue::string("b2"));
  // The last rename went straight to the scene, right after a move made through the document.
  // Having judged that move harmless to the rows must not hide the change that followed it.
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "group", "a", "b2", "inner"}));
}

}  // namespace
