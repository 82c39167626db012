// The page canvas: which node a pointer designates (a pick is redirected to
// the node the editor works on: the nearest enclosing instance, or the owner
// of a widget's internal nodes), the rectangle a node is framed by (an
// instance by the union of its parts), and the drag in progress: a move of
// the selection or a resize of the pressed node by one of its handles,
// applied inside one open transaction from the press until the release (or
// put back by a cancel), and the overlays drawn over the page: a frame per
// selected node and, on request, the frames of what layout placed and a
// sprite's sort line. The picking, drag and overlay operations are the Page
// workspace's (`PageWorkspace`, qarto/editor/page); all of them measure the
// document in the canvas's own laid-out copy of it (`CanvasView`), which the
// core keeps, since its modals place and measure with it too.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qarto/editor/document.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/version.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::editor {

// The document scene as the canvas shows it: a copy, laid out for the
// canvas's viewport, with the parts composites add. What layout writes
// (placements, clips, the content sizes it measures for scroll panes) and
// those parts belong to this view and never to the document, so they are
// neither saved nor part of an undo step, and undo can reach the saved state.
// Node ids are the document's own.
//
// The view follows the document by its versions: a frame in which neither
// the document nor the viewport changed costs nothing. After a structural
// change or a rebuild of the document the view is copied anew; after
// attribute changes only the nodes the document changed are copied over,
// so the canvas renderer keeps the pictures of all the others.
class CanvasView {
 public:
  // The view of `document` laid out in `viewport`, brought up to date.
  // When `last_edit` is all that changed the document since the last
  // refresh, only its node is copied over.
  qartore::scene::SceneResult<void> refresh(const qartore::scene::Scene& document,
                                            const qartore::scene::TypeRegistry& registry,
                                            qartore::core::Box3i viewport, const ValueEditMark& last_edit = {});
  const qartore::scene::Scene& scene() const { return scene_; }
  // For placing nodes as a layout pass would; a document change of the
  // node copies the document's values over it again.
  qartore::scene::Scene& scene() { return scene_; }
  // The next refresh copies the document anew.
  void forget() { copied_ = false; }
  // `rendered_extent_within` of the view, walked once per state of the view.
  qartore::scene::SceneResult<qartore::core::Size2i> extent_within(qartore::core::NodeId node) const;

 private:
  void copy_whole(const qartore::scene::Scene& document);
  // False when a changed node cannot be copied over in place (its type changed).
  bool copy_changed_nodes(const qartore::scene::Scene& document);
  // The same for one node.
  bool copy_changed_node(const qartore::scene::Scene& document, qartore::core::NodeId id);

  qartore::scene::Scene scene_;
  bool copied_ = false;
  // What the view was last brought up to date with.
  qartore::core::ContentVersion source_identity_;
  std::uint64_t source_structure_ = 0;
  std::uint64_t source_content_ = 0;
  // By node id: the document node's version the view's copy was made at.
  std::vector<std::uint64_t> source_versions_;
  // The layout stamp once the composites were last brought up to date.
  std::optional<qartore::scene::LayoutStamp> laid_out_;
  struct Extent {
    qartore::core::NodeId node;
    qartore::core::ContentVersion scene;
    std::uint64_t content = 0;
    qartore::scene::SceneResult<qartore::core::Size2i> size;
  };
  mutable std::optional<Extent> extent_;
};

// The handle code of a drag that moves instead of resizing.
inline constexpr std::uint8_t no_resize_handle = 255;

// Positions are document-scene cells: the canvas cell plus the active page's origin.
struct CanvasDrag {
  // For a move: each moving node with its `node.local_position` at the press,
  // in selection order. Empty for a resize.
  std::vector<std::pair<qartore::core::NodeId, qartore::core::Vec3i>> move_starts;
  // Under the pointer at the press; a resize changes it.
  qartore::core::NodeId node;
  qartore::core::Vec2i start;
  // The press position until the first update.
  qartore::core::Vec2i last;
  // The pressed node's laid-out box when it has one, else its bounds.
  qartore::core::Box3i start_box;
  // The pressed node's laid-out position when it has one, else its local one.
  qartore::core::Vec3i start_position;
  // 0..7 an edge or corner, `no_resize_handle` for a move.
  std::uint8_t handle = no_resize_handle;
  friend bool operator==(const CanvasDrag&, const CanvasDrag&) = default;
};

// The bounding rectangle of the two in x, y, width and height; z of `a`, and
// the depth of `a` raised to at least 1.
qartore::core::Box3i union_box(const qartore::core::Box3i& a, const qartore::core::Box3i& b);

// The handle under a cell of the box's rectangle, with the minimum size 3 by 3.
std::uint8_t resize_handle_at(const qartore::core::Box3i& box, qartore::core::Vec2i cell);
// The commands that put the document where the drag has it at `pointer`,
// measured from the press: each moving node's `node.local_position`, or the
// resized node's `node.bounds` (at least 1 by 1; z and depth kept).
std::vector<qartore::scene::SceneCommand> drag_commands(const CanvasDrag& drag, qartore::core::Vec2i pointer);

// An image laid over the page canvas: the box places it in page cells (x and
// y; z and depth are the framed node's); cells it leaves empty show the page.
struct CanvasOverlay {
  qartore::core::Box3i box;
  qartore::render::Buffer buffer;
  friend bool operator==(const CanvasOverlay&, const CanvasOverlay&) = default;
};

// The overlay marks' colours: every mark is a "·" on no background.
inline constexpr qartore::render::Color geometry_primary_fg{128, 128, 0};
inline constexpr qartore::render::Color geometry_other_fg{0, 128, 128};
inline constexpr qartore::render::Color sort_line_fg{128, 0, 128};

// Marks every even column of the row; a row outside the buffer marks nothing.
void draw_sort_line(qartore::render::Buffer& buffer, std::int32_t row);

}  // namespace qarto::editor
