// The editor's five node types: the placeholder every one draws, the tree's
// keys and letters, the canvas's one handled event, registering twice, and
// the canvas's selection frame.
#include <gtest/gtest.h>

#include "qarto/editor/draw.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace {

using namespace editor_app_test;
using qartore::render::frame_rows;
using qartore::scene::SceneCommand;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;
using qartore::scene::SceneNode;

// Builds a node by itself, outside a scene, with the attribute specs its type was registered with.
// Id 7 is the one the events below carry and the one emitted actions must target.
SceneNode editor_node(const NodeTypeId& type, qartore::core::Size2i size) {
  const auto* registration = editor_types().node_type(type);
  EXPECT_NE(registration, nullptr);
  return SceneNode::base(NodeId{7}, std::nullopt, type, {}, {{0, 0, 0}, {size.width, size.height, 1}},
                         registration->specs);
}

std::vector<std::string> placeholder_rows(const SceneNode& node) {
  const auto layer = qarto::editor::render_panel_placeholder(node, {});
  // A missing layer becomes no rows, which is what the case without area expects.
  if (!layer) return {};
  return frame_rows(*layer->buffer);
}

TEST(EditorNodeTypes, PlaceholderFrames) {
  struct Case {
    const char* name;
    qartore::core::Size2i size;
    std::optional<std::string> hint;
    std::vector<std::string> rows;
  };
  // The title starts at column 2 with a space before the name, so at 5 wide only the space and two
  // letters fit, and they overwrite the right corner; at 4 wide it is left out. The hint goes on
  // row 1 from column 1, so at 2 high, where row 1 is the bottom border, it is dropped. One column
  // is too narrow for a border and stays blank.
  const Case cases[] = {
      {"4 x 3: border, no title", {4, 3}, std::nullopt, {"┌──┐", "│  │", "└──┘"}},
      {"5 x 3: the title from column 2", {5, 3}, std::nullopt, {"┌─ pa", "│   │", "└───┘"}},
      {"one column", {1, 3}, std::nullopt, {" ", " ", " "}},
      {"hint", {12, 3}, "empty", {"┌─ panel ──┐", "│empty     │", "└──────────┘"}},
      {"hint too low", {12, 2}, "empty", {"┌─ panel ──┐", "└──────────┘"}},
      {"no area", {0, 3}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SceneNode node = editor_node(qarto::editor::panel_type(), c.size);
    if (c.hint) {
      ASSERT_TRUE(node.set_attribute(qarto::editor::attr_editor_empty_text(), AttributeValue::string(*c.hint)));
    }
    EXPECT_EQ(placeholder_rows(node), c.rows) << c.name;
  }
}

TEST(EditorNodeTypes, PlaceholderColours) {
  SceneNode node = editor_node(qarto::editor::canvas_type(), {12, 3});
  ASSERT_TRUE(node.set_attribute(qarto::editor::attr_editor_empty_text(), AttributeValue::string("hint")));
  auto layer = qarto::editor::render_panel_placeholder(node, {});
  ASSERT_TRUE(layer);
  // This refers to the buffer of the layer held now, so it is read only before layer is assigned
  // again below.
  const auto& plain = *layer->buffer;
  const auto cell = [&](const qartore::render::Buffer& b, int x, int y) { return *b.get(x, y); };
  EXPECT_EQ(cell(plain, 0, 0).fg, qarto::editor::panel_white);
  EXPECT_EQ(cell(plain, 0, 0).bg, qarto::editor::panel_black);
  // Column 3 is the title's first letter, after the corner, one line cell and a space.
  EXPECT_EQ(cell(plain, 3, 0).fg, qarto::editor::panel_white);
  EXPECT_TRUE(cell(plain, 3, 0).modifier.contains(qartore::render::Modifier::BOLD));
  EXPECT_EQ(cell(plain, 1, 1).fg, qarto::editor::hint_grey);
  EXPECT_TRUE(cell(plain, 1, 1).modifier.empty());
  // The four letters of the hint end at column 4, so column 6 shows the bare fill.
  EXPECT_EQ(cell(plain, 6, 1).bg, qarto::editor::panel_black);

  ASSERT_TRUE(node.set_attribute(qarto::editor::attr_editor_focus_within(), AttributeValue(true)));
  layer = qarto::editor::render_panel_placeholder(node, {});
  // Focus inside recolours the title alone; the border at (0, 0) stays white.
  EXPECT_EQ(cell(*layer->buffer, 3, 0).fg, qarto::editor::focus_cyan);
  EXPECT_EQ(cell(*layer->buffer, 0, 0).fg, qarto::editor::panel_white);
}

// Of the three modifier flags the middle one is shift.
SceneEvent key(std::string name, bool shift = false,
               qartore::scene::KeyPhase phase = qartore::scene::KeyPhase::Press) {
  return SceneEvent{SceneEventKind::Key{qartore::scene::Key::named(std::move(name)), {false, shift, false}, phase}, {},
                    NodeId{7}};
}

// Letters reach the tree as Text events; the same letter sent as a Key event is not handled.
SceneEvent typed_event(std::string text) { return SceneEvent{SceneEventKind::Text{std::move(text)}, {}, NodeId{7}}; }

// What the tree answered: "select 3", "emit move_up 0", or "" when not handled.
std::string tree_answer(std::int32_t rows, std::int32_t selected, const SceneEvent& event) {
  // Turns the response into one string, so the table can compare the commands and their order at
  // once. Down on row 2 of 5 gives "set 3; select 3": first the selected attribute, then the
  // action with its row.
  SceneNode tree = editor_node(qarto::editor::tree_type(), {10, 5});
  EXPECT_TRUE(tree.set_attribute(qartore::gui::attr_gui_content_len(), AttributeValue(rows)));
  EXPECT_TRUE(tree.set_attribute(qartore::gui::attr_gui_selected(), AttributeValue(selected)));
  const auto response = qarto::editor::handle_tree_event(tree, event);
  // Unhandled must mean no commands as well; if some come anyway, this text makes the expected
  // empty answer fail.
  if (!response.handled) return response.commands.empty() ? "" : "commands without handling";
  std::string answer;
  for (const SceneCommand& command : response.commands) {
    if (const auto* set = std::get_if<SceneCommand::SetAttribute>(&command.value)) {
      EXPECT_EQ(set->id, qartore::gui::attr_gui_selected());
      answer += "set " + std::to_string(*set->value.get_if<std::int32_t>()) + "; ";
    } else if (const auto* emit = std::get_if<SceneCommand::EmitEvent>(&command.value)) {
      EXPECT_EQ(emit->target, NodeId{7});
      const auto& action = *emit->kind.get_if<SceneEventKind::Action>();
      answer += action.action + " " + std::to_string(action.index);
    }
  }
  return answer;
}

TEST(EditorNodeTypes, TreeKeysAndLetters) {
  using qartore::scene::KeyPhase;
  struct Case {
    std::int32_t rows;
    std::int32_t selected;
    SceneEvent event;
    std::string answer;
  };
  // The selected row is first brought into range and then moved: 9 of 5 rows counts as 4, so up
  // gives 3 and left collapses 4. At either end, or with no rows, the row stays but both commands
  // are still sent. Shift turns up and down into move_up and move_down, with no change of
  // selection; home and right still work with shift held. A repeat acts like a press, a release
  // does nothing, and text must match whole, so "on" is refused.
  const Case cases[] = {
      {5, 2, key("up"), "set 1; select 1"},
      {5, 2, key("down"), "set 3; select 3"},
      {5, 4, key("down"), "set 4; select 4"},
      {5, 0, key("up"), "set 0; select 0"},
      {0, 0, key("down"), "set 0; select 0"},
      {1, 0, key("down"), "set 0; select 0"},
      {5, 9, key("up"), "set 3; select 3"},
      {5, 2, key("home", true), "set 0; select 0"},
      {5, 2, key("end"), "set 4; select 4"},
      {5, 0, key("up", true), "move_up 0"},
      {5, 2, key("down", true), "move_down 2"},
      {5, 9, key("left"), "collapse 4"},
      {5, 1, key("right", true), "expand 1"},
      {5, 3, key("enter"), "open 3"},
      {5, 3, key("down", false, KeyPhase::Repeat), "set 4; select 4"},
      {5, 3, key("down", false, KeyPhase::Release), ""},
      {5, 3, key("page_down"), ""},
      {5, 3, SceneEvent{SceneEventKind::Key{qartore::scene::Key::character("o"), {}, KeyPhase::Press}, {}, NodeId{7}},
       ""},
      {5, 3, typed_event(" "), "open 3"},
      {5, 3, typed_event("o"), "open 3"},
      {5, 3, typed_event("n"), "add_child 3"},
      {5, 3, typed_event("x"), ""},
      {5, 3, typed_event("on"), ""},
      {5, 3, SceneEvent{SceneEventKind::Submit{"o"}, {}, NodeId{7}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tree_answer(c.rows, c.selected, c.event), c.answer)
        << qartore::core::debug(c.event.kind) << " with " << c.rows << " rows on row " << c.selected;
  }
}

TEST(EditorNodeTypes, TheCanvasSwallowsOnlyALeftRelease) {
  using qartore::scene::PointerButton;
  using qartore::scene::PointerPhase;
  const SceneNode canvas = editor_node(qarto::editor::canvas_type(), {10, 5});
  const auto pointer = [](PointerPhase phase, PointerButton button) {
    return SceneEvent{SceneEventKind::Pointer{{2, 2}, {}, phase, button, {}}, {}, NodeId{7}};
  };
  // Handled without commands: the canvas just stops the event here. The press, the secondary
  // button and typed text come back unhandled.
  const auto left_release = qarto::editor::handle_canvas_event(canvas, pointer(PointerPhase::Release, PointerButton::Primary));
  EXPECT_TRUE(left_release.handled);
  EXPECT_TRUE(left_release.commands.empty());
  EXPECT_FALSE(qarto::editor::handle_canvas_event(canvas, pointer(PointerPhase::Press, PointerButton::Primary)).handled);
  EXPECT_FALSE(qarto::editor::handle_canvas_event(canvas, pointer(PointerPhase::Release, PointerButton::Secondary)).handled);
  EXPECT_FALSE(qarto::editor::handle_canvas_event(canvas, typed_event(" ")).handled);
}

TEST(EditorNodeTypes, RegisteringTwiceFailsAtTheCanvas) {
  TypeRegistry registry;
  ASSERT_TRUE(qarto::editor::register_editor_types(registry));
  EXPECT_EQ(registry.types().size(), 5u);
  // The second call fails at the first type it meets again; the message names the canvas, so that
  // is the one registered first.
  const auto again = qarto::editor::register_editor_types(registry);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "duplicate node type: NodeTypeId(\"editor.canvas\")");

  // The tree carries the panel's three attributes and its own three, in order.
  std::vector<std::string> ids;
  for (const auto& spec : registry.node_type(qarto::editor::tree_type())->specs) ids.emplace_back(spec.id.as_str());
  EXPECT_EQ(ids, (std::vector<std::string>{"editor.title", "editor.empty_text", "editor.focus_within", "gui.selected",
                                           "gui.offset", "gui.content_len"}));
  EXPECT_EQ(registry.node_type(qarto::editor::status_type())->label, "editor status");
}

TEST(EditorNodeTypes, SelectionOverlayIsAOneCellFrame) {
  // A side of zero or less gives no buffer at all.
  EXPECT_FALSE(qarto::editor::selection_overlay_buffer(0, 5));
  EXPECT_FALSE(qarto::editor::selection_overlay_buffer(3, -1));
  const auto single = qarto::editor::selection_overlay_buffer(1, 1);
  ASSERT_TRUE(single);
  // With one cell the whole frame is edge, so it is a blank, white on white.
  EXPECT_EQ(*single->get(0, 0), qartore::render::Cell::narrow(" ", qarto::editor::panel_white, qarto::editor::panel_white, 0));
  const auto frame = qarto::editor::selection_overlay_buffer(4, 3);
  ASSERT_TRUE(frame);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      // For 4 × 3 the edge is columns 0 and 3 and rows 0 and 2, which leaves (1, 1) and (2, 1)
      // inside.
      const bool edge = x == 0 || y == 0 || x == 3 || y == 2;
      EXPECT_EQ(frame->get(x, y)->bg.has_value(), edge) << x << "," << y;
      // Inner cells must equal a default cell in full, not just lack a background.
      EXPECT_EQ(*frame->get(x, y) == qartore::render::Cell{}, !edge) << x << "," << y;
    }
  }
}

}  // namespace
