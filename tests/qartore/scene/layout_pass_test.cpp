// The layout pass: every layout kind on small scenes built through the graph,
// the scroll geometry, the intrinsic-bounds cache and the skip stamp.
#include "qartore/scene/layout_pass.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qartore/assets/store.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::core {
// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to stand in the
// namespace of the type it prints. With it a failed comparison shows the fields instead of raw
// bytes.
static void PrintTo(const Box3i& b, std::ostream* os) { *os << debug(b); }
}  // namespace qartore::core

namespace qartore::scene {
static void PrintTo(const ScrollGeometry& g, std::ostream* os) { *os << core::debug(g); }
static void PrintTo(const SceneError& e, std::ostream* os) { *os << e.debug(); }

namespace {

using attributes::AttributeId;
using attributes::AttributeValue;
using attributes::NodeTypeId;
using core::Box3i;
using core::NodeId;
using core::Size2i;
using core::Size3i;
using core::Vec3i;

// The value that sizes and offsets saturate at in the overflow cases below.
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

// The origin's z is fixed at 0, so a test that needs another z sets it through the node's position
// or writes the Box3i out. Depth defaults to 1, the last argument.
Box3i box(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t d = 1) {
  return Box3i{{x, y, 0}, {w, h, d}};
}
Box3i sized(std::int32_t w, std::int32_t h, std::int32_t d = 1) { return box(0, 0, w, h, d); }

// --- test node types -------------------------------------------------------

// How often the measured type was drawn, to see the intrinsic-bounds cache work.
int measured_renders = 0;

// The request is empty because the measuring hooks here ignore it; what matters is that there is
// one, since a node that draws nothing gets no measurement.
std::optional<renderer::LayerRequest> draw_measured(const SceneNode&, const renderer::RenderContext&) {
  ++measured_renders;
  return renderer::LayerRequest{};
}
// Draws nothing, so it has no measurement (which is still kept).
int silent_renders = 0;
std::optional<renderer::LayerRequest> draw_nothing(const SceneNode&, const renderer::RenderContext&) {
  ++silent_renders;
  return std::nullopt;
}
// Its size is its `test.size` attribute, so a changed attribute changes the measurement.
std::optional<Box3i> measure_measured(const SceneNode& node, const renderer::LayerRequest&) {
  // Falls back to 0 x 0 when the attribute is absent.
  const Size2i size = node.attr_size2i(AttributeId("test.size"), {});
  return Box3i{{}, {size.width, size.height, 1}};
}
// Preferred over `measure_measured`; sized from the context the registry gives.
std::optional<Box3i> measure_in_context(const SceneNode&, const renderer::LayerRequest&,
                                        const renderer::RenderContext& context) {
  // Anything but a neutral context (focus, hover, a beat, a camera target) turns the depth to 0,
  // so a single comparison of the box checks the weights and the rest of the context together.
  const bool plain = !context.focused && !context.hovered && context.beat == 0 && !context.camera_target;
  return Box3i{{}, {static_cast<std::int32_t>(context.layer_weight), static_cast<std::int32_t>(context.row_weight),
                    plain ? 1 : 0}};
}
// The hook an inset asks for content size. It answers even when the size is 0 x 0, and the inset
// cases show that a side of 0 counts as open, not as a size of nothing.
std::optional<Size2i> content_size(const Scene& scene, NodeId id) {
  return scene.node(id)->attr_size2i(AttributeId("test.size"), {});
}

NodeTypeId scroll_type() { return NodeTypeId("test.scroll"); }
NodeTypeId measured_type() { return NodeTypeId("test.measured"); }
NodeTypeId context_measured_type() { return NodeTypeId("test.context_measured"); }
NodeTypeId sized_type() { return NodeTypeId("test.sized"); }
NodeTypeId silent_type() { return NodeTypeId("test.silent"); }
NodeTypeId boundary_type() { return NodeTypeId("test.boundary"); }

// Shared by the measured, context-measured and sized types, so one attribute drives whichever hook
// a type has. The silent type goes without it.
attributes::AttributeSpec size_spec() {
  return {AttributeId("test.size"), "size", attributes::KindIndex::Size2i, AttributeValue(Size2i{}),
          attributes::EditorHint::plain(), 0};
}

// Builds a new registry on each call, so a test may register more types or change its resources
// without touching other tests. The checks are EXPECT because ASSERT needs a function returning
// void.
TypeRegistry test_registry() {
  TypeRegistry registry = TypeRegistry::with_core_types_and_page_attributes({}).value();
  NodeTypeRegistration scroll(scroll_type(), "scroll");
  scroll.layout_kind = LayoutKind::Scroll;
  EXPECT_TRUE(registry.register_type(std::move(scroll).with_attributes(scroll_attributes())));
  NodeTypeRegistration measured(measured_type(), "measured");
  measured.render = draw_measured;
  measured.intrinsic_bounds = measure_measured;
  EXPECT_TRUE(registry.register_type(std::move(measured).with_attributes({size_spec()})));
  NodeTypeRegistration in_context(context_measured_type(), "measured in context");
  in_context.render = draw_measured;
  // Both measuring hooks are set on purpose: the plain one would answer with test.size, 0 x 0 by
  // default, so the resulting box tells which hook was used.
  in_context.intrinsic_bounds = measure_measured;
  in_context.context_intrinsic_bounds = measure_in_context;
  EXPECT_TRUE(registry.register_type(std::move(in_context).with_attributes({size_spec()})));
  NodeTypeRegistration silent(silent_type(), "silent");
  silent.render = draw_nothing;
  // A measuring hook is registered, yet it has nothing to measure, because the render hook returns
  // no layer.
  silent.intrinsic_bounds = measure_measured;
  EXPECT_TRUE(registry.register_type(std::move(silent)));
  NodeTypeRegistration with_size(sized_type(), "sized");
  with_size.intrinsic_size = content_size;
  EXPECT_TRUE(registry.register_type(std::move(with_size).with_attributes({size_spec()})));
  // Declares node.render_boundary, so that a node can turn it off.
  NodeTypeRegistration boundary(boundary_type(), "boundary");
  // This is the type's default; the node.render_boundary attribute declared below can override it
  // on a single node.
  boundary.render_boundary = true;
  boundary.layout_kind = LayoutKind::Stack;
  EXPECT_TRUE(registry.register_type(std::move(boundary).with_attributes(
      {{attr_render_boundary(), "render boundary", attributes::KindIndex::Bool, AttributeValue(true),
        attributes::EditorHint::plain(), 0}})));
  return registry;
}

// A scene and the registry it is laid out with.
class LayoutTest : public ::testing::Test {
 protected:
  // Takes bounds before position, the reverse of add_typed_node. The type must be registered,
  // since its specs are read straight from the registry; tests that want an unregistered type call
  // add_typed_node themselves with empty specs.
  NodeId add(NodeId parent, const NodeTypeId& type, Box3i bounds = {}, Vec3i position = {}) {
    return scene.add_typed_node(parent, type, position, bounds, registry.node_type(type)->specs).value();
  }
  NodeId add_node(NodeId parent, Box3i bounds = {}, Vec3i position = {}) {
    return add(parent, default_node_type(), bounds, position);
  }
  // A failed ASSERT leaves this helper but not the calling test, which goes on with the attribute
  // unset.
  void set(NodeId id, const AttributeId& attribute, AttributeValue value) {
    ASSERT_TRUE(scene.node_mut(id)->set_attribute(attribute, std::move(value))) << attribute.as_str();
  }
  void set_int(NodeId id, const AttributeId& attribute, std::int32_t value) { set(id, attribute, AttributeValue(value)); }
  // The fallback of -999 lies outside every value the tests expect, so an absent attribute cannot
  // pass for a 0.
  std::int32_t get_int(NodeId id, const AttributeId& attribute) {
    return scene.node(id)->attr_int(attribute, -999);
  }
  // Goes through the skip check: with nothing changed since the last run, the pass does not run at
  // all. Tests that need a run over an unchanged scene call set_layout_requested(true) first.
  void layout(Box3i viewport) { ASSERT_TRUE(scene.apply_layout(registry, viewport)); }
  // The placed box in parent coordinates: layout position and layout size.
  Box3i placed(NodeId id) {
    const SceneNode* node = scene.node(id);
    EXPECT_TRUE(node->layout_position().has_value()) << "node " << id.value << " was not placed";
    EXPECT_TRUE(node->layout_bounds().has_value());
    // The checks above record a failure without stopping, so this return keeps an unplaced node
    // from being read through an empty optional.
    if (!node->layout_position() || !node->layout_bounds()) return {};
    // Position is kept apart from size: the placed bounds start at zero and the offset lives in
    // the layout position alone.
    EXPECT_EQ(node->layout_bounds()->origin, Vec3i{});
    return Box3i{*node->layout_position(), node->layout_bounds()->size};
  }

  TypeRegistry registry = test_registry();
  Scene scene;
};

// --- scroll geometry -------------------------------------------------------

TEST(ScrollGeometry, BarsViewportAndOffsetLimits) {
  // `content_main` is the height of the content and `content_cross` its width. The expected values
  // run in pairs, x before y: viewport, content, largest offsets, then the horizontal and the
  // vertical bar.
  struct Case {
    const char* name;
    std::int32_t width, height, content_main, content_cross;
    bool bars;
    ScrollGeometry expected;
  };
  // Each bar costs one cell on the other axis, so one bar can bring on the second. For content 8
  // high and 10 wide in a 10 x 5 box, the height needs a vertical bar, which leaves 9 columns; 10
  // no longer fits, so a horizontal bar leaves 4 rows. The largest offsets are then 10 - 9 = 1 and
  // 8 - 4 = 4. Content narrower than the viewport is widened to it, as 4 becomes 9 in "only
  // taller".
  const Case cases[] = {
      {"content fits", 10, 5, 5, 10, true, {10, 5, 10, 5, 0, 0, false, false}},
      // The horizontal bar takes a row, which makes the vertical bar needed too.
      {"one column too wide", 10, 5, 5, 11, true, {9, 4, 11, 5, 2, 1, true, true}},
      {"only taller", 10, 5, 8, 4, true, {9, 5, 9, 8, 0, 3, false, true}},
      {"the vertical bar narrows into a horizontal one", 10, 5, 8, 10, true, {9, 4, 10, 8, 1, 4, true, true}},
      {"bars hidden", 10, 5, 8, 11, false, {10, 5, 11, 8, 1, 3, false, false}},
      {"negative box", -3, -1, 2, 0, false, {0, 0, 0, 2, 0, 2, false, false}},
      {"no room at all", 0, 0, 1, 1, true, {0, 0, 1, 1, 1, 1, true, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scroll_geometry_with_scrollbars(c.width, c.height, c.content_main, c.content_cross, c.bars), c.expected)
        << c.name;
  }
  // The short form is the one with bars allowed.
  EXPECT_EQ(scroll_geometry(10, 5, 5, 11), scroll_geometry_with_scrollbars(10, 5, 5, 11, true));
}

// --- root and placement basics ---------------------------------------------

TEST_F(LayoutTest, RootTakesTheViewportAndChildrenKeepTheirOwnZ) {
  // The child's x and y are replaced by the stack's while its z of 5 stays. The stack still lays
  // out its children although nothing placed it, working from its authored 3 x 3 bounds.
  const NodeId stack = add(scene.root(), layout_stack_type(), sized(3, 3));
  const NodeId child = add_node(stack, sized(1, 1), {7, 8, 5});
  // The root has kind None: the stack itself is not placed.
  layout(box(2, 3, 40, 20, 4));
  EXPECT_EQ(scene.node(scene.root())->layout_bounds(), box(2, 3, 40, 20, 4));
  EXPECT_FALSE(scene.node(stack)->layout_position().has_value());
  EXPECT_EQ(placed(child), (Box3i{{0, 0, 5}, {3, 3, 1}}));
}

// --- rows and columns ------------------------------------------------------

struct AxisChild {
  // Braced values follow this order, so {} is a plain grower with weight 1 and {4} a fixed size of
  // 4. A fixed size of 0 means none is set.
  std::int32_t fixed = 0, grow = 1, min = 0, aspect_w = 0, aspect_h = 0;
};

// Fixed and aspect sizes are taken first, the growers share what is left by weight, and the last
// grower also gets the rounding remainder: 10 among three is 3, 3, 4. Minimums are applied to each
// child without taking from the others, so the sum may exceed the box.
TEST_F(LayoutTest, RowsAndColumnsShareTheirMainAxis) {
  struct Case {
    const char* name;
    bool vertical;
    Box3i container;
    std::vector<AxisChild> children;
    // Expected main-axis sizes, one for each child in the same order.
    std::vector<std::int32_t> sizes;
  };
  // In "a fixed size below its minimum" the grower gets 10 - 3 = 7, counted from the fixed 3 and
  // not from the raised 5. An aspect size is cross x aspect_w / aspect_h on both axes: 1:2 in a
  // column 20 wide gives a height of 10, 2:1 gives 40, and 1:2 in a row 3 high gives 1.5, rounded
  // up to 2. With a cross size of 0 there is nothing to derive from, so the child grows instead.
  const Case cases[] = {
      {"last grower takes the remainder", false, sized(10, 2), {{}, {}, {}}, {3, 3, 4}},
      {"later minimums overflow the box", false, sized(10, 2), {{4, 1}, {0, 1}, {0, 0, 2}}, {4, 6, 2}},
      {"a fixed size below its minimum", false, sized(10, 2), {{3, 1, 5}, {}}, {5, 7}},
      {"grow in proportion", false, sized(12, 2), {{0, 1}, {0, 2}, {0, 0}}, {4, 8, 0}},
      {"no grow at all", false, sized(12, 2), {{0, 0}, {0, 0, 3}}, {0, 3}},
      {"aspect 1:2 in a column 20 wide", true, sized(20, 50), {{0, 1, 0, 1, 2}}, {10}},
      {"aspect 2:1 in a column 20 wide", true, sized(20, 50), {{0, 1, 0, 2, 1}, {}}, {40, 10}},
      {"aspect rounds up", false, sized(50, 3), {{0, 1, 0, 1, 2}}, {2}},
      {"aspect without cross is flexible", true, sized(0, 9), {{0, 1, 0, 1, 1}}, {9}},
      {"more fixed than room", true, sized(4, 5), {{4}, {4}, {}}, {4, 4, 0}},
      // Products of data-sized numbers are made in 64 bits and saturate.
      {"huge grow shares", false, sized(10, 2), {{0, int_max}, {0, int_max}}, {5, 5}},
      {"huge aspect saturates", false, sized(10, 1000), {{0, 1, 0, int_max, 1}}, {int_max}},
      {"huge fixed sizes leave no spare", false, sized(10, 2), {{int_max}, {int_max}, {}}, {int_max, int_max, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ids and nodes of the case before must not remain, or the holder would be laid out beside
    // older ones.
    scene = Scene();
    // A stack hands the container the case's box.
    const NodeId holder = add(scene.root(), layout_stack_type(), c.container);
    // The container's own 1 x 1 bounds differ from the case's box, so sizes that come out right
    // prove that the given box was used.
    const NodeId container = add(holder, c.vertical ? layout_column_type() : layout_row_type(), sized(1, 1));
    std::vector<NodeId> ids;
    for (const AxisChild& child : c.children) {
      const NodeId id = add_node(container, sized(1, 1));
      set_int(id, attr_layout_fixed_main(), child.fixed);
      set_int(id, attr_layout_grow(), child.grow);
      set_int(id, attr_layout_min_main(), child.min);
      set_int(id, attr_layout_aspect_w(), child.aspect_w);
      set_int(id, attr_layout_aspect_h(), child.aspect_h);
      ids.push_back(id);
    }
    layout(sized(80, 24));
    // Summed in 64 bits because two children of int_max already pass the 32-bit range.
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const Box3i got = placed(ids[i]);
      const std::int32_t main = c.vertical ? got.size.height : got.size.width;
      EXPECT_EQ(main, c.sizes[i]) << "child " << i;
      const std::int32_t start = c.vertical ? got.origin.y : got.origin.x;
      // Starts saturate like sizes: after two children of int_max the third starts at int_max, not
      // at a wrapped negative number.
      EXPECT_EQ(start, static_cast<std::int32_t>(std::min<std::int64_t>(offset, int_max))) << "child " << i;
      EXPECT_GE(main, 0);
      // The cross axis is the container's.
      EXPECT_EQ(c.vertical ? got.size.width : got.size.height,
                c.vertical ? c.container.size.width : c.container.size.height);
      EXPECT_TRUE(scene.node(ids[i])->row_column_member());
      offset += main;
    }
  }
}

TEST_F(LayoutTest, RowPlacesFromTheBoxOrigin) {
  // Not placed itself (the root lays nothing out), the row's box is its bounds.
  const NodeId row = add(scene.root(), layout_row_type(), box(3, 2, 10, 3, 4));
  // Each child keeps its own z and takes height and depth from the row. The width of 10 splits
  // into 5 and 5, so the second child starts at 3 + 5 = 8.
  const NodeId a = add_node(row, {}, {0, 0, 2});
  const NodeId b = add_node(row);
  layout(sized(80, 24));
  EXPECT_EQ(placed(a), (Box3i{{3, 2, 2}, {5, 3, 4}}));
  EXPECT_EQ(placed(b), (Box3i{{8, 2, 0}, {5, 3, 4}}));
}

// --- centre and anchor -----------------------------------------------------

TEST_F(LayoutTest, CentreKeepsSizesAndAddsTheLocalPosition) {
  const NodeId center = add(scene.root(), layout_center_type(), sized(10, 6));
  const NodeId wide = add_node(center, sized(13, 2), {2, 0, 0});
  const NodeId small = add_node(center, sized(3, 3));
  layout(sized(80, 24));
  // Half of -3 truncates to -1; the local x of 2 is added.
  EXPECT_EQ(placed(wide), (Box3i{{1, 2, 0}, {13, 2, 1}}));
  // Odd spare space rounds down: (10 - 3) / 2 is 3 and (6 - 3) / 2 is 1.
  EXPECT_EQ(placed(small), (Box3i{{3, 1, 0}, {3, 3, 1}}));
}

// Positions are worked out in the inner box, which starts at 2, 1. For a 4 x 2 child, right is 2 +
// 15 - 4 = 13, bottom is 1 + 5 - 2 = 4, and centre is 2 + 11 / 2 = 7 by 1 + 3 / 2 = 2. Stretching
// replaces width and height but keeps the child's depth.
TEST_F(LayoutTest, AnchorAlignsInsideTheMargins) {
  struct Case {
    const char* anchor_x;
    const char* anchor_y;
    Box3i child;
    Box3i expected;
  };
  // Box 20 x 10 with margins left 2, top 1, right 3, bottom 4: inner 15 x 5.
  const Case cases[] = {
      {"left", "top", sized(4, 2), {{2, 1, 0}, {4, 2, 1}}},
      {"right", "bottom", sized(4, 2), {{13, 4, 0}, {4, 2, 1}}},
      {"center", "center", sized(4, 2), {{7, 2, 0}, {4, 2, 1}}},
      {"stretch", "stretch", sized(4, 2, 3), {{2, 1, 0}, {15, 5, 3}}},
      // Unknown texts centre; the comparison is exact.
      {"Left", "middle", sized(4, 2), {{7, 2, 0}, {4, 2, 1}}},
      // Too wide for the inner width: right alignment would go below 0.
      {"right", "top", sized(40, 2), {{0, 1, 0}, {40, 2, 1}}},
      {"center", "bottom", sized(40, 20), {{2, 0, 0}, {40, 20, 1}}},
  };
  // The last two cases treat an oversized child differently by alignment. Right and bottom
  // alignment may cross the margin and stop at 0, since 2 + 15 - 40 is negative, whereas centring
  // counts the negative spare room as none and stays at the left margin, x 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.anchor_x) + "/" + c.anchor_y);
    scene = Scene();
    const NodeId anchor = add(scene.root(), layout_anchor_type(), sized(20, 10));
    set(anchor, attr_layout_anchor_x(), AttributeValue::string(c.anchor_x));
    set(anchor, attr_layout_anchor_y(), AttributeValue::string(c.anchor_y));
    set_int(anchor, attr_layout_margin_left(), 2);
    set_int(anchor, attr_layout_margin_top(), 1);
    set_int(anchor, attr_layout_margin_right(), 3);
    set_int(anchor, attr_layout_margin_bottom(), 4);
    const NodeId child = add_node(anchor, c.child);
    layout(sized(80, 24));
    EXPECT_EQ(placed(child), c.expected);
  }
}

TEST_F(LayoutTest, AnchorIgnoresNegativeMargins) {
  const NodeId anchor = add(scene.root(), layout_anchor_type(), sized(10, 10));
  set(anchor, attr_layout_anchor_x(), AttributeValue::string("left"));
  // Counted as 0; used as given, it would put the child at -5.
  set_int(anchor, attr_layout_margin_left(), -5);
  const NodeId child = add_node(anchor, sized(2, 2));
  layout(sized(80, 24));
  EXPECT_EQ(placed(child).origin.x, 0);
}

// --- inset -----------------------------------------------------------------

TEST_F(LayoutTest, InsetSizesFromFractionPreferredContentAndAvailable) {
  // A side takes its fraction if that is above 0, else the preferred size, else the content, else
  // the available room. The minimum is applied after that and the available room last, so a
  // minimum of 50 x 50 still ends at 36 x 16.
  struct Case {
    const char* name;
    std::int32_t fraction_w, fraction_h;
    Size2i preferred, minimum, content;
    Box3i expected;
  };
  // Box 40 x 20 with margins 2 on every side: available 36 x 16.
  const Case cases[] = {
      {"available", 0, 0, {}, {}, {}, {{2, 2, 0}, {36, 16, 1}}},
      {"fraction of the whole box", 50, 25, {}, {}, {}, {{10, 7, 0}, {20, 5, 1}}},
      {"fraction above 100 is 100, lowered to available", 150, 0, {}, {}, {}, {{2, 2, 0}, {36, 16, 1}}},
      {"negative fraction is 0", -5, 0, {10, 4}, {}, {}, {{15, 8, 0}, {10, 4, 1}}},
      {"content decides an open side", 0, 0, {10, 0}, {}, {6, 3}, {{15, 8, 0}, {10, 3, 1}}},
      {"minimum raises", 0, 0, {4, 2}, {8, 5}, {}, {{16, 7, 0}, {8, 5, 1}}},
      {"available lowers the minimum", 0, 0, {}, {50, 50}, {}, {{2, 2, 0}, {36, 16, 1}}},
  };
  // A fraction is taken of the whole box, but the result is centred in the available part: 50% of
  // 40 is 20, at 2 + (36 - 20) / 2 = 10. In "content decides an open side" the preferred 10 beats
  // the content's 6 in width, while the open height takes the content's 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene = Scene();
    const NodeId inset = add(scene.root(), layout_inset_type(), sized(40, 20));
    set_int(inset, attr_layout_fraction_w(), c.fraction_w);
    set_int(inset, attr_layout_fraction_h(), c.fraction_h);
    set(inset, attr_layout_preferred_size(), AttributeValue(c.preferred));
    set(inset, attr_layout_min_size(), AttributeValue(c.minimum));
    for (const auto& margin : {attr_layout_margin_left(), attr_layout_margin_top(), attr_layout_margin_right(),
                               attr_layout_margin_bottom()})
      set_int(inset, margin, 2);
    // A plain child cannot measure itself; the sized one after it can.
    const NodeId plain = add_node(inset, sized(1, 1));
    // Its depth of 3 shows that depth stays each child's own while width and height are shared.
    const NodeId measured = add(inset, sized_type(), sized(1, 1, 3));
    set(measured, AttributeId("test.size"), AttributeValue(c.content));
    layout(sized(80, 24));
    EXPECT_EQ(placed(plain), c.expected);
    Box3i with_depth = c.expected;
    with_depth.size.depth = 3;
    EXPECT_EQ(placed(measured), with_depth);
  }
}

// --- stack, deck and fill --------------------------------------------------

TEST_F(LayoutTest, DeckGivesEveryChildTheBoxAndMarksTheUnselected) {
  // 5 is past the last of the three cards: no card is selected then, and each one is marked
  // hidden.
  for (const std::int32_t selected : {1, 5}) {
    SCOPED_TRACE(selected);
    scene = Scene();
    const NodeId deck = add(scene.root(), layout_deck_type(), box(1, 2, 8, 4, 2));
    set_int(deck, attr_layout_selected(), selected);
    std::vector<NodeId> cards;
    for (int i = 0; i < 3; ++i) cards.push_back(add_node(deck, sized(1, 1)));
    // A placed deck hands its children its own box.
    layout(sized(80, 24));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(placed(cards[i]), box(1, 2, 8, 4, 2));
      EXPECT_EQ(scene.node(cards[i])->deck_hidden(), i != selected) << "card " << i;
      EXPECT_FALSE(scene.node(cards[i])->row_column_member());
    }
  }
}

TEST_F(LayoutTest, FlagsFollowTheParentKindWhenTheParentChanges) {
  const NodeId deck = add(scene.root(), layout_deck_type(), sized(4, 4));
  const NodeId row = add(scene.root(), layout_row_type(), sized(4, 4));
  set_int(deck, attr_layout_selected(), 1);
  const NodeId child = add_node(deck);
  // Takes index 1, the selected one, which leaves the first child unselected.
  add_node(deck);
  layout(sized(80, 24));
  EXPECT_TRUE(scene.node(child)->deck_hidden());
  // Both flags come from the parent's kind, so the next run has to clear the old one as well as
  // set the new one. A leftover deck mark would keep the node hidden inside a row.
  ASSERT_TRUE(scene.reparent_node(child, row, 0));
  layout(sized(80, 24));
  EXPECT_FALSE(scene.node(child)->deck_hidden());
  EXPECT_TRUE(scene.node(child)->row_column_member());
}

TEST_F(LayoutTest, PageStretchesContainersOnlyAndSkipsBoundaries) {
  const NodeId page = add(scene.root(), page_node_type(), sized(30, 10));
  const NodeId column = add(page, layout_column_type(), sized(1, 1));
  const NodeId plain = add_node(page, box(3, 4, 5, 6));
  const NodeId inner_page = add(page, page_node_type(), sized(7, 7));
  const NodeId below_inner = add(inner_page, layout_stack_type(), sized(2, 2));
  const NodeId hidden = add(page, layout_stack_type(), sized(1, 1));
  scene.node_mut(hidden)->set_hidden(true);
  const NodeId under_hidden = add_node(hidden, sized(1, 1));
  layout(sized(80, 24));

  EXPECT_EQ(placed(column), sized(30, 10));
  // Hiding plays no part in layout.
  EXPECT_EQ(placed(hidden), sized(30, 10));
  EXPECT_EQ(placed(under_hidden), sized(30, 10));
  // A node of kind None stays where its bounds put it.
  EXPECT_FALSE(scene.node(plain)->layout_position().has_value());
  // With no layout position, the effective bounds are the authored ones.
  EXPECT_EQ(scene.node(plain)->effective_bounds(), box(3, 4, 5, 6));
  // A page inside a page is drawn on its own: neither placed nor entered.
  EXPECT_TRUE(scene.node(page)->render_boundary());
  EXPECT_TRUE(scene.node(inner_page)->render_boundary());
  EXPECT_FALSE(scene.node(inner_page)->layout_position().has_value());
  EXPECT_FALSE(scene.node(below_inner)->layout_position().has_value());
}

// The stacks and boundaries here pass on the 6 x 6 box, so a node that was reached ends with it,
// and one that was not has no layout position. The authored 1 x 1 sizes make the difference
// visible.
TEST_F(LayoutTest, BoundaryAttributeOverridesTheTypeDefault) {
  // A boundary under a non-boundary is laid out normally.
  const NodeId stack = add(scene.root(), layout_stack_type(), sized(6, 6));
  const NodeId boundary = add(stack, boundary_type(), sized(1, 1));
  const NodeId inside = add_node(boundary, sized(1, 1));
  // Inside a boundary, a child whose attribute turns the boundary off is entered.
  const NodeId not_boundary = add(boundary, boundary_type(), sized(1, 1));
  set(not_boundary, attr_render_boundary(), AttributeValue(false));
  const NodeId below_not_boundary = add_node(not_boundary, sized(1, 1));
  const NodeId nested = add(boundary, boundary_type(), sized(1, 1));
  const NodeId below_nested = add_node(nested, sized(1, 1));
  layout(sized(80, 24));
  EXPECT_EQ(placed(boundary), sized(6, 6));
  EXPECT_EQ(placed(inside), sized(6, 6));
  EXPECT_TRUE(scene.node(boundary)->render_boundary());
  // The nested boundary is placed by its parent's stack but not entered.
  EXPECT_EQ(placed(nested), sized(6, 6));
  EXPECT_TRUE(scene.node(nested)->render_boundary());
  EXPECT_FALSE(scene.node(below_nested)->layout_position().has_value());
  EXPECT_FALSE(scene.node(not_boundary)->render_boundary());
  EXPECT_EQ(placed(below_not_boundary), sized(6, 6));
}

// --- scroll ----------------------------------------------------------------

TEST_F(LayoutTest, ScrollClampsOffsetsAndPlacesItsFirstChild) {
  struct Case {
    const char* name;
    std::int32_t offset_y, offset_x;
    std::int32_t expected_y, expected_x;
  };
  const Case cases[] = {
      {"inside the limits", 1, 1, 1, 1},
      {"above the largest offsets", 50, 30, 16, 11},
      {"negative", -3, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene = Scene();
    const NodeId scroll = add(scene.root(), scroll_type(), box(2, 1, 10, 5, 3));
    set_int(scroll, attr_layout_content_main(), 20);
    set_int(scroll, attr_layout_content_cross(), 20);
    set_int(scroll, attr_layout_scroll_offset(), c.offset_y);
    set_int(scroll, attr_layout_scroll_offset_cross(), c.offset_x);
    const NodeId content = add_node(scroll, sized(1, 1));
    const NodeId second = add_node(scroll, sized(1, 1));
    // The scroll node is not placed (root kind None), so its box is its bounds.
    layout(sized(80, 24));
    // Both bars: viewport 9 x 4, largest offsets 11 and 16.
    EXPECT_EQ(get_int(scroll, attr_layout_scroll_offset()), c.expected_y);
    EXPECT_EQ(get_int(scroll, attr_layout_scroll_offset_cross()), c.expected_x);
    EXPECT_TRUE(scene.node(scroll)->clip_children());
    // One column and one row are kept free for the two bars.
    EXPECT_EQ(scene.node(scroll)->clip_inset(), (core::Vec2i{1, 1}));
    // Scrolling moves the content against the offset: at the largest offsets it starts at 2 - 11 =
    // -9 and 1 - 16 = -15. It has the full content size and the scroll's depth.
    EXPECT_EQ(placed(content), (Box3i{{2 - c.expected_x, 1 - c.expected_y, 0}, {20, 20, 3}}));
    EXPECT_FALSE(scene.node(second)->layout_position().has_value());
  }
}

TEST_F(LayoutTest, ScrollWithoutBarsReservesNothing) {
  const NodeId scroll = add(scene.root(), scroll_type(), sized(10, 5));
  // 20 rows in a box of 5 would need a vertical bar if bars were shown.
  set_int(scroll, attr_layout_content_main(), 20);
  set(scroll, attr_layout_scrollbars_visible(), AttributeValue(false));
  layout(sized(80, 24));
  EXPECT_EQ(scene.node(scroll)->clip_inset(), (core::Vec2i{0, 0}));
  EXPECT_TRUE(scene.node(scroll)->clip_children());
}

TEST_F(LayoutTest, ScrollMeasuresItsContentFromChildren) {
  const NodeId scroll = add(scene.root(), scroll_type(), sized(10, 5));
  set(scroll, attr_layout_content_from_children(), AttributeValue(true));
  const NodeId column = add(scroll, layout_column_type());
  for (const std::int32_t fixed : {3, 4}) set_int(add_node(column), attr_layout_fixed_main(), fixed);
  // Aspect 1:1 follows the viewport width, which the vertical bar narrows to 9.
  const NodeId square = add_node(column);
  set_int(square, attr_layout_aspect_w(), 1);
  set_int(square, attr_layout_aspect_h(), 1);
  layout(sized(80, 24));
  // 3 + 4 + 9. At the full width of 10 the square would make it 17, which overflows the 5 rows and
  // brings on the bar; the size that counts is the one at the narrowed width.
  EXPECT_EQ(get_int(scroll, attr_layout_content_main()), 16);
  // A column reports no width of its own, so no horizontal bar appears and the column gets the
  // viewport's 9.
  EXPECT_EQ(get_int(scroll, attr_layout_content_cross()), 0);
  EXPECT_EQ(scene.node(scroll)->clip_inset(), (core::Vec2i{1, 0}));
  EXPECT_EQ(placed(column), sized(9, 16));
}

TEST_F(LayoutTest, ScrollFromChildrenWithoutChildrenHasNoContent) {
  const NodeId scroll = add(scene.root(), scroll_type(), sized(10, 5));
  set(scroll, attr_layout_content_from_children(), AttributeValue(true));
  // Leftover values that must be overwritten: if they were still used, both bars would take up
  // room.
  set_int(scroll, attr_layout_content_main(), 30);
  set_int(scroll, attr_layout_content_cross(), 30);
  layout(sized(80, 24));
  EXPECT_EQ(get_int(scroll, attr_layout_content_main()), 0);
  EXPECT_EQ(get_int(scroll, attr_layout_content_cross()), 0);
  EXPECT_EQ(scene.node(scroll)->clip_inset(), (core::Vec2i{0, 0}));
}

// A child counts with the larger of its fixed and minimum size, so the first gives 6 and not 4;
// together with the 8 from the aspect that is 14.
TEST_F(LayoutTest, MeasuringContent) {
  const NodeId row = add(scene.root(), layout_row_type());
  const NodeId a = add_node(row);
  set_int(a, attr_layout_fixed_main(), 4);
  set_int(a, attr_layout_min_main(), 6);
  const NodeId b = add_node(row);
  set_int(b, attr_layout_aspect_w(), 3);
  set_int(b, attr_layout_aspect_h(), 2);
  add_node(row);  // grow plays no part
  // A row's cross axis is the viewport height: 3 x 5 / 2 rounded up is 8.
  EXPECT_EQ(measure_axis_content(scene, row, false, 100, 5), 14);
  // With no cross size the aspect child adds nothing, which leaves the first child's 6.
  EXPECT_EQ(measure_axis_content(scene, row, false, 100, 0), 6);
  // ContentSize is height first, so a row's length goes into the second value.
  EXPECT_EQ(measure_scroll_content_once(scene, registry, row, 100, 5), (ContentSize{0, 14}));
  const NodeId plain = add_node(scene.root(), sized(7, -2));
  // A node that is neither row nor column is measured by its bounds, and the negative height
  // counts as 0.
  EXPECT_EQ(measure_scroll_content_once(scene, registry, plain, 1, 1), (ContentSize{0, 7}));
  EXPECT_EQ(measure_axis_content(scene, NodeId{999}, false, 1, 1).error(), SceneError::missing_node(NodeId{999}));
}

// --- intrinsic bounds ------------------------------------------------------

TEST_F(LayoutTest, MeasuredNodesAreCentredByTheirMeasuredSizeAndMeasuredOnce) {
  const NodeId center = add(scene.root(), layout_center_type(), sized(10, 10));
  const NodeId measured = add(center, measured_type(), sized(1, 1));
  set(measured, AttributeId("test.size"), AttributeValue(Size2i{4, 2}));
  // The counter is a global shared by the tests in this file, so it has to start from 0 here.
  measured_renders = 0;
  layout(sized(80, 24));
  EXPECT_EQ(measured_renders, 1);
  EXPECT_EQ(placed(measured), (Box3i{{3, 4, 0}, {4, 2, 1}}));
  // The pass's own version change does not invalidate the measurement.
  EXPECT_EQ(scene.intrinsic_bounds().at(measured).version, scene.node(measured)->version());

  // Without the request the whole pass would be skipped, which would say nothing about the kept
  // measurement.
  scene.set_layout_requested(true);
  layout(sized(80, 24));
  EXPECT_EQ(measured_renders, 1);

  set(measured, AttributeId("test.size"), AttributeValue(Size2i{6, 2}));
  layout(sized(80, 24));
  EXPECT_EQ(measured_renders, 2);
  // The new width of 6 moves the node to (10 - 6) / 2 = 2.
  EXPECT_EQ(placed(measured), (Box3i{{2, 4, 0}, {6, 2, 1}}));

  // A changed registry drops every measurement.
  ASSERT_TRUE(registry.register_type(NodeTypeRegistration(NodeTypeId("test.other"), "other")));
  layout(sized(80, 24));
  EXPECT_EQ(measured_renders, 3);

  // So do changed render resources: once when they arrive (the registry
  // changes too), and again when only their own version moves.
  auto resources =
      std::make_shared<resources::RenderResources>(std::make_unique<assets::EmptyAssetStore>(),
                                                   render::OutputColorMode::Truecolor);
  registry.set_resources(resources);
  layout(sized(80, 24));
  EXPECT_EQ(measured_renders, 4);
  // The test kept its own pointer, so it can change the resources after handing them over, without
  // a call on the registry.
  resources->set_color_mode(render::OutputColorMode::Ansi16);
  layout(sized(80, 24));
  EXPECT_EQ(measured_renders, 5);
  // One more forced run shows that the new resource version was recorded and does not drop the
  // measurement again.
  scene.set_layout_requested(true);
  layout(sized(80, 24));
  EXPECT_EQ(measured_renders, 5);

  // Entries of removed nodes are dropped.
  ASSERT_TRUE(scene.remove_node_subtree(measured));
  layout(sized(80, 24));
  EXPECT_TRUE(scene.intrinsic_bounds().empty());
}

TEST_F(LayoutTest, ANodeThatDrawsNothingHasNoMeasurementAndIsNotDrawnAgain) {
  const NodeId center = add(scene.root(), layout_center_type(), sized(10, 10));
  const NodeId silent = add(center, silent_type(), sized(4, 2));
  silent_renders = 0;
  layout(sized(80, 24));
  EXPECT_EQ(silent_renders, 1);
  // Centred by its authored size.
  EXPECT_EQ(placed(silent), (Box3i{{3, 4, 0}, {4, 2, 1}}));
  // An entry without a box is different from no entry: it records that this version was tried and
  // gave nothing, which is what saves the second draw.
  EXPECT_EQ(scene.intrinsic_bounds().at(silent), (IntrinsicBoundsEntry{scene.node(silent)->version(), std::nullopt}));
  scene.set_layout_requested(true);
  layout(sized(80, 24));
  EXPECT_EQ(silent_renders, 1);
}

TEST_F(LayoutTest, LayoutKindsFollowTheRegistryTheSceneIsLaidOutWith) {
  const NodeTypeId shifting("test.shifting");
  // Two registries know the same type name with different layout kinds, Row here and None in the
  // fixture's registry.
  TypeRegistry as_row = test_registry();
  NodeTypeRegistration row(shifting, "shifting");
  row.layout_kind = LayoutKind::Row;
  ASSERT_TRUE(as_row.register_type(std::move(row)));
  NodeTypeRegistration plain(shifting, "shifting");
  ASSERT_TRUE(registry.register_type(std::move(plain)));

  const NodeId node = scene.add_typed_node(scene.root(), shifting, {}, {}, {}).value();
  layout(sized(80, 24));
  // The kinds are kept together with the structure revision they were built for.
  EXPECT_EQ(scene.layout_kinds_revision(), scene.structure_revision());
  EXPECT_EQ(scene.layout_kinds().at(scene.root()), LayoutKind::None);
  EXPECT_EQ(scene.layout_kinds().at(node), LayoutKind::None);
  // Another registry: the same structure, but the kinds are built again.
  ASSERT_TRUE(scene.apply_layout(as_row, sized(80, 24)));
  EXPECT_EQ(scene.layout_kinds().at(node), LayoutKind::Row);
  // A new node is taken in.
  const NodeId stack = add(node, layout_stack_type());
  ASSERT_TRUE(scene.apply_layout(as_row, sized(80, 24)));
  EXPECT_EQ(scene.layout_kinds().at(stack), LayoutKind::Stack);
  // The root, the shifting node and the new stack.
  EXPECT_EQ(scene.layout_kinds().size(), 3u);
}

TEST_F(LayoutTest, MeasuringPrefersTheContextHookWithTheRegistrysContext) {
  // The two numbers come back as width and height of the measured box. The usual perf hooks are
  // passed because one call sets both.
  registry.set_context_and_perf({7, 3}, PerfHooks{perf::enabled, perf::count, perf::scope});
  const NodeId measured = add(scene.root(), context_measured_type(), sized(1, 1));
  layout(sized(80, 24));
  // The root places nothing, so this box comes from the measurement alone and not from a parent.
  EXPECT_EQ(scene.node(measured)->layout_bounds(), sized(7, 3, 1));
}

// --- the skip stamp --------------------------------------------------------

std::vector<std::string> perf_calls;
void record_count(std::string_view name, std::uint64_t amount) {
  perf_calls.push_back(std::string(name) + " " + std::to_string(amount));
}
// Logs the call and still returns a real scope, since the caller has to be given one.
perf::Scope record_scope(std::string_view name) {
  perf_calls.push_back("scope " + std::string(name));
  return perf::scope(name);
}
// Reports measuring as on, so the test does not depend on what perf::enabled answers.
bool perf_on() { return true; }

TEST_F(LayoutTest, SkipsWhenNothingChanged) {
  registry.set_context_and_perf({}, PerfHooks{perf_on, record_count, record_scope});
  const NodeId row = add(scene.root(), layout_row_type(), sized(10, 1));
  const NodeId child = add_node(row);
  // Clears the log first, so the returned list covers exactly one layout call.
  const auto run = [&](Box3i viewport) {
    perf_calls.clear();
    layout(viewport);
    return perf_calls;
  };
  using Calls = std::vector<std::string>;
  // Three outcomes are told apart by their whole call list: a run that changed something, a run
  // that changed nothing, and a skip, which opens no scope.
  const Calls ran_and_changed{"layout.runs 1", "scope layout", "layout.changed_content 1"};
  const Calls ran{"layout.runs 1", "scope layout"};
  const Calls skipped{"layout.skips 1"};

  EXPECT_EQ(run(sized(80, 24)), ran_and_changed);
  ASSERT_TRUE(scene.layout_stamp().has_value());
  // The stamp has to hold the content version after the pass's own writes. Taken before them, it
  // would differ at once and the pass would run every frame.
  EXPECT_EQ(scene.layout_stamp()->content_version, scene.content_version());
  // The first run's own changes do not make the next frame run again.
  EXPECT_EQ(run(sized(80, 24)), skipped);

  EXPECT_EQ(run(sized(80, 25)), ran_and_changed);  // viewport: the root's box changes
  EXPECT_EQ(run(sized(80, 25)), skipped);

  // A request forces a run although the stamp matches. Nothing moves, so no content change is
  // counted, and the finished run clears the request.
  scene.set_layout_requested(true);
  EXPECT_EQ(run(sized(80, 25)), ran);
  EXPECT_FALSE(scene.layout_requested());

  set_int(child, attr_layout_fixed_main(), 4);  // content
  EXPECT_EQ(run(sized(80, 25)), ran_and_changed);
  // Was 10, the whole row, while the child was a lone grower.
  EXPECT_EQ(placed(child).size.width, 4);

  // No node has the new type, but the stamp compares the registry's version and not what is used
  // of it, so the pass runs and finds nothing to change.
  ASSERT_TRUE(registry.register_type(NodeTypeRegistration(NodeTypeId("test.other"), "other")));
  EXPECT_EQ(run(sized(80, 25)), ran);  // registry version

  auto resources =
      std::make_shared<resources::RenderResources>(std::make_unique<assets::EmptyAssetStore>(),
                                                   render::OutputColorMode::Truecolor);
  registry.set_resources(resources);
  EXPECT_EQ(run(sized(80, 25)), ran);
  EXPECT_EQ(run(sized(80, 25)), skipped);
  // The registry is not touched here, so the stamp must hold the version of the resources as well.
  resources->set_color_mode(render::OutputColorMode::Ansi16);  // resource version alone
  EXPECT_EQ(run(sized(80, 25)), ran);
  EXPECT_EQ(run(sized(80, 25)), skipped);
}

TEST_F(LayoutTest, FailedRunKeepsTheStampAndTheRequest) {
  layout(sized(80, 24));
  const auto stamp = scene.layout_stamp();
  add(scene.root(), layout_row_type());
  ASSERT_TRUE(scene.add_typed_node(scene.root(), NodeTypeId("test.unknown"), {}, {}, {}));
  scene.set_layout_requested(true);
  // Called directly because the fixture's helper asserts success.
  const auto result = apply_layout(scene, registry, sized(80, 24));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (SceneError{SceneError::MissingNodeType{NodeTypeId("test.unknown")}}));
  // With the old stamp and the request both kept, the next call tries again instead of taking the
  // scene as laid out.
  EXPECT_EQ(scene.layout_stamp(), stamp);
  EXPECT_TRUE(scene.layout_requested());
}

TEST_F(LayoutTest, AFailedDescentStopsBeforeLaterSiblings) {
  // Inside a boundary, an earlier child's subtree fails: a later nested
  // boundary is never reached, so it is not marked either.
  const NodeId boundary = add(scene.root(), boundary_type(), sized(6, 6));
  const NodeId stack = add(boundary, layout_stack_type());
  // The unregistered type sits one level down, so the error comes from the descent into the stack
  // and not from the boundary's direct children.
  ASSERT_TRUE(scene.add_typed_node(stack, NodeTypeId("test.unknown"), {}, {}, {}));
  const NodeId nested = add(boundary, boundary_type());
  // Compared after the failure to show that the pass wrote nothing to the later sibling.
  const std::uint64_t version = scene.node(nested)->version();
  EXPECT_EQ(apply_node_layout(scene, registry, boundary).error(),
            (SceneError{SceneError::MissingNodeType{NodeTypeId("test.unknown")}}));
  EXPECT_FALSE(scene.node(nested)->render_boundary());
  EXPECT_EQ(scene.node(nested)->version(), version);
  // Without the failing node both are resolved.
  ASSERT_TRUE(scene.remove_node_subtree(stack));
  ASSERT_TRUE(apply_node_layout(scene, registry, boundary));
  EXPECT_TRUE(scene.node(boundary)->render_boundary());
  EXPECT_TRUE(scene.node(nested)->render_boundary());
}

TEST_F(LayoutTest, PartsFailOnMissingNodes) {
  const NodeId missing{999};
  const NodeId stack = add(scene.root(), layout_stack_type(), sized(4, 4));
  const NodeId unknown = scene.add_typed_node(scene.root(), NodeTypeId("test.unknown"), {}, {}, {}).value();
  // A real child comes before the absent one, so the list is neither empty nor wholly bad.
  const std::vector<NodeId> children{add_node(stack), missing};
  EXPECT_EQ(apply_node_layout(scene, registry, missing).error(), SceneError::missing_node(missing));
  EXPECT_EQ(apply_node_layout(scene, registry, unknown).error(),
            (SceneError{SceneError::MissingNodeType{NodeTypeId("test.unknown")}}));
  EXPECT_EQ(apply_stack_layout(scene, children, sized(4, 4)).error(), SceneError::missing_node(missing));
  EXPECT_EQ(apply_axis_layout(scene, children, sized(4, 4), false).error(), SceneError::missing_node(missing));
  EXPECT_EQ(apply_anchor_layout(scene, missing, children, sized(4, 4)).error(), SceneError::missing_node(missing));
  // Succeeds with the same list because a scroll places its first child and does not look at the
  // second.
  EXPECT_EQ(apply_scroll_layout(scene, registry, stack, children, sized(4, 4)), SceneResult<void>{});
  // This question has no error to return: an unknown node or an unregistered type simply counts as
  // no boundary.
  EXPECT_FALSE(child_is_render_boundary(scene, registry, missing));
  EXPECT_FALSE(child_is_render_boundary(scene, registry, unknown));
}

}  // namespace
}  // namespace qartore::scene
