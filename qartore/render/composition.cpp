#include "qartore/render/composition.hpp"

#include <algorithm>

#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"

namespace qartore::render {
namespace {

// Positions are worked out in 64 bits: a destination far off the target must
// be skipped, not wrapped back onto it.
bool inside(std::int64_t v, std::int64_t lo, std::int64_t extent) { return v >= lo && v < lo + extent; }

}  // namespace

bool Composition::distorts() const {
  return std::ranges::any_of(layers_, [](const CompositionLayer& l) { return l.material.kind == MaterialKind::Distort; });
}

CompositionStats Composition::resolve_area_with_stats(Buffer& target, const core::Rect2i& area) {
  return resolve_bounds(target, area.origin.x, std::int64_t{area.origin.x} + area.size.width, area.origin.y,
                        std::int64_t{area.origin.y} + area.size.height);
}

// The window of a layer's picture and the part of it that lands in the area.
struct LayerPlace {
  std::size_t layer = 0;  // its place in the composition's layers
  std::int64_t x1 = 0;  // the window's end column in the picture
  std::int64_t band_x0 = 0, band_x1 = 0, band_y0 = 0, band_y1 = 0;
  std::int64_t row_shift = 0, column_shift = 0;  // target position = picture position + shift
  core::Rect2i footprint;                         // where the whole window lands, before clipping
  bool empty = true;
};

namespace {

// Calls visit(tx, cell, wide) for every cell of picture row sy, columns
// from ... to − 1, that the layer paints if its depth test lets it: no
// continuation, no wide glyph cut by the window, and inside the clip, the
// target and the area (a wide glyph whole).
template <typename Visit>
void for_each_painted(const CompositionLayer& layer, const LayerPlace& p, const Buffer& target, std::int64_t sy,
                      std::int64_t from, std::int64_t to, std::int64_t ax1, Visit&& visit) {
  const std::int64_t ty = sy + p.row_shift;
  if (!inside(ty, 0, target.height())) return;
  // The target columns a narrow glyph may land on; a wide one's right half
  // must also stay left of the area's end.
  std::int64_t lo = 0;
  std::int64_t hi = target.width();
  if (layer.clip) {
    const core::Rect2i& clip = *layer.clip;
    if (clip.size.width <= 0 || clip.size.height <= 0 || !inside(ty, clip.origin.y, clip.size.height)) return;
    lo = std::max<std::int64_t>(lo, clip.origin.x);
    hi = std::min<std::int64_t>(hi, std::int64_t{clip.origin.x} + clip.size.width);
  }
  const std::int64_t wide_end = std::min(hi, ax1);
  from = std::max(from, lo - p.column_shift);
  to = std::min(to, hi - p.column_shift);
  if (to <= from) return;
  const std::span<const Cell> row = layer.buffer.get().row(static_cast<std::int32_t>(sy));
  for (std::int64_t sx = from; sx < to; ++sx) {
    const Cell& cell = row[static_cast<std::size_t>(sx)];
    if (cell.glyph.is_continuation()) continue;
    const bool wide = cell.glyph.is_wide();
    const std::int64_t tx = sx + p.column_shift;
    if (wide && (sx + 1 >= p.x1 || tx + 1 >= wide_end)) continue;
    visit(tx, cell, wide);
  }
}

// Occlusion, worked out one target row at a time from the top layer down.
// A layer cell is a seal when it replaces every part of the cells it lands on
// whatever they held: a Normal material that always passes its depth test
// and records depth, and a glyph with both colours (a wide glyph seals both
// halves). A lower layer's cell is left unpainted when seals of layers above
// it cover its cells and their neighbours on both sides, since painting a
// glyph may clear the glyph of a wide pair's other half next to it.
//
// Cells a layer between it and the seals still reads must stay exactly as a
// full painting leaves them: a depth-tested cell's outcome (and with it the
// neighbours its glyph clears) depends on the depth beneath, and the right
// half of a wide glyph copies whatever its left half keeps. Those cells are
// reserved for the layers below: none of them may be left unpainted there.
// A Distort layer reads every cell beneath it, so only layers above the
// last Distort layer take part.
struct RowOcclusion {
  static constexpr std::uint8_t sealed = 1;
  static constexpr std::uint8_t reserved = 2;
  static constexpr std::int64_t pad = 2;  // spare columns on either side, never sealed
  struct Run {
    std::int64_t first, end;  // target columns
  };
  // The target columns that lower layers reach, rows and columns.
  struct Reach {
    std::int64_t y0 = INT64_MAX, y1 = INT64_MIN, x0 = INT64_MAX, x1 = INT64_MIN;
  };

  std::int64_t x0 = 0;              // the area's first target column
  std::vector<std::uint8_t> state;  // sealed and reserved bits by column, from x0 − pad
  std::int64_t sealed_from = 0, sealed_end = 0;
  std::vector<Run> new_seals;
  std::vector<std::int64_t> new_reserved;
  std::vector<Run> runs;  // unpainted cells, by layer
  std::vector<std::pair<std::size_t, std::size_t>> layer_runs;
  std::vector<Reach> below;  // what the layers under each layer reach

  std::uint8_t* at(std::int64_t tx) { return &state[static_cast<std::size_t>(tx - x0 + pad)]; }

  // `places`: the layers that reach the area, bottom first.
  void start(std::span<const LayerPlace> places, std::int64_t from, std::int64_t end) {
    x0 = from;
    state.assign(static_cast<std::size_t>(end - from + 2 * pad), 0);
    below.assign(places.size(), Reach{});
    Reach reach;
    for (std::size_t i = 0; i < places.size(); ++i) {
      below[i] = reach;
      const LayerPlace& p = places[i];
      reach.y0 = std::min(reach.y0, p.band_y0 + p.row_shift);
      reach.y1 = std::max(reach.y1, p.band_y1 + p.row_shift);
      reach.x0 = std::min(reach.x0, p.band_x0 + p.column_shift);
      reach.x1 = std::max(reach.x1, p.band_x1 + p.column_shift);
    }
  }

  void skip(std::size_t layer_first, std::int64_t first, std::int64_t end) {
    if (runs.size() > layer_first && runs.back().end == first) {
      runs.back().end = end;
    } else {
      runs.push_back({first, end});
    }
  }

  // Finds, for target row ty, what each of `places` leaves unpainted.
  void plan_row(std::span<const CompositionLayer> layers, std::span<const LayerPlace> places, const Buffer& target,
                std::int64_t ty, std::int64_t ax1) {
    std::ranges::fill(state, std::uint8_t{0});
    sealed_from = INT64_MAX;
    sealed_end = INT64_MIN;
    runs.clear();
    layer_runs.assign(places.size(), {0, 0});
    for (std::size_t i = places.size(); i-- > 0;) {
      const LayerPlace& p = places[i];
      const std::int64_t sy = ty - p.row_shift;
      const std::size_t layer_first = runs.size();
      layer_runs[i] = {layer_first, layer_first};
      if (sy < p.band_y0 || sy >= p.band_y1) continue;
      const CompositionLayer& layer = layers[p.layer];
      const Material& m = layer.material;
      const bool can_seal = m.kind == MaterialKind::Normal && m.depth_mode == DepthMode::Always && m.write_depth;
      const bool tested = m.depth_mode != DepthMode::Always;
      // Seals count only over a lower layer; leaving out and reserving only
      // where something above is sealed.
      const Reach& under = below[i];
      const bool seals = can_seal && ty >= under.y0 && ty < under.y1 && under.x0 < under.x1;
      std::int64_t lo = INT64_MAX / 4;
      std::int64_t hi = INT64_MIN / 4;
      if (sealed_from < sealed_end) {
        lo = sealed_from - 1;
        hi = sealed_end;
      }
      if (seals) {
        lo = std::min(lo, under.x0);
        hi = std::max(hi, under.x1);
      }
      if (hi <= lo) continue;
      const std::int64_t from = std::max(p.band_x0, lo - p.column_shift);
      const std::int64_t to = std::min(p.band_x1, hi - p.column_shift);
      if (to <= from) continue;
      for_each_painted(layer, p, target, sy, from, to, ax1, [&](std::int64_t tx, const Cell& cell, bool wide) {
        const std::uint8_t* s = at(tx);
        if (s[-1] == sealed && s[0] == sealed && s[1] == sealed && (!wide || s[2] == sealed)) {
          skip(layer_first, tx, wide ? tx + 2 : tx + 1);
          return;
        }
        const bool whole = can_seal && cell.glyph.has_text() && cell.fg && cell.bg;
        if (tested) {
          new_reserved.push_back(tx);
          if (wide) new_reserved.push_back(tx + 1);
        } else if (wide && !whole && s[1] != sealed) {
          new_reserved.push_back(tx);
        }
        if (seals && whole) {
          const std::int64_t end = wide ? tx + 2 : tx + 1;
          if (!new_seals.empty() && new_seals.back().end == tx) {
            new_seals.back().end = end;
          } else {
            new_seals.push_back({tx, end});
          }
        }
      });
      layer_runs[i].second = runs.size();
      for (const Run& r : new_seals) {
        // A seal ends any reservation beneath it: whatever lower layers
        // leave there, the seal paints over before the reserving layer reads.
        std::fill(at(r.first), at(r.end), sealed);
        sealed_from = std::min(sealed_from, r.first);
        sealed_end = std::max(sealed_end, r.end);
      }
      for (const std::int64_t x : new_reserved) *at(x) |= reserved;
      new_seals.clear();
      new_reserved.clear();
    }
  }
};

thread_local RowOcclusion row_occlusion;

}  // namespace

void Composition::paint_row(const CompositionLayer& layer, const LayerPlace& p, Buffer& target, const Buffer* backdrop,
                            std::int64_t sy, std::int64_t from, std::int64_t to, std::int64_t ax1,
                            CompositionStats& stats) const {
  if (!fast_paths_ || layer.material.kind == MaterialKind::Distort) {
    paint_row_shaded(layer, p, target, backdrop, sy, from, to, ax1, stats);
    return;
  }
  switch (layer.material.depth_mode) {
    case DepthMode::Always: return paint_row_direct<DepthMode::Always>(layer, p, target, sy, from, to, ax1, stats);
    case DepthMode::LessOrEqual:
      return paint_row_direct<DepthMode::LessOrEqual>(layer, p, target, sy, from, to, ax1, stats);
    case DepthMode::Equal: return paint_row_direct<DepthMode::Equal>(layer, p, target, sy, from, to, ax1, stats);
    case DepthMode::GreaterOrEqual:
      return paint_row_direct<DepthMode::GreaterOrEqual>(layer, p, target, sy, from, to, ax1, stats);
  }
}

void Composition::paint_row_shaded(const CompositionLayer& layer, const LayerPlace& p, Buffer& target,
                                   const Buffer* backdrop, std::int64_t sy, std::int64_t from, std::int64_t to,
                                   std::int64_t ax1, CompositionStats& stats) {
  const DepthMode mode = layer.material.depth_mode;
  for_each_painted(layer, p, target, sy, from, to, ax1, [&](std::int64_t tx, const Cell& cell, bool wide) {
    const auto x = static_cast<std::int32_t>(tx);
    const auto y = static_cast<std::int32_t>(sy + p.row_shift);
    const std::int32_t d = core::wrapping_add(cell.depth, layer.depth.value);
    const Cell* under = target.get(x, y);
    if (!depth_test(mode, d, under->depth)) return;
    if (wide && !depth_test(mode, d, target.get(x + 1, y)->depth)) return;
    CellWrite write = layer.material.shade(ShadeContext{cell, *under, x, y, backdrop, p.footprint, d});
    ++stats.cells_written;
    (void)target.apply_write(x, y, std::move(write));
  });
}

namespace {

// What Buffer::apply of a Normal material's shaded write does where it comes
// down to plain copies: a layer cell with content over cells that are no
// half of a wide pair. Each returns the accesses for writing it counts
// (what the revision grows by).
bool one_column(const Glyph& g) { return !g.is_wide() && !g.is_continuation(); }

// A narrow glyph, or colours alone: one access to clear the old glyph when a
// glyph is placed, one for the channels.
[[gnu::always_inline]] inline std::uint64_t paint_narrow(Cell& cell, const Cell& layer, bool write_depth,
                                                         std::int32_t depth) {
  if (layer.fg) cell.fg = layer.fg;
  if (layer.bg) cell.bg = layer.bg;
  cell.modifier = layer.modifier;
  if (write_depth) cell.depth = depth;
  if (!layer.glyph.has_text()) return 1;
  cell.glyph = layer.glyph;
  return 2;
}

// A wide glyph over two such cells: both glyphs cleared, the channels
// written, the right half made the left one's copy. Out of line: wide
// glyphs are few, and the row walk stays small without them.
[[gnu::noinline]] std::uint64_t paint_wide(Cell& cell, Cell& right, const Cell& layer, bool write_depth,
                                           std::int32_t depth) {
  cell.glyph = layer.glyph;
  if (layer.fg) cell.fg = layer.fg;
  if (layer.bg) cell.bg = layer.bg;
  cell.modifier = layer.modifier;
  if (write_depth) cell.depth = depth;
  right.glyph = Glyph::continuation();
  right.fg = cell.fg;
  right.bg = cell.bg;
  right.depth = cell.depth;
  right.modifier = cell.modifier;
  return 4;
}

// What Buffer::apply of a colour material's shaded write does: the colours
// of the one cell it lands on, whatever its glyph.
template <MaterialKind kind>
void paint_colours(Cell& cell, const Cell& layer, bool write_depth, std::int32_t depth) {
  const auto [fg, bg] = colour_writes<kind>(layer, cell);
  fg.apply_to(cell.fg);
  bg.apply_to(cell.bg);
  if (write_depth && (!fg.is_keep() || !bg.is_keep())) cell.depth = depth;
}

}  // namespace

template <DepthMode Mode>
void Composition::paint_row_direct(const CompositionLayer& layer, const LayerPlace& p, Buffer& target,
                                   std::int64_t sy, std::int64_t from, std::int64_t to, std::int64_t ax1,
                                   CompositionStats& stats) {
  const std::int64_t ty = sy + p.row_shift;
  if (!inside(ty, 0, target.height())) return;
  Cell* const row = target.row_mut_raw(static_cast<std::int32_t>(ty));
  const std::int32_t shift = layer.depth.value;
  const bool write_depth = layer.material.write_depth;
  std::uint64_t written = 0;
  std::uint64_t accesses = 0;
  // Whether the cell's depth test passes, over both halves of a wide one.
  const auto passes = [&](std::int64_t tx, bool wide, std::int32_t d) {
    if constexpr (Mode == DepthMode::Always) {
      return true;
    } else {
      return depth_test(Mode, d, row[tx].depth) && (!wide || depth_test(Mode, d, row[tx + 1].depth));
    }
  };
  // The cell visits are forced inline: called through the row walk, they
  // were left as calls, and a call costs as much as the cell's work.
  const auto colours = [&]<MaterialKind kind>() {
    for_each_painted(layer, p, target, sy, from, to, ax1,
                     [&](std::int64_t tx, const Cell& cell, bool wide) __attribute__((always_inline)) {
      const std::int32_t d = core::wrapping_add(cell.depth, shift);
      if (!passes(tx, wide, d)) return;
      ++written;
      ++accesses;
      paint_colours<kind>(row[tx], cell, write_depth, d);
    });
  };
  switch (layer.material.kind) {
    case MaterialKind::Normal:
      for_each_painted(layer, p, target, sy, from, to, ax1,
                       [&](std::int64_t tx, const Cell& cell, bool wide) __attribute__((always_inline)) {
        const std::int32_t d = core::wrapping_add(cell.depth, shift);
        if (!passes(tx, wide, d)) return;
        ++written;
        if (!cell.has_content()) {
          ++accesses;  // a write that keeps everything
          return;
        }
        Cell& under = row[tx];
        if (one_column(under.glyph)) {
          if (!wide) {
            accesses += paint_narrow(under, cell, write_depth, d);
            return;
          }
          if (one_column(row[tx + 1].glyph)) {
            accesses += paint_wide(under, row[tx + 1], cell, write_depth, d);
            return;
          }
        }
        const auto x = static_cast<std::int32_t>(tx);
        const auto y = static_cast<std::int32_t>(ty);
        (void)target.apply_write(x, y, layer.material.shade(ShadeContext{cell, row[tx], x, y, nullptr, p.footprint, d}));
      });
      break;
    case MaterialKind::Desaturate: colours.template operator()<MaterialKind::Desaturate>(); break;
    case MaterialKind::Brightness: colours.template operator()<MaterialKind::Brightness>(); break;
    case MaterialKind::Invert: colours.template operator()<MaterialKind::Invert>(); break;
    case MaterialKind::Distort: core::fatal("a Distort layer reads its backdrop");
  }
  stats.cells_written += written;
  target.version_.revision += accesses;
}

const std::vector<Composition::LayerWindow>& Composition::windows() {
  if (windows_.size() == layers_.size() && !layers_.empty()) return windows_;
  windows_.clear();
  first_painted_whole_ = 0;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    const CompositionLayer& layer = layers_[i];
    // Layers up to the last Distort one paint whole, one after the other: a
    // Distort layer reads the frame beneath it away from its own cells.
    if (layer.material.kind == MaterialKind::Distort) first_painted_whole_ = i + 1;
    const Buffer& picture = layer.buffer.get();
    LayerWindow& w = windows_.emplace_back();
    w.x0 = std::max<std::int64_t>(layer.src.origin.x, 0);
    w.y0 = std::max<std::int64_t>(layer.src.origin.y, 0);
    w.x1 = std::min<std::int64_t>(std::int64_t{layer.src.origin.x} + layer.src.size.width, picture.width());
    w.y1 = std::min<std::int64_t>(std::int64_t{layer.src.origin.y} + layer.src.size.height, picture.height());
    if (w.x1 <= w.x0 || w.y1 <= w.y0) continue;
    w.empty = false;
    w.footprint = {layer.dest, {static_cast<std::int32_t>(w.x1 - w.x0), static_cast<std::int32_t>(w.y1 - w.y0)}};
    w.row_shift = std::int64_t{layer.dest.y} - w.y0;
    w.column_shift = std::int64_t{layer.dest.x} - w.x0;
    w.tx0 = w.x0 + w.column_shift;
    w.tx1 = w.x1 + w.column_shift;
    w.ty0 = w.y0 + w.row_shift;
    w.ty1 = w.y1 + w.row_shift;
  }
  return windows_;
}

CompositionStats Composition::resolve_bounds(Buffer& target, std::int64_t ax0, std::int64_t ax1, std::int64_t ay0,
                                             std::int64_t ay1) {
  CompositionStats stats;
  if (ax1 <= ax0 || ay1 <= ay0) return stats;
  const std::vector<LayerWindow>& placed = windows();
  const std::size_t first = first_painted_whole_;
  // Only the layers whose windows reach the area are placed and walked: a
  // surface repainted in a few small areas has hundreds of layers, most of
  // them elsewhere. Distort layers stay whatever they reach, since each
  // takes its backdrop copy.
  thread_local std::vector<LayerPlace> places;
  places.clear();
  std::size_t occluding_from = 0;  // the first place of a layer at or past `first`
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const LayerWindow& w = placed[i];
    const bool distort = layers_[i].material.kind == MaterialKind::Distort;
    const bool reaches = !w.empty && w.ty0 < ay1 && w.ty1 > ay0 && w.tx0 < ax1 && w.tx1 > ax0;
    if (!reaches && !distort) continue;
    if (i < first) occluding_from = places.size() + 1;
    LayerPlace& p = places.emplace_back();
    p.layer = i;
    if (!reaches) continue;
    p.x1 = w.x1;
    p.footprint = w.footprint;
    // The window's rows and columns that land in the area.
    p.row_shift = w.row_shift;
    p.band_y0 = std::max<std::int64_t>(w.y0, ay0 - p.row_shift);
    p.band_y1 = std::min<std::int64_t>(w.y1, ay1 - p.row_shift);
    p.column_shift = w.column_shift;
    p.band_x0 = std::max<std::int64_t>(w.x0, ax0 - p.column_shift);
    p.band_x1 = std::min<std::int64_t>(p.x1, ax1 - p.column_shift);
    p.empty = false;
    stats.cells_visited += static_cast<std::uint64_t>((p.band_x1 - p.band_x0) * (p.band_y1 - p.band_y0));
  }
  // The rest leave out what is covered when some layer of theirs can seal
  // cells over another of theirs beneath it.
  bool occludes = false;
  if (occlusion_) {
    for (std::size_t k = occluding_from; k < places.size() && !occludes; ++k) {
      const LayerPlace& p = places[k];
      if (p.layer < first + 1) continue;
      const Material& m = layers_[p.layer].material;
      occludes = !p.empty && m.kind == MaterialKind::Normal && m.depth_mode == DepthMode::Always && m.write_depth;
    }
  }
  const std::size_t whole = occludes ? occluding_from : places.size();
  for (std::size_t k = 0; k < whole; ++k) {
    const LayerPlace& p = places[k];
    const CompositionLayer& layer = layers_[p.layer];
    const bool distort = layer.material.kind == MaterialKind::Distort;
    if (distort) {
      backdrop_ = target;  // a copy: fresh identity, revision 0
      ++stats.backdrop_clones;
    }
    if (p.empty) continue;
    for (std::int64_t sy = p.band_y0; sy < p.band_y1; ++sy) {
      paint_row(layer, p, target, distort ? &*backdrop_ : nullptr, sy, p.band_x0, p.band_x1, ax1, stats);
    }
  }
  if (!occludes) return stats;

  // The rest row by row: a cell depends on nothing outside its row.
  const std::int64_t x0 = std::max<std::int64_t>(ax0, 0);
  const std::int64_t x1 = std::min<std::int64_t>(ax1, target.width());
  const std::int64_t y0 = std::max<std::int64_t>(ay0, 0);
  const std::int64_t y1 = std::min<std::int64_t>(ay1, target.height());
  if (x1 <= x0) return stats;
  const std::span<const LayerPlace> upper = std::span<const LayerPlace>(places).subspan(occluding_from);
  RowOcclusion& plan = row_occlusion;
  plan.start(upper, x0, x1);
  for (std::int64_t ty = y0; ty < y1; ++ty) {
    plan.plan_row(layers_, upper, target, ty, ax1);
    for (std::size_t k = 0; k < upper.size(); ++k) {
      const LayerPlace& p = upper[k];
      const std::int64_t sy = ty - p.row_shift;
      if (sy < p.band_y0 || sy >= p.band_y1) continue;
      const CompositionLayer& layer = layers_[p.layer];
      std::int64_t from = p.band_x0;
      for (std::size_t r = plan.layer_runs[k].first; r < plan.layer_runs[k].second; ++r) {
        const RowOcclusion::Run& run = plan.runs[r];
        paint_row(layer, p, target, nullptr, sy, from, run.first - p.column_shift, ax1, stats);
        from = run.end - p.column_shift;
        stats.cells_visited -= static_cast<std::uint64_t>(run.end - run.first);
      }
      paint_row(layer, p, target, nullptr, sy, from, p.band_x1, ax1, stats);
    }
  }
  return stats;
}

Buffer black_buffer(std::int32_t width, std::int32_t height) {
  auto made = Buffer::make(std::max(width, 1), std::max(height, 1));
  if (!made) core::fatal("sanitized size is valid");
  made->fill(Cell::narrow(" ", std::nullopt, Color{0, 0, 0}, 0));
  return std::move(*made);
}

}  // namespace qartore::render
