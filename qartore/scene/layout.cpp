// The layout vocabulary: kinds, container types and the layout attributes
// with their defaults, labels and list order.
#include "qartore/scene/layout.hpp"

#include <array>
#include <string_view>

#include "qartore/attributes/spec.hpp"

namespace qartore::scene {

using attributes::AttributeId;
using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::EditorHint;
using attributes::KindIndex;
using attributes::NodeTypeId;

namespace {

// The layout pass compares these texts exactly, so a spelling changed only here would fall through
// to centring. "stretch" also starts at the left margin but takes the whole width between the
// margins.
constexpr std::array<std::string_view, 4> anchor_x_choices{"left", "center", "right", "stretch"};
constexpr std::array<std::string_view, 4> anchor_y_choices{"top", "center", "bottom", "stretch"};

// The default is zero by zero. As a preferred size that leaves both sides open to the fraction,
// the measured child or the available space; as a minimum it sets no lower bound.
AttributeSpec size_spec(AttributeId id, std::string_view label) {
  return AttributeSpec{std::move(id), label, KindIndex::Size2i, AttributeValue(core::Size2i{}), EditorHint::plain(),
                       0};
}

}  // namespace

core::DebugRepr debug_repr(LayoutKind kind) {
  // Indexed by the enum's numeric value, so the order must follow LayoutKind and a new kind needs
  // its name here. A value past the end makes at() throw instead of reading outside the array.
  static constexpr std::array<std::string_view, 10> names{"None",   "Fill",   "Row",   "Column", "Stack",
                                                          "Center", "Anchor", "Inset", "Scroll", "Deck"};
  return core::DebugRepr::leaf(std::string(names.at(static_cast<std::size_t>(kind))));
}

// The layout pass does not choose a placement by these ids; it reads layout_kind from the type's
// registration.
NodeTypeId layout_row_type() { return NodeTypeId("layout.row"); }
NodeTypeId layout_column_type() { return NodeTypeId("layout.column"); }
NodeTypeId layout_stack_type() { return NodeTypeId("layout.stack"); }
NodeTypeId layout_center_type() { return NodeTypeId("layout.center"); }
NodeTypeId layout_anchor_type() { return NodeTypeId("layout.anchor"); }
NodeTypeId layout_inset_type() { return NodeTypeId("layout.inset"); }
NodeTypeId layout_deck_type() { return NodeTypeId("layout.deck"); }

// Each call builds a new id, which is why the layout pass keeps one table of them instead of
// calling these for every node.
AttributeId attr_layout_grow() { return AttributeId("layout.grow"); }
AttributeId attr_layout_fixed_main() { return AttributeId("layout.fixed_main"); }
AttributeId attr_layout_min_main() { return AttributeId("layout.min_main"); }
// Used only when fixed main is 0 and both aspect values are positive. The main size is w times
// cross divided by h, rounded up: 3 to 2 with a cross size of 5 gives 8.
AttributeId attr_layout_aspect_w() { return AttributeId("layout.aspect_w"); }
AttributeId attr_layout_aspect_h() { return AttributeId("layout.aspect_h"); }
// A zero-based position among the deck's children. The others are hidden but still placed, and a
// position outside the list hides them all.
AttributeId attr_layout_selected() { return AttributeId("layout.selected"); }
AttributeId attr_layout_anchor_x() { return AttributeId("layout.anchor_x"); }
AttributeId attr_layout_anchor_y() { return AttributeId("layout.anchor_y"); }
AttributeId attr_layout_margin_left() { return AttributeId("layout.margin_left"); }
AttributeId attr_layout_margin_top() { return AttributeId("layout.margin_top"); }
AttributeId attr_layout_margin_right() { return AttributeId("layout.margin_right"); }
AttributeId attr_layout_margin_bottom() { return AttributeId("layout.margin_bottom"); }
AttributeId attr_layout_preferred_size() { return AttributeId("layout.preferred_size"); }
// A percentage of the whole box, margins included, clamped to 0 to 100. Zero turns it off;
// otherwise it wins over the preferred size, so 50 in a box 80 wide asks for 40.
AttributeId attr_layout_fraction_w() { return AttributeId("layout.fraction_w"); }
AttributeId attr_layout_fraction_h() { return AttributeId("layout.fraction_h"); }
AttributeId attr_layout_min_size() { return AttributeId("layout.min_size"); }
AttributeId attr_layout_content_main() { return AttributeId("layout.content_main"); }
AttributeId attr_layout_content_cross() { return AttributeId("layout.content_cross"); }
AttributeId attr_layout_content_from_children() { return AttributeId("layout.content_from_children"); }
// The pass clamps the offset and writes it back: content 30 high in a viewport 10 high allows at
// most 20, so a stored 25 becomes 20.
AttributeId attr_layout_scroll_offset() { return AttributeId("layout.scroll_offset"); }
AttributeId attr_layout_scroll_offset_cross() { return AttributeId("layout.scroll_offset_cross"); }
AttributeId attr_layout_scrollbars_visible() { return AttributeId("layout.scrollbars_visible"); }

// Grow 1 with the rest 0 shares the space evenly, and the last growing child takes the remainder:
// three such children in a row 10 wide get 3, 3 and 4.
std::vector<AttributeSpec> layout_child_attributes() {
  return {
      attributes::spec::int_attr(attr_layout_grow(), "grow", 1),
      attributes::spec::int_attr(attr_layout_fixed_main(), "fixed main", 0),
      attributes::spec::int_attr(attr_layout_min_main(), "min main", 0),
      attributes::spec::int_attr(attr_layout_aspect_w(), "aspect w", 0),
      attributes::spec::int_attr(attr_layout_aspect_h(), "aspect h", 0),
  };
}

// Shared by the anchor and inset lists so that both declare the same margins. The pass reads a
// negative margin as 0.
std::vector<AttributeSpec> anchor_margin_attributes() {
  return {
      attributes::spec::int_attr(attr_layout_margin_left(), "margin left", 0),
      attributes::spec::int_attr(attr_layout_margin_top(), "margin top", 0),
      attributes::spec::int_attr(attr_layout_margin_right(), "margin right", 0),
      attributes::spec::int_attr(attr_layout_margin_bottom(), "margin bottom", 0),
  };
}

std::vector<AttributeSpec> anchor_attributes() {
  std::vector<AttributeSpec> specs{
      attributes::spec::string_choice_attr(attr_layout_anchor_x(), "anchor x", "center", anchor_x_choices),
      attributes::spec::string_choice_attr(attr_layout_anchor_y(), "anchor y", "center", anchor_y_choices),
  };
  // Appending keeps the margins behind the container's own attributes, the order the list
  // promises.
  std::ranges::move(anchor_margin_attributes(), std::back_inserter(specs));
  return specs;
}

std::vector<AttributeSpec> inset_attributes() {
  std::vector<AttributeSpec> specs{
      size_spec(attr_layout_preferred_size(), "preferred size"),
      attributes::spec::int_attr(attr_layout_fraction_w(), "fraction w", 0),
      attributes::spec::int_attr(attr_layout_fraction_h(), "fraction h", 0),
      size_spec(attr_layout_min_size(), "min size"),
  };
  std::ranges::move(anchor_margin_attributes(), std::back_inserter(specs));
  return specs;
}

std::vector<AttributeSpec> deck_attributes() { return {attributes::spec::int_attr(attr_layout_selected(), "selected", 0)}; }

// With "content from children" off, the pass takes the two content sizes as stored; with it on, it
// measures the first child and overwrites them.
std::vector<AttributeSpec> scroll_attributes() {
  // The main axis is vertical: hence "content height" and "offset y".
  return {
      attributes::spec::int_attr(attr_layout_content_main(), "content height", 0),
      attributes::spec::int_attr(attr_layout_content_cross(), "content width", 0),
      attributes::spec::bool_attr(attr_layout_content_from_children(), "content from children", false),
      attributes::spec::int_attr(attr_layout_scroll_offset(), "offset y", 0),
      attributes::spec::int_attr(attr_layout_scroll_offset_cross(), "offset x", 0),
      attributes::spec::bool_attr(attr_layout_scrollbars_visible(), "scrollbars visible", true),
  };
}

}  // namespace qartore::scene
