// The layout vocabulary of the scene: how a node type places its children
// (`LayoutKind`), the engine's plain container types, and the `layout.*`
// attributes that tune placement, with their lists in declaration order.
// Also the records the layout pass keeps on a scene between runs.
//
//   LayoutKind                          one byte per registered node type
//   layout_*_type                       the seven container node types
//   attr_layout_*                       every attribute of the layout family
//   layout_child_attributes ...         the attribute lists, in their fixed order
//   LayoutStamp, IntrinsicBoundsEntry,  what a layout run leaves on the scene
//   LaidOutNode, LayoutRecords
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/version.hpp"

namespace qartore::scene {

enum class LayoutKind : std::uint8_t {
  None = 0,
  Fill = 1,
  Row = 2,
  Column = 3,
  Stack = 4,
  Center = 5,
  Anchor = 6,
  Inset = 7,
  Scroll = 8,
  Deck = 9,
};

core::DebugRepr debug_repr(LayoutKind kind);

// Container node types.
attributes::NodeTypeId layout_row_type();
attributes::NodeTypeId layout_column_type();
attributes::NodeTypeId layout_stack_type();
attributes::NodeTypeId layout_center_type();
attributes::NodeTypeId layout_anchor_type();
attributes::NodeTypeId layout_inset_type();
attributes::NodeTypeId layout_deck_type();

// Read on each child of a row or column (and on scroll content).
attributes::AttributeId attr_layout_grow();
attributes::AttributeId attr_layout_fixed_main();
attributes::AttributeId attr_layout_min_main();
attributes::AttributeId attr_layout_aspect_w();
attributes::AttributeId attr_layout_aspect_h();
// Read on the deck.
attributes::AttributeId attr_layout_selected();
// Read on the anchor and inset containers.
attributes::AttributeId attr_layout_anchor_x();
attributes::AttributeId attr_layout_anchor_y();
attributes::AttributeId attr_layout_margin_left();
attributes::AttributeId attr_layout_margin_top();
attributes::AttributeId attr_layout_margin_right();
attributes::AttributeId attr_layout_margin_bottom();
attributes::AttributeId attr_layout_preferred_size();
attributes::AttributeId attr_layout_fraction_w();
attributes::AttributeId attr_layout_fraction_h();
attributes::AttributeId attr_layout_min_size();
// Read on a scroll container; the first two and the offsets are written back by the pass.
attributes::AttributeId attr_layout_content_main();
attributes::AttributeId attr_layout_content_cross();
attributes::AttributeId attr_layout_content_from_children();
attributes::AttributeId attr_layout_scroll_offset();
attributes::AttributeId attr_layout_scroll_offset_cross();
attributes::AttributeId attr_layout_scrollbars_visible();

// grow, fixed main, min main, aspect w, aspect h: every node carries these five.
std::vector<attributes::AttributeSpec> layout_child_attributes();
// left, top, right, bottom margins.
std::vector<attributes::AttributeSpec> anchor_margin_attributes();
// anchor x, anchor y, then the margins.
std::vector<attributes::AttributeSpec> anchor_attributes();
// preferred size, fraction w, fraction h, min size, then the margins.
std::vector<attributes::AttributeSpec> inset_attributes();
// selected.
std::vector<attributes::AttributeSpec> deck_attributes();
// The six scroll attributes, in the order a scroll container declares them
// (content main, content cross, content from children, offset, offset cross,
// scrollbars visible), so that their defaults and labels live in one place.
std::vector<attributes::AttributeSpec> scroll_attributes();

// The change stamp of the render resources a layout run saw: the resources'
// own version, then the sprites' and the figlet fonts'.
using ResourceStamp = std::array<core::ContentVersion, 3>;

// The inputs of the last complete layout run; a run whose inputs all equal
// these is skipped.
struct LayoutStamp {
  core::ContentVersion registry_version;
  std::uint64_t content_version = 0;
  core::Box3i viewport;
  std::optional<ResourceStamp> resources;
  friend bool operator==(const LayoutStamp&, const LayoutStamp&) = default;
};

// A measured intrinsic box, valid while the node's version is `version`.
struct IntrinsicBoundsEntry {
  std::uint64_t version = 0;
  std::optional<core::Box3i> bounds;
  friend bool operator==(const IntrinsicBoundsEntry&, const IntrinsicBoundsEntry&) = default;
};

// What a layout run left on one node. The next run compares each node with
// its record to find the nodes changed since, and lays out only what those
// changes reach: an authored position moves no version, and a placement can
// be written over from outside the pass, so both are kept beside it.
struct LaidOutNode {
  std::uint64_t version = 0;
  core::Vec3i local_position;
  std::optional<core::Vec3i> layout_position;
  std::optional<core::Box3i> layout_bounds;
  friend bool operator==(const LaidOutNode&, const LaidOutNode&) = default;
};

// The records of the last complete run, valid at one structure revision.
// A copied scene starts without them, so its next run lays out everything.
struct LayoutRecords {
  // By node id.
  std::vector<LaidOutNode> nodes;
  // The largest value: none kept.
  std::uint64_t structure_revision = UINT64_MAX;
  // Some inset sizes itself from a child whose measure may read any node
  // of the scene; such a scene is always laid out whole.
  bool remote_measure = false;
};

// What the last layout run did.
struct LayoutRunStats {
  // Only the parts of the scene that changes reached were laid out again.
  bool partial = false;
  // Nodes whose children were placed.
  std::size_t placed = 0;
  friend bool operator==(const LayoutRunStats&, const LayoutRunStats&) = default;
};

}  // namespace qartore::scene
