// The pictures of the requests that show other nodes: a viewport's window onto
// a node's picture, and a page transition between two nodes' pictures. (A
// tiled viewport's picture comes from Renderer::sample_tiled, which keeps it
// in the renderer's tile cache.)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qartore/core/hash.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/transition.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene_renderer/damage.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qartore::renderer {

// A width × height picture (each at least 1) showing the window of `source`
// around the camera's point, clamped so that it never leaves the source; a
// source smaller than the viewport is centred, on the camera's background
// when it has one. None when the source has no cells or the size is one no
// buffer may have.
std::optional<render::Buffer> render_viewport_sample(std::int32_t width, std::int32_t height,
                                                     const render::Buffer& source, const ViewportCamera& camera);
// The same painted into `out`, a buffer of blank cells whose size is the
// viewport's (each side already at least 1); false when the source has no cells.
bool paint_viewport_sample(render::Buffer& out, const render::Buffer& source, const ViewportCamera& camera);

// Where a viewport sample of `size` shows a source of `source_size` under
// the camera: the window clamped so that it never leaves the source, a
// source smaller than the sample centred.
SampleWindow sample_window(core::Size2i size, core::Size2i source_size, const ViewportCamera& camera);

// Brings `out`, a sample of a source whose marks were `before` when it was
// painted, up to date with `source`, of the same size and marks, at the same
// placement and background: only the cells that the source's changed spans
// reach are painted again, and only the rows they lie in marked afresh. The
// result is what painting afresh gives. `spans`, `rects` and `open` are scratch.
void repaint_viewport_sample(render::Buffer& out, const render::Buffer& source, std::span<const std::uint64_t> before,
                             const SampleWindow& at, const std::optional<render::Color>& background,
                             std::vector<DamageSpan>& spans, std::vector<core::Rect2i>& rects,
                             std::vector<std::size_t>& open);

// Gives a viewport sample span marks drawn from its source's, when the
// source has them: the sample shows source columns window.x ... +
// window_width − 1 of row window.y + (y − dest.y) at dest.x in its row y, on
// `background`.
void mark_sample_spans(render::Buffer& out, const render::Buffer& source, core::Vec2i window, core::Vec2i dest,
                       std::int32_t window_width, const std::optional<render::Color>& background);

// Folds into `h` the marks of the source's spans that hold columns first
// ... end − 1 of row y (0 ≤ first < end ≤ its width); the source has marks.
void fold_source_marks(core::FnvHasher& h, const render::Buffer& source, std::int32_t y, std::int32_t first,
                       std::int32_t end);

// The picture of a transition layer from the pictures of its two nodes
// (null where a node is not set or has no picture). Inactive: `to` alone,
// `from` is never looked at. Active: both composed at the layer's progress
// into a new picture, or the one there is. Null when there is nothing to show.
SharedBuffer transition_picture(const TransitionLayer& layer, const SharedBuffer& from, const SharedBuffer& to);
// The transition a layer shows at its progress.
render::Transition layer_transition(const TransitionLayer& layer);

}  // namespace qartore::renderer
