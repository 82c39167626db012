// The widgets' shared helpers as tables of cases: borders, tracks, palettes,
// items, optional colours and orientation, fonts and rendered text sizes,
// nearest indices, and the focus history with its session ids.
#include <gtest/gtest.h>

#include "qartore/gui/button.hpp"
#include "qartore/gui/common.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/gui/slider.hpp"
#include "qartore/gui/state.hpp"
#include "tests/qartore/gui/gui_scene.hpp"
#include "tests/qartore/text/font_files.hpp"

namespace gui_test {
namespace {

// Takes a plain function pointer, so a lambda passed here can't capture anything. The builder is
// moved from at the end, which is fine as nothing uses it afterwards.
std::vector<std::string> drawn(std::int32_t w, std::int32_t h, void (*draw)(render::BufferBuilder&)) {
  auto builder = render::BufferBuilder::make(w, h);
  EXPECT_TRUE(builder);
  draw(*builder);
  return render::frame_rows(std::move(*builder).into_buffer());
}

TEST(GuiCommon, BorderOverTheWholeBuffer) {
  const auto border = [](render::BufferBuilder& b) { gui::draw_border(b, white, black); };
  // A border needs at least two columns and two rows; with one of either, nothing is drawn. At 2
  // by 2 the corners fill the buffer, and from 3 up the inside stays untouched, shown as dots.
  const struct {
    std::int32_t w, h;
    std::vector<std::string> rows;
  } cases[] = {
      {1, 5, {".", ".", ".", ".", "."}},
      {5, 1, {"....."}},
      {2, 2, {"┌┐", "└┘"}},
      {4, 3, {"┌──┐", "│..│", "└──┘"}},
      {3, 4, {"┌─┐", "│.│", "│.│", "└─┘"}},
  };
  for (const auto& c : cases) EXPECT_EQ(drawn(c.w, c.h, border), c.rows) << c.w << "x" << c.h;
}

TEST(GuiCommon, AxisTracks) {
  // The filled part runs from `start` up to but not including `end`: 1 to 3 on a track of 5 fills
  // cells 1 and 2, and 3 to 3 fills none. It is cut to the track, so -2 to 1 fills cell 0 alone. A
  // length of 0 draws nothing even with a range of 5.
  const struct {
    bool vertical;
    std::int32_t length, start, end;
    std::vector<std::string> rows;
  } cases[] = {
      {false, 5, 1, 3, {"─██──", "....."}},
      {false, 5, 3, 3, {"─────", "....."}},
      {false, 0, 0, 5, {".....", "....."}},
      {false, 3, -2, 1, {"█──..", "....."}},
      {true, 2, 1, 2, {"│....", "█...."}},
  };
  for (const auto& c : cases) {
    // The buffer is larger than most tracks, so cells drawn past the length, or off the first row
    // or column, would show.
    auto builder = render::BufferBuilder::make(5, 2);
    ASSERT_TRUE(builder);
    gui::draw_axis_track(*builder, c.vertical, c.length, white, std::nullopt, c.start, c.end);
    EXPECT_EQ(render::frame_rows(builder->buffer()), c.rows) << c.vertical << c.length << c.start << c.end;
  }
}

TEST(GuiCommon, Palettes) {
  GuiScene s;
  const NodeId button = s.add(gui::button_type(), box(0, 0, 4, 1));  // black on white, enabled
  const NodeId bare = s.add(gui::button_type(), box(0, 0, 4, 1));
  // An empty optional colour means no background at all, which is not the same as a black one.
  s.set(bare, gui::attr_gui_bg(), AttributeValue(render::OptionalColor()));
  const NodeId off = s.add(gui::button_type(), box(0, 0, 4, 1));
  s.set(off, gui::attr_gui_enabled(), AttributeValue(false));
  const NodeId panel = s.add(gui::panel_type(), box(0, 0, 4, 1));  // no `gui.enabled`: disabled

  using P = gui::WidgetPalette;
  // Being disabled wins over focus, and focus over hover: the disabled and focused rows are
  // hovered too, yet their last field stays false. Focus swaps the second and third fields, and
  // without a background the second falls back to black.
  const struct {
    const char* name;
    NodeId node;
    bool focused, hovered;
    P palette;
  } cases[] = {
      {"enabled", button, false, false, P{white, black, white, false}},
      {"hovered", button, false, true, P{white, black, white, true}},
      {"focused swaps", button, true, true, P{white, white, black, false}},
      {"focused without background", bare, true, false, P{std::nullopt, black, black, false}},
      {"disabled", off, true, true, P{white, grey, white, false}},
      {"no enabled attribute", panel, false, true, P{black, grey, black, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gui::widget_palette(s.node(c.node), context_with(nullptr, 0.0f, c.focused, c.hovered)), c.palette)
        << c.name;
  }
}

TEST(GuiCommon, ItemsFromTextOrList) {
  // A line break ends an item, so "a\r\nb\n" is two items and a lone "\n" is one empty item. One
  // carriage return at an item's end is dropped, which leaves "x\r" from "x\r\r". From a list only
  // the strings are kept, and other kinds give no items.
  const struct {
    AttributeValue value;
    std::vector<std::string> items;
  } cases[] = {
      {AttributeValue::string("a\r\nb\n"), {"a", "b"}},
      {AttributeValue::string(""), {}},
      {AttributeValue::string("\n"), {""}},
      {AttributeValue::string("one\n\ntwo"), {"one", "", "two"}},
      {AttributeValue::string("x\r\r"), {"x\r"}},
      {AttributeValue::list(attributes::KindIndex::String,
                            {AttributeValue::string("p"), AttributeValue(3), AttributeValue::string("q")}),
       {"p", "q"}},
      {AttributeValue::list(attributes::KindIndex::Int, {AttributeValue(3)}), {}},
      {AttributeValue(4), {}},
  };
  for (const auto& c : cases) {
    // A node that starts with the value stored, whatever its kind.
    const SceneNode list = SceneNode::base(NodeId{2}, std::nullopt, NodeTypeId("probe.list"), {}, box(0, 0, 1, 1),
                                           {attributes::AttributeSpec{gui::attr_gui_items(), "items",
                                                                      attributes::KindIndex::String, c.value,
                                                                      attributes::EditorHint::plain(), 0}});
    EXPECT_EQ(gui::items(list), c.items) << core::debug(c.value);
  }
}

TEST(GuiCommon, ItemViewReadsTheStoredItemsInPlace) {
  // Unlike `items`, the view doesn't skip an entry of the wrong kind. It shows it as empty text,
  // so an index in the view is also the index in the stored list.
  const struct {
    AttributeValue value;
    std::vector<std::string> items;
  } cases[] = {
      {AttributeValue::string("a\r\nb\n"), {"a", "b"}},
      {AttributeValue::string("one\n\ntwo"), {"one", "", "two"}},
      {AttributeValue::list(attributes::KindIndex::String, {AttributeValue::string("p"), AttributeValue::string("q")}),
       {"p", "q"}},
      // Only a malformed default can mix kinds: the odd entry is an empty item.
      {AttributeValue::list(attributes::KindIndex::String,
                            {AttributeValue::string("p"), AttributeValue(3), AttributeValue::string("q")}),
       {"p", "", "q"}},
      {AttributeValue::list(attributes::KindIndex::Int, {AttributeValue(3)}), {}},
      {AttributeValue(4), {}},
  };
  for (const auto& c : cases) {
    const SceneNode node = SceneNode::base(NodeId{2}, std::nullopt, NodeTypeId("probe.view"), {}, box(0, 0, 1, 1),
                                           {attributes::AttributeSpec{gui::attr_gui_items(), "items",
                                                                      attributes::KindIndex::String, c.value,
                                                                      attributes::EditorHint::plain(), 0}});
    // The view refers to texts held by the node, so the node has to outlive it.
    const gui::ItemView view(node);
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < view.size(); ++i) seen.emplace_back(view[i]);
    EXPECT_EQ(seen, c.items) << core::debug(c.value);
    // The texts are the stored ones, not copies.
    const auto* list = node.stored_attribute(gui::attr_gui_items())->get_if<attributes::AttributeList>();
    // Identity is checked for lists only, and an empty view has no first item to compare.
    if (list != nullptr && !view.empty()) {
      // Compares addresses, not contents: equal text in a copy would fail here.
      EXPECT_EQ(view[0].data(), list->items[0].get_if<std::string>()->data()) << core::debug(c.value);
    }
  }
}

TEST(GuiCommon, OrientationAndSpecs) {
  GuiScene s;
  const NodeId slider = s.add(gui::slider_type(), box(0, 0, 4, 1));
  // The slider's own orientation is horizontal and wins over the fallback passed as the second
  // argument.
  EXPECT_FALSE(gui::axis_vertical(s.node(slider), true));
  s.set(slider, gui::attr_gui_orientation(), AttributeValue::string("vertical"));
  EXPECT_TRUE(gui::axis_vertical(s.node(slider), false));
  s.set(slider, gui::attr_gui_orientation(), AttributeValue::string("diagonal"));
  // "diagonal" is neither choice, so the fallback alone decides, as the two opposite answers show.
  EXPECT_TRUE(gui::axis_vertical(s.node(slider), true));
  EXPECT_FALSE(gui::axis_vertical(s.node(slider), false));

  const attributes::AttributeSpec orientation = gui::orientation_attr("vertical");
  EXPECT_EQ(orientation.label, "orientation");
  EXPECT_EQ(orientation.default_value, AttributeValue::string("vertical"));
  // Asserted before indexing, since the next line reads the first choice.
  ASSERT_EQ(orientation.editor_hint.choices.size(), 2u);
  EXPECT_EQ(orientation.editor_hint.choices[0], "horizontal");
  EXPECT_EQ(gui::fg_attr(red).default_value, AttributeValue(red));
  EXPECT_EQ(gui::fg_attr(red).editor_hint.kind, attributes::EditorHint::Kind::Color);
  // The kind is `OptionalColor`, so that "no background" can be stored; the foreground's default
  // is a plain colour.
  EXPECT_EQ(gui::bg_attr(std::nullopt).kind, attributes::AttributeKind(attributes::KindIndex::OptionalColor));
  EXPECT_EQ(gui::bg_attr(std::nullopt).label, "background");
}

TEST(GuiCommon, FontsAndRenderedText) {
  GuiScene s;
  auto resources = font_resources();
  const NodeId label = s.add(gui::label_type(), box(0, 0, 8, 1));
  const RenderContext with = context_with(resources.get());
  const RenderContext without = context_with(nullptr);

  // The plain font, an unknown name and no resources give no font.
  EXPECT_FALSE(gui::node_font(s.node(label), with));
  s.set(label, gui::attr_gui_font(), AttributeValue::string("nothing"));
  EXPECT_FALSE(gui::node_font(s.node(label), with));
  s.set(label, gui::attr_gui_font(), AttributeValue::string("test"));
  // The name is known to the resources, but without them there is nowhere to look it up.
  EXPECT_FALSE(gui::node_font(s.node(label), without));
  ASSERT_TRUE(gui::node_font(s.node(label), with));

  // The test font draws each character on two rows.
  EXPECT_EQ(gui::rendered_text_width(s.node(label), "HI", with), 2);
  EXPECT_EQ(gui::rendered_text_height(s.node(label), "HI", with), 2);
  // Without resources the node has no font and its text is measured as
  // the plain text it is drawn as: one row.
  EXPECT_EQ(gui::rendered_text_width(s.node(label), "HI", without), 2);
  EXPECT_EQ(gui::rendered_text_height(s.node(label), "HI", without), 1);
  // There is one boundary more than there are characters: 0 before the first, then the width after
  // each one.
  EXPECT_EQ(gui::rendered_prefix_boundaries(s.node(label), "HIJ", with), (std::vector<std::int32_t>{0, 1, 2, 3}));

  // Plain text is measured in columns, and boundaries count characters.
  s.set(label, gui::attr_gui_font(), AttributeValue::string("plain"));
  EXPECT_EQ(gui::rendered_text_width(s.node(label), "a中b", with), 4);
  // The wide character takes two columns, so the boundaries step 1, 2, 1. Three characters give
  // four boundaries, though the text is five bytes long.
  EXPECT_EQ(gui::rendered_prefix_boundaries(s.node(label), "a中b", with), (std::vector<std::int32_t>{0, 1, 3, 4}));
  EXPECT_EQ(gui::rendered_prefix_boundaries(s.node(label), "", with), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(gui::nearest_text_index(s.node(label), "", 5, with), 0u);
  // Column 2 is equally far from the boundaries 1 and 3, and the earlier index wins.
  EXPECT_EQ(gui::nearest_text_index(s.node(label), "a中b", 2, with), 1u);
  // Past the end gives the last boundary, index 3: a count of characters, not of bytes or columns.
  EXPECT_EQ(gui::nearest_text_index(s.node(label), "a中b", 9, with), 3u);

  // Generated text takes `gui.fg` (white when absent), `gui.bg` and kerning.
  s.text(label, "ab");
  s.set(label, gui::attr_gui_fg(), AttributeValue(red));
  s.set(label, gui::attr_gui_bg(), AttributeValue(render::OptionalColor(black)));
  const auto text = gui::generated_text_buffer(s.node(label), text::Font::plain(), with);
  ASSERT_TRUE(text);
  EXPECT_EQ(frame_of(*text), (Frame{{"ab"}, {"RR"}, {"KK"}}));
  // This variant draws the given text in place of the node's own "ab" but still takes the node's
  // colours.
  const auto arrow = gui::generated_text_buffer_for(s.node(label), text::Font::plain(), ">", with);
  ASSERT_TRUE(arrow);
  EXPECT_EQ(frame_of(*arrow), (Frame{{">"}, {"R"}, {"K"}}));
}

// Big lettering is kept between draws, but never past what it is drawn
// from: the same text in another colour, or in a font file read again after
// the resources dropped their fonts, is drawn anew.
TEST(GuiCommon, KeptLetteringFollowsTheStyleAndTheFontFile) {
  GuiScene s;
  auto store = std::make_unique<cache_test::MemoryStore>();
  // Taken before the store is moved into the resources. The object itself stays where it is, so
  // the file can still be replaced through this reference later.
  cache_test::MemoryStore& files = *store;
  files.add("fonts/test.flf", font_files::fixture());
  resources::RenderResources resources(std::move(store), render::OutputColorMode::Truecolor);
  const text::Font font = text::Font::asset(assets::AssetPath::unchecked("fonts/test.flf"));
  const NodeId label = s.add(gui::label_type(), box(0, 0, 8, 2));
  s.text(label, "HI");
  const RenderContext with = context_with(&resources);

  const auto first = gui::generated_text_buffer(s.node(label), font, with);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->height(), 2);
  const auto again = gui::generated_text_buffer(s.node(label), font, with);
  ASSERT_TRUE(again);
  // Whether or not the second drawing was kept from the first, the picture has to be the same.
  EXPECT_EQ(*again, *first);

  s.set(label, gui::attr_gui_fg(), AttributeValue(red));
  const auto red_text = gui::generated_text_buffer(s.node(label), font, with);
  ASSERT_TRUE(red_text);
  // Text and font are the same as before, so lettering kept without regard to colour would fail
  // here.
  EXPECT_EQ(colour_rows(*red_text, true), (std::vector<std::string>{"RR", "RR"}));

  // The file now draws each letter on one row, in lower case.
  files.add("fonts/test.flf", font_files::font_text("flf2a$ 1 1 4 0 0", {}, {{U'H', {"h"}}, {U'I', {"i"}}}, 1));
  // Replacing the file is not enough for the resources; this drops the font already loaded, so the
  // next drawing reads the new file.
  resources.invalidate();
  const auto reread = gui::generated_text_buffer(s.node(label), font, with);
  ASSERT_TRUE(reread);
  // One row of "hi" proves that the kept two-row lettering was not reused, although the node, its
  // text and the font's path are unchanged.
  EXPECT_EQ(render::frame_rows(*reread), (std::vector<std::string>{"hi"}));
}


TEST(GuiCommon, NearestBoundary) {
  // No boundaries gives index 0. A tie goes to the earlier one: in 0, 2, 4 column 3 is as near to
  // 2 as to 4 and gives index 1. Of two equal boundaries the first is chosen, and columns beyond
  // either end give the end's index.
  const struct {
    std::vector<std::int32_t> boundaries;
    std::int32_t x;
    std::size_t index;
  } cases[] = {
      {{}, 4, 0}, {{7}, 4, 0}, {{0, 2, 4}, 3, 1}, {{0, 2, 4}, 4, 2}, {{0, 2, 4}, -9, 0},
      {{0, 2, 4}, 100, 2}, {{0, 3, 3, 6}, 3, 1}, {{0, 2, 4}, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(gui::nearest_boundary_index(c.boundaries, c.x), c.index) << c.x;
}

TEST(GuiState, FocusHistoryAndSessions) {
  gui::GuiState state;
  const NodeId a{3}, b{4};
  // Tells whether the call changed the session id, so each line below checks one transition and
  // leaves the state ready for the next.
  const auto step = [&](std::optional<NodeId> focus) {
    const input::method::SessionId before = state.session;
    state.set_focused(focus);
    return state.session != before;
  };
  EXPECT_FALSE(step(std::nullopt));  // clearing an absent focus
  EXPECT_TRUE(state.focus_history.empty());
  EXPECT_TRUE(step(a));  // first focus: a session, no history
  // A focused node has a session id other than 0.
  EXPECT_NE(state.session.value, 0u);
  EXPECT_TRUE(state.focus_history.empty());
  const input::method::SessionId first = state.session;
  EXPECT_TRUE(step(b));  // A to B
  // Ids grow with each change of focus, so a later session compares greater than an earlier one.
  EXPECT_GT(state.session, first);
  // The history records the node that lost the focus, not the one that gained it.
  EXPECT_EQ(state.focus_history, (std::vector<NodeId>{a}));
  EXPECT_FALSE(step(b));  // B to B
  EXPECT_EQ(state.focus_history, (std::vector<NodeId>{a}));
  EXPECT_TRUE(step(std::nullopt));  // B to none
  // Dropping the focus counts as leaving a node: B joins the history after A, oldest first, and
  // the session changes even though nothing is focused now.
  EXPECT_EQ(state.focus_history, (std::vector<NodeId>{a, b}));
  EXPECT_EQ(state.focused, std::nullopt);
}

}  // namespace
}  // namespace gui_test
