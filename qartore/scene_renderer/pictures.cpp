#include "qartore/scene_renderer/pictures.hpp"

#include <algorithm>

#include "qartore/core/hash.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/render/transition.hpp"

namespace qartore::renderer {
namespace {

// v modulo n into 0 ... n − 1, negative values wrapping to the end; n > 0.
std::int32_t wrap_index(std::int64_t v, std::int32_t n) {
  const std::int64_t r = v % n;
  return static_cast<std::int32_t>(r < 0 ? r + n : r);
}

// A window edge: the rounded position, no lower than 0 and no further than
// `limit`.
std::int32_t window_start(float position, std::int32_t limit) {
  const auto start = core::saturating_cast<std::int32_t>(core::round_half_away(position));
  return start < 0 ? 0 : std::min(start, limit);
}

}  // namespace

void fold_source_marks(core::FnvHasher& h, const render::Buffer& source, std::int32_t y, std::int32_t first,
                       std::int32_t end) {
  const std::span<const std::uint64_t> marks = source.span_marks();
  const auto row = static_cast<std::size_t>(y) * static_cast<std::size_t>(source.mark_spans());
  for (std::int32_t s = first / render::Buffer::kMarkSpan; s <= (end - 1) / render::Buffer::kMarkSpan; ++s) {
    h.write_u64(marks[row + static_cast<std::size_t>(s)]);
  }
}

SharedBuffer Renderer::sample_tiled(const render::Buffer& source, std::int32_t width, std::int32_t height,
                                    std::int32_t scroll_x, std::int32_t scroll_y) {
  const TileKey key{source.version().identity, source.version().revision, width, height, {scroll_x, scroll_y}};
  if (const auto it = tile_cache_.find(key); it != tile_cache_.end()) {
    date(it->second.last_used);
    if (!using_.empty()) note_use(key);
    return it->second.value;
  }
  const std::int32_t sw = source.width();
  const std::int32_t sh = source.height();
  if (sw <= 0 || sh <= 0) return nullptr;
  const std::int32_t w = std::max(width, 1);
  const std::int32_t h = std::max(height, 1);
  const std::shared_ptr<render::Buffer> tile = spare_buffer(w, h);
  if (!tile) return nullptr;

  const std::int32_t first_column = wrap_index(scroll_x, sw);
  for (std::int32_t i = 0; i < h; ++i) {
    const std::span<const render::Cell> row = source.row(wrap_index(std::int64_t{scroll_y} + i, sh));
    std::int32_t sx = first_column;
    for (std::int32_t j = 0; j < w; ++j) {
      const render::Cell& cell = row[static_cast<std::size_t>(sx)];
      if (j == w - 1 && cell.glyph.is_wide()) {
        // Half a wide glyph would hang over the right edge: keep its colours only.
        render::Cell cut = cell;
        cut.glyph = render::Glyph();
        (void)tile->write_cell(j, i, std::move(cut));
      } else {
        // A Wide glyph places its Continuation, which the source's own
        // Continuation then paints with its colours.
        (void)tile->apply_write(j, i, render::CellWrite::from_cell(cell, cell.depth));
      }
      if (++sx == sw) sx = 0;
    }
  }
  // A tiled span is a function of its source columns (and the one before,
  // which may put a wide glyph's right half in it), the first column and
  // the widths alone, so a tile of a changed source differs only where the
  // source does.
  if (const std::span<const std::uint64_t> source_marks = source.span_marks(); !source_marks.empty()) {
    const std::int32_t per_row = tile->mark_spans();
    std::vector<std::uint64_t>& marks = marks_scratch_;
    marks.resize(static_cast<std::size_t>(h) * static_cast<std::size_t>(per_row));
    for (std::int32_t i = 0; i < h; ++i) {
      const std::int32_t sy = wrap_index(std::int64_t{scroll_y} + i, sh);
      for (std::int32_t s = 0; s < per_row; ++s) {
        core::FnvHasher span;
        span.write_i32(first_column);
        span.write_i32(w);
        span.write_i32(sw);
        span.write_i32(s);
        const std::int32_t from = std::max(s * render::Buffer::kMarkSpan - 1, 0);
        const std::int32_t count = std::min((s + 1) * render::Buffer::kMarkSpan + 1, w) - from;
        const std::int32_t start = wrap_index(std::int64_t{first_column} + from, sw);
        if (count >= sw) {
          fold_source_marks(span, source, sy, 0, sw);
        } else if (start + count <= sw) {
          fold_source_marks(span, source, sy, start, start + count);
        } else {
          fold_source_marks(span, source, sy, start, sw);
          fold_source_marks(span, source, sy, 0, start + count - sw);
        }
        marks[static_cast<std::size_t>(i * per_row + s)] = span.finish();
      }
    }
    tile->set_span_marks(marks);
  }
  CacheEntry<SharedBuffer>& entry = tile_cache_[key];
  entry.value = tile;
  date(entry.last_used);
  if (!using_.empty()) note_use(key);
  return tile;
}

std::shared_ptr<render::Buffer> Renderer::spare_buffer(std::int32_t width, std::int32_t height) {
  if (frame_ > 0) {
    for (Spare& spare : spares_) {
      if (spare.buffer.use_count() != 1 || spare.buffer->size() != core::Size2i{width, height}) continue;
      if (!spare.buffer->remake(width, height)) return nullptr;
      spare.last_used = frame_;
      return spare.buffer;
    }
  }
  auto made = render::Buffer::make(width, height);
  if (!made) return nullptr;
  auto buffer = std::make_shared<render::Buffer>(std::move(*made));
  if (frame_ > 0) spares_.push_back({buffer, frame_});
  return buffer;
}

SharedBuffer Renderer::viewport_sample(core::NodeId viewer, const render::Buffer& source,
                                       const LayerSource::Viewport& view) {
  const core::Size2i size{std::max(view.width, 1), std::max(view.height, 1)};
  ViewportSample* kept = nullptr;
  if (frame_ > 0) {
    const auto [found, made] = samples_.try_emplace(viewer.value);
    kept = &found->second;
    // Undated until it is painted; a failed paint leaves it to the sweep.
    if (made) sweep_due_ = true;
    if (!using_.empty()) note_use(SampleUse{viewer.value});
    if (kept->buffer && kept->source == source.version() && kept->size == size && kept->camera == view.camera) {
      date(kept->last_used);
      return kept->buffer;
    }
    // Let go first, so that the old sample can be painted over when nobody
    // else shows it any more.
    kept->buffer.reset();
  }
  const std::shared_ptr<render::Buffer> sample = spare_buffer(size.width, size.height);
  if (!sample || !paint_viewport_sample(*sample, source, view.camera)) return nullptr;
  if (kept != nullptr) {
    *kept = {source.version(), size, view.camera, sample, kept->last_used};
    date(kept->last_used);
  }
  return sample;
}

std::optional<render::Buffer> render_viewport_sample(std::int32_t width, std::int32_t height,
                                                     const render::Buffer& source, const ViewportCamera& camera) {
  if (source.width() <= 0 || source.height() <= 0) return std::nullopt;
  auto out = render::Buffer::make(std::max(width, 1), std::max(height, 1));
  if (!out || !paint_viewport_sample(*out, source, camera)) return std::nullopt;
  return std::move(*out);
}

bool paint_viewport_sample(render::Buffer& out, const render::Buffer& source, const ViewportCamera& camera) {
  const std::int32_t w = out.width();
  const std::int32_t h = out.height();
  const std::int32_t sw = source.width();
  const std::int32_t sh = source.height();
  if (sw <= 0 || sh <= 0) return false;
  const std::int32_t vw = std::min(sw, w);
  const std::int32_t vh = std::min(sh, h);

  core::Vec2f point;
  if (camera.context_target) point = *camera.context_target;
  else if (camera.target.x < 0.0f || camera.target.y < 0.0f)
    point = {static_cast<float>(sw) * 0.5f, static_cast<float>(sh) * 0.5f};
  else point = camera.target;
  point.x += static_cast<float>(camera.offset.x);
  point.y += static_cast<float>(camera.offset.y);
  const std::int32_t left = window_start(point.x - static_cast<float>(vw) * 0.5f, sw - vw);
  const std::int32_t top = window_start(point.y - static_cast<float>(vh) * 0.5f, sh - vh);

  const core::Vec2i dest{(w - vw) / 2, (h - vh) / 2};
  if (camera.background) out.fill(render::Cell::narrow(" ", std::nullopt, *camera.background, 0));
  out.blit_rect(source, core::Rect2i{{left, top}, {vw, vh}}, dest, std::nullopt, std::nullopt);
  mark_sample_spans(out, source, {left, top}, dest, vw, camera.background);
  return true;
}

void mark_sample_spans(render::Buffer& out, const render::Buffer& source, core::Vec2i window, core::Vec2i dest,
                       std::int32_t window_width, const std::optional<render::Color>& background) {
  if (source.span_marks().empty()) return;
  // A sampled span is a function of the source columns it shows (and the
  // ones beside them, which may put half a wide glyph in it), the window's
  // columns and place, the sample's width and its ground; a row outside the
  // window of the width and ground alone.
  core::FnvHasher shape;
  shape.write_i32(window.x);
  shape.write_i32(window_width);
  shape.write_i32(dest.x);
  shape.write_i32(out.width());
  shape.write_u8(background ? 1 : 0);
  if (background) {
    shape.write_u8(background->r);
    shape.write_u8(background->g);
    shape.write_u8(background->b);
  }
  const std::uint64_t base = shape.finish();
  const std::int32_t per_row = out.mark_spans();
  thread_local std::vector<std::uint64_t> marks;
  marks.resize(static_cast<std::size_t>(out.height()) * static_cast<std::size_t>(per_row));
  const std::int32_t window_height = std::min(source.height(), out.height());
  for (std::int32_t y = 0; y < out.height(); ++y) {
    const std::int32_t sy = y - dest.y + window.y;
    const bool shown = y >= dest.y && y < dest.y + window_height;
    for (std::int32_t s = 0; s < per_row; ++s) {
      core::FnvHasher span(base);
      span.write_i32(s);
      span.write_u8(shown ? 1 : 0);
      const std::int32_t first = std::max(s * render::Buffer::kMarkSpan - 1, dest.x);
      const std::int32_t end = std::min((s + 1) * render::Buffer::kMarkSpan + 1, dest.x + window_width);
      if (shown && first < end) fold_source_marks(span, source, sy, window.x + first - dest.x, window.x + end - dest.x);
      marks[static_cast<std::size_t>(y * per_row + s)] = span.finish();
    }
  }
  out.set_span_marks(marks);
}

SharedBuffer transition_picture(const TransitionLayer& layer, const SharedBuffer& from, const SharedBuffer& to) {
  if (!layer.active) return to;
  if (!from || !to) return from ? from : to;
  return std::make_shared<const render::Buffer>(layer_transition(layer).compose(*from, *to));
}

render::Transition layer_transition(const TransitionLayer& layer) {
  return render::Transition::with_style_at(layer.fg, layer.bg, layer.style, layer.progress, layer.seed);
}

SharedBuffer Renderer::transition_frame(const TransitionLayer& layer, const render::Buffer& from,
                                        const render::Buffer& to) {
  // The frame's size, as the transition makes it; a spare of that size is
  // painted over whole.
  const std::shared_ptr<render::Buffer> frame = spare_buffer(std::max(1, std::min(from.width(), to.width())),
                                                             std::max(1, std::min(from.height(), to.height())));
  if (!frame) return nullptr;
  layer_transition(layer).compose_into(from, to, *frame, transition_plan_);
  return frame;
}

}  // namespace qartore::renderer
