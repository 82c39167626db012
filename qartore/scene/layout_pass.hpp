// The layout pass: turns the declarative layout of a scene (each node type's
// `LayoutKind` and the `layout.*` attributes) into a `layout_position` and
// `layout_bounds` for every node, top-down from a viewport given to the root.
// Most frames change nothing, so `apply_layout` first compares a stamp of its
// inputs (content counter, viewport, registry version, resource version) with
// the last run's and returns at once when they agree. Most other frames change
// a few values: when neither the structure nor the registry nor the resources
// changed, a run finds the nodes changed since the last (records kept on the
// scene) and places again only what they reach, with the whole pass's result
// (`Scene::last_layout_run` says which it was).
//
//   ScrollGeometry, scroll_geometry*   viewport, content and offset limits of a scroll area
//   ChildLayout                        the five sizing numbers of a row or column child
//   apply_layout                       the whole pass, with its skip test
//   apply_node_layout, apply_*_layout  one node, and the placement of each kind
//   measure_*                          content sizes of scroll areas
//
// Free functions over `Scene`, beside the graph, because they need the
// registry. Arithmetic on sizes that come from documents is done in 64 bits
// and saturated to the 32-bit range, so that absurd values cannot wrap into
// negative sizes or positions.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qartore::scene {

class TypeRegistry;

// A scroll area's geometry; main is the vertical axis, cross the horizontal.
struct ScrollGeometry {
  std::int32_t viewport_width = 0;
  std::int32_t viewport_height = 0;
  // At least the viewport's extent.
  std::int32_t content_width = 0;
  std::int32_t content_height = 0;
  // The largest offsets: content less viewport.
  std::int32_t max_offset_x = 0;
  std::int32_t max_offset_y = 0;
  bool horizontal_bar = false;
  bool vertical_bar = false;
  friend bool operator==(const ScrollGeometry&, const ScrollGeometry&) = default;
};

core::DebugRepr debug_repr(const ScrollGeometry& geometry);

// A bar takes one cell of the other axis, which can make the other bar needed too.
ScrollGeometry scroll_geometry_with_scrollbars(std::int32_t width, std::int32_t height, std::int32_t content_main,
                                               std::int32_t content_cross, bool show_scrollbars);
// With the scrollbars allowed.
ScrollGeometry scroll_geometry(std::int32_t width, std::int32_t height, std::int32_t content_main,
                               std::int32_t content_cross);

// One laid-out child of a row or column: its attributes read as ints (0 when
// missing or of another kind), raised to at least 0.
struct ChildLayout {
  core::NodeId id;
  std::int32_t fixed_main = 0;
  std::int32_t grow = 0;
  std::int32_t min_main = 0;
  std::int32_t aspect_w = 0;
  std::int32_t aspect_h = 0;
  friend bool operator==(const ChildLayout&, const ChildLayout&) = default;
};

// The whole pass over the scene for `viewport`, skipped when nothing it depends
// on changed since the last complete run, and done only where changes reach
// when it can be. Fails with MissingNode or MissingNodeType; a failed run
// leaves the stamp and `layout_requested` as they were, and the next run whole.
SceneResult<void> apply_layout(Scene& scene, const TypeRegistry& registry, core::Box3i viewport);

// Lays out the children of `id` and then, depth first, everything below them.
// Below a render boundary, a child that is itself a boundary is not entered.
SceneResult<void> apply_node_layout(Scene& scene, const TypeRegistry& registry, core::NodeId id);

// The child's node.render_boundary when it holds a bool, else its type's
// default; false for a missing node or an unregistered type.
bool child_is_render_boundary(const Scene& scene, const TypeRegistry& registry, core::NodeId child);

// The placements of one kind: each places `children` inside `box`.
// `vertical` is false for a row, true for a column.
SceneResult<void> apply_axis_layout(Scene& scene, std::span<const core::NodeId> children, core::Box3i box,
                                    bool vertical);
// Stack and Deck: every child gets the whole box.
SceneResult<void> apply_stack_layout(Scene& scene, std::span<const core::NodeId> children, core::Box3i box);
// Keeps each child's size and centres it, offset by its local position.
SceneResult<void> apply_center_layout(Scene& scene, std::span<const core::NodeId> children, core::Box3i box);
SceneResult<void> apply_anchor_layout(Scene& scene, core::NodeId anchor, std::span<const core::NodeId> children,
                                      core::Box3i box);
// Places the first child as scrolled content, and writes the measured content
// size and the clamped offsets back to the scroll node.
SceneResult<void> apply_scroll_layout(Scene& scene, const TypeRegistry& registry, core::NodeId scroll,
                                      std::span<const core::NodeId> children, core::Box3i box);

// The summed main size of a row's or column's children for a viewport; grow
// plays no part.
SceneResult<std::int32_t> measure_axis_content(const Scene& scene, core::NodeId id, bool vertical,
                                               std::int32_t width, std::int32_t height);

// The content size of a scroll area's child: (height, width).
struct ContentSize {
  std::int32_t height = 0;
  std::int32_t width = 0;
  friend bool operator==(const ContentSize&, const ContentSize&) = default;
};
SceneResult<ContentSize> measure_scroll_content_once(const Scene& scene, const TypeRegistry& registry,
                                                     core::NodeId child, std::int32_t width, std::int32_t height);

}  // namespace qartore::scene
