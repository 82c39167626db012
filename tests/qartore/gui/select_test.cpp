// The select: cycling with wrap-around (also when disabled, also onto the
// same item), opening by Enter, Space and a click inside, every answer
// compared whole; golden frames of its alignments, marker and looks.
#include <gtest/gtest.h>

#include <array>

#include "qartore/gui/select.hpp"
#include "tests/qartore/gui/gui_scene.hpp"
#include "tests/qartore/gui/widget_events.hpp"

namespace gui_test {
namespace {

using scene::EventResponse;
using scene::KeyPhase;
using scene::PointerButton;
using scene::PointerPhase;
using scene::SceneCommand;
using scene::SceneEvent;
using scene::SceneEventKind;

// Builds the full answer to a cycling key: the new index, then the new value, then the change
// event that repeats the value. Responses are compared whole, so the order of the commands counts
// as well as their content. The action is empty unless the select has its own `gui.action`.
EventResponse cycled(NodeId node, std::int32_t index, const std::string& value, const std::string& action = "") {
  return {{SceneCommand::SetAttribute{node, gui::attr_gui_selected(), AttributeValue(index)},
           SceneCommand::SetAttribute{node, gui::attr_gui_value(), AttributeValue::string(value)},
           SceneCommand::EmitEvent{SceneEventKind::ValueChanged{action, AttributeValue::string(value)}, node}},
          true};
}
// Opening sets no attribute. It emits a fixed action with index -1, so a select's own `gui.action`
// does not appear here even when it is set.
EventResponse opened(NodeId node) {
  return {{SceneCommand::EmitEvent{SceneEventKind::Action{"gui.select.open", -1}, node}}, true};
}

// Each select sits at the origin and is one row high, so the pointer columns in the tests count
// straight from its left edge.
struct SelectScene : GuiScene {
  // The value need not be among the items. The tests rely on this for stray values and for selects
  // that have a value but an empty list.
  NodeId select(std::vector<std::string_view> items, const std::string& value, std::int32_t width = 10) {
    const NodeId node = add(gui::select_type(), box(0, 0, width, 1));
    set(node, gui::attr_gui_items(), attributes::string_list_value(gui::attr_gui_items(), items).second);
    set(node, gui::attr_gui_value(), AttributeValue::string(value));
    return node;
  }
};

// Steps are taken modulo the number of items: from "high" at index 2, forward gives 0, and from
// "low" at index 0, backward gives 2.
TEST(GuiSelect, CyclingWrapsAroundBothWays) {
  const std::vector<std::string> items{"low", "mid", "high"};
  using gui::CycleDirection;
  EXPECT_EQ(gui::cycled_selection(items, "high", CycleDirection::Forward), 0u);
  EXPECT_EQ(gui::cycled_selection(items, "low", CycleDirection::Backward), 2u);
  // A value that is not in the list counts as standing on the first item, so forward gives 0 + 1 =
  // 1 and backward wraps from 0 to 2.
  EXPECT_EQ(gui::cycled_selection(items, "none", CycleDirection::Forward), 1u);
  EXPECT_EQ(gui::cycled_selection(items, "none", CycleDirection::Backward), 2u);
  EXPECT_EQ(gui::cycled_selection({"only"}, "x", CycleDirection::Backward), 0u);
}

TEST(GuiSelect, EventsAnswerWhole) {
  SelectScene s;
  // Starts on the last item, index 2, so one step right must wrap to 0 and one step left must give
  // 1.
  const NodeId select = s.select({"low", "mid", "high"}, "high");
  // Only this select gets an action, so its change events must carry "settings.palette" while
  // those of the other selects carry an empty string.
  s.set(select, gui::attr_gui_action(), AttributeValue::string("settings.palette"));
  const NodeId stray = s.select({"low", "mid", "high"}, "none");
  const NodeId single = s.select({"only"}, "only");
  const NodeId empty = s.select({}, "");
  // Disabling blocks opening but not cycling: this select still answers the right key, yet ignores
  // Enter, Space and clicks.
  const NodeId off = s.select({"low", "mid"}, "low");
  s.set(off, gui::attr_gui_enabled(), AttributeValue(false));
  // Two answers without commands are told apart here: `ignored` is for an event the select does
  // not take, `claimed` for one it takes without changing anything, such as a press or an arrow
  // key on an empty list.
  const EventResponse ignored{};
  const EventResponse claimed{{}, true};

  // The handler only returns commands and nothing applies them, so each row starts from the state
  // set up above: "left steps back" goes from 2 to 1 although the row before it wrapped to 0. The
  // pointer rows probe the edges of a select 10 cells wide: column 9 is inside, column 10 and row
  // -1 are not. Only a release is tested against the box; a press is claimed wherever it lands.
  const struct {
    const char* name;
    SceneEvent event;
    EventResponse response;
  } cases[] = {
      {"right wraps to the first", key(select, scene::Key::named("right")),
       cycled(select, 0, "low", "settings.palette")},
      {"left steps back", key(select, scene::Key::named("left")), cycled(select, 1, "mid", "settings.palette")},
      {"a repeat cycles", key(select, scene::Key::named("left"), {}, KeyPhase::Repeat),
       cycled(select, 1, "mid", "settings.palette")},
      {"a release does not", key(select, scene::Key::named("left"), {}, KeyPhase::Release), ignored},
      {"a stray value goes right to the second", key(stray, scene::Key::named("right")), cycled(stray, 1, "mid")},
      {"a stray value goes left to the last", key(stray, scene::Key::named("left")), cycled(stray, 2, "high")},
      {"one item cycles onto itself", key(single, scene::Key::named("right")), cycled(single, 0, "only")},
      {"no items: taken, nothing changes", key(empty, scene::Key::named("right")), claimed},
      {"disabled still cycles", key(off, scene::Key::named("right")), cycled(off, 1, "mid")},
      {"enter opens", key(select, scene::Key::named("enter")), opened(select)},
      {"space opens", key(select, scene::Key::character(" ")), opened(select)},
      {"another character", key(select, scene::Key::character("x")), ignored},
      {"another named key", key(select, scene::Key::named("up")), ignored},
      {"enter release", key(select, scene::Key::named("enter"), {}, KeyPhase::Release), ignored},
      {"a press is taken, even outside", pointer(select, {40, 7}, PointerPhase::Press), claimed},
      {"a release inside opens", pointer(select, {9, 0}, PointerPhase::Release), opened(select)},
      {"a release at the width", pointer(select, {10, 0}, PointerPhase::Release), ignored},
      {"a release above", pointer(select, {3, -1}, PointerPhase::Release), ignored},
      {"a secondary release", pointer(select, {3, 0}, PointerPhase::Release, PointerButton::Secondary), ignored},
      {"a move", pointer(select, {3, 0}, PointerPhase::Move), ignored},
      {"disabled ignores enter", key(off, scene::Key::named("enter")), ignored},
      {"disabled ignores space", key(off, scene::Key::character(" ")), ignored},
      {"disabled ignores clicks", pointer(off, {1, 0}, PointerPhase::Release), ignored},
      {"a foreign kind", event(select, SceneEventKind::Text{"x"}), ignored},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gui::handle_select_event(s.node(c.event.target), c.event), c.response) << c.name;
}

// A frame holds the characters, the foreground letters and the background letters, one per cell.
// The second and third strings therefore show whether colours were swapped, replaced by grey or
// left as they were.
TEST(GuiSelect, GoldenFrames) {
  SelectScene s;
  const NodeId left = s.select({"abc"}, "abc");
  const NodeId right = s.select({"abc"}, "abc");
  // The marker keeps the last column, so right alignment works in the 9 cells before it: "abc"
  // starts at 9 - 3 = 6.
  s.set(right, gui::attr_gui_align(), AttributeValue::string("right"));
  const NodeId centred = s.select({"abcd"}, "abcd", 9);
  s.set(centred, gui::attr_gui_align(), AttributeValue::string("center"));
  // Without the marker all 9 cells belong to the value. The 5 spare cells split unevenly, 2 on the
  // left and 3 on the right.
  s.set(centred, gui::attr_gui_show_marker(), AttributeValue(false));
  // Twelve letters meet 5 free cells plus the marker: the value is cut after "abcde", with no
  // ellipsis.
  const NodeId long_value = s.select({}, "abcdefghijkl", 6);
  const NodeId narrow = s.select({}, "abc", 1);
  // This one is drawn with the focused context, yet must stay grey on white: being disabled wins
  // over the focus swap.
  const NodeId off = s.select({}, "ab", 4);
  s.set(off, gui::attr_gui_enabled(), AttributeValue(false));
  const NodeId coloured = s.select({}, "ab", 4);
  s.set(coloured, gui::attr_gui_fg(), AttributeValue(red));

  RenderContext focused;
  focused.focused = true;
  RenderContext hovered;
  hovered.hovered = true;
  const struct {
    const char* name;
    NodeId node;
    RenderContext context;
    Frame frame;
  } cases[] = {
      {"left", left, {}, {{"abc      v"}, {"KKKKKKKKKK"}, {"WWWWWWWWWW"}}},
      {"right against the marker", right, {}, {{"      abcv"}, {"KKKKKKKKKK"}, {"WWWWWWWWWW"}}},
      {"centred without marker", centred, {}, {{"  abcd   "}, {"KKKKKKKKK"}, {"WWWWWWWWW"}}},
      {"a long value is cut at the marker", long_value, {}, {{"abcdev"}, {"KKKKKK"}, {"WWWWWW"}}},
      {"the marker takes a one-cell select", narrow, {}, {{"v"}, {"K"}, {"W"}}},
      {"disabled", off, focused, {{"ab v"}, {"GGGG"}, {"WWWW"}}},
      {"focused swaps", coloured, focused, {{"ab v"}, {"WWWW"}, {"RRRR"}}},
      {"hovered", coloured, hovered, {{"ab v"}, {"RRRR"}, {"WWWW"}}},
  };
  // A missing layer ends the test at once, because the next line dereferences it. A wrong frame is
  // only recorded, and the remaining rows still run.
  for (const auto& c : cases) {
    const auto layer = gui::render_select(s.node(c.node), c.context);
    ASSERT_TRUE(layer) << c.name;
    EXPECT_EQ(frame_of(*layer->buffer), c.frame) << c.name;
  }

  // Hovered and enabled: the value is bold, the marker is not.
  const auto bold = gui::render_select(s.node(coloured), hovered);
  ASSERT_TRUE(bold);
  // The select is 4 cells wide, so column 0 holds the "a" of the value and column 3 the marker.
  EXPECT_EQ(bold->buffer->get(0, 0)->modifier, render::Modifier::BOLD);
  EXPECT_EQ(bold->buffer->get(3, 0)->modifier, render::Modifier());

  // A select with no width gives no layer at all rather than an empty buffer.
  const NodeId flat = s.select({}, "x", 0);
  EXPECT_EQ(gui::render_select(s.node(flat), {}), std::nullopt);
}

}  // namespace
}  // namespace gui_test
