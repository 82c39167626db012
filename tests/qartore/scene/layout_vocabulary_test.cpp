// The layout vocabulary: kinds, container types and the layout attributes
// with their kinds, defaults, labels, hints and list order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/scene/graph.hpp"
#include "qartore/scene/layout.hpp"

namespace {

using namespace qartore::scene;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::EditorHint;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::core::Size2i;

// One expected row. It holds no kind of its own: expect_list takes the kind from the fallback
// value, so a row has to build its fallback with exactly the right type, such as a bool rather
// than an integer 0.
struct Expected {
  const char* id;
  AttributeValue fallback;
  const char* label;
};

// Checks a list entry by entry: id, default (and so kind), label, plain hint
// unless a choice is expected, never running state.
void expect_list(const std::vector<AttributeSpec>& specs, const std::vector<Expected>& expected) {
  // A fatal assertion leaves only this helper. It keeps the indexing below in range for both
  // vectors, while the calling test goes on to its next list.
  ASSERT_EQ(specs.size(), expected.size());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const AttributeSpec& spec = specs[i];
    // This check prints the index, because when ids disagree the row's name says little about what
    // was found there. The checks after it print the expected id instead.
    EXPECT_EQ(spec.id, AttributeId(expected[i].id)) << i;
    EXPECT_EQ(spec.default_value, expected[i].fallback) << expected[i].id;
    // The spec stores its kind next to its default, so the two could disagree. A right default
    // with a wrong declared kind passes the check above and fails here.
    EXPECT_EQ(spec.kind, expected[i].fallback.kind()) << expected[i].id;
    EXPECT_EQ(spec.label, expected[i].label) << expected[i].id;
    EXPECT_EQ(spec.runtime_state, 0) << expected[i].id;
    // A row carries no hint, so a choice hint passes here whatever its entries are. The entries of
    // the two anchor attributes are compared in AnchorsOfferTheirChoicesInOrder.
    if (spec.editor_hint.kind != EditorHint::Kind::Choice) {
      EXPECT_EQ(spec.editor_hint, EditorHint::plain()) << expected[i].id;
    }
  }
}

// The parameter type fixes the value as a signed 32-bit integer, so the rows can use plain
// literals and still get the integer kind.
AttributeValue int_value(std::int32_t v) { return AttributeValue(v); }

// Used on its own and as the tail of the anchor and inset lists, so a change of id, order or label
// here changes what three lists are expected to hold.
const std::vector<Expected> margins{
    {"layout.margin_left", int_value(0), "margin left"},
    {"layout.margin_top", int_value(0), "margin top"},
    {"layout.margin_right", int_value(0), "margin right"},
    {"layout.margin_bottom", int_value(0), "margin bottom"},
};

// Works on its own copy of the head and puts the four margins after it: two anchor rows become
// six, and four inset rows become eight.
std::vector<Expected> with_margins(std::vector<Expected> head) {
  head.insert(head.end(), margins.begin(), margins.end());
  return head;
}

// The returned views own no text, so the spec has to outlive them. A hint of another kind is
// reported, but the function still returns whatever choices the hint holds.
std::vector<std::string_view> choices_of(const AttributeSpec& spec) {
  EXPECT_EQ(spec.editor_hint.kind, EditorHint::Kind::Choice) << spec.id.as_str();
  return {spec.editor_hint.choices.begin(), spec.editor_hint.choices.end()};
}

TEST(LayoutVocabulary, KindsAreOneByteInTheirOrder) {
  // The position in this table is the expected numeric value: None has to be 0, Scroll 8 and Deck
  // 9. A new kind put in the middle shifts all those after it and fails here.
  const std::vector<std::pair<LayoutKind, const char*>> kinds{
      {LayoutKind::None, "None"},     {LayoutKind::Fill, "Fill"},     {LayoutKind::Row, "Row"},
      {LayoutKind::Column, "Column"}, {LayoutKind::Stack, "Stack"},   {LayoutKind::Center, "Center"},
      {LayoutKind::Anchor, "Anchor"}, {LayoutKind::Inset, "Inset"},   {LayoutKind::Scroll, "Scroll"},
      {LayoutKind::Deck, "Deck"}};
  // Checked while compiling, so a wider underlying type stops the build instead of failing a test.
  static_assert(sizeof(LayoutKind) == 1);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kinds[i].first), i);
    EXPECT_EQ(qartore::core::debug(kinds[i].first), kinds[i].second);
  }
}

TEST(LayoutVocabulary, ContainerTypeIds) {
  EXPECT_EQ(layout_row_type(), NodeTypeId("layout.row"));
  EXPECT_EQ(layout_column_type(), NodeTypeId("layout.column"));
  EXPECT_EQ(layout_stack_type(), NodeTypeId("layout.stack"));
  EXPECT_EQ(layout_center_type(), NodeTypeId("layout.center"));
  EXPECT_EQ(layout_anchor_type(), NodeTypeId("layout.anchor"));
  EXPECT_EQ(layout_inset_type(), NodeTypeId("layout.inset"));
  EXPECT_EQ(layout_deck_type(), NodeTypeId("layout.deck"));
}

TEST(LayoutVocabulary, AttributeLists) {
  // Grow is the one child attribute that starts at 1; the other four start at 0.
  // EveryNodeCarriesTheChildAttributes finds the same numbers on real nodes.
  expect_list(layout_child_attributes(), {
                                             {"layout.grow", int_value(1), "grow"},
                                             {"layout.fixed_main", int_value(0), "fixed main"},
                                             {"layout.min_main", int_value(0), "min main"},
                                             {"layout.aspect_w", int_value(0), "aspect w"},
                                             {"layout.aspect_h", int_value(0), "aspect h"},
                                         });
  expect_list(anchor_margin_attributes(), margins);
  // Both anchors default to the text "center", which is among the choices offered on either axis,
  // so the default is also a valid pick in the editor.
  expect_list(anchor_attributes(), with_margins({
                                       {"layout.anchor_x", AttributeValue::string("center"), "anchor x"},
                                       {"layout.anchor_y", AttributeValue::string("center"), "anchor y"},
                                   }));
  // Sizes default to a zero size, not to an absent value.
  expect_list(inset_attributes(), with_margins({
                                      {"layout.preferred_size", AttributeValue(Size2i{}), "preferred size"},
                                      {"layout.fraction_w", int_value(0), "fraction w"},
                                      {"layout.fraction_h", int_value(0), "fraction h"},
                                      {"layout.min_size", AttributeValue(Size2i{}), "min size"},
                                  }));
  expect_list(deck_attributes(), {{"layout.selected", int_value(0), "selected"}});
  // Labels do not simply repeat the ids: the main direction is shown as height and offset y, the
  // cross direction as width and offset x. The two flags need bool fallbacks, since an integer 0
  // or 1 would have another kind.
  expect_list(scroll_attributes(), {
                                       {"layout.content_main", int_value(0), "content height"},
                                       {"layout.content_cross", int_value(0), "content width"},
                                       {"layout.content_from_children", AttributeValue(false), "content from children"},
                                       {"layout.scroll_offset", int_value(0), "offset y"},
                                       {"layout.scroll_offset_cross", int_value(0), "offset x"},
                                       {"layout.scrollbars_visible", AttributeValue(true), "scrollbars visible"},
                                   });
}

TEST(LayoutVocabulary, AnchorsOfferTheirChoicesInOrder) {
  // The specs stay in a local because choices_of returns views. Indexes 0 and 1 are anchor_x and
  // anchor_y, in the order AttributeLists checks.
  const auto specs = anchor_attributes();
  EXPECT_EQ(choices_of(specs[0]), (std::vector<std::string_view>{"left", "center", "right", "stretch"}));
  EXPECT_EQ(choices_of(specs[1]), (std::vector<std::string_view>{"top", "center", "bottom", "stretch"}));
}

TEST(LayoutVocabulary, IdFunctionsNameTheListedAttributes) {
  // These 22 ids are the distinct ones of the lists above: 5 child, 4 margin, 2 anchor, 4 inset, 1
  // deck and 6 scroll attributes. An attribute added to a list needs a row here too.
  const std::vector<std::pair<AttributeId, const char*>> ids{
      {attr_layout_grow(), "layout.grow"},
      {attr_layout_fixed_main(), "layout.fixed_main"},
      {attr_layout_min_main(), "layout.min_main"},
      {attr_layout_aspect_w(), "layout.aspect_w"},
      {attr_layout_aspect_h(), "layout.aspect_h"},
      {attr_layout_selected(), "layout.selected"},
      {attr_layout_anchor_x(), "layout.anchor_x"},
      {attr_layout_anchor_y(), "layout.anchor_y"},
      {attr_layout_margin_left(), "layout.margin_left"},
      {attr_layout_margin_top(), "layout.margin_top"},
      {attr_layout_margin_right(), "layout.margin_right"},
      {attr_layout_margin_bottom(), "layout.margin_bottom"},
      {attr_layout_preferred_size(), "layout.preferred_size"},
      {attr_layout_fraction_w(), "layout.fraction_w"},
      {attr_layout_fraction_h(), "layout.fraction_h"},
      {attr_layout_min_size(), "layout.min_size"},
      {attr_layout_content_main(), "layout.content_main"},
      {attr_layout_content_cross(), "layout.content_cross"},
      {attr_layout_content_from_children(), "layout.content_from_children"},
      {attr_layout_scroll_offset(), "layout.scroll_offset"},
      {attr_layout_scroll_offset_cross(), "layout.scroll_offset_cross"},
      {attr_layout_scrollbars_visible(), "layout.scrollbars_visible"},
  };
  for (const auto& [id, text] : ids) EXPECT_EQ(id.as_str(), text);
}

TEST(LayoutVocabulary, EveryNodeCarriesTheChildAttributes) {
  Scene scene;
  const NodeId plain = scene.add_node(scene.root(), {}, {}).value();
  // Only the deck's own attributes are passed in, and the plain node gets none, so the child
  // attributes found below must come from the scene itself.
  const NodeId deck = scene.add_typed_node(scene.root(), layout_deck_type(), {}, {}, deck_attributes()).value();
  for (const NodeId id : {scene.root(), plain, deck}) {
    const SceneNode& node = *scene.node(id);
    // The fallback of -1 is no attribute's default, so a missing attribute shows up as -1 and
    // cannot pass for a stored 1 or 0.
    EXPECT_EQ(node.attr_int(attr_layout_grow(), -1), 1) << id.value;
    for (const AttributeId& zero :
         {attr_layout_fixed_main(), attr_layout_min_main(), attr_layout_aspect_w(), attr_layout_aspect_h()}) {
      EXPECT_EQ(node.attr_int(zero, -1), 0) << zero.as_str();
    }
  }
  EXPECT_EQ(scene.node(deck)->attr_int(attr_layout_selected(), -1), 0);
  // The selected attribute comes with the specs given to the deck. The plain node was added
  // without them and has to report it as absent, not as 0.
  EXPECT_FALSE(scene.node(plain)->get_attribute(attr_layout_selected()));
}

}  // namespace
