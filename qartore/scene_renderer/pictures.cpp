#include "qartore/scene_renderer/pictures.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "qartore/core/hash.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/render/transition.hpp"
#include "qartore/scene_renderer/node_space.hpp"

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
  // Tile rows repeat every source height: only the first band is drawn. A
  // wide glyph that would hang over the right edge keeps its colours only;
  // elsewhere a Wide glyph places its Continuation, which the source's own
  // Continuation then paints with its colours.
  std::vector<const render::Cell*>& cells = row_scratch_;
  cells.resize(static_cast<std::size_t>(w));
  for (std::int32_t i = 0; i < h; ++i) {
    if (i >= sh) {
      tile->copy_row(i - sh, i);
      continue;
    }
    const std::span<const render::Cell> row = source.row(wrap_index(std::int64_t{scroll_y} + i, sh));
    std::int32_t sx = first_column;
    for (std::int32_t j = 0; j < w; ++j) {
      cells[static_cast<std::size_t>(j)] = &row[static_cast<std::size_t>(sx)];
      if (++sx == sw) sx = 0;
    }
    tile->write_row(i, cells, render::Buffer::EdgeWide::Cut);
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

const LayerRequest* Renderer::find_kept_tiling(const scene::Scene& scene, const RenderKey& key) {
  if (kept_tiles_.empty()) return nullptr;
  const auto it = kept_tiles_.find({key.scene, key.registry, key.node, 0, 0});
  if (it == kept_tiles_.end() || it->second.key != key || it->second.lookup_version != scene.lookup_version())
    return nullptr;
  date(it->second.last_used);
  if (!using_.empty()) note_use(KeptTileUse{it->first});
  ++counts_.render_cache_hits;
  return &it->second.request;
}

void Renderer::keep_tiling(const scene::Scene& scene, const RenderKey& key, const LayerRequest& request) {
  // A renderer made for one render keeps nothing from frame to frame.
  if (frame_ == 0 || !request.cacheable || !std::holds_alternative<LayerSource::TiledViewport>(request.source.value))
    return;
  const RenderKey node_key{key.scene, key.registry, key.node, 0, 0};
  KeptTile& kept = kept_tiles_[node_key];
  kept.key = key;
  kept.lookup_version = scene.lookup_version();
  kept.request = request;
  date(kept.last_used);
  if (!using_.empty()) note_use(KeptTileUse{node_key});
}

SharedBuffer Renderer::tiled_picture(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                     core::NodeId viewer, const LayerSource::TiledViewport& view,
                                     const CollectState& state) {
  KeptTile* kept = nullptr;
  SharedBuffer source;
  // A capture composes every picture afresh, a refused source is refused
  // the usual way (cutting the pictures being composed), and a picture
  // composed without the caches is resolved as it always is.
  const bool refused = view.node == viewer || composing_.size() >= max_picture_nesting ||
                       std::ranges::find(composing_, view.node, &Composing::root) != composing_.end();
  if (!kept_tiles_.empty() && state.nested_cache && !capture_ && !refused) {
    if (const auto it = kept_tiles_.find({scene.identity(), registry.version(), viewer, 0, 0});
        it != kept_tiles_.end()) {
      kept = &it->second;
      // The source's picture as resolving it finds it in the surface cache
      // (found, dated and noted alike); composed the usual way otherwise.
      const core::Size2i size = node_size(scene, view.node);
      const SurfaceKey key{view.node, {std::max(size.width, 1), std::max(size.height, 1)},
                           surface_version(scene, registry, view.node, state.context, state.overrides)};
      if (surface_cache_.contains(key)) source = find_surface(key);
    }
  }
  if (!source)
    source = resolve_request(scene, registry, viewer, view.node, state.context, state.overrides, state.nested_cache);
  // A tile is a function of the window and the source picture's cells, which
  // its identity and revision settle: the kept tile of the same picture and
  // window is the one the tile cache would give, built or found.
  SharedBuffer tile;
  if (source && kept != nullptr && kept->tile && kept->shown == view && kept->picture == source->version()) {
    tile = kept->tile;
  } else if (source) {
    tile = sample_tiled(*source, view.width, view.height, view.scroll.x, view.scroll.y);
  }
  if (kept != nullptr) {
    kept->shown = view;
    kept->picture = source ? source->version() : core::ContentVersion{};
    kept->tile = tile;
    date(kept->last_used);
  }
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
  const SampleWindow at = sample_window(size, source.size(), view.camera);
  const std::optional<render::Color>& background = view.camera.background;
  ViewportSample* kept = nullptr;
  if (frame_ > 0) {
    const auto [found, made] = samples_.try_emplace(viewer.value);
    kept = &found->second;
    // Undated until it is painted; a failed paint leaves it to the sweep.
    if (made) sweep_due_ = true;
    if (!using_.empty()) note_use(SampleUse{viewer.value});
    const bool placed_alike = kept->size == size && kept->at == at && kept->background == background;
    if (kept->buffer && placed_alike && kept->source == source.version()) {
      date(kept->last_used);
      return kept->buffer;
    }
    // Let go first, so that the old sample can be painted over when nobody
    // else shows it any more.
    std::shared_ptr<render::Buffer> last = std::move(kept->buffer);
    // A game shown through a viewport changes in a few cells a frame: the
    // sample of its last picture, placed alike and held by nobody else, is
    // painted again where the picture's marks changed.
    const std::span<const std::uint64_t> marks = source.span_marks();
    if (last && placed_alike && kept->source_size == source.size() && !marks.empty() &&
        kept->source_marks.size() == marks.size()) {
      const bool spare = std::ranges::any_of(spares_, [&last](const Spare& s) { return s.buffer == last; });
      if (last.use_count() == (spare ? 2 : 1)) {
        repaint_viewport_sample(*last, source, kept->source_marks, at, background, sample_damage_, sample_rects_,
                                open_rects_);
        kept->source = source.version();
        kept->source_marks.assign(marks.begin(), marks.end());
        kept->buffer = last;
        date(kept->last_used);
        return last;
      }
    }
  }
  const std::shared_ptr<render::Buffer> sample = spare_buffer(size.width, size.height);
  if (!sample || !paint_viewport_sample(*sample, source, view.camera)) return nullptr;
  if (kept != nullptr) {
    kept->source = source.version();
    kept->source_size = source.size();
    const std::span<const std::uint64_t> marks = source.span_marks();
    kept->source_marks.assign(marks.begin(), marks.end());
    kept->size = size;
    kept->at = at;
    kept->background = background;
    kept->buffer = sample;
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

SampleWindow sample_window(core::Size2i size, core::Size2i source_size, const ViewportCamera& camera) {
  const std::int32_t sw = source_size.width;
  const std::int32_t sh = source_size.height;
  const std::int32_t vw = std::min(sw, size.width);
  const std::int32_t vh = std::min(sh, size.height);

  core::Vec2f point;
  if (camera.context_target) point = *camera.context_target;
  else if (camera.target.x < 0.0f || camera.target.y < 0.0f)
    point = {static_cast<float>(sw) * 0.5f, static_cast<float>(sh) * 0.5f};
  else point = camera.target;
  point.x += static_cast<float>(camera.offset.x);
  point.y += static_cast<float>(camera.offset.y);
  const std::int32_t left = window_start(point.x - static_cast<float>(vw) * 0.5f, sw - vw);
  const std::int32_t top = window_start(point.y - static_cast<float>(vh) * 0.5f, sh - vh);
  return {{{left, top}, {vw, vh}}, {(size.width - vw) / 2, (size.height - vh) / 2}};
}

bool paint_viewport_sample(render::Buffer& out, const render::Buffer& source, const ViewportCamera& camera) {
  if (source.width() <= 0 || source.height() <= 0) return false;
  const SampleWindow at = sample_window(out.size(), source.size(), camera);
  if (camera.background) out.fill(render::Cell::narrow(" ", std::nullopt, *camera.background, 0));
  out.blit_rect(source, at.window, at.dest, std::nullopt, std::nullopt);
  mark_sample_spans(out, source, at.window.origin, at.dest, at.window.size.width, camera.background);
  return true;
}

namespace {

// The part of a sample's marks every span of it folds: the window's columns
// and place, the sample's width and its ground.
std::uint64_t sample_marks_base(const render::Buffer& out, core::Vec2i window, core::Vec2i dest,
                                std::int32_t window_width, const std::optional<render::Color>& background) {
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
  return shape.finish();
}

// Folds the bytes of a cell into `h`: equal bytes are equal cells.
void fold_cell(core::FnvHasher& h, const render::Cell& cell) {
  std::array<std::uint64_t, sizeof(render::Cell) / sizeof(std::uint64_t)> words{};
  std::memcpy(words.data(), &cell, sizeof(render::Cell));
  for (const std::uint64_t word : words) h.write_u64(word);
}

// The marks of row y of a sample, into that row's marks.
void mark_sample_row(std::span<std::uint64_t> row, std::uint64_t base, const render::Buffer& source,
                     core::Vec2i window, core::Vec2i dest, std::int32_t window_width, std::int32_t window_height,
                     std::int32_t y) {
  const std::int32_t sy = y - dest.y + window.y;
  const bool shown = y >= dest.y && y < dest.y + window_height;
  for (std::size_t s = 0; s < row.size(); ++s) {
    const auto span_index = static_cast<std::int32_t>(s);
    core::FnvHasher span(base);
    span.write_i32(span_index);
    span.write_u8(shown ? 1 : 0);
    // The span's own columns by their marks. A column beside them reaches in
    // only through a wide pair, as the blit writes left to right: the one on
    // the left when it holds a wide glyph (whose right half lands in the
    // span), the one on the right when the span's last column does (a write
    // there may break the pair). Such a column is folded by its cell, so
    // that a change beside the span leaves this one's mark alone.
    const std::int32_t left = span_index * render::Buffer::kMarkSpan;
    const std::int32_t right = left + render::Buffer::kMarkSpan;
    const std::int32_t window_end = dest.x + window_width;
    const std::int32_t first = std::max(left, dest.x);
    const std::int32_t end = std::min(right, window_end);
    if (shown && first < end) {
      const std::span<const render::Cell> cells = source.row(sy);
      const auto at = [&](std::int32_t x) -> const render::Cell& {
        return cells[static_cast<std::size_t>(window.x + x - dest.x)];
      };
      fold_source_marks(span, source, sy, window.x + first - dest.x, window.x + end - dest.x);
      const bool wide_before = left - 1 >= dest.x && at(left - 1).glyph.is_wide();
      span.write_u8(wide_before ? 1 : 0);
      if (wide_before) fold_cell(span, at(left - 1));
      if (right < window_end && at(right - 1).glyph.is_wide()) fold_cell(span, at(right));
    }
    row[s] = span.finish();
  }
}

}  // namespace

void repaint_viewport_sample(render::Buffer& out, const render::Buffer& source, std::span<const std::uint64_t> before,
                             const SampleWindow& at, const std::optional<render::Color>& background,
                             std::vector<DamageSpan>& spans, std::vector<core::Rect2i>& rects,
                             std::vector<std::size_t>& open) {
  const std::span<const std::uint64_t> now = source.span_marks();
  const auto per_row = static_cast<std::size_t>(source.mark_spans());
  const core::Rect2i& window = at.window;
  const std::int32_t window_end = window.origin.x + window.size.width;
  // Sample columns are source columns moved by this much.
  const std::int32_t shift = at.dest.x - window.origin.x;
  spans.clear();
  if (window.size.width > 0) {
    const std::int32_t first_span = window.origin.x / render::Buffer::kMarkSpan;
    const std::int32_t last_span = (window_end - 1) / render::Buffer::kMarkSpan;
    for (std::int32_t sy = window.origin.y; sy < window.origin.y + window.size.height; ++sy) {
      const std::size_t row = static_cast<std::size_t>(sy) * per_row;
      for (std::int32_t s = first_span; s <= last_span; ++s) {
        if (before[row + static_cast<std::size_t>(s)] == now[row + static_cast<std::size_t>(s)]) continue;
        const std::int32_t first = std::max(s * render::Buffer::kMarkSpan, window.origin.x);
        const std::int32_t end = std::min((s + 1) * render::Buffer::kMarkSpan, window_end);
        spans.push_back({at.dest.y + sy - window.origin.y, first + shift, end + shift});
      }
    }
  }
  // Changed nowhere in the window: the sample shows the same cells, and its
  // marks, folded from the window's alone, stand.
  if (spans.empty()) return;

  // A write reaches the cell it shares a wide pair with: the spans grow
  // until no pair of the source's window crosses their edges, as they do
  // over the layers of a kept surface. Cells outside them show unchanged
  // source cells, so they hold what a fresh sample holds there.
  const ResolvedLayer layer{core::NodeId{}, SharedBuffer(SharedBuffer(), &source), window, at.dest, {}, {},
                            std::nullopt};
  settle_damage(spans, std::span(&layer, 1), out.size(), false);
  damage_rects(spans, rects, open);

  // The marks of the rows left alone stay; read before any write drops them.
  thread_local std::vector<std::uint64_t> marks;
  const std::span<const std::uint64_t> kept_marks = out.span_marks();
  marks.assign(kept_marks.begin(), kept_marks.end());

  const std::optional<render::Cell> ground =
      background ? std::optional(render::Cell::narrow(" ", std::nullopt, *background, 0)) : std::nullopt;
  for (const core::Rect2i& area : rects) {
    out.clear_rect(area);
    if (ground) out.fill_rect(area, *ground);
    // The part of the area the window covers.
    const std::int32_t x0 = std::max(area.origin.x, at.dest.x);
    const std::int32_t x1 = std::min(area.origin.x + area.size.width, at.dest.x + window.size.width);
    const std::int32_t y0 = std::max(area.origin.y, at.dest.y);
    const std::int32_t y1 = std::min(area.origin.y + area.size.height, at.dest.y + window.size.height);
    if (x0 >= x1 || y0 >= y1) continue;
    out.blit_rect(source, {{x0 - shift, window.origin.y + y0 - at.dest.y}, {x1 - x0, y1 - y0}}, {x0, y0},
                  std::nullopt, std::nullopt);
  }

  const auto out_per_row = static_cast<std::size_t>(out.mark_spans());
  if (marks.size() != out_per_row * static_cast<std::size_t>(out.height())) {
    // Unmarked before (it never is once its source had marks): mark it whole.
    mark_sample_spans(out, source, window.origin, at.dest, window.size.width, background);
    return;
  }
  const std::uint64_t base = sample_marks_base(out, window.origin, at.dest, window.size.width, background);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i > 0 && spans[i].row == spans[i - 1].row) continue;
    const auto y = spans[i].row;
    mark_sample_row(std::span(marks).subspan(static_cast<std::size_t>(y) * out_per_row, out_per_row), base, source,
                    window.origin, at.dest, window.size.width, window.size.height, y);
  }
  out.set_span_marks(marks);
}

void mark_sample_spans(render::Buffer& out, const render::Buffer& source, core::Vec2i window, core::Vec2i dest,
                       std::int32_t window_width, const std::optional<render::Color>& background) {
  if (source.span_marks().empty()) return;
  // A sampled span is a function of the source columns it shows (and the
  // ones beside them, which may put half a wide glyph in it), the window's
  // columns and place, the sample's width and its ground; a row outside the
  // window of the width and ground alone.
  const std::uint64_t base = sample_marks_base(out, window, dest, window_width, background);
  const auto per_row = static_cast<std::size_t>(out.mark_spans());
  thread_local std::vector<std::uint64_t> marks;
  marks.resize(static_cast<std::size_t>(out.height()) * per_row);
  const std::int32_t window_height = std::min(source.height(), out.height());
  for (std::int32_t y = 0; y < out.height(); ++y) {
    mark_sample_row(std::span(marks).subspan(static_cast<std::size_t>(y) * per_row, per_row), base, source, window,
                    dest, window_width, window_height, y);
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
