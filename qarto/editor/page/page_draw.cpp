// Drawing the Page workspace's widgets into the frame's override map: the
// page canvas with its marks, the timeline and the two trees, each into a
// buffer of its laid-out size. A picture whose inputs did not change since
// the last frame is not drawn again: the frame shows the kept request.
//
// Only the timeline's playback clock is written here: the first played
// frame fixes the start time, and every played frame stores the time it
// shows, so that stopping keeps that time on screen.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "qarto/editor/page/page.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/animator/evaluation.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/composition.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/scene/apply.hpp"

namespace qarto::editor {

using qartore::core::NodeId;
using qartore::render::Buffer;
using qartore::render::BufferBuilder;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::Modifier;
using qartore::render::TextStyle;
using qartore::renderer::LayerRequest;
using qartore::renderer::RenderContext;
using qartore::scene::TypeRegistry;

// Runs the drawing steps in order and ends at the first failure, leaving in `drawn` what earlier
// steps stored. Canvas and timeline both advance the preview clock, but with the same frame time,
// so the second call gives the same moment and the playhead agrees with the posed page.
EditorResult<> PageWorkspace::render_workspace_widgets(const TypeRegistry& registry, const RenderContext& frame,
                                                     OverrideMap& drawn) {
  if (auto done = render_page_canvas(registry, frame, drawn); !done) return done;
  if (auto done = render_timeline_canvas(registry, frame, drawn); !done) return done;
  return render_page_trees(registry, frame, drawn);
}

namespace {

constexpr Color handle_fg{0, 0, 0};
constexpr Color handle_bg{128, 128, 0};

EditorError scene_failure(qartore::scene::SceneError error) { return EditorError{EditorError::Scene{std::move(error)}}; }

// The size a page is drawn at: as rendered (`extent`), else its bounds, else
// `fallback`; at least 1 by 1.
qartore::core::Size2i page_picture_size(const qartore::scene::Scene& scene, NodeId page,
                                        const qartore::scene::SceneResult<qartore::core::Size2i>& extent,
                                        qartore::core::Size2i fallback) {
  // A page without a rendered extent or bounds, such as one the scene does not hold, still gets a
  // picture of the fallback size.
  qartore::core::Size2i size = fallback;
  if (extent) {
    size = *extent;
  } else if (const auto bounds = scene.global_bounds(page)) {
    size = {bounds->size.width, bounds->size.height};
  }
  return {std::max(size.width, 1), std::max(size.height, 1)};
}

// The layer refers to the overlay's buffer instead of copying it, so the overlay must stay alive
// and in place until the composition is resolved.
qartore::render::CompositionLayer overlay_layer(const CanvasOverlay& overlay, qartore::render::MaterialKind kind,
                                                std::int32_t depth) {
  qartore::render::Material material;
  material.kind = kind;
  material.depth_mode = qartore::render::DepthMode::Always;
  return qartore::render::CompositionLayer{{{0, 0}, overlay.buffer.size()},
                                           {overlay.box.origin.x, overlay.box.origin.y},
                                           std::cref(overlay.buffer),
                                           qartore::core::Depth{depth},
                                           material,
                                           std::nullopt};
}

}  // namespace

// Takes one of two paths. While a preview time is set, it renders a posed scene and returns early;
// otherwise it renders the laid-out document, gathers the marks over it, and composes the two only
// if something differs from the last picture.
EditorResult<> PageWorkspace::render_page_canvas(const TypeRegistry& registry, const RenderContext& frame,
                                             OverrideMap& drawn) {
  // A canvas that is not drawable this frame is no error: nothing is stored for it and its
  // remembered inputs stay.
  const auto canvas = drawable_widget("editor.canvas");
  if (!canvas) return {};
  const NodeId page = active_page_node();
  // Every node is rendered with the frame's own context, and no node's layer is replaced; the
  // renderer asks for both answers through callbacks.
  const auto as_is = [&](NodeId) { return frame; };
  const auto nothing_instead = [](NodeId) -> std::optional<LayerRequest> { return std::nullopt; };

  // The timeline's preview: a posed copy, drawn without marks, and without
  // ageing the canvas renderer's caches.
  if (timeline.playback_start || timeline.preview_time) {
    // The condition above guarantees a time here, since either a running clock or a held time
    // makes the call return one. The 0 only satisfies the type.
    const float t = advance_timeline_preview(frame.time).value_or(0.0f);
    auto posed = qartore::animator::pose_scene_at(document.scene, registry, page, t);
    if (!posed) return std::unexpected(EditorError{EditorError::Document{EditorDocumentError{EditorDocumentError::Command{std::move(posed.error())}}}});
    const auto viewport = document.world_bounds();
    // Layout runs on both sides of the composite sync: the second pass places whatever the sync
    // changed, and the size below is read only after it.
    if (auto laid = posed->apply_layout(registry, viewport); !laid) return std::unexpected(scene_failure(laid.error()));
    if (auto synced = qartore::scene::sync_composites(*posed, registry); !synced) {
      return std::unexpected(scene_failure(synced.error()));
    }
    if (auto laid = posed->apply_layout(registry, viewport); !laid) return std::unexpected(scene_failure(laid.error()));
    // Measured and rendered from the posed scene's own root, not from `page`, with the document's
    // world size as the last resort.
    const auto size = page_picture_size(*posed, posed->root(), posed->rendered_extent_within(posed->root()),
                                        {viewport.size.width, viewport.size.height});
    const auto picture =
        canvas_renderer.render_scene_with_overrides(*posed, registry, posed->root(), size.width, size.height, as_is,
                                                    nothing_instead);
    if (!picture) return std::unexpected(EditorError{EditorError::InvalidRenderSize{size}});
    drawn.insert_or_assign(*canvas, Buffer(*picture));
    // The preview takes the canvas's place: the page's picture is not the one shown.
    canvas_picture_inputs.reset();
    return {};
  }

  // This must come before the canvas scene, extents and rectangles are read below, because they
  // describe the result of this layout.
  auto viewport = apply_document_layout_for_canvas(registry);
  if (!viewport) return std::unexpected(scene_failure(std::move(viewport.error())));
  const auto& placed = canvas_scene();
  auto size = page_picture_size(placed, page, canvas_view.extent_within(page), {viewport->size.width, viewport->size.height});
  const auto primary = document.primary_selection;
  std::optional<qartore::core::Box3i> primary_rect;
  // An instance node gets no rectangle here, and so neither the extra room nor a resize handle.
  if (primary && !is_instance_node(*primary)) {
    if (const auto rect = placed.rendered_rect_within(page, *primary)) primary_rect = *rect;
  }
  // Room for the resize handle one cell beyond the selection.
  if (primary_rect) {
    // With a page 80 wide and a selection at x 70 that is 10 wide, 70 + 10 + 1 gives 81, so column
    // 80 exists for the handle.
    size.width = std::max(size.width, primary_rect->origin.x + primary_rect->size.width + 1);
    size.height = std::max(size.height, primary_rect->origin.y + primary_rect->size.height + 1);
  }
  // The renderer's frame is closed before the result is checked, so a failed render does not leave
  // it open.
  canvas_renderer.begin_frame();
  auto rendered =
      canvas_renderer.render_scene_with_overrides(placed, registry, page, size.width, size.height, as_is,
                                                  nothing_instead);
  canvas_renderer.end_frame();
  if (!rendered) return std::unexpected(EditorError{EditorError::InvalidRenderSize{size}});

  // Marks are laid over the finished picture rather than drawn as nodes.
  CanvasPictureInputs inputs{std::move(rendered), {}, {}, std::nullopt};
  // `frames` and `geometry` below are references into `inputs`, so filling them also fills what is
  // compared with the last frame. They must not be used once `inputs` has been moved away.
  std::vector<CanvasOverlay>& frames = inputs.frames;
  for (const NodeId node : document.selection) {
    if (auto overlay = selection_overlay_of(node)) frames.push_back(std::move(*overlay));
  }
  std::vector<CanvasOverlay>& geometry = inputs.geometry;
  if (geometry_overlay && primary) {
    // The primary node comes first. Its children join it only when its registered type lays out
    // children; an unknown node or type leaves the primary alone.
    std::vector<NodeId> targets{*primary};
    const auto* node = placed.node(*primary);
    const auto* type = node != nullptr ? registry.node_type(node->node_type()) : nullptr;
    if (type != nullptr && type->layout_kind != qartore::scene::LayoutKind::None) {
      targets.insert(targets.end(), node->children().begin(), node->children().end());
    }
    for (const NodeId target : targets) {
      if (auto overlay = computed_geometry_overlay_of(*primary, size, {0, 0}, target)) {
        geometry.push_back(std::move(*overlay));
      }
    }
    if (auto line = sort_line_outside_box(*primary, size)) geometry.push_back(std::move(*line));
  }
  if (primary_rect) {
    // The handle sits diagonally beyond the lower right corner: a rectangle at (4, 2) of size 10
    // by 3 puts it at (14, 5).
    inputs.handle = qartore::core::Vec2i{primary_rect->origin.x + primary_rect->size.width,
                                         primary_rect->origin.y + primary_rect->size.height};
  }
  // The renderer hands back the same shared picture for an unchanged page:
  // with the same marks over it, the canvas is the one already shown.
  if (canvas_picture_inputs == inputs && drawn_widgets.contains(*canvas)) {
    // Equal inputs alone are not enough; the canvas must also be among the drawn widgets, or there
    // would be no picture to keep. After a preview the inputs are empty, so the comparison fails
    // and the page replaces the posed picture.
    widgets_as_before.insert(*canvas);
    return {};
  }
  // Works on a copy, because the rendered page is shared with the renderer and is compared again
  // next frame. Marks drawn into it would show up in later pictures.
  Buffer picture(*inputs.page);
  qartore::render::Composition marks;
  for (const auto& overlay : frames) marks.push(overlay_layer(overlay, qartore::render::MaterialKind::Invert, 1000));
  for (const auto& overlay : geometry) marks.push(overlay_layer(overlay, qartore::render::MaterialKind::Normal, 1100));
  marks.resolve(picture);
  // Written after the marks are resolved, so no overlay can cover the handle.
  if (inputs.handle) (void)picture.write_cell(inputs.handle->x, inputs.handle->y, Cell::narrow("▟", handle_fg, handle_bg, 0));
  drawn.insert_or_assign(*canvas, std::move(picture));
  // Remembered only once the new picture is stored, so a frame that fails earlier does not pass
  // for a drawn one. The layers in `marks` point into these overlays and have been resolved by
  // now.
  canvas_picture_inputs = std::move(inputs);
  return {};
}

EditorResult<> PageWorkspace::render_page_trees(const TypeRegistry&, const RenderContext&, OverrideMap& drawn) {
  // The rows the sync listed this frame, unless something changed the document since.
  if (const auto pages = drawable_widget("editor.page_tree")) {
    if (auto done = render_tree_picture(*pages, listed_page_rows(), drawn); !done) return done;
  }
  if (const auto nodes = drawable_widget("editor.tree")) {
    if (auto done = render_tree_picture(*nodes, listed_tree_rows(), drawn); !done) return done;
  }
  return {};
}

// Collects everything the tree's look depends on, compares it with what was remembered for this
// tree, and draws only on a difference. Both trees share this code, with their state kept apart by
// node id.
EditorResult<> PageWorkspace::render_tree_picture(NodeId tree, SharedTreeRows rows, OverrideMap& drawn) {
  const auto* widget = shell.node(tree);
  if (widget == nullptr) {
    return std::unexpected(EditorError{EditorError::Scene{qartore::scene::SceneError::missing_node(tree)}});
  }
  const auto bounds = widget->effective_bounds().size;
  const auto* selected = widget->stored_attribute(qartore::gui::attr_gui_selected());
  // A missing selection index, or one of another kind, counts as 0. The value only serves the
  // comparison here.
  const auto* index = selected != nullptr ? selected->get_if<std::int32_t>() : nullptr;
  // Anything new that affects how rows look has to be added to these inputs, or a change in it
  // would leave the old picture on screen.
  TreePictureInputs inputs{std::move(rows), {bounds.width, bounds.height}, index != nullptr ? *index : 0,
                           document.selection, tree_drop_target, tree_row_window(tree)};
  // A big tree is costly to draw and to compare as a picture, and most
  // frames change nothing in it.
  const auto last = tree_picture_inputs.find(tree);
  if (last != tree_picture_inputs.end() && last->second == inputs && drawn_widgets.contains(tree)) {
    widgets_as_before.insert(tree);
    return {};
  }
  // `rows` was moved into `inputs` above, so the rows must be read from there.
  auto picture = render_tree_rows(tree, *inputs.rows, inputs.window);
  if (!picture) return std::unexpected(std::move(picture.error()));
  drawn.insert_or_assign(tree, std::move(*picture));
  // Records which row the picture starts at: a window whose first row is 40 gives the offset (0,
  // 40).
  if (inputs.window) drawn_offsets.insert_or_assign(tree, qartore::core::Vec2i{0, inputs.window->first});
  tree_picture_inputs.insert_or_assign(tree, std::move(inputs));
  return {};
}

// Without a running clock this returns the held time, or nothing. With one it wraps the elapsed
// time into the span and stores it. Repeating the call with the same frame time changes nothing
// further.
std::optional<float> PageWorkspace::advance_timeline_preview(float frame_time) {
  if (!timeline.playback_start) return timeline.preview_time;
  // NaN stands for playback that was requested but has not had a frame yet; the first frame to
  // arrive becomes time zero.
  if (std::isnan(*timeline.playback_start)) timeline.playback_start = frame_time;
  const float span = timeline_span();
  // With a start of 10, a frame time of 15.5 and a span of 2, the remainder of 5.5 is 1.5.
  float t = std::fmod(frame_time - *timeline.playback_start, span);
  // `fmod` keeps the sign of its first operand. A frame time half a second before the start gives
  // -0.5, which becomes 1.5 in a span of 2.
  if (t < 0.0f) t += span;
  timeline.preview_time = t;
  return t;
}

// The floor keeps the span usable as a divisor, both in the wrap above and in the track positions.
// A NaN length fails the comparison and also gives 0.001.
float PageWorkspace::timeline_span() const { return timeline.length > 0.001f ? timeline.length : 0.001f; }

namespace {

constexpr Color timeline_text{190, 190, 205};
constexpr Color timeline_title{240, 240, 250};
constexpr Color timeline_back{24, 26, 40};
constexpr Color timeline_header_back{40, 42, 62};
constexpr Color timeline_ruler{110, 115, 140};
constexpr Color timeline_bar{70, 100, 150};
constexpr Color timeline_loop_fg{120, 130, 160};
constexpr Color timeline_loop_bg{45, 60, 90};
constexpr Color playhead_fg{20, 20, 20};
constexpr Color playhead_bg{200, 170, 60};

// A rounded cell index (NaN 0, huge values the largest integer) kept within lo..hi.
std::int32_t track_cell(float value, std::int32_t lo, std::int32_t hi) {
  // `lo` must not exceed `hi`, as `std::clamp` requires. The calls below meet this as long as the
  // track is at least one cell wide.
  return std::clamp(qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(value)), lo, hi);
}

}  // namespace

// Keeps no inputs to compare: the timeline is drawn anew each time its widget is drawable.
EditorResult<> PageWorkspace::render_timeline_canvas(const TypeRegistry&, const RenderContext& frame, OverrideMap& drawn) {
  const auto canvas = drawable_widget("editor.timeline_canvas");
  if (!canvas) return {};
  auto builder = widget_canvas(*canvas);
  if (!builder) return std::unexpected(std::move(builder.error()));
  const std::int32_t width = builder->width();
  builder->fill(Cell::narrow(" ", timeline_text, timeline_back, 0));
  builder->fill_rect({{0, 0}, {width, 1}}, Cell::narrow(" ", timeline_text, timeline_header_back, 0));

  const float span = timeline_span();
  const std::optional<float> time = advance_timeline_preview(frame.time);
  // A held or scrubbed time shows a playhead without counting as playing, so the button still
  // offers play.
  const bool playing = timeline.playback_start.has_value();

  const TextStyle title{timeline_title, timeline_header_back, 0, Modifier::BOLD};
  builder->write_text(1, 0, playing ? "⏸ stop" : "▶ play", title);
  const auto end = builder->write_text(10, 0, "timeline", title);
  const std::string hint =
      time ? fmt::format(" · age {:5.2f}s / {:.2f}s · esc stops the preview", *time, span)
           : fmt::format(" · span {:.2f}s · drag the bar to scrub, click a row to select its animator", span);
  // The hint gets only the columns left after the title, and none when the panel is narrower than
  // that.
  builder->write_text(end.x, 0, qartore::render::fit_text(hint, std::max(width - end.x, 0)),
                      TextStyle{timeline_text, timeline_header_back, 0, {}});

  const std::int32_t track = timeline_track_width(width);
  const std::int32_t left = timeline_track_start;
  for (std::int32_t x = 0; x < track; ++x) {
    (void)builder->write_cell(left + x, 1, Cell::narrow("─", timeline_ruler, std::nullopt, 0));
  }
  for (std::size_t i = 0; i < timeline.rows.size(); ++i) {
    const TimelineRow& row = timeline.rows[i];
    // Row 0 is the header and row 1 the ruler, so the first animator is at row 2. The panel height
    // set in `sync_timeline`, the row count plus 2, relies on this.
    const auto y = static_cast<std::int32_t>(i) + 2;
    const Color name = document.primary_selection == row.node ? timeline_title : timeline_text;
    builder->write_text(1, y, qartore::render::fit_text(row.label, 14), TextStyle{name, std::nullopt, 0, {}});
    // For a track of 40 cells, a span of 2 s, a delay of 0.5 s and a duration of 1 s, `s` is 10
    // and `e` is 30, filling 20 cells.
    const std::int32_t s = track_cell(static_cast<float>(track) * row.delay / span, 0, track - 1);
    // The end is at least one cell past the start, so a very short animator still shows: with that
    // delay and a duration of 0.01 s, 10.2 rounds to 10 and is raised to 11.
    const std::int32_t e = track_cell(static_cast<float>(track) * (row.delay + row.duration) / span, s + 1, track);
    builder->fill_rect({{left + s, y}, {e - s, 1}}, Cell::narrow(" ", std::nullopt, timeline_bar, 0));
    // A looping animator is dotted from the end of its bar to the end of the track, unless the bar
    // already reaches it.
    if (row.looping && e < track) {
      builder->fill_rect({{left + e, y}, {track - e, 1}}, Cell::narrow("·", timeline_loop_fg, timeline_loop_bg, 0));
    }
  }
  // The playhead needs to read the cells beneath it, so it is added to the finished buffer rather
  // than through the builder.
  Buffer picture = std::move(*builder).into_buffer();
  if (time) {
    // Capped at the last track cell, so a time equal to the span still lands on the track.
    const std::int32_t x = left + track_cell(static_cast<float>(track) * *time / span, 0, track - 1);
    // Starts at the ruler, leaving the header untouched.
    for (std::int32_t y = 1; y < picture.height(); ++y) {
      const Cell* under = picture.get(x, y);
      if (under == nullptr) continue;
      // Only the colours are replaced, so ruler lines and loop dots stay readable under the
      // playhead.
      Cell marked = *under;
      if (marked.glyph.is_empty()) marked.glyph = qartore::render::Glyph::narrow(" ");
      marked.fg = playhead_fg;
      marked.bg = playhead_bg;
      (void)picture.write_cell(x, y, std::move(marked));
    }
  }
  drawn.insert_or_assign(*canvas, std::move(picture));
  return {};
}

}  // namespace qarto::editor
