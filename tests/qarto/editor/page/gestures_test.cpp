// The pointer on the page canvas and the timeline.
#include <gtest/gtest.h>

#include <cmath>

#include "qarto/editor/node_types.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace editor_gestures_test {

using namespace editor_app_test;
using qartore::core::Box3i;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::scene::PointerButton;
using qartore::scene::PointerPhase;
using qartore::scene::SceneEventKind;

// Positions are relative to the parent, while the bounds start at the node's own origin with a
// depth of 1. So "c" at (1, 1) within "b" at (10, 2) covers the page cells (11, 3) and (12, 3).
SerializedNode boxed(const char* name, Vec3i at, qartore::core::Size2i size, std::vector<SerializedNode> children = {}) {
  SerializedNode node = named_node("scene.node", name, std::move(children));
  node.set(AttributeId("node.local_position"), AttributeValue(at));
  node.set(AttributeId("node.bounds"), AttributeValue(Box3i{{0, 0, 0}, {size.width, size.height, 1}}));
  return node;
}

//   page "main" 40 × 10 at the origin
//     "a" (2, 2) 5 × 3
//     "b" (10, 2) 5 × 3 > "c" (1, 1) 2 × 1
TestStore canvas_store() {
  SerializedNode page = boxed("main", {0, 0, 0}, {40, 10},
                              {boxed("a", {2, 2, 0}, {5, 3}),
                               boxed("b", {10, 2, 0}, {5, 3}, {boxed("c", {1, 1, 0}, {2, 1})})});
  // boxed() makes a scene.node, so the type is changed here, before the page is put into the
  // scene.
  page.node_type = NodeTypeId("scene.page");
  TestStore store;
  store.files["scenes/doc.json"] =
      SerializedScene{named_node("scene.root", "", {std::move(page)})}.to_json_text().value();
  return store;
}

// Only ctrl can be chosen; the other two modifiers stay false and the button is the primary one in
// every phase, releases included.
SceneEventKind::Pointer left(PointerPhase phase, Vec2i at, bool ctrl = false) {
  return SceneEventKind::Pointer{at, {}, phase, PointerButton::Primary, {ctrl, false, false}};
}

// Each row sets a selection, sends its steps and compares the status, the selection and the drag
// left open. "a" covers x 2 to 6 and y 2 to 4, so its corner handle is hit at (7, 5), one cell
// past the last, while the page's is hit on its own last cell, (39, 9). Handle 7 is that corner;
// 255 stands in the rows that move nodes instead of resizing them.
TEST(CanvasGestures, PressesMovesAndReleasesAsATable) {
  using P = PointerPhase;
  struct Step {
    P phase;
    Vec2i at;
    bool ctrl = false;
  };
  // A resize row leaves moving empty, and that is checked too: a resize must not fill the move
  // list. With "b" and "c" both selected only "b" is listed, because "c" is placed relative to it
  // and would otherwise be shifted twice.
  const struct {
    const char* name;
    std::vector<const char*> selected;
    std::vector<Step> steps;
    std::string status;
    std::vector<const char*> selection_after;
    // The drag left open: its node and handle.
    std::optional<std::pair<const char*, std::uint8_t>> drag;
    // The move list of that drag.
    std::vector<const char*> moving = {};
  } cases[] = {
      {"one cell beyond the selection's last cell is its corner handle",
       {"a"}, {{P::Press, {7, 5}}}, "resizing a", {"a"}, std::pair{"a", std::uint8_t{7}}},
      {"with nothing selected the page's handles resize the page",
       {}, {{P::Press, {39, 9}}}, "resizing main", {"main"}, std::pair{"main", std::uint8_t{7}}},
      {"a press on empty canvas clears the selection", {"a"}, {{P::Press, {30, 6}}}, "selection cleared", {}, {}},
      {"a press inside a node moves the selection", {}, {{P::Press, {4, 3}}}, "moving a", {"a"},
       std::pair{"a", std::uint8_t{255}}, {"a"}},
      {"a parent and its child move as the parent", {"b", "c"}, {{P::Press, {13, 3}}}, "moving b", {"b", "c"},
       std::pair{"b", std::uint8_t{255}}, {"b"}},
      {"ctrl on a press does nothing", {"a"}, {{P::Press, {13, 3}, true}}, "ready", {"a"}, {}},
      {"ctrl-click adds a second node", {"a"}, {{P::Release, {13, 3}, true}}, "2 selected", {"a", "b"}, {}},
      {"ctrl-click on empty canvas changes nothing", {"a"}, {{P::Release, {30, 6}, true}}, "ready", {"a"}, {}},
      {"a drag that changed nothing only selects", {}, {{P::Press, {4, 3}}, {P::Release, {4, 3}}}, "selected a",
       {"a"}, {}},
      {"a drag that moved says so", {}, {{P::Press, {4, 3}}, {P::Move, {5, 3}}, {P::Release, {6, 4}}}, "moved a",
       {"a"}, {}},
      {"a release on empty canvas without a drag clears", {"a"}, {{P::Release, {30, 6}}}, "selection cleared", {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Store and editor are made anew for each row, so a drag or transaction left open by one row
    // cannot reach the next.
    const TestStore store = canvas_store();
    EditorApp app = load_editor(store);
    // Ids are looked up by name in the loaded document; value() throws if a row names a node that
    // is not there.
    const auto node = [&](const char* name) { return app.document.scene.find_by_name(name).value(); };
    ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
    std::vector<NodeId> selected;
    for (const char* name : c.selected) selected.push_back(node(name));
    app.document.set_selection(selected);
    for (const Step& step : c.steps) {
      // The call has to succeed even where the pointer changes nothing, as with a ctrl press. A
      // failure here ends the whole test, not just the row.
      ASSERT_TRUE(app.handle_canvas_pointer(editor_types(), left(step.phase, step.at, step.ctrl)));
    }
    EXPECT_EQ(app.status, c.status);
    std::vector<NodeId> expected;
    for (const char* name : c.selection_after) expected.push_back(node(name));
    // The order counts as well: ctrl-click puts "b" after the "a" that was already selected.
    EXPECT_EQ(app.document.selection, expected);
    // This has to be an ASSERT, because the lines below dereference both optionals once the rows
    // without a drag are skipped.
    ASSERT_EQ(app.canvas_drag.has_value(), c.drag.has_value());
    if (!c.drag) continue;
    EXPECT_EQ(app.canvas_drag->node, node(c.drag->first));
    EXPECT_EQ(app.canvas_drag->handle, c.drag->second);
    std::vector<NodeId> moving;
    // Only the ids are compared; the start position stored with each is ignored.
    for (const auto& [id, at] : app.canvas_drag->move_starts) moving.push_back(id);
    std::vector<NodeId> wanted;
    for (const char* name : c.moving) wanted.push_back(node(name));
    EXPECT_EQ(moving, wanted);
    // An open drag, move or resize, keeps a document transaction open, which is what lets all its
    // changes end up as one undo step or be taken back together.
    EXPECT_TRUE(app.document.transaction.has_value());
  }
}

TEST(CanvasGestures, AMoveIsOneUndoStep) {
  const TestStore store = canvas_store();
  EditorApp app = load_editor(store);
  ASSERT_TRUE(app.apply_document_layout_for_canvas(editor_types()));
  const NodeId a = app.document.scene.find_by_name("a").value();
  ASSERT_TRUE(app.handle_canvas_pointer(editor_types(), left(PointerPhase::Press, {4, 3})));
  ASSERT_TRUE(app.handle_canvas_pointer(editor_types(), left(PointerPhase::Move, {5, 3})));
  ASSERT_TRUE(app.handle_canvas_pointer(editor_types(), left(PointerPhase::Release, {7, 4})));
  // From the press at (4, 3) to the release at (7, 4) the pointer travels (3, 1), which takes "a"
  // from (2, 2) to (5, 3). The release position counts: stopping at the last Move would give (3,
  // 2).
  EXPECT_EQ(app.document.scene.node(a)->local_position(), (Vec3i{5, 3, 0}));
  EXPECT_TRUE(app.document.dirty);
  ASSERT_TRUE(app.document.undo(editor_types()).value());
  // Looked up again by name, so the test does not depend on the node keeping its id through an
  // undo.
  const NodeId again = app.document.scene.find_by_name("a").value();
  EXPECT_EQ(app.document.scene.node(again)->local_position(), (Vec3i{2, 2, 0}));
  // Nothing is left to undo, so neither the press nor the intermediate Move left a step of its
  // own.
  EXPECT_FALSE(app.document.undo(editor_types()).value());
}

TEST(TimelineGestures, PlayScrubAndSelect) {
  TestStore store;
  EditorApp app = load_editor(store);
  const auto canvas = app.add_shell_node(editor_types(), app.shell.root(), qarto::editor::canvas_type()).value();
  app.set_node_string(canvas, qartore::scene::attr_node_name(), "editor.timeline_canvas");
  // The track starts at x 16, so a width of 26 leaves columns 16 to 25.
  app.shell.node_mut(canvas)->set_bounds({{0, 0, 0}, {26, 4, 1}});  // a track of 10
  app.timeline.length = 2.0f;
  // Nothing in this test adds a node 900; the last check only needs the row's id to arrive in the
  // selection.
  app.timeline.rows = {qarto::editor::TimelineRow{"walk", NodeId{900}, 0.0f, 1.0f, false}};
  // The handler's result is not looked at here, so the checks below read the timeline's state
  // instead.
  const auto pointer = [&](PointerPhase phase, Vec2i at, PointerButton button = PointerButton::Primary) {
    app.handle_timeline_pointer(SceneEventKind::Pointer{at, {}, phase, button, {}});
  };

  pointer(PointerPhase::Press, {3, 0});
  ASSERT_TRUE(app.timeline.playback_start.has_value());
  // Playback has begun but its start is a NaN, which compares unequal even to itself, so isnan is
  // the only check that can pass. The same press again stops playback.
  EXPECT_TRUE(std::isnan(*app.timeline.playback_start));
  pointer(PointerPhase::Press, {3, 0});
  EXPECT_FALSE(app.timeline.playback_start.has_value());
  pointer(PointerPhase::Press, {12, 0});  // the header's text
  EXPECT_FALSE(app.timeline.playback_start.has_value());

  // Scrubbing on any row but the ruler: x 16 is 0, the right edge (D − 1) / D.
  pointer(PointerPhase::Press, {16, 3});
  EXPECT_TRUE(app.timeline.scrubbing);
  EXPECT_EQ(app.timeline.preview_time, 0.0f);
  // The moves and the release carry no button, so a scrub must be followed by the scrubbing flag
  // and not by the event's button.
  pointer(PointerPhase::Move, {25, 3}, PointerButton::None);
  // Column 25 is 25 - 16 = 9 columns into a track of 10, which gives 2.0 × 0.9 = 1.8. The move to
  // x 2 then lies left of the track and is clamped to 0.
  EXPECT_EQ(app.timeline.preview_time, 2.0f * (9.0f / 10.0f));
  pointer(PointerPhase::Move, {2, 3}, PointerButton::None);
  EXPECT_EQ(app.timeline.preview_time, 0.0f);
  pointer(PointerPhase::Release, {2, 3}, PointerButton::None);
  EXPECT_FALSE(app.timeline.scrubbing);
  pointer(PointerPhase::Move, {25, 3}, PointerButton::None);
  // Were the scrub still running, column 25 would have set 1.8 again.
  EXPECT_EQ(app.timeline.preview_time, 0.0f);

  app.timeline.length = 0.0f;
  pointer(PointerPhase::Press, {25, 2});
  // A length of zero is taken as 0.001, so the same column gives 0.0009 rather than 0.
  EXPECT_EQ(app.timeline.preview_time, 0.001f * (9.0f / 10.0f));

  // Left of the track a row selects its animator; the ruler row and other buttons do nothing.
  pointer(PointerPhase::Press, {5, 1});
  EXPECT_EQ(app.document.primary_selection, std::nullopt);
  pointer(PointerPhase::Press, {5, 2}, PointerButton::Secondary);
  EXPECT_EQ(app.document.primary_selection, std::nullopt);
  pointer(PointerPhase::Press, {5, 2});
  // Row 0 is the header and row 1 the ruler, so y 2 is the first entry of timeline.rows.
  EXPECT_EQ(app.document.primary_selection, NodeId{900});
}

}  // namespace editor_gestures_test
