// Golden frames of every widget look over tables of sizes: panels and
// windows, the three label looks, buttons in each state, the on-screen
// display blink, carousel cards and sliders with their markers.
#include <gtest/gtest.h>

#include "qartore/gui/button.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/gui/slider.hpp"
#include "tests/qartore/gui/gui_scene.hpp"

namespace gui_test {
namespace {

using Hook = std::optional<LayerRequest> (*)(const SceneNode&, const RenderContext&);

// Runs a hook and turns its layer into rows of glyphs, foregrounds and backgrounds, one letter or
// dot per cell. A hook that draws nothing gives nullopt, which callers can tell from a layer of
// empty cells.
std::optional<Frame> draw(Hook hook, const SceneNode& node, const RenderContext& context = {}) {
  const std::optional<LayerRequest> layer = hook(node, context);
  if (!layer) return std::nullopt;
  // Checked here so that every frame drawn through this helper also proves that its layer sits at
  // the node's own origin.
  EXPECT_EQ(layer->offset, (core::Vec2i{0, 0}));
  return frame_of(*layer->buffer);
}

TEST(GuiPanels, PanelsOfEachSize) {
  // A single cell has no room for two corners and comes out as a plain space on the background,
  // while 2 by 2 is all corners with no edges between them.
  const struct {
    std::int32_t w, h;
    Frame frame;
  } cases[] = {
      {1, 1, {{" "}, {"W"}, {"K"}}},
      {2, 2, {{"┌┐", "└┘"}, {"WW", "WW"}, {"KK", "KK"}}},
      {6, 3, {{"┌────┐", "│    │", "└────┘"}, {"WWWWWW", "WWWWWW", "WWWWWW"}, {"KKKKKK", "KKKKKK", "KKKKKK"}}},
  };
  for (const auto& c : cases) {
    GuiScene s;
    const NodeId panel = s.add(gui::panel_type(), box(0, 0, c.w, c.h));
    EXPECT_EQ(draw(gui::render_panel, s.node(panel)), c.frame) << c.w << "x" << c.h;
  }

  // No background: spaces without one. Too small or too large: nothing.
  GuiScene s;
  // An empty OptionalColor takes the background away, yet the panel still writes its cells: spaces
  // with a white foreground, and dots only in the background row.
  const NodeId bare = s.add(gui::panel_type(), box(0, 0, 3, 1));
  s.set(bare, gui::attr_gui_bg(), AttributeValue(render::OptionalColor()));
  s.set(bare, gui::attr_gui_border(), AttributeValue(false));
  EXPECT_EQ(draw(gui::render_panel, s.node(bare)), (Frame{{"   "}, {"WWW"}, {"..."}}));
  // A zero width, a negative height and 25,000,000 cells must all give no layer at all, not an
  // empty one.
  for (const core::Box3i& b : {box(0, 0, 0, 3), box(0, 0, 3, -1), box(0, 0, 5000, 5000)}) {
    const NodeId odd = s.add(gui::panel_type(), b);
    EXPECT_EQ(draw(gui::render_panel, s.node(odd)), std::nullopt) << b.size.width << "x" << b.size.height;
  }
}

TEST(GuiPanels, WindowsOpenClosedAndWithAnIntBorder) {
  GuiScene s;
  // Nothing is set on the popup, so this frame also fixes the defaults: open, with a border, white
  // on black.
  const NodeId popup = s.add(gui::popup_type(), box(0, 0, 4, 3));
  const Frame open{{"┌──┐", "│  │", "└──┘"}, {"WWWW", "WWWW", "WWWW"}, {"KKKK", "KKKK", "KKKK"}};
  EXPECT_EQ(draw(gui::render_open_window, s.node(popup)), open);
  s.set(popup, gui::attr_gui_open(), AttributeValue(false));
  EXPECT_EQ(draw(gui::render_open_window, s.node(popup)), std::nullopt);
  // Opening it again must bring back the very same frame, so closing changes nothing but whether
  // it is drawn.
  s.set(popup, gui::attr_gui_open(), AttributeValue(true));
  EXPECT_EQ(draw(gui::render_open_window, s.node(popup)), open);

  // A border that is not a bool draws none; neither does an open that is not.
  const SceneNode modal = SceneNode::base(
      NodeId{5}, std::nullopt, gui::modal_type(), {}, box(0, 0, 3, 2),
      {attributes::spec::int_attr(gui::attr_gui_border(), "border", 1),
       attributes::spec::bool_attr(gui::attr_gui_open(), "open", true)});
  // This node carries only the two attributes listed, so the window has no colours to use: its
  // cells are spaces with dots for both foreground and background.
  EXPECT_EQ(draw(gui::render_open_window, modal), (Frame{{"   ", "   "}, {"...", "..."}, {"...", "..."}}));
  const SceneNode shut = SceneNode::base(NodeId{6}, std::nullopt, gui::modal_type(), {}, box(0, 0, 3, 2),
                                         {attributes::spec::int_attr(gui::attr_gui_open(), "open", 1)});
  EXPECT_EQ(draw(gui::render_open_window, shut), std::nullopt);
}

TEST(GuiLabels, PlainLabels) {
  // Every label here is two rows high and the text stays on the first. Centring rounds the left
  // margin down: 3 characters in 8 columns leave 5, so the margin is 2; in 10 columns 7 are left
  // and it is 3; in 4 columns it is 0. Facing left turns the text but not the alignment: four
  // characters aligned right in 8 columns still start at column 4.
  const struct {
    const char* name;
    std::int32_t w;
    std::string text, align;
    bool left;
    std::vector<std::string> rows;
  } cases[] = {
      {"left", 8, "abc", "left", false, {"abc.....", "........"}},
      {"center", 8, "abc", "center", false, {"..abc...", "........"}},
      {"center, 10 wide", 10, "abc", "center", false, {"...abc....", ".........."}},
      {"center, 4 wide", 4, "abc", "center", false, {"abc.", "...."}},
      {"right", 8, "abc", "right", false, {".....abc", "........"}},
      {"unknown align", 8, "abc", "middle", false, {"abc.....", "........"}},
      {"cut whatever the align", 4, "abcdef", "right", false, {"abc…", "...."}},
      // Reversed, each character through the half-turn table of transform 3.
      {"facing left", 8, "(ab>", "right", true, {"....<qɐ)", "........"}},
  };
  for (const auto& c : cases) {
    GuiScene s;
    const NodeId label = s.add(gui::label_type(), box(0, 0, c.w, 2));
    s.text(label, c.text);
    s.set(label, gui::attr_gui_align(), AttributeValue::string(c.align));
    // Set only when asked for, so the other cases run with the direction a new label has.
    if (c.left) s.set(label, scene::attr_node_direction(), AttributeValue::string("left"));
    const auto frame = draw(gui::render_label, s.node(label));
    // A failure here leaves the whole test, not just this case, because the frame is dereferenced
    // next.
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(frame->glyphs, c.rows) << c.name;
  }

  // Colours: the text in `gui.fg` on `gui.bg`, the rest of the label on `gui.bg`.
  GuiScene s;
  const NodeId label = s.add(gui::label_type(), box(0, 0, 4, 2));
  s.text(label, "hi");
  s.set(label, gui::attr_gui_fg(), AttributeValue(red));
  s.set(label, gui::attr_gui_bg(), AttributeValue(render::OptionalColor(black)));
  // The background covers all eight cells, which turns the empty ones into spaces, but red is set
  // only on the two cells that hold text.
  EXPECT_EQ(draw(gui::render_label, s.node(label)), (Frame{{"hi  ", "    "}, {"RR..", "...."}, {"KKKK", "KKKK"}}));
}

TEST(GuiLabels, GeneratedLabelsAndTheirBounds) {
  auto resources = font_resources();
  const RenderContext context = context_with(resources.get());
  GuiScene s;
  const NodeId label = s.add(gui::label_type(), box(0, 0, 3, 1));
  // The origin's z of 4 and the depth of 0 are there to be told apart later: `label_bounds` keeps
  // the origin, takes width and height from the drawn layer and gives a depth of 1.
  s.scene.node_mut(label)->set_bounds({{0, 0, 4}, {3, 1, 0}});
  s.text(label, "HI>");
  s.set(label, gui::attr_gui_font(), AttributeValue::string("test"));
  s.set(label, gui::attr_gui_fg(), AttributeValue(red));
  // The drawn size, not the node's; the font's rows in `gui.fg`.
  const auto layer = gui::render_label(s.node(label), context);
  ASSERT_TRUE(layer);
  // The test font draws each character one column wide and two rows high, so a box of 3 by 1
  // yields a picture of 3 by 2.
  EXPECT_EQ(frame_of(*layer->buffer), (Frame{{"HI>", "HI>"}, {"RRR", "RRR"}, {"...", "..."}}));
  EXPECT_EQ(gui::label_bounds(s.node(label), *layer, context), (core::Box3i{{0, 0, 4}, {3, 2, 1}}));
  // The anchor moves only the box: with the same layer passed in, "baseline" lifts the origin from
  // y 0 to y -1 and leaves the size alone.
  s.set(label, gui::attr_gui_anchor(), AttributeValue::string("baseline"));
  EXPECT_EQ(gui::label_bounds(s.node(label), *layer, context), (core::Box3i{{0, -1, 4}, {3, 2, 1}}));

  // Facing left mirrors the whole picture.
  s.set(label, scene::attr_node_direction(), AttributeValue::string("left"));
  const auto mirrored = gui::render_label(s.node(label), context);
  ASSERT_TRUE(mirrored);
  // Mirroring reverses the columns and also turns the characters themselves, so ">" at the right
  // end becomes "<" at the left.
  EXPECT_EQ(render::frame_rows(*mirrored->buffer), (std::vector<std::string>{"<IH", "<IH"}));

  // An empty text covers nothing; plain labels and marquees leave the box to layout.
  s.text(label, "");
  // The text is read from the node, not from the layer, which still holds the old 3 by 2 picture.
  // The anchor is still "baseline", but with no text the origin stays at y 0.
  EXPECT_EQ(gui::label_bounds(s.node(label), *layer, context), (core::Box3i{{0, 0, 4}, {0, 0, 1}}));
  // The text has to be non-empty again, or the box for an empty text could hide what the marquee
  // does.
  s.text(label, "HI");
  s.set(label, gui::attr_gui_marquee(), AttributeValue(1.0f));
  EXPECT_EQ(gui::label_bounds(s.node(label), *layer, context), std::nullopt);
  // The marquee is switched off before the font changes, so that the second nullopt comes from the
  // plain font alone.
  s.set(label, gui::attr_gui_marquee(), AttributeValue(0.0f));
  s.set(label, gui::attr_gui_font(), AttributeValue::string("plain"));
  EXPECT_EQ(gui::label_bounds(s.node(label), *layer, context), std::nullopt);
}

TEST(GuiLabels, MarqueesScrollAndRepeat) {
  GuiScene s;
  const NodeId label = s.add(gui::label_type(), box(0, 0, 6, 1));
  // The period is the text plus one box width, 8 + 6, so the text leaves the box completely before
  // it comes round again.
  s.text(label, "abcdefgh");  // 8 columns: a period of 14
  s.set(label, gui::attr_gui_marquee(), AttributeValue(2.0f));
  // The offset is time × speed, wrapped at the period. At 3.5 seconds it is 7 and only the last
  // character is left; at 5.5 it is 11, so the next copy starts 14 - 11 = 3 columns in; at 7 it is
  // 14, which wraps to 0. Facing left, the turned text begins with its last character, and an
  // offset of 1 pushes it one column to the right.
  const struct {
    float time;
    bool left;
    std::string row;
  } cases[] = {
      {0.0f, false, "abcdef"},
      {1.0f, false, "cdefgh"},
      {3.5f, false, "h....."},  // offset 7
      {5.5f, false, "...abc"},   // offset 11
      {7.0f, false, "abcdef"},   // one period later
      {-3.0f, false, "abcdef"},  // times before 0 count as 0
      {0.0f, true, "ɥƃɟǝpɔ"},  // mirrored, moving right
      {0.5f, true, ".ɥƃɟǝp"},
  };
  for (const auto& c : cases) {
    // One label serves all the cases, so the direction must be set both ways or a left-facing case
    // would carry over into the next.
    s.set(label, scene::attr_node_direction(), AttributeValue::string(c.left ? "left" : "right"));
    const auto frame = draw(gui::render_label, s.node(label), context_with(nullptr, c.time));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->glyphs, (std::vector<std::string>{c.row})) << c.time << c.left;
  }

  // A text that fits does not scroll; a speed that is not a number is none.
  s.text(label, "abc");
  // The last case above left the label facing left. The speed is still 2, so at 1 second a
  // scrolling text would have moved by 2 columns; "abc" fits in 6 and stays put.
  s.set(label, scene::attr_node_direction(), AttributeValue::string("right"));
  EXPECT_EQ(draw(gui::render_label, s.node(label), context_with(nullptr, 1.0f))->glyphs,
            (std::vector<std::string>{"abc..."}));
  const SceneNode odd = SceneNode::base(NodeId{9}, std::nullopt, gui::label_type(), {}, box(0, 0, 3, 1),
                                        {attributes::spec::string_attr(gui::attr_gui_text(), "text", "abcdef"),
                                         attributes::spec::string_attr(gui::attr_gui_marquee(), "marquee", "9")});
  // The sensitivity and the drawing have to agree on what counts as a marquee. A label that
  // scrolled while reporting no interest in time could be left standing in a cache.
  EXPECT_FALSE(gui::label_render_context_sensitivity(odd).time);
  // Without a usable speed the label is cut like any plain one: two characters and the ellipsis in
  // 3 columns.
  EXPECT_EQ(draw(gui::render_label, odd, context_with(nullptr, 1.0f))->glyphs, (std::vector<std::string>{"ab…"}));
}

TEST(GuiButtons, PlainButtonsInEachState) {
  // The text goes on row h / 2, rounded down: row 1 for heights of 2 and 3. Left alignment keeps
  // one empty column before the text, right alignment keeps none after it, and centring never
  // starts before column 0. Text that is too long is cut without an ellipsis, unlike a label's.
  // When states overlap, disabled wins over focused and hovered, and focused wins over hovered.
  const struct {
    const char* name;
    std::int32_t w, h;
    std::string text, align;
    bool enabled, focused, hovered;
    Frame frame;
  } cases[] = {
      {"enabled", 8, 3, "ok", "center", true, false, false,
       {{"        ", "   ok   ", "        "}, {"KKKKKKKK", "KKKKKKKK", "KKKKKKKK"}, {"WWWWWWWW", "WWWWWWWW", "WWWWWWWW"}}},
      {"disabled", 6, 1, "ok", "center", false, true, true, {{"  ok  "}, {"GGGGGG"}, {"WWWWWW"}}},
      {"focused", 6, 1, "ok", "center", true, true, true, {{"  ok  "}, {"WWWWWW"}, {"KKKKKK"}}},
      {"hovered", 6, 1, "ok", "center", true, false, true, {{"  ok  "}, {"KKKKKK"}, {"WWWWWW"}}},
      {"left-aligned", 6, 2, "ok", "left", true, false, false, {{"      ", " ok   "}, {"KKKKKK", "KKKKKK"}, {"WWWWWW", "WWWWWW"}}},
      {"right-aligned", 6, 1, "ok", "right", true, false, false, {{"    ok"}, {"KKKKKK"}, {"WWWWWW"}}},
      {"clipped", 4, 1, "cancel", "left", true, false, false, {{" can"}, {"KKKK"}, {"WWWW"}}},
      {"wider than the button", 4, 1, "cancel", "center", true, false, false, {{"canc"}, {"KKKK"}, {"WWWW"}}},
  };
  for (const auto& c : cases) {
    GuiScene s;
    const NodeId button = s.add(gui::button_type(), box(0, 0, c.w, c.h));
    s.text(button, c.text);
    s.set(button, gui::attr_gui_align(), AttributeValue::string(c.align));
    s.set(button, gui::attr_gui_enabled(), AttributeValue(c.enabled));
    const RenderContext context = context_with(nullptr, 0.0f, c.focused, c.hovered);
    // The hook is called directly instead of through `draw`, because the frame shows glyphs and
    // colours only and the modifier has to be read from the buffer.
    const auto layer = gui::render_button(s.node(button), context);
    ASSERT_TRUE(layer) << c.name;
    EXPECT_EQ(frame_of(*layer->buffer), c.frame) << c.name;
    // Only a hovered enabled button is bold.
    const bool bold = c.enabled && c.hovered && !c.focused;
    // The middle cell lies on the text in the one case that expects bold: for 6 by 1 it is column
    // 3, the "k" of "ok".
    EXPECT_EQ(layer->buffer->get(c.w / 2, c.h / 2)->modifier.contains(render::Modifier::BOLD), bold) << c.name;
  }
}

TEST(GuiButtons, OnScreenDisplayBlink) {
  auto resources = font_resources();
  GuiScene s;
  const NodeId button = s.add(gui::button_type(), box(0, 0, 6, 3));
  s.text(button, "GO");
  s.set(button, gui::attr_gui_font(), AttributeValue::string("test"));
  s.set(button, gui::attr_gui_fg(), AttributeValue(red));
  s.set(button, gui::attr_gui_bg(), AttributeValue(render::OptionalColor()));
  // The marker stands two columns left of the text and takes no part in centring: "GO" starts at
  // column 2 with or without it. The picture is two rows high in a box of three, and the spare row
  // falls below.
  const Frame marked{{">.GO..", ">.GO..", "......"}, {"R.RR..", "R.RR..", "......"}, {"......", "......", "......"}};
  const Frame unmarked{{"..GO..", "..GO..", "......"}, {"..RR..", "..RR..", "......"}, {"......", "......", "......"}};
  const Frame blank{{"......", "......", "......"}, {"......", "......", "......"}, {"......", "......", "......"}};
  // A focused, enabled button shows for one second and is blank for the next, by the whole second
  // rounded down. So 2.3 falls in second 2 and shows, while -0.5 falls in second -1 and is blank;
  // rounding towards zero would have shown it. Without focus, or when disabled, the time makes no
  // difference and there is no marker. A disabled button keeps its red here instead of turning
  // grey.
  const struct {
    float time;
    bool focused, enabled;
    Frame frame;
    bool cacheable;
  } cases[] = {
      {0.5f, true, true, marked, false},    {1.5f, true, true, blank, false},   {2.3f, true, true, marked, false},
      {-0.5f, true, true, blank, false},    {1.5f, false, true, unmarked, true}, {0.5f, false, true, unmarked, true},
      {1.5f, true, false, unmarked, true},
  };
  for (const auto& c : cases) {
    s.set(button, gui::attr_gui_enabled(), AttributeValue(c.enabled));
    const auto layer = gui::render_button(s.node(button), context_with(resources.get(), c.time, c.focused));
    // Even the blank half of the blink returns a layer, one with nothing in its cells.
    ASSERT_TRUE(layer) << c.time;
    EXPECT_EQ(frame_of(*layer->buffer), c.frame) << c.time << c.focused << c.enabled;
    // While it blinks, the picture depends on the time, so a stored layer would freeze it; the
    // steady looks may be kept.
    EXPECT_EQ(layer->cacheable, c.cacheable) << c.time << c.focused << c.enabled;
  }
}

TEST(GuiButtons, CarouselCards) {
  GuiScene s;
  const NodeId card = s.add(gui::carousel_card_type(), box(0, 0, 3, 2));
  // Cards do not draw their text: the frames below hold spaces only.
  s.text(card, "unused");
  // The glyph colour is the background colour itself, so both colour blocks are white. With focus
  // the background turns black while the glyph colour stays white.
  EXPECT_EQ(draw(gui::render_carousel_card, s.node(card)), (Frame{{"   ", "   "}, {"WWW", "WWW"}, {"WWW", "WWW"}}));
  // Focused: the palette swaps, the glyph colour stays the base background.
  EXPECT_EQ(draw(gui::render_carousel_card, s.node(card), context_with(nullptr, 0.0f, true)),
            (Frame{{"   ", "   "}, {"WWW", "WWW"}, {"KKK", "KKK"}}));
  // Without a background a card leaves its cells untouched, where a bare panel still writes white
  // spaces. It does return a layer, though.
  s.set(card, gui::attr_gui_bg(), AttributeValue(render::OptionalColor()));
  EXPECT_EQ(draw(gui::render_carousel_card, s.node(card)), (Frame{{"...", "..."}, {"...", "..."}, {"...", "..."}}));
}

TEST(GuiDrawing, BoxesTooLargeForABufferDrawNothing) {
  auto resources = font_resources();
  // Focus and 0.5 seconds put the test-font button in the visible half of its blink, so it has a
  // marker and text to draw and must still refuse the box.
  const RenderContext context = context_with(resources.get(), 0.5f, true);
  // Buttons appear twice because the plain font and the test font are drawn in different ways, and
  // both must turn down the 25,000,000 cells.
  const struct {
    NodeTypeId type;
    Hook hook;
    const char* font;
  } cases[] = {
      {gui::panel_type(), gui::render_panel, "plain"},    {gui::popup_type(), gui::render_open_window, "plain"},
      {gui::label_type(), gui::render_label, "plain"},    {gui::button_type(), gui::render_button, "plain"},
      {gui::button_type(), gui::render_button, "test"},   {gui::carousel_card_type(), gui::render_carousel_card, "plain"},
      {gui::slider_type(), gui::render_slider, "plain"},
  };
  for (const auto& c : cases) {
    GuiScene s;
    const NodeId node = s.add(c.type, box(0, 0, 5000, 5000));
    // The other widgets get no font attribute; their table entry only appears in the failure
    // message.
    if (c.type == gui::label_type() || c.type == gui::button_type())
      s.set(node, gui::attr_gui_font(), AttributeValue::string(c.font));
    EXPECT_EQ(c.hook(s.node(node), context), std::nullopt) << c.type.as_str() << " " << c.font;
  }
}

TEST(GuiSliders, TracksAndMarkers) {
  // The marker sits at round(fraction × (length - 1)), with the value held inside the range: 7 in
  // a range of 0 to 1 lands on the last of 6 cells. A swapped range is put in order, so 5 between
  // 10 and 0 is half way, at cell 2 of 0 to 4. An empty range counts as the low end. Vertical
  // sliders put the high end at the top, so the low end is the last row. The track fills one row
  // or column, and the rest is spaces.
  const struct {
    const char* name;
    std::int32_t w, h;
    bool vertical;
    float value, min, max;
    std::vector<std::string> rows;
  } cases[] = {
      {"low end", 6, 1, false, 0.0f, 0.0f, 1.0f, {"█─────"}},
      {"middle", 6, 1, false, 0.5f, 0.0f, 1.0f, {"───█──"}},  // round(2.5) = 3
      {"high end", 6, 2, false, 1.0f, 0.0f, 1.0f, {"─────█", "      "}},
      {"beyond the range", 6, 1, false, 7.0f, 0.0f, 1.0f, {"─────█"}},
      {"swapped range", 5, 1, false, 5.0f, 10.0f, 0.0f, {"──█──"}},
      {"empty range", 5, 1, false, 5.0f, 2.0f, 2.0f, {"█────"}},
      {"one cell", 1, 1, false, 0.7f, 0.0f, 1.0f, {"█"}},
      {"vertical high", 2, 5, true, 1.0f, 0.0f, 1.0f, {"█ ", "│ ", "│ ", "│ ", "│ "}},
      {"vertical low", 1, 5, true, 0.0f, 0.0f, 1.0f, {"│", "│", "│", "│", "█"}},
      {"vertical empty range", 1, 3, true, 0.0f, 0.0f, 0.0f, {"│", "│", "█"}},
  };
  for (const auto& c : cases) {
    GuiScene s;
    const NodeId slider = s.add(gui::slider_type(), box(0, 0, c.w, c.h));
    s.set(slider, gui::attr_gui_value(), AttributeValue(c.value));
    s.set(slider, gui::attr_gui_min(), AttributeValue(c.min));
    s.set(slider, gui::attr_gui_max(), AttributeValue(c.max));
    if (c.vertical) s.set(slider, gui::attr_gui_orientation(), AttributeValue::string("vertical"));
    const auto frame = draw(gui::render_slider, s.node(slider));
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(frame->glyphs, c.rows) << c.name;
    // Only the first row's colours are compared, but over the full width, so the spare column of
    // the 2-wide vertical slider must be coloured too.
    EXPECT_EQ(frame->fg[0], std::string(static_cast<std::size_t>(c.w), 'W')) << c.name;
    EXPECT_EQ(frame->bg[0], std::string(static_cast<std::size_t>(c.w), 'K')) << c.name;
  }
}

}  // namespace
}  // namespace gui_test
