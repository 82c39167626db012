// The text input: its state read from attributes, every event answer
// compared whole (typing, keys, composing, Enter, modifiers, pointer presses
// by the text on show), the composition ended in place, and golden frames of
// the unfocused, placeholder, focused, selected and composing looks.
#include <gtest/gtest.h>

#include "qartore/gui/label.hpp"
#include "qartore/gui/text_input.hpp"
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
using text_edit::TextRange;
using text_edit::TextState;

}  // namespace
}  // namespace gui_test

namespace qartore::text_edit {
// GoogleTest finds this printer by argument-dependent lookup, so it must stand in the namespace of
// `TextState`. That is why the test namespaces are closed above and opened again below.
inline void PrintTo(const TextState& state, std::ostream* os) { *os << core::debug(state); }
}  // namespace qartore::text_edit

namespace gui_test {
namespace {

// Row 3 lies below a one-row field and the button is the secondary one. Rows that expect a caret
// from such a press therefore also show that neither the row nor the button is checked.
SceneEvent press(NodeId target, std::int32_t column, PointerPhase phase = PointerPhase::Press) {
  return event(target, SceneEventKind::Pointer{{column, 3}, {}, phase, PointerButton::Secondary, {}});
}

// Builds a command for an expected answer and changes nothing, unlike the scene's own `set`, which
// writes the attribute to the node.
SceneCommand set(NodeId node, attributes::AttributeId id, AttributeValue value) {
  return SceneCommand::SetAttribute{node, std::move(id), std::move(value)};
}

// The six attribute commands of a stored state, then the optional event (the
// text input declares no `gui.action`, so its action is empty).
EventResponse stored(NodeId node, const std::string& text, std::int32_t caret, std::int32_t anchor,
                     std::optional<TextRange> composition = std::nullopt, bool changed = false) {
  // Composition offsets are unsigned positions, while the attributes hold 32-bit integers. Without
  // the cast the values would not have the type the answer is compared with.
  const auto at = [](std::size_t p) { return AttributeValue(static_cast<std::int32_t>(p)); };
  // The text goes to just one place: to the preedit while a composition is running, otherwise to
  // `gui.text`. Without a composition the flag is false and both range ends are reset to 0, so no
  // old range is left behind. An anchor of -1 means that nothing is selected.
  EventResponse r{{set(node, composition ? gui::preedit_attr() : gui::attr_gui_text(), AttributeValue::string(text)),
                   set(node, gui::attr_gui_caret(), AttributeValue(caret)),
                   set(node, gui::composing_attr(), AttributeValue(composition.has_value())),
                   set(node, gui::attr_gui_selection_anchor(), AttributeValue(anchor)),
                   set(node, gui::composing_start_attr(), at(composition ? composition->start : 0)),
                   set(node, gui::composing_end_attr(), at(composition ? composition->end : 0))},
                  true};
  // The event comes after the six attributes. Callers ask for it only when the committed text
  // differs: caret moves and running compositions expect none.
  if (changed)
    r.commands.emplace_back(
        SceneCommand::EmitEvent{SceneEventKind::ValueChanged{"", AttributeValue::string(text)}, node});
  return r;
}

struct TextInputScene : GuiScene {
  // The caret and anchor are stored raw, even when out of range, so tests can check how the reader
  // limits them.
  NodeId field(const std::string& text, std::int32_t caret, std::int32_t anchor = -1, std::int32_t width = 8) {
    const NodeId node = add(gui::text_input_type(), box(0, 0, width, 1));
    // The parameter `text` hides the method of the same name, hence the explicit `this`.
    this->text(node, text);
    set(node, gui::attr_gui_caret(), AttributeValue(caret));
    set(node, gui::attr_gui_selection_anchor(), AttributeValue(anchor));
    return node;
  }
  // Leaves `gui.text`, caret and anchor alone. The committed text and the preedit then exist side
  // by side, and the composing flag decides which one is read.
  void compose(NodeId node, const std::string& preedit, std::int32_t start, std::int32_t end) {
    set(node, gui::composing_attr(), AttributeValue(true));
    set(node, gui::preedit_attr(), AttributeValue::string(preedit));
    set(node, gui::composing_start_attr(), AttributeValue(start));
    set(node, gui::composing_end_attr(), AttributeValue(end));
  }
};

TEST(GuiTextInput, StateFromAttributes) {
  TextInputScene s;
  // Caret 9 is capped to the length 3. A negative anchor means no selection, which the state
  // expresses as an anchor equal to the caret.
  const NodeId plain = s.field("abc", 9, -4);
  EXPECT_EQ(gui::text_input_state(s.node(plain)), (TextState{"abc", 3, 3, std::nullopt}));
  // Caret -2 is raised to 0 while anchor 4 is valid and kept, which gives a selection from 0 to 4.
  const NodeId selected = s.field("abcdef", -2, 4);
  EXPECT_EQ(gui::text_input_state(s.node(selected)), (TextState{"abcdef", 0, 4, std::nullopt}));
  // While composing: the preedit, and the range raised to 0 but not capped.
  const NodeId composing = s.field("ab", 1, 99);
  // Anchor 99 is capped to 5, the length of the preedit "abxyz", and not to 2, the length of the
  // committed "ab".
  s.compose(composing, "abxyz", -3, 40);
  EXPECT_EQ(gui::text_input_state(s.node(composing)), (TextState{"abxyz", 1, 5, TextRange{0, 40}}));
}

TEST(GuiTextInput, EventsAnswerWithTheWholeState) {
  TextInputScene s;
  // The caret stands before the "d", so typing "x" gives "abcxd" with caret 4, and backspace
  // removes the "c" and leaves caret 2.
  const NodeId field = s.field("abcd", 3);
  // The selection covers "bcd". Typing replaces it and puts the caret after the new character at
  // 2; the right key only moves to its far end at 4.
  const NodeId selection = s.field("abcdef", 1, 4);
  const NodeId composing = s.field("ab", 2);
  // The preedit "abxy" is on show while "ab" is committed. Typing edits the first, giving "ab!xy",
  // whereas Enter submits the second.
  s.compose(composing, "abxy", 2, 4);
  // Serves the commit that brings the same text with a new caret: the state is stored again, but
  // no change event follows.
  const NodeId same = s.field("ab", 2);
  const NodeId off = s.field("ab", 2);
  s.set(off, gui::attr_gui_enabled(), AttributeValue(false));
  // The accented letter takes two bytes but one column. A press at column 3 must give caret 3,
  // which shows that the caret counts characters; a byte offset would be 4.
  const NodeId wide = s.field("h\xc3\xa9llo", 0);

  // Shift is part of ordinary typing. Control and alt make the field pass a key on, with one
  // exception shown below: Enter with control still submits.
  const scene::EventModifiers shift{.shift = true};
  const scene::EventModifiers ctrl{.ctrl = true};
  const scene::EventModifiers alt{.alt = true};
  const EventResponse ignored{};
  // Submitting emits the text and stores nothing, so neither attribute commands nor a change event
  // belong in this answer.
  const EventResponse submit_abcd{{SceneCommand::EmitEvent{SceneEventKind::Submit{"abcd"}, field}}, true};

  // Rows do not build on each other, since the returned commands are never applied. Control
  // characters are dropped from incoming text: "\tyz" inserts just "yz", and "a\nbc" with caret 9
  // becomes "abc" with the caret capped to 3. A press answers with the caret and anchor alone;
  // column 30 is capped to the text length 4, and the anchor goes to -1, which ends any selection.
  const struct {
    const char* name;
    SceneEvent event;
    EventResponse response;
  } cases[] = {
      {"typing a character", key(field, scene::Key::character("x")),
       stored(field, "abcxd", 4, -1, std::nullopt, true)},
      {"shift does not block typing", key(field, scene::Key::character("X"), shift),
       stored(field, "abcXd", 4, -1, std::nullopt, true)},
      {"control is left to the caller", key(field, scene::Key::character("x"), ctrl), ignored},
      {"alt is left to the caller", key(field, scene::Key::named("left"), alt), ignored},
      {"a key release", key(field, scene::Key::character("x"), {}, KeyPhase::Release), ignored},
      {"a text event", event(field, SceneEventKind::Text{"\tyz"}),
       stored(field, "abcyzd", 5, -1, std::nullopt, true)},
      {"left moves without a change event", key(field, scene::Key::named("left")), stored(field, "abcd", 2, -1)},
      {"a key repeat edits too", key(field, scene::Key::named("backspace"), {}, KeyPhase::Repeat),
       stored(field, "abd", 2, -1, std::nullopt, true)},
      {"up is not an edit", key(field, scene::Key::named("up")), ignored},
      {"enter submits", key(field, scene::Key::named("enter")), submit_abcd},
      {"enter with control submits", key(field, scene::Key::named("enter"), ctrl), submit_abcd},
      {"enter release", key(field, scene::Key::named("enter"), {}, KeyPhase::Release), ignored},
      {"typing over a selection", key(selection, scene::Key::character("Z")),
       stored(selection, "aZef", 2, -1, std::nullopt, true)},
      {"right collapses a selection", key(selection, scene::Key::named("right")), stored(selection, "abcdef", 4, -1)},
      // The edit starts from the preedit and commits it to `gui.text`.
      {"typing while composing", key(composing, scene::Key::character("!")),
       stored(composing, "ab!xy", 3, -1, std::nullopt, true)},
      {"enter while composing submits the text", key(composing, scene::Key::named("enter")),
       {{SceneCommand::EmitEvent{SceneEventKind::Submit{"ab"}, composing}}, true}},
      {"an input-method composition",
       event(field, SceneEventKind::TextEdit{TextState{"abcd\xe3\x81\x82", 5, 5, TextRange{4, 5}}}),
       stored(field, "abcd\xe3\x81\x82", 5, -1, TextRange{4, 5})},
      {"an input-method state is cleaned",
       event(field, SceneEventKind::TextEdit{TextState{"a\nbc", 9, 1, std::nullopt}}),
       stored(field, "abc", 3, 1, std::nullopt, true)},
      {"an unchanged commit emits nothing", event(same, SceneEventKind::TextEdit{TextState{"ab", 1, 1, std::nullopt}}),
       stored(same, "ab", 1, -1)},
      {"disabled takes no keys", key(off, scene::Key::character("x")), ignored},
      {"disabled takes no presses", press(off, 1), ignored},
      {"a press places the caret", press(wide, 3),
       {{set(wide, gui::attr_gui_caret(), AttributeValue(std::int32_t{3})),
         set(wide, gui::attr_gui_selection_anchor(), AttributeValue(std::int32_t{-1}))},
        true}},
      {"a press beyond the text", press(field, 30),
       {{set(field, gui::attr_gui_caret(), AttributeValue(std::int32_t{4})),
         set(field, gui::attr_gui_selection_anchor(), AttributeValue(std::int32_t{-1}))},
        true}},
      // While composing the caret indexes the preedit on show, not the shorter text.
      {"a press while composing", press(composing, 4),
       {{set(composing, gui::attr_gui_caret(), AttributeValue(std::int32_t{4})),
         set(composing, gui::attr_gui_selection_anchor(), AttributeValue(std::int32_t{-1}))},
        true}},
      {"a release is not taken", press(field, 1, PointerPhase::Release), ignored},
      {"a move is not taken", press(field, 1, PointerPhase::Move), ignored},
      {"a foreign kind", event(field, SceneEventKind::Submit{"x"}), ignored},
  };
  const RenderContext context;
  for (const auto& c : cases) {
    // The node is looked up from the event's own target, so a row cannot be run against the wrong
    // field.
    EXPECT_EQ(gui::handle_text_input_event(s.node(c.event.target), c.event, context), c.response) << c.name;
  }
}

TEST(GuiTextInput, ClearingACompositionInPlace) {
  TextInputScene s;
  // Caret 7 and anchor 0 are chosen so that both must change: the caret is beyond the committed
  // text, and the anchor would otherwise leave "ab" selected.
  const NodeId field = s.field("ab", 7, 0);
  s.compose(field, "abxyz", 2, 5);
  // Works directly on the mutable node instead of returning commands, so its effect can be read
  // back at once.
  gui::clear_text_input_composition(*s.scene.node_mut(field));
  const SceneNode& node = s.node(field);
  // The committed "ab" is back in force, with the caret capped to 2 and no selection.
  EXPECT_EQ(gui::text_input_state(node), (TextState{"ab", 2, 2, std::nullopt}));
  // The preedit and its range stay stored. They have no effect as long as the composing flag is
  // false, because the state is then read from `gui.text`.
  EXPECT_EQ(*node.stored_attribute(gui::preedit_attr()), AttributeValue::string("abxyz"));
  EXPECT_EQ(*node.stored_attribute(gui::composing_end_attr()), AttributeValue(std::int32_t{5}));

  // Another type is left alone.
  const NodeId label = s.add(gui::label_type(), box(0, 0, 3, 1));
  gui::clear_text_input_composition(*s.scene.node_mut(label));
  // A null pointer shows that the call did not add the composing attribute to a node that lacks
  // it.
  EXPECT_EQ(s.node(label).stored_attribute(gui::composing_attr()), nullptr);
}

RenderContext looks(bool focused, bool caret) {
  RenderContext context;
  context.focused = focused;
  context.caret_visible = caret;
  return context;
}

// Caret and selection show only as reversed cells, which the colour strings of a frame do not
// reveal. The comparison is exact: a cell that combines reverse with another modifier counts as
// ".".
std::vector<std::string> reversed_rows(const render::Buffer& buffer) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string row;
    for (const render::Cell& cell : buffer.row(y)) row += cell.modifier == render::Modifier::REVERSE ? 'R' : '.';
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(GuiTextInput, GoldenFrames) {
  TextInputScene s;
  // Ten letters in 6 columns: unfocused, the last column becomes an ellipsis; focused, the text is
  // clipped plainly so that each column still matches its character.
  const NodeId long_text = s.field("abcdefghij", 2, -1, 6);
  const NodeId empty = s.field("", 0, -1, 6);
  // The placeholder needs an empty text and no focus. With focus the same field shows blanks and a
  // caret at column 0.
  s.set(empty, gui::attr_gui_placeholder(), AttributeValue::string("NAME"));
  const NodeId bare = s.field("", 0, -1, 4);
  // Caret 9 lies outside the 6 columns. The field does not scroll to it, so the text still starts
  // at "a" and no cell is reversed.
  const NodeId beyond = s.field("abcdefghij", 9, -1, 6);
  // Positions 1 to 3 are reversed, the end at 4 being exclusive. The caret at 1 falls inside, so
  // showing it does not change the picture.
  const NodeId selected = s.field("abcdef", 1, 4, 6);
  // Caret 3 is out of range for "ab" but valid in the preedit "abxy", where it marks the "y".
  // Unfocused, the field falls back to the committed "ab".
  const NodeId composing = s.field("ab", 3, -1, 6);
  s.compose(composing, "abxy", 2, 4);
  const NodeId tall = s.field("ab", 1, -1, 4);
  // Two rows high with one row of text: the caret must mark the text row and not the whole height
  // of the box.
  s.scene.node_mut(tall)->set_bounds({{0, 0, 0}, {4, 2, 1}});

  const struct {
    const char* name;
    NodeId node;
    RenderContext context;
    Frame frame;
    std::vector<std::string> reversed;
  } cases[] = {
      {"unfocused long text is cut", long_text, looks(false, true),
       {{"abcde…"}, {"WWWWWW"}, {"KKKKKK"}}, {"......"}},
      {"focused long text is clipped", long_text, looks(true, true),
       {{"abcdef"}, {"WWWWWW"}, {"KKKKKK"}}, {"..R..."}},
      {"caret flag clear", long_text, looks(true, false), {{"abcdef"}, {"WWWWWW"}, {"KKKKKK"}}, {"......"}},
      {"a caret beyond the edge", beyond, looks(true, true), {{"abcdef"}, {"WWWWWW"}, {"KKKKKK"}}, {"......"}},
      {"placeholder in grey", empty, looks(false, true), {{"NAME  "}, {"GGGGWW"}, {"KKKKKK"}}, {"......"}},
      {"focused shows no placeholder", empty, looks(true, true), {{"      "}, {"WWWWWW"}, {"KKKKKK"}}, {"R....."}},
      {"nothing to show", bare, looks(false, false), {{"    "}, {"WWWW"}, {"KKKK"}}, {"...."}},
      {"a selection", selected, looks(true, false), {{"abcdef"}, {"WWWWWW"}, {"KKKKKK"}}, {".RRR.."}},
      {"a selection and its caret", selected, looks(true, true), {{"abcdef"}, {"WWWWWW"}, {"KKKKKK"}}, {".RRR.."}},
      {"the preedit while composing", composing, looks(true, true), {{"abxy  "}, {"WWWWWW"}, {"KKKKKK"}}, {"...R.."}},
      {"the committed text otherwise", composing, looks(false, true), {{"ab    "}, {"WWWWWW"}, {"KKKKKK"}}, {"......"}},
      {"one row marked for one-row text", tall, looks(true, true),
       {{"ab  ", "    "}, {"WWWW", "WWWW"}, {"KKKK", "KKKK"}}, {".R..", "...."}},
  };
  // Colours and reversed cells are compared separately, so a failure tells which of the two went
  // wrong.
  for (const auto& c : cases) {
    const auto layer = gui::render_text_input(s.node(c.node), c.context);
    ASSERT_TRUE(layer) << c.name;
    EXPECT_EQ(frame_of(*layer->buffer), c.frame) << c.name;
    EXPECT_EQ(reversed_rows(*layer->buffer), c.reversed) << c.name;
  }

  // No width means no layer, even with focus and a visible caret.
  const NodeId flat = s.field("ab", 0, -1, 0);
  EXPECT_EQ(gui::render_text_input(s.node(flat), looks(true, true)), std::nullopt);
}

TEST(GuiTextInput, GeneratedFontsMarkEveryTextRow) {
  // The context receives only a raw pointer to the resources, so they must stay alive until the
  // last render below.
  auto resources = font_resources();
  RenderContext context = context_with(resources.get(), 0.0f, true);
  context.caret_visible = true;
  TextInputScene s;
  // Caret 1 and anchor 3 select columns 1 and 2, the "I" and the ">".
  const NodeId field = s.field("HI>", 1, 3, 5);
  // The test font draws each character two rows high. In a box of 3 rows the marks must cover rows
  // 0 and 1 and leave the blank third row alone.
  s.scene.node_mut(field)->set_bounds({{0, 0, 0}, {5, 3, 1}});
  s.set(field, gui::attr_gui_font(), AttributeValue::string("test"));
  const auto layer = gui::render_text_input(s.node(field), context);
  ASSERT_TRUE(layer);
  EXPECT_EQ(frame_of(*layer->buffer),
            (Frame{{"HI>  ", "HI>  ", "     "}, {"WWWWW", "WWWWW", "WWWWW"}, {"KKKKK", "KKKKK", "KKKKK"}}));
  EXPECT_EQ(reversed_rows(*layer->buffer), (std::vector<std::string>{".RR..", ".RR..", "....."}));
  // Unfocused, a generated font shows the whole text, not fitted.
  s.text(field, "HIHIHIHI");
  const auto unfocused = gui::render_text_input(s.node(field), context_with(resources.get()));
  ASSERT_TRUE(unfocused);
  // The 8 characters are simply cut at 5 columns; there is no ellipsis as with plain text.
  EXPECT_EQ(render::frame_rows(*unfocused->buffer), (std::vector<std::string>{"HIHIH", "HIHIH", "     "}));
}

}  // namespace
}  // namespace gui_test
