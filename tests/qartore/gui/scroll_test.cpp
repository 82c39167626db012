// The scrollbar and the scroll pane: thumbs as golden frames over a table of
// bars, both widgets' answers to keys, clicks, the wheel and value changes
// compared whole, the pane's internal bars as its composite sync builds,
// moves and removes them, and a click on a bar travelling through a drain
// into the pane's offset.
#include <gtest/gtest.h>

#include "qartore/gui/label.hpp"
#include "qartore/gui/scroll_pane.hpp"
#include "qartore/gui/scrollbar.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/layout.hpp"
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

// Checks the scrollbar and the scroll pane mostly by calling their render, event and sync
// functions directly on nodes of a GuiScene. An event handler returns an EventResponse with
// commands, and the tests compare it whole against one built by moved_to, pane_to or `unanswered`.
// The two widgets meet through the composite sync, which gives the pane internal bars, and through
// ValueChanged: a bar announces its new offset under an action name, and the pane turns that name
// into one of its own scroll offsets. The drain test is the one place where commands are carried
// out and that whole path is run.
SceneEvent scroll_pointer(NodeId target, core::Vec2i at, PointerPhase phase = PointerPhase::Press,
                   PointerButton button = PointerButton::Primary, core::Vec2i scroll = {}) {
  return pointer_event(target, at, phase, button, scroll);
}
// Makes the event a bar would send out, but addressed to whichever node the test names, so a
// handler can be tried without a real bar.
SceneEvent changed(NodeId target, const char* action, AttributeValue value) {
  return {SceneEventKind::ValueChanged{action, std::move(value)}, core::EventId{1}, target};
}

// The bar's answer: its offset set, then the value change with its action.
EventResponse moved_to(NodeId bar, const std::string& action, std::int32_t offset) {
  // The order counts in the comparison: the bar stores its offset first and announces the same
  // number second. The closing `true` marks the event as taken.
  return {{SceneCommand::SetAttribute{bar, gui::attr_gui_offset(), AttributeValue(offset)},
           SceneCommand::EmitEvent{SceneEventKind::ValueChanged{action, AttributeValue(offset)}, bar}},
          true};
}
// The pane's answer: the offsets that change.
EventResponse pane_to(NodeId pane, std::optional<std::int32_t> y, std::optional<std::int32_t> x = std::nullopt) {
  // Starts as taken with no commands. With neither offset given, this is the answer of a pane that
  // accepts an event but has nothing to change.
  EventResponse r{{}, true};
  // The main offset is added before the cross offset, the order expected when one wheel event
  // moves both axes.
  if (y) r.commands.emplace_back(SceneCommand::SetAttribute{pane, scene::attr_layout_scroll_offset(), AttributeValue(*y)});
  if (x)
    r.commands.emplace_back(
        SceneCommand::SetAttribute{pane, scene::attr_layout_scroll_offset_cross(), AttributeValue(*x)});
  return r;
}
// The default response, expected where a widget leaves an event alone. It is kept apart from
// pane_to without offsets, which marks the event as taken.
const EventResponse unanswered{};

// Raw attribute values in the order orientation, width, height, content, visible, offset. They may
// lie outside the sensible range, as in the cases with content -4 or offset -5, to see how the
// widget copes.
struct BarSetup {
  const char* orientation;
  std::int32_t w, h, content, visible, offset;
};

// Stores the values unclamped and sets no action. That is why most of the expected answers below
// carry the empty action "".
NodeId add_bar(GuiScene& s, const BarSetup& b) {
  const NodeId bar = s.add(gui::scrollbar_type(), box(0, 0, b.w, b.h));
  s.set(bar, gui::attr_gui_orientation(), AttributeValue::string(b.orientation));
  s.set(bar, gui::attr_gui_content_len(), AttributeValue(b.content));
  s.set(bar, gui::attr_gui_visible_len(), AttributeValue(b.visible));
  s.set(bar, gui::attr_gui_offset(), AttributeValue(b.offset));
  return bar;
}

// The expected glyphs agree with a thumb of track × visible / content cells, at least 1, starting
// at offset × (track − thumb) / (content − visible), both rounded down. For the horizontal case, 6
// × 6 / 12 gives a thumb of 3, and 3 × 3 / 6 = 1.5 starts it at cell 1. Halfway down the tall bar,
// 45 × 9 / 90 = 4.5 gives row 4.
TEST(GuiScrollbar, ThumbsOnTracks) {
  // `glyphs` holds one string per row of the frame, so a vertical bar of height 10 needs ten
  // one-cell strings.
  const struct {
    const char* name;
    BarSetup bar;
    std::vector<std::string> glyphs;
  } cases[] = {
      {"defaults at the top", {"vertical", 1, 10, 100, 10, 0}, {"█", "│", "│", "│", "│", "│", "│", "│", "│", "│"}},
      {"at the end", {"vertical", 1, 10, 100, 10, 90}, {"│", "│", "│", "│", "│", "│", "│", "│", "│", "█"}},
      {"halfway", {"vertical", 1, 10, 100, 10, 45}, {"│", "│", "│", "│", "█", "│", "│", "│", "│", "│"}},
      {"wide vertical keeps spaces", {"vertical", 3, 3, 6, 2, 0}, {"█  ", "│  ", "│  "}},
      {"horizontal", {"horizontal", 6, 2, 12, 6, 3}, {"─███──", "      "}},
      {"everything visible", {"horizontal", 4, 1, 5, 9, 3}, {"████"}},
      {"visible and content below one", {"vertical", 1, 3, -4, 0, 0}, {"█", "█", "█"}},
      {"thumb at least a cell", {"vertical", 1, 10, 1000, 1, 0}, {"█", "│", "│", "│", "│", "│", "│", "│", "│", "│"}},
      {"negative offset drawn as 0", {"horizontal", 5, 1, 10, 5, -5}, {"██───"}},
      {"unknown orientation is vertical", {"sideways", 1, 2, 4, 2, 2}, {"│", "█"}},
      // 10 × 1e9 and 5 × 1e9 need 64 bits.
      {"long content", {"horizontal", 10, 1, 2000000000, 1000000000, 1000000000}, {"─────█████"}},
  };
  for (const auto& c : cases) {
    GuiScene s;
    const NodeId bar = add_bar(s, c.bar);
    const auto layer = gui::render_scrollbar(s.node(bar), {});
    ASSERT_TRUE(layer) << c.name;
    const Frame frame = frame_of(*layer->buffer);
    EXPECT_EQ(frame.glyphs, c.glyphs) << c.name;
    // The colours are sampled at the first cell, while the glyphs above are compared over the
    // whole frame.
    EXPECT_EQ(frame.fg[0][0], 'W') << c.name;
    EXPECT_EQ(frame.bg[0][0], 'K') << c.name;
  }
  GuiScene s;
  // A bar with no width yields no layer at all, not an empty one.
  EXPECT_EQ(gui::render_scrollbar(s.node(add_bar(s, {"vertical", 0, 4, 10, 2, 0})), {}), std::nullopt);
}

// A click maps its cell to cell × (content − visible) / (track − 1) after being limited to the
// track. On the bar of 5 cells with 90 to scroll, row 2 gives 2 × 90 / 4 = 45, row 9 counts as row
// 4 and gives 90, and row -2 counts as row 0.
TEST(GuiScrollbar, KeysAndPointer) {
  GuiScene s;
  // Starts in the middle of its range of 0 to 90, so a step either way is visible and no limit
  // interferes.
  const NodeId tall = add_bar(s, {"vertical", 1, 10, 100, 10, 45});
  s.set(tall, gui::attr_gui_action(), AttributeValue::string("scroll_y"));
  const NodeId five = add_bar(s, {"vertical", 1, 5, 100, 10, 0});
  const NodeId wide = add_bar(s, {"horizontal", 4, 1, 20, 10, 0});
  // Less content than visible space leaves a range of 0. The bar still answers "down" and
  // announces 0 again.
  const NodeId full = add_bar(s, {"vertical", 1, 5, 3, 9, 0});
  // Stored at -5: "up" must land on 0 and not on -6.
  const NodeId below = add_bar(s, {"vertical", 1, 5, 10, 5, -5});
  // With a single cell, track − 1 is 0, so the click formula has nothing to divide by; the
  // expected offset is 0.
  const NodeId one = add_bar(s, {"vertical", 1, 1, 100, 10, 0});
  const struct {
    const char* name;
    NodeId bar;
    SceneEvent event;
    EventResponse expected;
  } cases[] = {
      {"down", tall, named_key_event(tall, "down"), moved_to(tall, "scroll_y", 46)},
      {"up on repeat", tall, named_key_event(tall, "up", KeyPhase::Repeat), moved_to(tall, "scroll_y", 44)},
      {"release", tall, named_key_event(tall, "down", KeyPhase::Release), unanswered},
      {"other axis", tall, named_key_event(tall, "left"), unanswered},
      {"character", tall, {SceneEventKind::Key{scene::Key::character("j"), {}, KeyPhase::Press}, {}, tall}, unanswered},
      {"horizontal right", wide, named_key_event(wide, "right"), moved_to(wide, "", 1)},
      {"horizontal up", wide, named_key_event(wide, "up"), unanswered},
      {"stored below zero, up", below, named_key_event(below, "up"), moved_to(below, "", 0)},
      {"all visible, down still emits", full, named_key_event(full, "down"), moved_to(full, "", 0)},
      {"last cell", five, scroll_pointer(five, {0, 4}), moved_to(five, "", 90)},
      {"beyond the last cell", five, scroll_pointer(five, {0, 9}), moved_to(five, "", 90)},
      {"row 2", five, scroll_pointer(five, {0, 2}, PointerPhase::Release), moved_to(five, "", 45)},
      {"drag above", five, scroll_pointer(five, {3, -2}, PointerPhase::Move), moved_to(five, "", 0)},
      {"move without a button", five, scroll_pointer(five, {0, 2}, PointerPhase::Move, PointerButton::None), unanswered},
      {"right button", five, scroll_pointer(five, {0, 2}, PointerPhase::Press, PointerButton::Secondary), unanswered},
      {"wheel", five, scroll_pointer(five, {0, 2}, PointerPhase::Scroll, PointerButton::Primary, {0, 1}), unanswered},
      {"one cell", one, scroll_pointer(one, {0, 0}), moved_to(one, "", 0)},
      {"horizontal click", wide, scroll_pointer(wide, {3, 0}), moved_to(wide, "", 10)},
      {"value change", tall, changed(tall, "scroll_y", AttributeValue(3)), unanswered},
  };
  // The answers are compared but never applied, so each case sees the offsets stored above,
  // whatever its place in the table.
  for (const auto& c : cases) EXPECT_EQ(gui::handle_scrollbar_event(s.node(c.bar), c.event), c.expected) << c.name;
}

// A pane of the given size and content, bars allowed unless said.
NodeId add_pane(GuiScene& s, std::int32_t w, std::int32_t h, std::int32_t content_h, std::int32_t content_w,
                std::int32_t y = 0, std::int32_t x = 0) {
  const NodeId pane = s.add(gui::scroll_pane_type(), box(0, 0, w, h));
  // The main axis is the height and the cross axis the width. The parameters follow that order,
  // content height first, unlike the width-first size of the pane itself.
  s.set(pane, scene::attr_layout_content_main(), AttributeValue(content_h));
  s.set(pane, scene::attr_layout_content_cross(), AttributeValue(content_w));
  s.set(pane, scene::attr_layout_scroll_offset(), AttributeValue(y));
  s.set(pane, scene::attr_layout_scroll_offset_cross(), AttributeValue(x));
  return pane;
}

// What one internal bar holds, as the sync wrote it.
struct Bar {
  // The position is relative to the pane, since it is read from the bar's local position.
  core::Vec3i position;
  core::Size3i size;
  std::string orientation;
  std::int32_t content, visible, offset;
  // Lets the tests compare whole bars, also inside std::optional, where "no bar" equals
  // std::nullopt.
  friend bool operator==(const Bar&, const Bar&) = default;
};
std::optional<Bar> bar_of(const GuiScene& s, NodeId pane, const char* name) {
  const auto id = gui::find_internal_scrollbar(s.scene, pane, name);
  if (!id) return std::nullopt;
  const SceneNode& n = s.node(*id);
  EXPECT_TRUE(n.internal());
  // An attribute that is missing or not an integer reads as -99, a number no expected bar
  // contains, so it cannot pass for a value the sync wrote.
  const auto number = [&](const AttributeId& a) { return attributes::int_or(n.stored_attribute(a), -99); };
  return Bar{n.local_position(), n.effective_bounds().size,
             attributes::string_or(n.stored_attribute(gui::attr_gui_orientation()), ""),
             number(gui::attr_gui_content_len()), number(gui::attr_gui_visible_len()), number(gui::attr_gui_offset())};
}

TEST(GuiScrollPane, CompositeSyncBuildsMovesAndRemovesItsBars) {
  GuiScene s;
  const NodeId pane = add_pane(s, 20, 10, 30, 20, 40, -3);
  ASSERT_TRUE(gui::sync_scroll_pane_composite(s.scene, pane, s.registry));
  // The vertical bar's column makes the 20-wide content overflow 19 columns.
  // Offsets are written raw but never below 0.
  EXPECT_EQ(bar_of(s, pane, "scroll_y"), (Bar{{19, 0, 0}, {1, 9, 1}, "vertical", 30, 9, 40}));
  // The horizontal bar lies in row 9 and is 19 wide, leaving the corner cell to neither bar. The
  // stored -3 is raised to 0, while the vertical 40 is kept although the furthest useful offset is
  // 30 − 9 = 21.
  EXPECT_EQ(bar_of(s, pane, "scroll_x"), (Bar{{0, 9, 0}, {19, 1, 1}, "horizontal", 20, 19, 0}));
  EXPECT_EQ(s.node(pane).children().size(), 2u);

  // A second pass in the same state changes nothing and makes no second pair.
  const std::uint64_t version = s.scene.content_version();
  ASSERT_TRUE(gui::sync_scroll_pane_composite(s.scene, pane, s.registry));
  // The sync must compare before it writes: storing equal values again as a change would raise
  // this version on each pass.
  EXPECT_EQ(s.scene.content_version(), version);
  EXPECT_EQ(s.node(pane).children().size(), 2u);

  // Taller pane: only the vertical bar, moved and resized.
  s.scene.node_mut(pane)->set_bounds(box(0, 0, 21, 12));
  // At 21 × 12 the content height 30 still overflows, so the vertical bar takes a column and
  // leaves 20. The content is 20 wide and fits, so the row is free again and the visible height is
  // the full 12.
  ASSERT_TRUE(gui::sync_scroll_pane_composite(s.scene, pane, s.registry));
  EXPECT_EQ(bar_of(s, pane, "scroll_y"), (Bar{{20, 0, 0}, {1, 12, 1}, "vertical", 30, 12, 40}));
  EXPECT_EQ(bar_of(s, pane, "scroll_x"), std::nullopt);

  // Scrollbars switched off: none.
  s.set(pane, scene::attr_layout_scrollbars_visible(), AttributeValue(false));
  ASSERT_TRUE(gui::sync_scroll_pane_composite(s.scene, pane, s.registry));
  EXPECT_EQ(bar_of(s, pane, "scroll_y"), std::nullopt);
  // The bars are taken out of the tree, not merely hidden.
  EXPECT_TRUE(s.node(pane).children().empty());

  // An authored child that merely looks like a bar is not the pane's.
  const NodeId authored = s.add(gui::scrollbar_type(), box(0, 0, 1, 3), pane);
  // Type, parent and action all match an internal bar, so the lookup has to go by more than these
  // to tell the two apart.
  s.set(authored, gui::attr_gui_action(), AttributeValue::string("scroll_y"));
  EXPECT_EQ(gui::find_internal_scrollbar(s.scene, pane, "scroll_y"), std::nullopt);

  // Errors: a missing pane, and no scrollbar type to build with.
  EXPECT_EQ(gui::sync_scroll_pane_composite(s.scene, NodeId{999}, s.registry).error(),
            scene::SceneError::missing_node(NodeId{999}));
  GuiScene bare;
  // Content of 10 in a height of 4 makes a bar necessary; without overflow the sync might never
  // ask for the missing type.
  const NodeId lone = add_pane(bare, 4, 4, 10, 0);
  const auto empty = scene::TypeRegistry::with_core_types_and_page_attributes({});
  ASSERT_TRUE(empty);
  const auto refused = gui::sync_scroll_pane_composite(bare.scene, lone, *empty);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (scene::SceneError{scene::SceneError::MissingNodeType{gui::scrollbar_type()}}));
}

TEST(GuiScrollPane, KeysWheelClicksAndBarChanges) {
  GuiScene s;
  // 20 × 10 over 30 × 20: VW 19, VH 9, MX 1, MY 21.
  const NodeId pane = add_pane(s, 20, 10, 30, 20, 5);
  // Sits at the end of both axes, 21 and 1, so a further step forward has nowhere to go and a step
  // back shows.
  const NodeId top = add_pane(s, 20, 10, 30, 20, 21, 1);
  const NodeId fits = add_pane(s, 20, 10, 4, 4);
  // A child of the pane, used as the target of a click at bar coordinates: the pane must ignore
  // it, because the position then belongs to the child.
  const NodeId content = s.add(gui::label_type(), box(0, 0, 19, 9), pane);
  // From 5, page down gives 5 + 9 = 14 and page up stops at 0. Column 19 is the vertical bar,
  // where row 4 of 9 gives 4 × 21 / 8 = 10.5, rounded down to 10. Keys, wheel and clicks stay
  // within 0 to 21, but an offset announced by a bar is stored as it comes, even 40.
  const struct {
    const char* name;
    NodeId pane;
    SceneEvent event;
    EventResponse expected;
  } cases[] = {
      {"down", pane, named_key_event(pane, "down"), pane_to(pane, 6)},
      {"up", pane, named_key_event(pane, "up"), pane_to(pane, 4)},
      {"home", pane, named_key_event(pane, "home"), pane_to(pane, 0)},
      {"end", pane, named_key_event(pane, "end"), pane_to(pane, 21)},
      {"pageup from 5", pane, named_key_event(pane, "pageup"), pane_to(pane, 0)},
      {"pagedown from 5", pane, named_key_event(pane, "pagedown"), pane_to(pane, 14)},
      {"page_down as the input layer names it", pane, named_key_event(pane, "page_down"), pane_to(pane, 14)},
      {"page_up as the input layer names it", pane, named_key_event(pane, "page_up"), pane_to(pane, 0)},
      {"right", pane, named_key_event(pane, "right"), pane_to(pane, std::nullopt, 1)},
      {"left at 0", pane, named_key_event(pane, "left"), pane_to(pane, std::nullopt)},
      {"released", pane, named_key_event(pane, "down", KeyPhase::Release), unanswered},
      {"other key", pane, named_key_event(pane, "enter"), unanswered},
      {"down at the end", top, named_key_event(top, "down"), pane_to(top, std::nullopt)},
      {"wheel at the end", top, scroll_pointer(top, {0, 0}, PointerPhase::Scroll, PointerButton::None, {1, 1}),
       pane_to(top, std::nullopt)},
      {"wheel back", top, scroll_pointer(top, {0, 0}, PointerPhase::Scroll, PointerButton::None, {-1, -2}), pane_to(top, 19, 0)},
      {"bar column row 4", pane, scroll_pointer(pane, {19, 4}), pane_to(pane, 10)},
      {"bar column below", pane, scroll_pointer(pane, {25, 20}, PointerPhase::Move), pane_to(pane, 21)},
      {"bar row", pane, scroll_pointer(pane, {18, 9}), pane_to(pane, std::nullopt, 1)},
      {"over the content", pane, scroll_pointer(pane, {3, 3}), unanswered},
      {"from a child", pane, scroll_pointer(content, {19, 4}), unanswered},
      {"right button", pane, scroll_pointer(pane, {19, 4}, PointerPhase::Press, PointerButton::Secondary), unanswered},
      {"scroll_y same", pane, changed(pane, "scroll_y", AttributeValue(5)), pane_to(pane, std::nullopt)},
      {"scroll_y past the end", pane, changed(pane, "scroll_y", AttributeValue(40)), pane_to(pane, 40)},
      {"scroll_x", pane, changed(pane, "scroll_x", AttributeValue(1)), pane_to(pane, std::nullopt, 1)},
      {"not an int", pane, changed(pane, "scroll_y", AttributeValue(2.0f)), unanswered},
      {"another action", pane, changed(pane, "volume", AttributeValue(2)), unanswered},
  };
  for (const auto& c : cases) EXPECT_EQ(gui::handle_scroll_pane_event(s.node(c.pane), c.event), c.expected) << c.name;

  // Content that fits: every key is taken and changes nothing.
  for (const char* key : {"up", "down", "home", "end", "pageup", "pagedown", "left", "right"})
    EXPECT_EQ(gui::handle_scroll_pane_event(s.node(fits), named_key_event(fits, key)), pane_to(fits, std::nullopt)) << key;

  // Three page downs from 0 with VH 9 and MY 21.
  s.set(pane, scene::attr_layout_scroll_offset(), AttributeValue(0));
  for (const std::int32_t expected : {9, 18, 21}) {
    const EventResponse r = gui::handle_scroll_pane_event(s.node(pane), named_key_event(pane, "pagedown"));
    EXPECT_EQ(r, pane_to(pane, expected));
    // The handler only returns commands, so the test stores the offset itself before the next key.
    // The third step would reach 18 + 9 = 27 and is cut to 21.
    s.set(pane, scene::attr_layout_scroll_offset(), AttributeValue(expected));
  }
}

TEST(GuiScrollPane, AClickOnItsBarScrollsThePane) {
  GuiScene s;
  const NodeId pane = add_pane(s, 20, 10, 30, 20);
  // The bar to click on does not exist until the sync has built it.
  ASSERT_TRUE(gui::sync_scroll_pane_composite(s.scene, pane, s.registry));
  const NodeId bar = *gui::find_internal_scrollbar(s.scene, pane, "scroll_y");
  scene::SceneRuntime runtime;
  scene::PassthroughResolver resolver;
  SceneEvent click = scroll_pointer(bar, {0, 8});
  // The id comes from the runtime that will drain the event, replacing the one the helper filled
  // in.
  click.id = runtime.take_event_id();
  // The bar maps row 8 of its 9 cells to 8 × 21 / 8 = 21, stores that and announces it as
  // "scroll_y". It does not answer value changes itself, so the announcement is left for the pane,
  // which sets its own offset.
  const auto outcome = scene::drain_events(runtime, s.scene, s.registry, click, resolver);
  ASSERT_TRUE(outcome);
  // The fallback -1 differs from the expected 21, so a missing attribute fails the check.
  EXPECT_EQ(attributes::int_or(s.node(pane).stored_attribute(scene::attr_layout_scroll_offset()), -1), 21);
  EXPECT_EQ(attributes::int_or(s.node(bar).stored_attribute(gui::attr_gui_offset()), -1), 21);
}

TEST(GuiScrollPane, PaintsItsBackground) {
  GuiScene s;
  const NodeId pane = add_pane(s, 3, 2, 0, 0);
  const auto layer = gui::render_scroll_pane(s.node(pane), {});
  ASSERT_TRUE(layer);
  EXPECT_EQ(frame_of(*layer->buffer), (Frame{{"   ", "   "}, {"WWW", "WWW"}, {"KKK", "KKK"}}));
  // A pane without height gives no layer, just as the bar without width does.
  const NodeId flat = add_pane(s, 3, 0, 0, 0);
  EXPECT_EQ(gui::render_scroll_pane(s.node(flat), {}), std::nullopt);
}

}  // namespace
}  // namespace gui_test
