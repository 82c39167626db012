// Moving and resizing on the page canvas, and what the canvas draws over the
// page. A drag restates the whole gesture from the press at every movement
// (never a step from the last one), inside the document's open transaction:
// a refused command, or a movement the host never reported, cannot leave
// the nodes somewhere the pointer never put them, and the release records
// one undo step.
#include <fmt/format.h>

#include <algorithm>

#include "qarto/editor/page/page.hpp"
#include "qarto/editor/draw.hpp"
#include "qartore/authoring/geometry.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Rect2i;
using qartore::core::Size2i;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::render::Buffer;
using qartore::render::Cell;

namespace {

// Sums and differences of coordinates are taken in 64 bits and narrowed through here, so an
// extreme pointer or position saturates instead of wrapping round.
std::int32_t clamp32(std::int64_t value) { return qartore::core::clamp_cast<std::int32_t>(value); }

// An integer attribute of a shell node; 0 when absent or of another kind.
std::int64_t int_attr(const qartore::scene::SceneNode& node, const qartore::attributes::AttributeId& id) {
  // The pointer from get_if reaches into value, so value is kept in a local until the number has
  // been read.
  const auto value = node.get_attribute(id);
  const auto* number = value ? value->get_if<std::int32_t>() : nullptr;
  return number != nullptr ? *number : 0;
}

Cell overlay_mark(qartore::render::Color fg) { return Cell::narrow("\u00b7", fg, std::nullopt, 0); }

}  // namespace

// ---- drags ----

std::uint8_t resize_handle_at(const Box3i& box, Vec2i cell) {
  // Only x, y, width and height take part; the box's z and depth have no bearing on which handle
  // is hit. A miss is reported as no_resize_handle, which press_canvas tests for.
  return qartore::authoring::resize_handle_at(Rect2i{{box.origin.x, box.origin.y}, {box.size.width, box.size.height}},
                                              cell.x, cell.y, 3, 3);
}

// The result depends only on what the drag stored at the press and on the pointer, so asking twice
// with the same pointer gives the same commands. With a press at (10, 5) and the pointer at (13,
// 4) the offset is (3, -1), and a node that started at (2, 2, 7) is sent to (5, 1, 7) whatever
// earlier movements did.
std::vector<qartore::scene::SceneCommand> drag_commands(const CanvasDrag& drag, Vec2i pointer) {
  // One operand is widened before subtracting; two far-apart 32-bit coordinates could otherwise
  // overflow.
  const std::int64_t dx = std::int64_t{pointer.x} - drag.start.x;
  const std::int64_t dy = std::int64_t{pointer.y} - drag.start.y;
  std::vector<qartore::scene::SceneCommand> commands;
  // Without a handle the gesture is a move, with one command for each recorded start. The z of
  // each start is passed through unchanged, since the pointer has only two axes.
  if (drag.handle == no_resize_handle) {
    commands.reserve(drag.move_starts.size());
    for (const auto& [node, position] : drag.move_starts) {
      const Vec3i moved{clamp32(position.x + dx), clamp32(position.y + dy), position.z};
      commands.emplace_back(
          qartore::scene::SceneCommand::SetAttribute{node, qartore::scene::attr_local_position(), AttributeValue(moved)});
    }
    return commands;
  }
  // A resize works from the box as it was at the press, and concerns drag.node alone; move_starts
  // is not read.
  const Box3i& box = drag.start_box;
  const Rect2i resized =
      qartore::authoring::resize_rect(Rect2i{{box.origin.x, box.origin.y}, {box.size.width, box.size.height}},
                                      drag.handle, Vec2i{clamp32(dx), clamp32(dy)}, 1, 1);
  // Resizing is flat: the z origin and the depth are carried over from the starting box.
  const Box3i bounds{{resized.origin.x, resized.origin.y, box.origin.z},
                     {resized.size.width, resized.size.height, box.size.depth}};
  // Only the bounds attribute is written. If the handle shifts the near edge, that shows as a new
  // bounds origin, while the node's local position stays as it was.
  commands.emplace_back(
      qartore::scene::SceneCommand::SetAttribute{drag.node, qartore::scene::attr_bounds(), AttributeValue(bounds)});
  return commands;
}

// Records where each selected node stands in the document, for drag_commands to add the pointer's
// offset to. Nodes with a selected ancestor are left out: if parent and child were both moved by
// 3, the child would travel 6 on the page.
std::vector<std::pair<NodeId, Vec3i>> PageWorkspace::selected_move_starts() const {
  const auto& scene = document.scene;
  std::vector<std::pair<NodeId, Vec3i>> starts;
  for (const NodeId id : document.selection) {
    // The selection may name a node the scene no longer has; such an id is passed over rather than
    // failing the whole drag.
    const auto* node = scene.node(id);
    if (node == nullptr) continue;
    // A selected ancestor carries the node along already.
    const bool carried = std::ranges::any_of(
        document.selection, [&](NodeId other) { return other != id && scene.is_descendant_of(id, other); });
    if (!carried) starts.emplace_back(id, node->local_position());
  }
  return starts;
}

// Runs on every pointer movement, and once more from release_canvas with the release point before
// the commit, so the final cell counts even if no movement reported it. Without a drag, or with
// the pointer still on the last cell, it does nothing and succeeds.
DocumentResult<> PageWorkspace::update_canvas_drag(const qartore::scene::TypeRegistry& registry, Vec2i pointer) {
  if (!canvas_drag || pointer == canvas_drag->last) return {};
  // The cell is noted before the commands run, so a refused one is not tried again until the
  // pointer changes cell. The next movement then restates every node from its start, including
  // those a partly applied round had not reached.
  canvas_drag->last = pointer;
  for (auto& command : drag_commands(*canvas_drag, pointer)) {
    if (auto applied = document.apply_transaction_command(registry, std::move(command)); !applied) return applied;
  }
  inspector_built_for.reset();
  // This check must come after the commands: a pointer that returns to the press cell still has to
  // put the nodes back where they started. Only the scrolling is skipped.
  if (pointer == canvas_drag->start) return {};

  // The canvas scrolls after the pointer, keeping a cell of room beside it.
  const auto page = canvas_scene().global_bounds(active_page_node());
  // The scroll offsets are compared with page-relative cells, so the page's origin is taken off
  // again; handle_canvas_pointer added it. A page without bounds counts as lying at zero.
  const std::int64_t px = std::int64_t{pointer.x} - (page ? page->origin.x : 0);
  const std::int64_t py = std::int64_t{pointer.y} - (page ? page->origin.y : 0);
  const auto canvas = shell.find_by_name("editor.canvas");
  const auto* canvas_node = canvas ? shell.node(*canvas) : nullptr;
  if (canvas_node == nullptr || !canvas_node->parent()) return {};
  // The scroll attributes belong to the canvas node's parent, not to the canvas node itself.
  const NodeId viewport = *canvas_node->parent();
  const auto* view = shell.node(viewport);
  if (view == nullptr) return {};
  const Size2i size{view->effective_bounds().size.width, view->effective_bounds().size.height};
  // The cross offset is used for x and the plain one for y.
  std::int64_t sx = int_attr(*view, qartore::scene::attr_layout_scroll_offset_cross());
  std::int64_t sy = int_attr(*view, qartore::scene::attr_layout_scroll_offset());
  // The spare cell is given up on an axis shorter than 5 cells, where it would take too much of
  // the view.
  const std::int64_t mx = size.width >= 5 ? 1 : 0;
  const std::int64_t my = size.height >= 5 ? 1 : 0;
  // An extent of at least 1 keeps the arithmetic below meaningful for a view that has no size.
  const std::int64_t w = std::max(size.width, 1);
  const std::int64_t h = std::max(size.height, 1);
  // Moves the offset by the least that brings p inside the margins, and leaves it alone when p is
  // there already. With extent 20, margin 1 and offset 0, p = 19 gives 19 - 20 + 1 + 1 = 1, so the
  // pointer's cell appears at 18, one short of the last visible cell, 19.
  const auto follow = [](std::int64_t p, std::int64_t& offset, std::int64_t extent, std::int64_t margin) {
    if (p < offset + margin) {
      offset = p - margin;
    } else if (p >= offset + extent - margin) {
      offset = p - extent + margin + 1;
    }
    // A pointer left of or above the page would ask for a negative offset; scrolling stops at the
    // page's origin.
    offset = std::max<std::int64_t>(offset, 0);
  };
  follow(px, sx, w, mx);
  follow(py, sy, h, my);
  set_node_int(viewport, qartore::scene::attr_layout_scroll_offset_cross(), clamp32(sx));
  set_node_int(viewport, qartore::scene::attr_layout_scroll_offset(), clamp32(sy));
  // The content extent is set along with the offset, so that it reaches the far edge of the view
  // as scrolled. With an offset of 1 and a width of 20 it becomes 21, even where the page itself
  // is smaller.
  set_node_int(viewport, qartore::scene::attr_layout_content_cross(), clamp32(std::max(sx + w, px + 1)));
  set_node_int(viewport, qartore::scene::attr_layout_content_main(), clamp32(std::max(sy + h, py + 1)));
  return {};
}

// The view's node mapping is captured before the transaction is cancelled, because afterwards the
// nodes it describes may have been rebuilt; release_canvas keeps the same order around its commit.
// If cancelling fails, or there was nothing to cancel, the drag and the status are left untouched.
DocumentResult<> PageWorkspace::cancel_canvas_drag(const qartore::scene::TypeRegistry& registry) {
  EditorNodeRemap view = capture_node_remap();
  auto cancelled = document.cancel_transaction(registry);
  if (!cancelled) return std::unexpected(std::move(cancelled.error()));
  if (!*cancelled) return {};
  restore_node_remap(std::move(view));
  canvas_drag.reset();
  // The rebuilt scene may reuse the node ids the inspector was built for,
  // and its fields would then go on showing where the drag had put the node.
  inspector_built_for.reset();
  status = "canvas edit cancelled";
  return {};
}

void PageWorkspace::toggle_canvas_geometry_overlay() {
  geometry_overlay = !geometry_overlay;
  status = geometry_overlay ? "computed geometry overlay on" : "computed geometry overlay off";
}

void PageWorkspace::open_preview_size_picker() {
  // The label is derived from the value, so the two cannot disagree: size(80, 24) is shown as
  // "80x24" and carries Size2i{80, 24}.
  const auto size = [](std::int32_t w, std::int32_t h) {
    return ChoiceOption{fmt::format("{}x{}", w, h), AttributeValue(Size2i{w, h})};
  };
  // The values differ in kind on purpose: false for off, a size for the presets and the text
  // "custom" for the last entry, so a choice can be told apart without reading its label.
  std::vector<ChoiceOption> options{ChoiceOption{"off", AttributeValue(false)}, size(80, 24), size(105, 36),
                                    size(120, 40), ChoiceOption{"custom...", AttributeValue::string("custom")}};
  pending_modal = ModalRequest{
      ModalRequest::Choice{ChoicePickerRequest{ChoiceTarget{ChoiceTarget::PreviewSize{}}, "preview size", options}}};
  status = "pick preview size";
}

// ---- overlays ----

void draw_sort_line(Buffer& buffer, std::int32_t row) {
  // Callers may pass a row they have not checked. computed_geometry_overlay_of relies on this when
  // the ground row falls outside the node's box, the case sort_line_outside_box draws instead.
  if (row < 0 || row >= buffer.height()) return;
  const Cell mark = overlay_mark(sort_line_fg);
  // Every second cell is marked, so a buffer 5 wide gets columns 0, 2 and 4.
  for (std::int32_t x = 0; x < buffer.width(); x += 2) (void)buffer.write_cell(x, row, mark);
}

std::optional<CanvasOverlay> PageWorkspace::selection_overlay_of(NodeId node) const {
  const auto box = selection_rect_within(active_page_node(), node);
  if (!box) return std::nullopt;
  auto frame = selection_overlay_buffer(box->size.width, box->size.height);
  if (!frame) return std::nullopt;
  return CanvasOverlay{*box, std::move(*frame)};
}

// Frames one node in the geometry overlay. area and area_origin serve only to decide whether the
// frame would be seen; the returned box stays relative to the page and is not shifted by
// area_origin.
std::optional<CanvasOverlay> PageWorkspace::computed_geometry_overlay_of(NodeId primary, Size2i area, Vec2i area_origin,
                                                                     NodeId node) const {
  const auto* found = canvas_scene().node(node);
  if (found == nullptr) return std::nullopt;
  const bool is_primary = node == primary;
  // Nodes other than the primary are framed only where layout has computed a position or bounds
  // for them; the primary is framed either way.
  if (!is_primary && !found->layout_position() && !found->layout_bounds()) return std::nullopt;
  const auto box = selection_rect_within(active_page_node(), node);
  if (!box) return std::nullopt;
  const std::int64_t w = box->size.width;
  const std::int64_t h = box->size.height;
  const std::int64_t x = std::int64_t{box->origin.x} - area_origin.x;
  const std::int64_t y = std::int64_t{box->origin.y} - area_origin.y;
  // Boxes that are empty or wholly outside the area are dropped before a buffer is made for them.
  // A box 5 wide at x = -5 ends at 0 and is dropped; one 6 wide still shows a column and is kept
  // in full.
  if (w <= 0 || h <= 0 || x >= area.width || y >= area.height || x + w <= 0 || y + h <= 0) return std::nullopt;
  auto buffer = Buffer::make(box->size.width, box->size.height);
  if (!buffer) return std::nullopt;

  // The primary node's frame is solid, every other one dotted.
  const Cell mark = overlay_mark(is_primary ? geometry_primary_fg : geometry_other_fg);
  const std::int32_t step = is_primary ? 1 : 2;
  for (std::int32_t col = 0; col < box->size.width; col += step) {
    (void)buffer->write_cell(col, 0, mark);
    (void)buffer->write_cell(col, box->size.height - 1, mark);
  }
  // The side columns start at row 0, which also marks the top right corner where the dotted top
  // edge of an even width stops short. In a box one cell wide or high, opposite edges coincide and
  // the same cells are written twice.
  for (std::int32_t row = 0; row < box->size.height; row += step) {
    (void)buffer->write_cell(0, row, mark);
    (void)buffer->write_cell(box->size.width - 1, row, mark);
  }
  if (is_primary && found->node_type() == qartore::sprite_node::sprite_node_type()) {
    // A rendered rectangle is raised by its elevation, so the ground row
    // lies that many rows further down in the box.
    draw_sort_line(*buffer, clamp32(std::int64_t{sprite_sort_anchor_row(*found, box->size.height)} + box->origin.z));
  }
  return CanvasOverlay{*box, std::move(*buffer)};
}

// Complements computed_geometry_overlay_of: it returns a line only when the sprite's ground row
// misses the node's own box. For a box at y = 10, 8 high and raised by 3, with the anchor on row
// 6, the row in the box is 6 + 3 = 9, past the last row 7, so the line goes on page row 10 + 9 =
// 19.
std::optional<CanvasOverlay> PageWorkspace::sort_line_outside_box(NodeId primary, Size2i area) const {
  const auto* found = canvas_scene().node(primary);
  if (found == nullptr || found->node_type() != qartore::sprite_node::sprite_node_type()) return std::nullopt;
  const auto box = selection_rect_within(active_page_node(), primary);
  if (!box || box->size.width <= 0 || box->size.height <= 0) return std::nullopt;
  const std::int64_t in_box = std::int64_t{sprite_sort_anchor_row(*found, box->size.height)} + box->origin.z;
  if (in_box >= 0 && in_box < box->size.height) return std::nullopt;
  const std::int64_t row = box->origin.y + in_box;
  const std::int64_t x = box->origin.x;
  // Besides hiding lines that would not be seen, this keeps row between 0 and the area's height,
  // which is what makes the narrowing cast below lossless.
  if (row < 0 || row >= area.height || x >= area.width || x + box->size.width <= 0) return std::nullopt;
  auto line = Buffer::make(box->size.width, 1);
  if (!line) return std::nullopt;
  draw_sort_line(*line, 0);
  return CanvasOverlay{Box3i{{box->origin.x, static_cast<std::int32_t>(row), 0}, {box->size.width, 1, 1}},
                       std::move(*line)};
}

}  // namespace qarto::editor
