// The colour picker: every answer to keys, clicks and slider reports
// compared whole (modes and their bounds, channel limits, the page keys,
// presets and the gaps between them, palette hits, the optional "clear",
// reports that are no number), its channel sliders made once and kept in
// step, a slider key travelling through the runtime into the picker's colour,
// golden frames of its three modes, and a seeded random walk.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "qartore/attributes/access.hpp"
#include "qartore/gui/color_picker.hpp"
#include "qartore/gui/slider.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qartore/gui/gui_scene.hpp"
#include "tests/qartore/gui/widget_events.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace gui_test {
namespace {

using scene::EventResponse;
using scene::KeyPhase;
using scene::PointerButton;
using scene::PointerPhase;
using scene::SceneCommand;
using scene::SceneEvent;
using scene::SceneEventKind;

const std::filesystem::path picker_golden =
    std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qartore/gui/frames_golden";

// The expected answers are built whole, command list and taken flag together, so an extra or
// missing command fails a case as surely as a wrong value.
EventResponse colour_set(NodeId node, Color c) {
  return {{SceneCommand::SetAttribute{node, gui::attr_gui_value(), AttributeValue(c)}}, true};
}
// A commit only emits an event carrying the colour; it writes no attribute, so the expected list
// must not hold a `SetAttribute`.
EventResponse committed(NodeId node, Color c) {
  return {{SceneCommand::EmitEvent{SceneEventKind::ValueChanged{"commit", AttributeValue(c)}, node}}, true};
}
// Clearing uses the same event kind as a commit and differs in the action name and in its payload,
// an `OptionalColor` that holds no colour.
EventResponse cleared(NodeId node) {
  return {{SceneCommand::EmitEvent{SceneEventKind::ValueChanged{"clear", AttributeValue(render::OptionalColor())},
                                   node}},
          true};
}
// The write is expected even where the cursor can't move: "up" on red answers with 0 over a stored
// 0.
EventResponse cursor(NodeId node, std::int32_t sel) {
  return {{SceneCommand::SetAttribute{node, gui::attr_gui_selected(), AttributeValue(sel)}}, true};
}
// A mode change is three writes in this order: mode, cursor, bounds. The cursor returns to 0
// because its range depends on the mode: 255 is fine in the 256 palette but RGB mode ends at 3.
// The height is 21 for the 256 palette and 15 for the other two.
EventResponse moded(NodeId node, std::int32_t mode, std::int32_t height) {
  return {{SceneCommand::SetAttribute{node, gui::attr_gui_picker_mode(), AttributeValue(mode)},
           SceneCommand::SetAttribute{node, gui::attr_gui_selected(), AttributeValue(0)},
           SceneCommand::SetAttribute{node, scene::attr_bounds(), AttributeValue(box(0, 0, 44, height))}},
          true};
}
// A slider report also moves the cursor to that slider's channel, so a later key on the picker
// acts on the channel last changed.
EventResponse reported(NodeId node, std::int32_t channel, Color c) {
  return {{SceneCommand::SetAttribute{node, gui::attr_gui_selected(), AttributeValue(channel)},
           SceneCommand::SetAttribute{node, gui::attr_gui_value(), AttributeValue(c)}},
          true};
}
// Taken with nothing to do, which must stay distinct from not taken. A click in a gap is the
// former and an unknown key the latter.
const EventResponse just_taken{{}, true};
const EventResponse not_taken{};

struct PickerScene : GuiScene {
  // `sel` means a different thing in each mode: in RGB 0 to 2 are the channels and 3 is the mode
  // row, in the palettes it is the colour's index. Neither `sel` nor `mode` is limited here, which
  // lets the cases store 7 as a mode and the largest int as a cursor.
  NodeId picker(Color value, std::int32_t mode = 0, std::int32_t sel = 0, bool optional = false,
                std::int32_t height = 15) {
    const NodeId node = add(gui::color_picker_type(), box(0, 0, 44, height));
    set(node, gui::attr_gui_value(), AttributeValue(value));
    set(node, gui::attr_gui_picker_mode(), AttributeValue(mode));
    set(node, gui::attr_gui_selected(), AttributeValue(sel));
    set(node, gui::attr_gui_optional(), AttributeValue(optional));
    return node;
  }
};

// Builds a character key, not a named one, so "+" or "m" comes through here while "enter" and
// "page_up" need `named_key_event`.
SceneEvent typed(NodeId target, const char* text, KeyPhase phase = KeyPhase::Press) {
  return key_event(target, scene::Key::character(text), phase);
}
SceneEvent press(NodeId target, core::Vec2i at) { return pointer_event(target, at, PointerPhase::Press); }
SceneEvent release(NodeId target, core::Vec2i at) { return pointer_event(target, at, PointerPhase::Release); }
// Imitates what a channel slider sends: the action is the channel's name, "r", "g" or "b", and the
// value is moved into the event.
SceneEvent report(NodeId target, const char* action, AttributeValue value) {
  return event(target, SceneEventKind::ValueChanged{action, std::move(value)});
}

// The handler returns commands and nothing here applies them, so nodes are shared between rows and
// each expected value starts from the colour and cursor the node was made with.
TEST(GuiColorPicker, AnswersWhole) {
  PickerScene s;
  const Color c{10, 20, 30};
  const NodeId rgb = s.picker(c);
  const NodeId green = s.picker(c, 0, 1);
  // Cursor 3 is the mode row, where left and right change the mode instead of a channel. "+" there
  // still edits a colour, and the channel is then held to 2, blue.
  const NodeId row = s.picker(c, 0, 3, true);
  // Red at 250 tells the step sizes apart: "+" gives 251, while a page step of 16 would reach 266
  // and stops at 255.
  const NodeId high = s.picker({250, 0, 0});
  // The 16 colours stand in two rows of eight, so down moves 8: 3 becomes 11, and up from 3 stops
  // at 0.
  const NodeId ansi = s.picker(c, 1, 3);
  // Down from 12 would be 20, past the last of 16 colours, so it stops at 15. This node is also
  // optional, which lets the clear key and the "no colour" click be tried in a palette mode.
  const NodeId ansi_low = s.picker(c, 1, 12, true);
  // Near the end of the 256 palette, so a move down passes 255 and has to stop there.
  const NodeId grid = s.picker(c, 2, 250);
  const NodeId grid_low = s.picker(c, 2, 5);
  // Enter must also limit the stored cursor before looking up a colour: from here it commits the
  // colour of index 255.
  const NodeId grid_far = s.picker(c, 2, std::numeric_limits<std::int32_t>::max());
  // The stored 7 counts as mode 2, so the next mode after it is 0. Wrapping the raw number
  // instead, 8 modulo 3, would give 2.
  const NodeId wild_mode = s.picker(c, 7);
  // One row shorter than the others. The second preset row lies at y 14, which is outside a height
  // of 14, so a release there commits nothing.
  const NodeId short_one = s.picker(c, 0, 0, false, 14);
  const Color magenta5 = render::indexed_to_color(5);
  // The pointer rows follow from the layout. Presets begin at column 10, two columns apart, twelve
  // to a row: column 32 is (32 - 10) / 2 = 11, and column 11 falls between two of them. Palette
  // colours and sliders answer a press by moving the cursor, but mode labels, presets, "no colour"
  // and the 256 grid's commit wait for the release.
  const struct {
    const char* name;
    NodeId node;
    // Holds the complete event, target included, so a row needs nothing beyond its node to run.
    SceneEvent event;
    EventResponse expected;
  } cases[] = {
      // Keys in RGB mode.
      {"m to ANSI 16", rgb, typed(rgb, "m"), moded(rgb, 1, 15)},
      {"M alike", rgb, typed(rgb, "M"), moded(rgb, 1, 15)},
      {"m from ANSI 16 to 256", ansi, typed(ansi, "m"), moded(ansi, 2, 21)},
      {"m from 256 to RGB", grid, typed(grid, "m"), moded(grid, 0, 15)},
      {"a mode past 2 reads as 2", wild_mode, typed(wild_mode, "m"), moded(wild_mode, 0, 15)},
      {"+ raises red", rgb, typed(rgb, "+"), colour_set(rgb, {11, 20, 30})},
      {"- lowers green", green, typed(green, "-"), colour_set(green, {10, 19, 30})},
      {"+ on the mode row changes blue", row, typed(row, "+"), colour_set(row, {10, 20, 31})},
      {"right raises green", green, named_key_event(green, "right"), colour_set(green, {10, 21, 30})},
      {"left lowers green", green, named_key_event(green, "left"), colour_set(green, {10, 19, 30})},
      {"right on the mode row", row, named_key_event(row, "right"), moded(row, 1, 15)},
      {"left on the mode row", row, named_key_event(row, "left"), moded(row, 2, 21)},
      {"down stops at the mode row", row, named_key_event(row, "down"), cursor(row, 3)},
      {"up from the mode row", row, named_key_event(row, "up"), cursor(row, 2)},
      {"up stops at red", rgb, named_key_event(rgb, "up"), cursor(rgb, 0)},
      {"page_down from 10", rgb, named_key_event(rgb, "page_down"), colour_set(rgb, {0, 20, 30})},
      {"page_up from 250", high, named_key_event(high, "page_up"), colour_set(high, {255, 0, 0})},
      {"+ from 250", high, typed(high, "+"), colour_set(high, {251, 0, 0})},
      {"enter commits", rgb, named_key_event(rgb, "enter"), committed(rgb, c)},
      {"x without optional", rgb, typed(rgb, "x"), not_taken},
      {"x with optional", row, typed(row, "x"), cleared(row)},
      {"X in a palette mode", ansi_low, typed(ansi_low, "X"), cleared(ansi_low)},
      {"another letter", rgb, typed(rgb, "q"), not_taken},
      {"two bytes", rgb, typed(rgb, "é"), not_taken},
      {"a released key", rgb, typed(rgb, "m", KeyPhase::Release), not_taken},
      {"another name", rgb, named_key_event(rgb, "home"), not_taken},
      {"pageup is not the picker's", rgb, named_key_event(rgb, "pageup"), not_taken},
      // Keys in the palette modes.
      {"+ outside RGB", ansi, typed(ansi, "+"), not_taken},
      {"ANSI down", ansi, named_key_event(ansi, "down"), cursor(ansi, 11)},
      {"ANSI down clamps", ansi_low, named_key_event(ansi_low, "down"), cursor(ansi_low, 15)},
      {"ANSI up clamps", ansi, named_key_event(ansi, "up"), cursor(ansi, 0)},
      {"256 down clamps", grid, named_key_event(grid, "down"), cursor(grid, 255)},
      {"256 up from 5", grid_low, named_key_event(grid_low, "up"), cursor(grid_low, 0)},
      {"256 left", grid_low, named_key_event(grid_low, "left"), cursor(grid_low, 4)},
      {"256 right", grid_low, named_key_event(grid_low, "right"), cursor(grid_low, 6)},
      // The cursor plus its step is formed in 64 bits: no wrap to the start.
      {"256 right from the largest int", grid_far, named_key_event(grid_far, "right"), cursor(grid_far, 255)},
      {"256 enter", grid_low, named_key_event(grid_low, "enter"), committed(grid_low, magenta5)},
      {"256 enter past the end", grid_far, named_key_event(grid_far, "enter"),
       committed(grid_far, render::indexed_to_color(255))},
      {"palette page_up", grid_low, named_key_event(grid_low, "page_up"), not_taken},
      // Pointer.
      {"preset 11", rgb, release(rgb, {32, 13}), committed(rgb, {0, 255, 255})},
      {"preset 12 on the second row", rgb, release(rgb, {10, 14}), committed(rgb, {0, 0, 128})},
      {"preset row outside a shorter node", short_one, release(short_one, {10, 14}), just_taken},
      {"between presets", rgb, release(rgb, {11, 13}), just_taken},
      {"past the last preset", rgb, release(rgb, {33, 13}), just_taken},
      {"press on a slider", rgb, press(rgb, {6, 10}), cursor(rgb, 1)},
      {"press on the blue slider's end", rgb, press(rgb, {28, 11}), cursor(rgb, 2)},
      {"press past the sliders", rgb, press(rgb, {29, 11}), just_taken},
      {"press on a mode label", ansi, press(ansi, {3, 2}), just_taken},
      {"release on a mode label", ansi, release(ansi, {3, 2}), moded(ansi, 0, 15)},
      {"release between labels", rgb, release(rgb, {9, 2}), just_taken},
      {"release at the last 256 column", rgb, release(rgb, {23, 2}), moded(rgb, 2, 21)},
      {"no colour without optional", rgb, release(rgb, {5, 7}), just_taken},
      {"no colour", row, release(row, {12, 7}), cleared(row)},
      {"no colour over a palette", ansi_low, release(ansi_low, {2, 7}), cleared(ansi_low)},
      {"256 press", grid_low, press(grid_low, {20, 4}), cursor(grid_low, 5)},
      {"256 release", grid_low, release(grid_low, {20, 4}), committed(grid_low, magenta5)},
      {"256 below the grid", grid_low, release(grid_low, {20, 20}), just_taken},
      {"ANSI gap column", ansi, press(ansi, {12, 10}), just_taken},
      {"ANSI 9", ansi, press(ansi, {13, 11}), cursor(ansi, 9)},
      {"ANSI past the grid", ansi, press(ansi, {34, 10}), just_taken},
      {"move", rgb, pointer_event(rgb, {6, 10}, PointerPhase::Move), just_taken},
      {"wheel", rgb, pointer_event(rgb, {6, 10}, PointerPhase::Scroll), not_taken},
      {"secondary button", rgb, pointer_event(rgb, {32, 13}, PointerPhase::Release, PointerButton::Secondary),
       not_taken},
      // Reports of the channel sliders, rounded half away from zero.
      {"g 127.5", rgb, report(rgb, "g", AttributeValue(127.5f)), reported(rgb, 1, {10, 128, 30})},
      {"r 254.5", rgb, report(rgb, "r", AttributeValue(254.5f)), reported(rgb, 0, {255, 20, 30})},
      {"b below 0", rgb, report(rgb, "b", AttributeValue(-3.5f)), reported(rgb, 2, {10, 20, 0})},
      {"b infinite", rgb, report(rgb, "b", AttributeValue(std::numeric_limits<float>::infinity())),
       reported(rgb, 2, {10, 20, 255})},
      {"r not a number counts as 0", rgb, report(rgb, "r", AttributeValue(std::nanf(""))),
       reported(rgb, 0, {0, 20, 30})},
      {"a report in a palette mode", ansi, report(ansi, "g", AttributeValue(3.0f)), just_taken},
      {"an int report", rgb, report(rgb, "g", AttributeValue(3)), not_taken},
      {"another action", rgb, report(rgb, "volume", AttributeValue(3.0f)), not_taken},
      {"submit", rgb, event(rgb, SceneEventKind::Submit{"x"}), not_taken},
  };
  // The loop variable hides the colour `c` above. The name is streamed because the event itself
  // says little about which row failed.
  for (const auto& c : cases) EXPECT_EQ(gui::handle_color_picker_event(s.node(c.node), c.event), c.expected) << c.name;
}

TEST(GuiColorPicker, AValueThatIsNoColourReadsAsWhite) {
  // Writes are checked against the colour kind; only a declared default can
  // hold something else.
  std::vector<attributes::AttributeSpec> specs = gui::color_picker_attributes();
  // Relies on the value attribute being first in the list `color_picker_attributes` returns; if
  // that order changes, this replaces another default. An empty `OptionalColor` is a different
  // kind from a plain colour.
  specs[0].default_value = AttributeValue(render::OptionalColor());
  // The node is built directly from the specs, outside a scene, so the altered default takes the
  // place of a stored value.
  const SceneNode picker =
      SceneNode::base(NodeId{3}, std::nullopt, gui::color_picker_type(), {}, box(0, 0, 44, 15), specs);
  EXPECT_EQ(gui::handle_color_picker_event(picker, named_key_event(picker.id(), "enter")), committed(picker.id(), white));
  // Raising red of the white fallback stops at 255, so the colour written is white again. The
  // write itself is still expected.
  EXPECT_EQ(gui::handle_color_picker_event(picker, typed(picker.id(), "+")), colour_set(picker.id(), white));
}

TEST(GuiColorPicker, HitTestsAndChannels) {
  EXPECT_EQ(gui::mode_at_position(1), std::nullopt);
  EXPECT_EQ(gui::mode_at_position(2), 0);
  // The first label covers columns 2 to 8 and column 9 is a gap. The other two touch: 15 is still
  // ANSI 16 and 16 is already 256, which ends at 23.
  EXPECT_EQ(gui::mode_at_position(8), 0);
  EXPECT_EQ(gui::mode_at_position(9), std::nullopt);
  EXPECT_EQ(gui::mode_at_position(15), 1);
  EXPECT_EQ(gui::mode_at_position(16), 2);
  EXPECT_EQ(gui::mode_at_position(24), std::nullopt);
  // RGB mode has no palette, so the same point that gives 0 in mode 1 gives nothing here.
  EXPECT_EQ(gui::palette_index_at(0, 10, 10), std::nullopt);
  EXPECT_EQ(gui::palette_index_at(1, 10, 10), 0);
  // Each of the 16 colours takes two columns and a gap. Column 32 is 22 past the start, 22 / 3 =
  // 7, and the second row adds 8, making 15.
  EXPECT_EQ(gui::palette_index_at(1, 32, 11), 15);
  EXPECT_EQ(gui::palette_index_at(1, 10, 12), std::nullopt);
  // The 256 grid has no gaps: 16 colours of two columns each fill columns 10 to 41, on rows 4 to
  // 19. Column 41 is (41 - 10) / 2 = 15, and row 19 adds 15 × 16, making 255.
  EXPECT_EQ(gui::palette_index_at(2, 41, 19), 255);
  EXPECT_EQ(gui::palette_index_at(2, 42, 4), std::nullopt);
  EXPECT_EQ(gui::palette_index_at(2, 9, 4), std::nullopt);
  // A channel past 2 counts as blue, and the sum 3 + 300 stops at 255. The other two channels must
  // come back untouched.
  EXPECT_EQ(gui::adjust_channel({1, 2, 3}, 7, 300), (Color{1, 2, 255}));
  EXPECT_EQ(gui::adjust_channel({1, 2, 3}, 0, std::numeric_limits<std::int32_t>::min()), (Color{0, 2, 3}));
  // W − 7 is formed in 64 bits: the smallest width clamps instead of wrapping.
  EXPECT_EQ(gui::color_slider_rect(44, 15, 0), (core::Rect2i{{5, 9}, {24, 1}}));
  // The slider's width is the picker's less 7, held between 1 and 24: 44 gives 37 and so 24, while
  // 12 gives 5. The channel only moves the row, 9 + 2 = 11.
  EXPECT_EQ(gui::color_slider_rect(12, 15, 2), (core::Rect2i{{5, 11}, {5, 1}}));
  EXPECT_EQ(gui::color_slider_rect(std::numeric_limits<std::int32_t>::min(), 15, 1), (core::Rect2i{{5, 10}, {1, 1}}));
  EXPECT_EQ(gui::color_presets[16], (Color{120, 70, 25}));
}

// What the sync made of one channel's slider.
struct ChannelSlider {
  // Relative to the picker, since it is read from the slider's local position.
  core::Vec3i position;
  core::Size3i size;
  bool hidden;
  float value, min, max, step;
  friend bool operator==(const ChannelSlider&, const ChannelSlider&) = default;
};
// Returns nothing when the picker has no slider for the channel, so a missing slider fails the
// comparison instead of stopping the test.
std::optional<ChannelSlider> channel_slider(const GuiScene& s, NodeId picker, const char* name) {
  const auto id = gui::find_internal_color_slider(s.scene, picker, name);
  if (!id) return std::nullopt;
  const SceneNode& n = s.node(*id);
  EXPECT_TRUE(n.internal());
  // The fallback is -1 because none of the expected numbers is negative. A fallback of 0 would let
  // a missing minimum pass as a correct one.
  const auto number = [&](const AttributeId& a) { return attributes::float_or(n.stored_attribute(a), -1.0f); };
  return ChannelSlider{n.local_position(), n.effective_bounds().size, n.hidden(), number(gui::attr_gui_value()),
                       number(gui::attr_gui_min()), number(gui::attr_gui_max()), number(gui::attr_gui_step())};
}

TEST(GuiColorPicker, SyncMakesThreeSlidersOnceAndKeepsThemInStep) {
  PickerScene s;
  const NodeId picker = s.picker({10, 20, 30});
  // The sliders do not exist until this first sync; `picker` only makes the parent node.
  ASSERT_TRUE(gui::sync_color_picker_composite(s.scene, picker, s.registry));
  EXPECT_EQ(channel_slider(s, picker, "r"), (ChannelSlider{{5, 9, 0}, {24, 1, 1}, false, 10, 0, 255, 1}));
  EXPECT_EQ(channel_slider(s, picker, "g"), (ChannelSlider{{5, 10, 0}, {24, 1, 1}, false, 20, 0, 255, 1}));
  EXPECT_EQ(channel_slider(s, picker, "b"), (ChannelSlider{{5, 11, 0}, {24, 1, 1}, false, 30, 0, 255, 1}));
  // Looking sliders up by name would not reveal a duplicate, so the children are counted as well.
  EXPECT_EQ(s.node(picker).children().size(), 3u);

  // Again in the same state: nothing changes, nothing is added.
  const std::uint64_t version = s.scene.content_version();
  ASSERT_TRUE(gui::sync_color_picker_composite(s.scene, picker, s.registry));
  // An unchanged version is stricter than equal values: it shows that the second sync left the
  // scene's content alone.
  EXPECT_EQ(s.scene.content_version(), version);
  EXPECT_EQ(s.node(picker).children().size(), 3u);

  // A new colour, a narrower picker, then a palette mode: the same three follow.
  s.set(picker, gui::attr_gui_value(), AttributeValue(Color{1, 2, 3}));
  // Width 20 leaves 20 - 7 = 13 columns for each slider, which the next check expects together
  // with the new green value.
  s.scene.node_mut(picker)->set_bounds(box(0, 0, 20, 15));
  ASSERT_TRUE(gui::sync_color_picker_composite(s.scene, picker, s.registry));
  EXPECT_EQ(channel_slider(s, picker, "g"), (ChannelSlider{{5, 10, 0}, {13, 1, 1}, false, 2, 0, 255, 1}));
  s.set(picker, gui::attr_gui_picker_mode(), AttributeValue(2));
  ASSERT_TRUE(gui::sync_color_picker_composite(s.scene, picker, s.registry));
  // In a palette mode the sliders are hidden, not removed. The count below still finds three, so
  // returning to RGB needs no new nodes.
  for (const char* name : {"r", "g", "b"}) EXPECT_TRUE(channel_slider(s, picker, name)->hidden) << name;
  EXPECT_EQ(s.node(picker).children().size(), 3u);

  // An authored slider that looks like a channel is not the picker's.
  GuiScene plain;
  const NodeId other = plain.add(gui::color_picker_type(), box(0, 0, 44, 15));
  const NodeId authored = plain.add(gui::slider_type(), box(0, 0, 4, 1), other);
  // The action "r" is how a channel would be recognised, so this slider differs from a real one
  // only in not being internal.
  plain.set(authored, gui::attr_gui_action(), AttributeValue::string("r"));
  EXPECT_EQ(gui::find_internal_color_slider(plain.scene, other, "r"), std::nullopt);

  // Errors: a missing picker, and no slider type to build with.
  EXPECT_EQ(gui::sync_color_picker_composite(s.scene, NodeId{999}, s.registry).error(),
            scene::SceneError::missing_node(NodeId{999}));
  const auto bare = scene::TypeRegistry::with_core_types_and_page_attributes({});
  ASSERT_TRUE(bare);
  // Uses the picker that was never synced. It has no sliders yet, so the sync has to build one and
  // needs the slider type from the registry.
  const auto refused = gui::sync_color_picker_composite(plain.scene, other, *bare);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (scene::SceneError{scene::SceneError::MissingNodeType{gui::slider_type()}}));

  // A refused write becomes an attribute error.
  SceneNode& slider = *s.scene.node_mut(*gui::find_internal_color_slider(s.scene, picker, "r"));
  // A string is the wrong kind for the slider's numeric value, so the write itself is refused.
  const auto wrong = gui::set_slider_attr(slider, gui::attr_gui_value(), AttributeValue::string("x"));
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().is<scene::SceneError::Attribute>());
}

TEST(GuiColorPicker, ASliderKeyReachesThePickerThroughTheRuntime) {
  PickerScene s;
  // The cursor starts on blue, so finding it on 0 afterwards proves that the report from the red
  // slider moved it.
  const NodeId picker = s.picker({10, 20, 30}, 0, 2);
  // Creates the channel sliders; without it the lookup on the next line would have nothing to
  // return.
  ASSERT_TRUE(scene::sync_composites(s.scene, s.registry));
  const NodeId red_slider = *gui::find_internal_color_slider(s.scene, picker, "r");
  scene::SceneRuntime runtime;
  scene::PassthroughResolver resolver;
  SceneEvent right = named_key_event(red_slider, "right");
  // Events made by the helpers are given an id from the runtime before they are drained.
  right.id = runtime.take_event_id();
  // The key raises the slider from 10 to 11, the slider emits a value change named "r", and the
  // picker turns that into writes of its own colour and cursor.
  ASSERT_TRUE(scene::drain_events(runtime, s.scene, s.registry, right, resolver));
  // The slider's report bubbled up: red is one higher and red has the focus.
  EXPECT_EQ(attributes::optional_color_or_none(s.node(picker).stored_attribute(gui::attr_gui_value())),
            (Color{11, 20, 30}));
  EXPECT_EQ(attributes::stored_int(s.node(picker), gui::attr_gui_selected()), 0);

  // A key on the picker itself; the next sync moves the slider after it.
  SceneEvent up = named_key_event(picker, "page_up");
  up.id = runtime.take_event_id();
  ASSERT_TRUE(scene::drain_events(runtime, s.scene, s.registry, up, resolver));
  // The slider holds a copy of the channel, so it still shows 11 until the sync below brings it to
  // 27.
  EXPECT_EQ(attributes::float_or(s.node(red_slider).stored_attribute(gui::attr_gui_value()), -1.0f), 11.0f);
  ASSERT_TRUE(scene::sync_composites(s.scene, s.registry));
  EXPECT_EQ(attributes::float_or(s.node(red_slider).stored_attribute(gui::attr_gui_value()), -1.0f), 27.0f);
}

// The order matters: the sync makes or updates the sliders, the layout then places them, and only
// then is the picker's subtree drawn at its own size.
render::Buffer picker_picture(PickerScene& s, NodeId picker) {
  // A function that returns a value can't use the `ASSERT_` macros, which return without one; the
  // same holds for the checks below.
  EXPECT_TRUE(scene::sync_composites(s.scene, s.registry));
  const core::Size3i size = s.node(picker).effective_bounds().size;
  EXPECT_TRUE(s.scene.apply_layout(s.registry, {{0, 0, 0}, size}));
  renderer::Renderer r;
  const auto frame =
      r.render_scene(s.scene, s.registry, picker, size.width, size.height, [](NodeId) { return RenderContext{}; });
  EXPECT_TRUE(frame);
  return *frame;
}

TEST(GuiColorPicker, GoldenFramesOfTheThreeModes) {
  // Cursors 15 and 16 are neighbouring indices on two rows of the 256 grid, and their frames are
  // named for a black and a white marker.
  const struct {
    const char* name;
    Color value;
    std::int32_t mode, sel, height;
    bool optional;
  } cases[] = {
      {"picker_rgb_optional_mode_row", {200, 120, 40}, 0, 3, 15, true},
      {"picker_ansi16_cursor", {0, 0, 128}, 1, 9, 15, false},
      {"picker_indexed256_black_marker", {255, 255, 255}, 2, 15, 21, false},
      {"picker_indexed256_white_marker", {0, 0, 0}, 2, 16, 21, false},
  };
  for (const auto& c : cases) {
    // A new scene for each case, so nothing from one picker can appear in another's picture.
    PickerScene s;
    const NodeId picker = s.picker(c.value, c.mode, c.sel, c.optional, c.height);
    s.text(picker, "fill");
    render::expect_golden_coloured_frame(picker_golden, c.name, picker_picture(s, picker));
  }
  // No area, or no title that can be drawn: nothing.
  PickerScene s;
  // The height is 0, so there is no area to draw, whatever the mode or colour.
  EXPECT_EQ(gui::render_color_picker(s.node(s.picker(white, 0, 0, false, 0)), {}), std::nullopt);
  const NodeId fancy = s.picker(white);
  s.set(fancy, gui::attr_gui_font(), AttributeValue::string("gone"));
  const auto resources = font_resources();
  // The name has to be registered: an unknown font name merely gives no font, whereas this one
  // leads to a font that can't be drawn.
  resources->insert_font("gone", text::Font::asset(assets::AssetPath::unchecked("fonts/gone.flf")));
  EXPECT_EQ(gui::render_color_picker(s.node(fancy), context_with(resources.get())), std::nullopt);
}

// Keys, clicks and slider reports from a seeded generator, through the
// runtime with a sync before each: the mode, cursor and size stay whole.
TEST(GuiColorPicker, RandomKeysAndClicksKeepTheStateWhole) {
  PickerScene s;
  // Optional, so that "x" and clicks on "no colour" take the clearing path during the walk as
  // well.
  const NodeId picker = s.picker({90, 90, 90}, 0, 0, true);
  // A fixed seed repeats the walk from run to run, so the step number in a failure message can be
  // reached again.
  std::mt19937 random(125);
  // Gives 0 to n - 1, so n must be positive. The slight bias of the remainder does not matter
  // here.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* names[] = {"up", "down", "left", "right", "enter", "page_up", "page_down", "home"};
  const char* characters[] = {"m", "+", "-", "x", "q"};
  const char* channels[] = {"r", "g", "b"};
  scene::SceneRuntime runtime;
  scene::PassthroughResolver resolver;
  for (int step = 0; step < 600; ++step) {
    ASSERT_TRUE(scene::sync_composites(s.scene, s.registry)) << step;
    NodeId target = picker;
    // About one event in four goes to a slider. In a palette mode the sliders are only hidden, so
    // the lookup still succeeds and the picker has to take their reports without changing.
    if (pick(4) == 0) target = *gui::find_internal_color_slider(s.scene, picker, channels[pick(3)]);
    const auto next = [&]() -> SceneEvent {
      switch (pick(3)) {
        case 0: return named_key_event(target, names[pick(8)]);
        case 1: return typed(target, characters[pick(5)]);
        default: {
          const PointerPhase phases[] = {PointerPhase::Press, PointerPhase::Move, PointerPhase::Release};
          // Points run from -3 to 46 and from -2 to 22, past each side of a 44 by 21 picker, so
          // clicks outside are part of the walk.
          return pointer_event(target, {pick(50) - 3, pick(25) - 2}, phases[pick(3)]);
        }
      }
    };
    SceneEvent e = next();
    e.id = runtime.take_event_id();
    ASSERT_TRUE(scene::drain_events(runtime, s.scene, s.registry, e, resolver)) << step;
    // The node is looked up again after the drain, so the checks read the state that the event
    // left.
    const SceneNode& n = s.node(picker);
    // A fallback of -1 lies outside the allowed range, so a missing attribute fails the checks
    // below.
    const std::int32_t mode = attributes::stored_int(n, gui::attr_gui_picker_mode(), -1);
    const std::int32_t sel = attributes::stored_int(n, gui::attr_gui_selected(), -1);
    // Stops the walk at once, since the cursor and height limits below are chosen from the mode
    // and mean nothing for a wrong one.
    ASSERT_TRUE(mode >= 0 && mode <= 2) << step;
    // The last valid cursor: 3 is RGB's mode row, 15 and 255 are the last palette colours.
    // Changing from 256 to RGB without resetting the cursor would break this.
    const std::int32_t top = mode == 0 ? 3 : mode == 1 ? 15 : 255;
    EXPECT_TRUE(sel >= 0 && sel <= top) << "step " << step << " mode " << mode << " sel " << sel;
    EXPECT_EQ(n.effective_bounds().size, (core::Size3i{44, mode == 2 ? 21 : 15, 1})) << step;
    // Each state reached must also be drawable, even with an empty context.
    EXPECT_TRUE(gui::render_color_picker(n, {})) << step;
  }
}

}  // namespace
}  // namespace gui_test
