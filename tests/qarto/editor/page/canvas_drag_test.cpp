// Dragging on the page canvas: the commands a drag restates from the press,
// the nodes a move takes along, one transaction per drag with its cancel,
// the pane following the pointer; and what the canvas draws over the page:
// its layout for a preview size, selection frames, computed-geometry frames
// and a sprite's sort line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/canvas.hpp"
#include "qarto/editor/draw.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/gui/scroll_pane.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::CanvasDrag;
using qarto::editor::drag_commands;
using qartore::core::Box3i;
using qartore::core::Size2i;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::scene::SceneCommand;

// Both builders carry an absolute value, never an offset, so a test can compare the commands of
// one update without knowing which updates ran before it.
SceneCommand drag_place(NodeId node, Vec3i at) {
  return SceneCommand::SetAttribute{node, AttributeId("node.local_position"), AttributeValue(at)};
}
SceneCommand drag_bounds(NodeId node, Box3i box) {
  return SceneCommand::SetAttribute{node, AttributeId("node.bounds"), AttributeValue(box)};
}

// The offset is the pointer minus the press, added to each recorded start. From press (10, 10) to
// (13, 8) it is (3, -2), so a goes from (1, 1) to (4, -1) and b from (4, 2) to (7, 0), each
// keeping its own z.
TEST(CanvasDragCommands, EveryUpdateRestatesTheWholeDrag) {
  const NodeId a{11};
  const NodeId b{12};
  // A move is marked by handle 255 and reads the list of starts. The box and position after the
  // two pointer places stay empty because only a resize needs the box.
  CanvasDrag move{{{a, {1, 1, 0}}, {b, {4, 2, 5}}}, a, {10, 10}, {10, 10}, Box3i{}, Vec3i{}, 255};
  EXPECT_EQ(drag_commands(move, {13, 8}), (std::vector<SceneCommand>{drag_place(a, {4, -1, 0}), drag_place(b, {7, 0, 5})}));
  move.last = {13, 8};  // where the last update was does not matter
  EXPECT_EQ(drag_commands(move, {10, 10}), (std::vector<SceneCommand>{drag_place(a, {1, 1, 0}), drag_place(b, {4, 2, 5})}));

  // The box spans columns 2 to 5 and rows 3 to 7. The starts are left empty here, since a resize
  // works on the pressed node and this box alone.
  const Box3i box{{2, 3, 1}, {4, 5, 2}};
  const auto resize = [&](std::uint8_t handle, Vec2i pointer) {
    return drag_commands(CanvasDrag{{}, a, {0, 0}, {0, 0}, box, Vec3i{}, handle}, pointer);
  };
  // Handle 7 moves the right and bottom edges: the size (4, 5) plus (3, -1) gives (7, 4), while
  // the origin and the depth stay.
  EXPECT_EQ(resize(7, {3, -1}), std::vector{drag_bounds(a, {{2, 3, 1}, {7, 4, 2}})});
  // Handle 4 moves the left and top edges. Nine cells inward would turn the box inside out, so it
  // stops at one cell, and the origin stops at (5, 7), which keeps the far edges where they were.
  EXPECT_EQ(resize(4, {9, 9}), std::vector{drag_bounds(a, {{5, 7, 1}, {1, 1, 2}})});
  // Handle 2 moves the left edge only: x goes from 2 to -1, the width grows from 4 to 7, and the
  // pointer's vertical 4 is ignored.
  EXPECT_EQ(resize(2, {-3, 4}), std::vector{drag_bounds(a, {{-1, 3, 1}, {7, 5, 2}})});
  // Without any movement the command still comes, carrying the press box itself. That is how a
  // drag led back to its press undoes its earlier updates.
  EXPECT_EQ(resize(0, {0, 0}), std::vector{drag_bounds(a, box)});

  // The canvas asks for handles with the minimum 3 by 3.
  EXPECT_EQ(qarto::editor::resize_handle_at(box, {5, 7}), 7);
  // A box only 2 wide, below that minimum, still answers with a handle at its origin cell.
  EXPECT_EQ(qarto::editor::resize_handle_at(Box3i{{0, 0, 0}, {2, 4, 1}}, {0, 0}), 0);
  // 255 is also the answer for a cell on no handle, here one in the interior, so the value can go
  // straight into a drag record as a move.
  EXPECT_EQ(qarto::editor::resize_handle_at(box, {3, 5}), 255);
}

class CanvasDragging : public ::testing::Test {
 protected:
  // The values are written straight to the nodes, not through document commands. "a" gets no
  // position here and stays at (0, 0, 0) inside its parent "group", which the move test relies on.
  void SetUp() override {
    for (const auto& [name, at] : std::vector<std::pair<const char*, Vec3i>>{{"group", {1, 1, 0}}, {"b", {4, 2, 5}}}) {
      auto* node = app.document.scene.node_mut(find(name));
      (void)node->set_attribute(AttributeId("node.local_position"), AttributeValue(at));
      node->set_bounds(Box3i{{0, 0, 0}, {3, 2, 1}});
    }
  }
  // value() throws for a name the scene lacks, so a changed fixture document shows up here and not
  // as a wrong position later.
  NodeId find(const char* name) const { return app.document.scene.find_by_name(name).value(); }
  Vec3i position_of(const char* name) const { return app.document.scene.node(find(name))->local_position(); }
  // A drag as the press starts it: the transaction open and the record filled.
  void press(Vec2i at, std::uint8_t handle = 255) {
    // The transaction has to be open before the first update, because cancelling rolls back to
    // this point. A failed ASSERT leaves only this helper, and the test goes on.
    ASSERT_TRUE(app.document.begin_transaction());
    // The primary selection decides which node counts as pressed, so a test must select before it
    // calls press.
    const NodeId pressed = app.document.primary_selection.value();
    const auto* node = app.document.scene.node(pressed);
    // A move records the start of each selected node that moves by itself; a resize leaves that
    // list empty and takes the effective bounds instead. Press and last pointer begin at the same
    // place.
    app.canvas_drag = CanvasDrag{handle == 255 ? app.selected_move_starts() : decltype(CanvasDrag::move_starts){},
                                 pressed,
                                 at,
                                 at,
                                 node->effective_bounds(),
                                 node->effective_position(),
                                 handle};
  }
  // Moves the pointer to an absolute place, not by a step. Nothing is committed, so several calls
  // in a row belong to one drag.
  void update(Vec2i at) {
    auto updated = app.update_canvas_drag(editor_types(), at);
    ASSERT_TRUE(updated) << updated.error().debug();
  }

  // The store is declared before the app because members are initialised in that order and
  // load_editor reads from it.
  TestStore store = pages_store();
  EditorApp app = load_editor(store);
};

TEST_F(CanvasDragging, AMoveTakesTheSelectionAlongAndEndsInOneStep) {
  // The selection mixes a child, its parent, an id that names no node, and b. Only group and b may
  // be recorded: moving "a" as well would shift it twice, once by itself and once with group.
  app.document.set_selection({find("a"), find("group"), NodeId{999999}, find("b")});
  EXPECT_EQ(app.selected_move_starts(),
            (std::vector<std::pair<NodeId, Vec3i>>{{find("group"), {1, 1, 0}}, {find("b"), {4, 2, 5}}}));

  // The undo depth before the press, to be compared after the commit.
  const auto steps = app.document.history.undo_stack.size();
  press({10, 10});
  app.inspector_built_for = qarto::editor::InspectorKey{};
  update({13, 8});
  EXPECT_EQ(position_of("group"), (Vec3i{4, -1, 0}));
  EXPECT_EQ(position_of("b"), (Vec3i{7, 0, 5}));
  EXPECT_EQ(position_of("a"), (Vec3i{0, 0, 0}));  // carried by its parent
  EXPECT_FALSE(app.inspector_built_for);
  // The same position again changes nothing.
  const auto version = app.document.scene.content_version();
  // The key is set again to show the opposite case: a pointer that has not moved is dropped early,
  // so neither the scene's version nor the inspector is touched.
  app.inspector_built_for = qarto::editor::InspectorKey{};
  update({13, 8});
  EXPECT_EQ(app.document.scene.content_version(), version);
  EXPECT_TRUE(app.inspector_built_for);
  update({10, 10});
  EXPECT_EQ(position_of("group"), (Vec3i{1, 1, 0}));
  // The final offset is (2, 0), which takes b from x 4 to x 6. The places visited in between leave
  // no trace in the result.
  update({12, 10});
  EXPECT_EQ(app.canvas_drag->last, (Vec2i{12, 10}));

  // The result is checked twice: the commit must succeed, and its bool must be true, as it is here
  // with a net change.
  auto committed = app.document.commit_transaction(editor_types());
  ASSERT_TRUE(committed && *committed);
  // Four updates, one of them a repeat, add up to a single undo step.
  EXPECT_EQ(app.document.history.undo_stack.size(), steps + 1);
  EXPECT_EQ(app.document.history.undo_stack.back().label, "scene transaction");
  EXPECT_EQ(position_of("b"), (Vec3i{6, 2, 5}));
}

// Both updates start from the 3 by 2 press box. The second gives width 3 + 4 = 7 and height 2 - 7,
// held at 1. Had it built on the first update's width of 5, the result would be 9.
TEST_F(CanvasDragging, AResizeSetsTheBoundsFromThePressBox) {
  app.document.select_node(find("b"));
  press({0, 0}, 7);
  update({2, 3});
  update({4, -7});
  EXPECT_EQ(app.document.scene.node(find("b"))->bounds(), (Box3i{{0, 0, 0}, {7, 1, 1}}));
}

TEST_F(CanvasDragging, ARefusedCommandKeepsTheDragAndTheTransactionOpen) {
  app.document.select_node(find("b"));
  press({0, 0});
  // The start of a missing node goes last, so the command for b has already been applied when the
  // next one is refused.
  app.canvas_drag->move_starts.emplace_back(NodeId{999999}, Vec3i{});
  auto updated = app.update_canvas_drag(editor_types(), {2, 0});
  ASSERT_FALSE(updated);
  EXPECT_TRUE(updated.error().is<qarto::editor::EditorDocumentError::Command>());
  // The half-applied update stays in the scene: b stands at 4 + 2 = 6. It is the open transaction
  // that still allows this to be taken back.
  EXPECT_EQ(position_of("b"), (Vec3i{6, 2, 5}));
  EXPECT_TRUE(app.canvas_drag);
  EXPECT_TRUE(app.document.transaction);
  // The next movement states the whole drag again.
  app.canvas_drag->move_starts.pop_back();
  // The offset (3, 1) is added to the recorded start (4, 2), giving (7, 3). The 6 left by the
  // refused update plays no part.
  update({3, 1});
  EXPECT_EQ(position_of("b"), (Vec3i{7, 3, 5}));

  // Rolling back also covers what the refused update left behind, so b returns to its place at the
  // press.
  ASSERT_TRUE(app.cancel_canvas_drag(editor_types()));
  EXPECT_EQ(position_of("b"), (Vec3i{4, 2, 5}));
  EXPECT_FALSE(app.canvas_drag);
}

TEST_F(CanvasDragging, CancelPutsTheDocumentAndTheTreeBack) {
  app.document.select_node(find("group"));
  // A collapsed row and the selection belong to the editor, not to the scene, and both must
  // outlast the rollback.
  app.collapsed.insert(find("group"));
  // The flag is kept from before the press: cancelling restores this earlier value and does not
  // simply clear it.
  const bool dirty = app.document.dirty;
  press({0, 0});
  update({5, 5});
  ASSERT_TRUE(app.document.dirty);
  app.inspector_built_for = qarto::editor::InspectorKey{};
  ASSERT_TRUE(app.cancel_canvas_drag(editor_types()));
  EXPECT_EQ(position_of("group"), (Vec3i{1, 1, 0}));
  EXPECT_EQ(app.document.dirty, dirty);
  EXPECT_EQ(app.collapsed, (std::unordered_set<NodeId>{find("group")}));
  EXPECT_EQ(app.document.primary_selection, find("group"));
  EXPECT_EQ(app.status, "canvas edit cancelled");
  EXPECT_FALSE(app.canvas_drag);
  // The inspector is built again: its fields would show the dragged place.
  EXPECT_FALSE(app.inspector_built_for);

  // Without a transaction nothing changes, not even the record.
  app.status = "kept";
  // A record without an open transaction has nothing to roll back. The call succeeds, yet leaves
  // the status text and the record alone.
  app.canvas_drag = CanvasDrag{};
  ASSERT_TRUE(app.cancel_canvas_drag(editor_types()));
  EXPECT_EQ(app.status, "kept");
  EXPECT_TRUE(app.canvas_drag);
}

TEST_F(CanvasDragging, EscapeCancelsADragThroughTheBackChain) {
  app.document.select_node(find("b"));
  press({0, 0});
  update({1, 1});
  qartore::gui::GuiState gui;
  // With a drag under way, the back action ends it the same way as a direct cancel: b returns from
  // (5, 3) to (4, 2). The call succeeds with the answer false.
  auto back = app.handle_back(editor_types(), gui);
  ASSERT_TRUE(back);
  EXPECT_FALSE(*back);
  EXPECT_EQ(position_of("b"), (Vec3i{4, 2, 5}));
  EXPECT_EQ(app.status, "canvas edit cancelled");
}

TEST_F(CanvasDragging, ThePaneFollowsThePointer) {
  const NodeId panel = shell_node(app, "editor.canvas_panel");
  // The canvas sits inside a scroll pane, its parent node, and it is the pane that holds the
  // offsets and content sizes read below.
  const NodeId canvas = app.ensure_panel_content(editor_types(), panel, qarto::editor::canvas_type(), "editor.canvas").value();
  const NodeId pane = *app.shell.node(canvas)->parent();
  // Sets the visible size by hand, so the expected offsets follow from plain numbers and not from
  // a layout of the shell.
  const auto viewport = [&](Size2i size) { app.shell.node_mut(pane)->set_bounds(Box3i{{0, 0, 0}, {size.width, size.height, 1}}); };
  const auto int_of = [&](const char* id) {
    return *app.shell.node(pane)->get_attribute(AttributeId(id)).value().get_if<std::int32_t>();
  };
  // Pointer places are scene coordinates, whereas the pane scrolls in page coordinates. Adding the
  // page's origin to each place lets the offsets below be read as if the page began at 0.
  const auto page = app.document.scene.global_bounds(app.active_page_node()).value().origin;
  viewport({20, 10});
  app.document.select_node(find("b"));
  press({page.x, page.y});

  // Past the right edge at 25: one visible column stays right of the pointer.
  update({page.x + 25, page.y + 3});
  // Column 25 plus one column of margin makes 26 the last visible one, and 26 + 1 - 20 = 7. The
  // content has to reach 27 columns so that the pane can scroll that far.
  EXPECT_EQ(int_of("layout.scroll_offset_cross"), 7);
  EXPECT_EQ(int_of("layout.content_cross"), 27);
  // Row 3 is already in view among ten rows, so this axis does not scroll, and its content is just
  // the height of the pane.
  EXPECT_EQ(int_of("layout.scroll_offset"), 0);
  EXPECT_EQ(int_of("layout.content_main"), 10);
  // Back to the left and below the bottom.
  update({page.x + 2, page.y + 14});
  // Column 2 lies left of the offset 7, so the pane goes back to 2 - 1 = 1, with the margin now on
  // the left. Downwards, row 14 gives 14 + 2 - 10 = 6.
  EXPECT_EQ(int_of("layout.scroll_offset_cross"), 1);
  EXPECT_EQ(int_of("layout.scroll_offset"), 6);
  EXPECT_EQ(int_of("layout.content_main"), 16);
  // Left of the page: the offset stops at 0. A narrow pane keeps no margin.
  update({page.x - 4, page.y + 14});
  EXPECT_EQ(int_of("layout.scroll_offset_cross"), 0);
  viewport({4, 4});
  update({page.x + 4, page.y + 3});
  // Four cells are too few for a margin: column 4 becomes the last visible one, 4 + 1 - 4 = 1, and
  // row 3, above the old offset 6, becomes the first.
  EXPECT_EQ(int_of("layout.scroll_offset_cross"), 1);
  EXPECT_EQ(int_of("layout.scroll_offset"), 3);
  // Back at the press the pane stays where it is.
  update({page.x, page.y});
  // Column 0 is hidden at offset 1, yet the pane does not follow, because the pointer is back
  // where it was pressed.
  EXPECT_EQ(int_of("layout.scroll_offset_cross"), 1);
}

// ---- overlays ----

TEST_F(CanvasDragging, LayoutForThePreviewSize) {
  // The depth is 0 on purpose, to tell the document's own box from a preview box, which gets depth
  // 1.
  app.document.scene.node_mut(app.document.scene.root())->set_bounds(Box3i{{2, 3, 0}, {50, 20, 0}});
  const auto layout = [&] {
    // A failed layout is reported and then stands in as an empty box, so the comparison that
    // follows fails too.
    auto laid = app.apply_document_layout_for_canvas(editor_types());
    EXPECT_TRUE(laid);
    return laid.value_or(Box3i{});
  };
  EXPECT_EQ(layout(), (Box3i{{2, 3, 0}, {50, 20, 0}}));
  app.preview_size = Size2i{80, 24};
  // A preview replaces the size but keeps the root's origin (2, 3).
  EXPECT_EQ(layout(), (Box3i{{2, 3, 0}, {80, 24, 1}}));
  app.preview_size = Size2i{0, 0};
  // A size of zero is raised to one cell in each direction.
  EXPECT_EQ(layout(), (Box3i{{2, 3, 0}, {1, 1, 1}}));
  app.preview_size.reset();
  // Once the preview is off, 50 by 20 is back, so the previews before it did not overwrite the
  // root's own size.
  EXPECT_EQ(layout(), (Box3i{{2, 3, 0}, {50, 20, 0}}));
}

TEST_F(CanvasDragging, OverlaySwitchAndPreviewSizePicker) {
  app.toggle_canvas_geometry_overlay();
  EXPECT_EQ(app.status, "computed geometry overlay on");
  EXPECT_TRUE(app.geometry_overlay);
  app.toggle_canvas_geometry_overlay();
  EXPECT_EQ(app.status, "computed geometry overlay off");
  EXPECT_FALSE(app.geometry_overlay);

  // A request already waiting shows that the picker replaces it and does not queue behind it.
  app.pending_modal = qarto::editor::ModalRequest{qarto::editor::ModalRequest::Rename{NodeId{1}}};
  app.open_preview_size_picker();
  using qarto::editor::ChoiceOption;
  // The type of the value tells the choices apart: a bool turns the preview off, a Size2i is a
  // size to use, and a string leads to the custom entry. Order and labels are compared as well.
  const std::vector<ChoiceOption> options{
      {"off", AttributeValue(false)},
      {"80x24", AttributeValue(Size2i{80, 24})},
      {"105x36", AttributeValue(Size2i{105, 36})},
      {"120x40", AttributeValue(Size2i{120, 40})},
      {"custom...", AttributeValue::string("custom")},
  };
  EXPECT_EQ(app.pending_modal,
            (qarto::editor::ModalRequest{qarto::editor::ModalRequest::Choice{qarto::editor::ChoicePickerRequest{
                qarto::editor::ChoiceTarget{qarto::editor::ChoiceTarget::PreviewSize{}}, "preview size", options}}}));
  EXPECT_EQ(app.status, "pick preview size");
}

TEST(CanvasSortLine, EveryEvenColumnOfARowInside) {
  auto buffer = qartore::render::Buffer::make(5, 3).value();
  qarto::editor::draw_sort_line(buffer, 1);
  // Columns 0, 2 and 4 are drawn; the odd ones keep what the buffer held.
  EXPECT_EQ(qartore::render::frame_rows(buffer), (std::vector<std::string>{".....", "·.·.·", "....."}));
  EXPECT_EQ(buffer.get(2, 1)->fg, qarto::editor::sort_line_fg);
  EXPECT_FALSE(buffer.get(2, 1)->bg);
  // Row 3 is the first below a buffer of three rows and -1 the last above it. Both must leave it
  // unchanged.
  for (const std::int32_t row : {3, -1}) {
    auto untouched = qartore::render::Buffer::make(5, 3).value();
    qarto::editor::draw_sort_line(untouched, row);
    EXPECT_EQ(qartore::render::frame_rows(untouched), (std::vector<std::string>{".....", ".....", "....."})) << row;
  }
}

TEST_F(CanvasDragging, GeometryFramesAndTheSortLine) {
  const NodeId page = app.active_page_node();
  const NodeId group = find("group");
  auto* framed = app.document.scene.node_mut(group);
  framed->set_bounds(Box3i{{0, 0, 0}, {4, 3, 1}});
  const Size2i area{30, 20};
  const Vec2i origin{0, 0};
  // The overlays measure the canvas's view, brought up to date as a frame does.
  const auto lay_out = [&] { ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types())); };
  // Gives the overlay's rows as text, or the single row "none" when there is no overlay, so both
  // outcomes can be compared in the same way. It lays out first, so edits made just before a call
  // count.
  const auto rows_of = [&](NodeId primary, NodeId node) {
    lay_out();
    const auto overlay = app.computed_geometry_overlay_of(primary, area, origin, node);
    return overlay ? qartore::render::frame_rows(overlay->buffer) : std::vector<std::string>{"none"};
  };
  // The primary node gets a closed frame, and the cells inside it are left undrawn.
  EXPECT_EQ(rows_of(group, group), (std::vector<std::string>{"····", "·..·", "····"}));
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  const auto primary = app.computed_geometry_overlay_of(group, area, origin, group);
  EXPECT_EQ(primary->box, app.selection_rect_within(page, group));
  EXPECT_EQ(primary->buffer.get(0, 0)->fg, qarto::editor::geometry_primary_fg);

  // Another node only when layout placed it, and dotted.
  EXPECT_EQ(rows_of(find("b"), group), std::vector<std::string>{"none"});
  // The layout position is set on the canvas view's scene, not on the document's, and it outlasts
  // the layout that rows_of runs before measuring.
  app.canvas_view.scene().node_mut(group)->set_layout_position(Vec3i{1, 1, 0});
  // On the 4 by 3 box, rows 0 and 2 have columns 0 and 2 and the right corner 3, while the sides
  // on row 1 stay open.
  EXPECT_EQ(rows_of(find("b"), group), (std::vector<std::string>{"·.··", "....", "·.··"}));
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  EXPECT_EQ(app.computed_geometry_overlay_of(find("b"), area, origin, group)->buffer.get(0, 0)->fg,
            qarto::editor::geometry_other_fg);

  // Outside the visible area, without area, or missing: none.
  const Vec3i at = app.selection_rect_within(page, group).value().origin;
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  // The group covers four columns from at.x, so a view starting at at.x + 4 just misses it, while
  // one starting at at.x + 3 still shows its last column.
  EXPECT_EQ(app.computed_geometry_overlay_of(group, area, Vec2i{at.x + 4, 0}, group), std::nullopt);
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  EXPECT_TRUE(app.computed_geometry_overlay_of(group, area, Vec2i{at.x + 3, 0}, group));
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  // A view of one cell directly left of the box shows none of it; moved onto the corner cell, it
  // does.
  EXPECT_EQ(app.computed_geometry_overlay_of(group, Size2i{1, 1}, Vec2i{at.x - 1, at.y}, group), std::nullopt);
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  EXPECT_TRUE(app.computed_geometry_overlay_of(group, Size2i{1, 1}, Vec2i{at.x, at.y}, group));
  // A width of 0 leaves nothing to frame, even for the primary node that is drawn otherwise.
  framed->set_bounds(Box3i{{0, 0, 0}, {0, 3, 1}});
  lay_out();
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  EXPECT_EQ(app.computed_geometry_overlay_of(group, area, origin, group), std::nullopt);
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  EXPECT_EQ(app.computed_geometry_overlay_of(group, area, origin, NodeId{999999}), std::nullopt);

  // A sprite's sort line lies on its ground row, lower by its elevation.
  const auto sprite_type = qartore::sprite_node::sprite_node_type();
  const auto& specs = editor_types().node_type(sprite_type)->specs;
  const NodeId sprite =
      app.document.scene.add_typed_node(page, sprite_type, {2, 2, 0}, Box3i{{0, 0, 0}, {5, 4, 1}}, specs).value();
  // The sort line falls on the bottom row, where the frame has already drawn its dots, so the text
  // looks like a plain frame and only the colour checked next gives the line away.
  EXPECT_EQ(rows_of(sprite, sprite), (std::vector<std::string>{"·····", "·...·", "·...·", "·····"}));
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  EXPECT_EQ(app.computed_geometry_overlay_of(sprite, area, origin, sprite)->buffer.get(2, 3)->fg,
            qarto::editor::sort_line_fg);
  (void)app.document.scene.node_mut(sprite)->set_attribute(qartore::sprite_node::attr_sprite_anchor(),
                                                            AttributeValue(Vec2i{0, 2}));
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  // With the anchor at y 2 the line moves up from row 3 to row 1 of the box.
  EXPECT_EQ(app.computed_geometry_overlay_of(sprite, area, origin, sprite)->buffer.get(2, 1)->fg,
            qarto::editor::sort_line_fg);
  (void)app.document.scene.node_mut(sprite)->set_attribute(AttributeId("node.local_position"),
                                                            AttributeValue(Vec3i{2, 6, 1}));
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  // Elevation 1 lowers the line by one row, from 1 to 2. The new y of 6 moves box and line
  // together, so it does not show within the box.
  EXPECT_EQ(app.computed_geometry_overlay_of(sprite, area, origin, sprite)->buffer.get(2, 2)->fg,
            qarto::editor::sort_line_fg);
}

// Raised high enough, a sprite's ground row falls below its own box: the
// line is then a row of its own, as wide as the box, while it is on the page.
TEST_F(CanvasDragging, ASortLineOutsideTheSpritesBox) {
  const NodeId page = app.active_page_node();
  const auto sprite_type = qartore::sprite_node::sprite_node_type();
  const auto& specs = editor_types().node_type(sprite_type)->specs;
  const NodeId sprite =
      app.document.scene.add_typed_node(page, sprite_type, {2, 2, 0}, Box3i{{0, 0, 0}, {5, 4, 1}}, specs).value();
  const Size2i area{30, 20};
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  EXPECT_EQ(app.sort_line_outside_box(sprite, area), std::nullopt) << "inside the box it is drawn in the frame";

  (void)app.document.scene.node_mut(sprite)->set_attribute(AttributeId("node.local_position"),
                                                            AttributeValue(Vec3i{2, 3, 3}));
  // Row 3 plus elevation 3 gives row 6, while the box ends at row 3, so the line can no longer be
  // part of the frame.
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  const auto box = app.selection_rect_within(page, sprite).value();
  const auto frame = app.computed_geometry_overlay_of(sprite, area, {0, 0}, sprite).value();
  EXPECT_EQ(qartore::render::frame_rows(frame.buffer), (std::vector<std::string>{"·····", "·...·", "·...·", "·····"}))
      << "no line in the frame";
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  const auto line = app.sort_line_outside_box(sprite, area);
  ASSERT_TRUE(line);
  // Ground row 3 of the box, three rows lower for the elevation.
  EXPECT_EQ(line->box, (Box3i{{box.origin.x, box.origin.y + 6, 0}, {5, 1, 1}}));
  EXPECT_EQ(qartore::render::frame_rows(line->buffer), (std::vector<std::string>{"·.·.·"}));
  EXPECT_EQ(line->buffer.get(0, 0)->fg, qarto::editor::sort_line_fg);

  // Off the picture, or not a sprite: none.
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  // A picture of box.origin.y + 6 rows ends one row above the line. One more row is enough, even
  // with a single column of the line in view.
  EXPECT_EQ(app.sort_line_outside_box(sprite, Size2i{30, box.origin.y + 6}), std::nullopt);
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  EXPECT_TRUE(app.sort_line_outside_box(sprite, Size2i{box.origin.x + 1, box.origin.y + 7}));
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  // A width of box.origin.x ends just left of the line's first column.
  EXPECT_EQ(app.sort_line_outside_box(sprite, Size2i{box.origin.x, 20}), std::nullopt);
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  EXPECT_EQ(app.sort_line_outside_box(find("group"), area), std::nullopt);

  // And on the page canvas of a page tall enough for it, with the geometry overlay on.
  app.document.scene.node_mut(page)->set_bounds(Box3i{{0, 0, 0}, {30, 20, 1}});
  // A full pass runs first, and the canvas gets its size by hand only afterwards, so that the
  // picture is large enough for row 6 below the sprite's top.
  ASSERT_TRUE(app.sync_and_render(editor_types(), 100, 30));
  const NodeId canvas = app.ensure_panel_content(editor_types(), shell_node(app, "editor.canvas_panel"),
                                                 qarto::editor::canvas_type(), "editor.canvas")
                            .value();
  app.shell.node_mut(canvas)->set_bounds(Box3i{{0, 0, 0}, {30, 20, 1}});
  // The sprite has to be the primary selection and the overlay switched on before rendering, as
  // the picture is drawn from both.
  app.document.select_node(sprite);
  app.geometry_overlay = true;
  qarto::editor::OverrideMap drawn;
  ASSERT_TRUE(app.render_page_canvas(editor_types(), {}, drawn));
  const auto& picture = drawn.at(canvas);
  // These are the columns the line draws; the ones between keep the page's own cells, so their
  // colour is not checked.
  for (const std::int32_t column : {0, 2, 4}) {
    const auto* cell = picture.get(box.origin.x + column, box.origin.y + 6);
    // The pointer is checked before its colour is read, so a picture that is too small fails the
    // test and does not crash it.
    ASSERT_NE(cell, nullptr) << column;
    EXPECT_EQ(cell->fg, qarto::editor::sort_line_fg) << column;
  }
}

TEST_F(CanvasDragging, SelectionFrames) {
  auto* node = app.document.scene.node_mut(find("b"));
  node->set_bounds(Box3i{{0, 0, 0}, {3, 2, 1}});
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  const auto overlay = app.selection_overlay_of(find("b"));
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->box, app.selection_rect_within(app.active_page_node(), find("b")));
  // The frame is the one made for the node's own size of 3 by 2, compared cell by cell with
  // colours, not only as text.
  EXPECT_EQ(overlay->buffer, *qarto::editor::selection_overlay_buffer(3, 2));
  // A node without width has no cell to frame, and an id that names no node gives no overlay
  // either, instead of an error.
  node->set_bounds(Box3i{{0, 0, 0}, {0, 2, 1}});
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  EXPECT_FALSE(app.selection_overlay_of(find("b")));
  EXPECT_FALSE(app.selection_overlay_of(NodeId{999999}));
}

}  // namespace
