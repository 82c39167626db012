// Widget events as one table, each answer compared whole: buttons by key and
// pointer, a disabled button, slider keys and pointer presses with snapping
// and vertical rows; and the slider's number rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qartore/gui/button.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/slider.hpp"
#include "qartore/scene/apply.hpp"
#include "tests/qartore/gui/gui_scene.hpp"

namespace gui_test {
namespace {

using scene::EventResponse;
using scene::KeyPhase;
using scene::PointerButton;
using scene::PointerPhase;
using scene::SceneCommand;
using scene::SceneEvent;
using scene::SceneEventKind;

// Leaves the scroll of pointer_event at its default, so the table's pointer rows, the Scroll one
// included, differ only in target, cell, phase and button.
SceneEvent event_pointer(NodeId target, core::Vec2i at, PointerPhase phase, PointerButton button = PointerButton::Primary) {
  return pointer_event(target, at, phase, button);
}

// The expected answer to an activation is one Action event and a handled flag. The index is -1
// because a button has no items; the lists put the item's index in the same place.
EventResponse activated(NodeId target, const std::string& action) {
  return {{SceneCommand::EmitEvent{SceneEventKind::Action{action, -1}, target}}, true};
}
// The attribute is written before ValueChanged is sent, and both carry the same value. The
// commands are compared in order, so an answer that sends the event first does not match.
EventResponse changed(NodeId target, const std::string& action, float value) {
  return {{SceneCommand::SetAttribute{target, gui::attr_gui_value(), AttributeValue(value)},
           SceneCommand::EmitEvent{SceneEventKind::ValueChanged{action, AttributeValue(value)}, target}},
          true};
}
const EventResponse ignored{};
// Handled but without commands. A primary press on a button answers this way: the press is taken,
// and the action waits for a release inside the box.
const EventResponse claimed{{}, true};

// The hooks are called directly and their commands are not applied, so each row starts from the
// attributes set here and the order of rows does not matter. The tall slider shows it: up gives
// 0.51 and down gives 0.49, both from 0.5.
TEST(GuiEvents, ButtonsAndSliders) {
  GuiScene s;
  const NodeId button = s.add(gui::button_type(), box(0, 0, 6, 2));
  s.set(button, gui::attr_gui_action(), AttributeValue::string("start"));
  // No action is set on the card, so its activation is expected to carry an empty name instead of
  // being dropped.
  const NodeId card = s.add(gui::carousel_card_type(), box(0, 0, 4, 4));
  const NodeId off = s.add(gui::button_type(), box(0, 0, 6, 2));
  s.set(off, gui::attr_gui_enabled(), AttributeValue(false));
  // Ten cells have nine gaps between them, so a press on column 3 gives 3 / 9 and column 9 gives
  // 1. No value is set, and the keys start from 0: right gives 0.01, left stays at 0.
  const NodeId slider = s.add(gui::slider_type(), box(0, 0, 10, 1));
  s.set(slider, gui::attr_gui_action(), AttributeValue::string("volume"));
  // A press on column 3 gives 1/3, which is 1.33 steps of 0.25 and snaps to one step, 0.25. The
  // right key moves by a whole step, from 0.5 to 0.75.
  const NodeId stepped = s.add(gui::slider_type(), box(0, 0, 10, 1));
  s.set(stepped, gui::attr_gui_step(), AttributeValue(0.25f));
  s.set(stepped, gui::attr_gui_value(), AttributeValue(0.5f));
  // Rows count downwards while values grow upwards: row 0 of five is the high end, row 4 the low
  // end, and row 1 gives 1 - 1/4 = 0.75.
  const NodeId tall = s.add(gui::slider_type(), box(0, 0, 1, 5));
  s.set(tall, gui::attr_gui_orientation(), AttributeValue::string("vertical"));
  s.set(tall, gui::attr_gui_value(), AttributeValue(0.5f));
  // A track of one cell has no gap to divide by, so a press must give the low end. The value
  // starts at 0.5 to make that change visible.
  const NodeId narrow = s.add(gui::slider_type(), box(0, 0, 1, 1));
  s.set(narrow, gui::attr_gui_value(), AttributeValue(0.5f));

  const struct {
    const char* name;
    NodeId node;
    SceneEvent event;
    EventResponse response;
  } cases[] = {
      {"enter press", button, named_key_event(button, "enter"), activated(button, "start")},
      {"enter repeat", button, named_key_event(button, "enter", KeyPhase::Repeat), activated(button, "start")},
      {"enter release", button, named_key_event(button, "enter", KeyPhase::Release), ignored},
      {"space press", button, key_event(button, scene::Key::character(" ")), activated(button, "start")},
      {"space repeat", button, key_event(button, scene::Key::character(" "), KeyPhase::Repeat), activated(button, "start")},
      {"space release", button, key_event(button, scene::Key::character(" "), KeyPhase::Release), ignored},
      {"a letter", button, key_event(button, scene::Key::character("x")), ignored},
      {"another named key", button, named_key_event(button, "left"), ignored},
      {"pointer press", button, event_pointer(button, {2, 1}, PointerPhase::Press), claimed},
      {"release inside", button, event_pointer(button, {5, 1}, PointerPhase::Release), activated(button, "start")},
      {"release right of it", button, event_pointer(button, {6, 1}, PointerPhase::Release), ignored},
      {"release above it", button, event_pointer(button, {0, -1}, PointerPhase::Release), ignored},
      {"pointer move", button, event_pointer(button, {1, 1}, PointerPhase::Move), ignored},
      {"secondary button", button, event_pointer(button, {1, 1}, PointerPhase::Release, PointerButton::Secondary), ignored},
      {"text", button, {SceneEventKind::Text{"x"}, core::EventId{1}, button}, ignored},
      {"card activates", card, named_key_event(card, "enter"), activated(card, "")},
      {"disabled enter", off, named_key_event(off, "enter"), ignored},
      {"disabled press", off, event_pointer(off, {1, 1}, PointerPhase::Press), ignored},
      {"disabled release", off, event_pointer(off, {1, 1}, PointerPhase::Release), ignored},
      {"slider right", slider, named_key_event(slider, "right"), changed(slider, "volume", 0.01f)},
      {"slider left at low", slider, named_key_event(slider, "left"), changed(slider, "volume", 0.0f)},
      {"slider repeat", slider, named_key_event(slider, "right", KeyPhase::Repeat), changed(slider, "volume", 0.01f)},
      {"slider release", slider, named_key_event(slider, "right", KeyPhase::Release), ignored},
      {"slider up on a horizontal", slider, named_key_event(slider, "up"), ignored},
      {"slider character", slider, key_event(slider, scene::Key::character("l")), ignored},
      {"slider press", slider, event_pointer(slider, {3, 0}, PointerPhase::Press), changed(slider, "volume", 1.0f / 3.0f)},
      {"slider drag", slider, event_pointer(slider, {9, 0}, PointerPhase::Move), changed(slider, "volume", 1.0f)},
      {"slider drag past the end", slider, event_pointer(slider, {40, 0}, PointerPhase::Release), changed(slider, "volume", 1.0f)},
      {"slider scroll", slider, event_pointer(slider, {3, 0}, PointerPhase::Scroll), ignored},
      {"slider secondary", slider, event_pointer(slider, {3, 0}, PointerPhase::Press, PointerButton::Secondary), ignored},
      {"snapped press", stepped, event_pointer(stepped, {3, 0}, PointerPhase::Press), changed(stepped, "", 0.25f)},
      {"snapped right", stepped, named_key_event(stepped, "right"), changed(stepped, "", 0.75f)},
      {"vertical top row", tall, event_pointer(tall, {0, 0}, PointerPhase::Press), changed(tall, "", 1.0f)},
      {"vertical bottom row", tall, event_pointer(tall, {0, 4}, PointerPhase::Press), changed(tall, "", 0.0f)},
      {"vertical row 1", tall, event_pointer(tall, {0, 1}, PointerPhase::Press), changed(tall, "", 0.75f)},
      {"vertical up", tall, named_key_event(tall, "up"), changed(tall, "", 0.51f)},
      {"vertical down", tall, named_key_event(tall, "down"), changed(tall, "", 0.49f)},
      {"vertical left", tall, named_key_event(tall, "left"), ignored},
      {"one cell sets low", narrow, event_pointer(narrow, {0, 0}, PointerPhase::Press), changed(narrow, "", 0.0f)},
  };
  for (const auto& c : cases) {
    const scene::NodeTypeRegistration* type = s.registry.node_type(s.node(c.node).node_type());
    // This has to stop the test, not just record a failure, because the next line calls through
    // the pointer.
    ASSERT_NE(type->event_handler, nullptr) << c.name;
    EXPECT_EQ(type->event_handler(s.node(c.node), c.event), c.response) << c.name;
  }
}

TEST(GuiEvents, ACardActivatesForItsContentThroughDispatch) {
  // Events reach the card from the label stacked inside it, which has no
  // event hook of its own.
  GuiScene s;
  const NodeId card = s.add(gui::carousel_card_type(), box(0, 0, 6, 3));
  s.set(card, gui::attr_gui_action(), AttributeValue::string("pick"));
  const NodeId caption = s.add(gui::label_type(), box(0, 0, 6, 1), card);
  const SceneEvent events[] = {named_key_event(caption, "enter"), key_event(caption, scene::Key::character(" ")),
                               event_pointer(caption, {1, 0}, PointerPhase::Release)};
  for (const SceneEvent& event : events) {
    const auto outcome = scene::dispatch_registered_event(s.scene, s.registry, event);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->handled);
    // The action's name comes from the card, but the event is still addressed to the caption,
    // where the input arrived. Code that listens for the card's action cannot expect the card's id
    // here.
    EXPECT_EQ(outcome->commands,
              (std::vector<SceneCommand>{SceneCommand::EmitEvent{SceneEventKind::Action{"pick", -1}, caption}}));
  }
}

// One node is changed step by step, so the order of lines matters: a bound or step set for one
// check stays in force for those after it.
TEST(GuiSliders, NumberRules) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  GuiScene s;
  const NodeId slider = s.add(gui::slider_type(), box(0, 0, 10, 1));
  SceneNode& node = *s.scene.node_mut(slider);
  // Writes both bounds and returns the range as the slider reads it back. Later calls ignore the
  // result and use it only to set the bounds.
  const auto range = [&](float min, float max) {
    EXPECT_TRUE(node.set_attribute(gui::attr_gui_min(), AttributeValue(min)));
    EXPECT_TRUE(node.set_attribute(gui::attr_gui_max(), AttributeValue(max)));
    return gui::slider_range(node);
  };
  // Bounds given the wrong way round are swapped. Those that are not finite are first replaced, a
  // minimum by 0 and a maximum by 1, and only then put in order: NaN and -2 become 0 and -2, hence
  // the range -2 to 0.
  EXPECT_EQ(range(10.0f, 0.0f), (std::pair{0.0f, 10.0f}));
  EXPECT_EQ(range(0.0f, inf), (std::pair{0.0f, 1.0f}));
  EXPECT_EQ(range(-inf, 4.0f), (std::pair{0.0f, 4.0f}));
  EXPECT_EQ(range(std::nanf(""), -2.0f), (std::pair{-2.0f, 0.0f}));

  // A maximum that is not a number counts as 0.
  const SceneNode odd = SceneNode::base(NodeId{9}, std::nullopt, gui::slider_type(), {}, box(0, 0, 4, 1),
                                        {attributes::spec::string_attr(gui::attr_gui_max(), "maximum", "1"),
                                         attributes::spec::int_attr(gui::attr_gui_min(), "minimum", 0)});
  // The text "1" is not read as a number, so the range shrinks to the single point 0.
  EXPECT_EQ(gui::slider_range(odd), (std::pair{0.0f, 0.0f}));

  // With no step set, the range 0 to 1 gives a step of 0.01. A range without width still gives a
  // tiny positive step, not zero.
  EXPECT_EQ(gui::slider_step(node, 0.0f, 1.0f), 0.01f);
  EXPECT_EQ(gui::slider_step(node, 3.0f, 3.0f), 1.1920929e-7f);
  // Without a step the value is returned as it is, even though the node's range is still -2 to 0
  // from the NaN check above.
  EXPECT_EQ(gui::snapped_slider_value(0.37f, node), 0.37f);
  EXPECT_TRUE(node.set_attribute(gui::attr_gui_step(), AttributeValue(0.25f)));
  EXPECT_EQ(gui::slider_step(node, 0.0f, 1.0f), 0.25f);
  // Puts the low end back to 0, from which steps are counted: 0.375 is 1.5 steps of 0.25, which
  // rounds to 2 and gives 0.5.
  range(0.0f, 1.0f);
  EXPECT_EQ(gui::snapped_slider_value(0.375f, node), 0.5f);  // half away from zero
  EXPECT_EQ(gui::snapped_slider_value(7.0f, node), 7.0f);    // no clamping
  // With the low end at 0.1, the value 0.3 lies 0.8 steps above it. That rounds to one step, 0.1 +
  // 0.25 = 0.35; counting from 0 would give 0.25.
  range(0.1f, 1.0f);
  EXPECT_EQ(gui::snapped_slider_value(0.3f, node), 0.35f);   // counted from low

  // NaN and infinity fall back to the low end, while a finite value outside the range goes to the
  // nearer end, so 9 becomes 5 but infinity becomes 2.
  EXPECT_EQ(gui::normalized_slider_value(std::nanf(""), 2.0f, 5.0f), 2.0f);
  EXPECT_EQ(gui::normalized_slider_value(inf, 2.0f, 5.0f), 2.0f);
  EXPECT_EQ(gui::normalized_slider_value(9.0f, 2.0f, 5.0f), 5.0f);
  EXPECT_EQ(gui::slider_track_len(10, 3, false), 10);
  EXPECT_EQ(gui::slider_track_len(10, 3, true), 3);
  // The track is at least one cell long, even for a box without width.
  EXPECT_EQ(gui::slider_track_len(0, 1, false), 1);
  EXPECT_EQ(gui::slider_value_at(3, 0, 0.0f, 1.0f, 1, false), 0.0f);
  // A row above the track counts as row 0, which is the high end of a vertical slider.
  EXPECT_EQ(gui::slider_value_at(0, -4, 2.0f, 4.0f, 3, true), 4.0f);
  EXPECT_EQ(gui::slider_marker(1.0f, 0.0f, 1.0f, 5, true), 0);
  EXPECT_EQ(gui::slider_marker(0.0f, 0.0f, 1.0f, 5, true), 4);
  EXPECT_EQ(gui::slider_marker(std::nanf(""), 0.0f, 1.0f, 5, false), 0);
  // Infinity puts the marker on the last cell, unlike normalized_slider_value, which turns it into
  // the low end. NaN and a range without width both give cell 0.
  EXPECT_EQ(gui::slider_marker(inf, 0.0f, 1.0f, 5, false), 4);
  EXPECT_EQ(gui::slider_marker(0.5f, 0.0f, 0.0f, 5, false), 0);
}

}  // namespace
}  // namespace gui_test
