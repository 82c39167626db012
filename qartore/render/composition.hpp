// Paints an ordered list of layers onto one target buffer, cell by cell: each
// layer's window is cut out of its picture, clipped, depth-tested against the
// target and blended through the layer's material. Wide glyphs are painted
// whole or not at all. Cells that opaque cells of layers above will cover
// whole are not painted at all, where that cannot change the result. The
// renderer composes every surface through it.
//   CompositionLayer, CompositionStats   one layer; what a resolve did
//   Composition                          push layers, then resolve once
//   black_buffer                         a blank frame of spaces on black
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/material.hpp"

namespace qartore::render {

struct CompositionLayer {
  core::Rect2i src;  // the window of `buffer` to paint, in its cells
  core::Vec2i dest;  // where the window's first cell lands on the target
  // The layer's picture; not owned, it must outlive the composition.
  std::reference_wrapper<const Buffer> buffer;
  core::Depth depth;  // added to every cell's own depth before the depth test
  Material material;
  std::optional<core::Rect2i> clip;  // in target cells; none paints unclipped
};

struct CompositionStats {
  std::uint64_t backdrop_clones = 0;  // one per Distort layer
  // Window cells of every layer, painted or not, but for those left
  // unpainted because opaque layers above cover them.
  std::uint64_t cells_visited = 0;
  std::uint64_t cells_written = 0;    // cells that passed every test and were shaded
  friend constexpr bool operator==(const CompositionStats&, const CompositionStats&) = default;
};

struct LayerPlace;  // where one layer's window lands, worked out per resolve

class Composition {
 public:
  void push(CompositionLayer layer) {
    layers_.push_back(std::move(layer));
    windows_.clear();
  }
  // No layers and no backdrop, the storage kept for the next composition.
  void clear() {
    layers_.clear();
    windows_.clear();
    backdrop_.reset();
  }

  // Paints the layers in push order over whatever `target` holds.
  CompositionStats resolve_with_stats(Buffer& target) {
    constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min() / 4;
    constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max() / 4;
    return resolve_bounds(target, lo, hi, lo, hi);
  }
  void resolve(Buffer& target) { (void)resolve_with_stats(target); }
  // The same for the target cells inside `area` only: a row's cells depend
  // on nothing outside it, and a column's on its neighbours only through
  // wide pairs, so painting an area that no wide pair of any layer crosses
  // gives exactly what painting everything gives there. A wide glyph that
  // would reach past the area's right edge is not painted. Not for
  // compositions with Distort layers unless the area is the whole target:
  // their backdrop reads other cells.
  CompositionStats resolve_area_with_stats(Buffer& target, const core::Rect2i& area);
  // Whether any layer blends with the backdrop (reads other cells).
  bool distorts() const;
  // Whether cells that opaque layers above cover are left unpainted (on by
  // default). The picture is the same either way; only the work and the
  // counts differ, so switching it off serves to check the cut.
  void set_occlusion(bool on) { occlusion_ = on; }
  // Whether the common cells (a Normal glyph over cells without a wide pair,
  // a colour material's colours) are painted straight into the target rather
  // than through a shaded write (on by default). The picture and the
  // revision are the same either way; switching it off serves to check them.
  void set_fast_paths(bool on) { fast_paths_ = on; }

  std::span<const CompositionLayer> layers() const { return layers_; }
  // The copy of the target taken for the last Distort layer, if any.
  const std::optional<Buffer>& backdrop() const { return backdrop_; }

 private:
  // Target columns x0 ... x1 − 1 of rows y0 ... y1 − 1, which need not lie
  // on the target: window cells off it count as visited.
  CompositionStats resolve_bounds(Buffer& target, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1);
  // Paints the window cells of source row `sy`, columns from ... to − 1, of
  // one layer (placed as `place` describes) onto the target.
  void paint_row(const CompositionLayer& layer, const LayerPlace& place, Buffer& target, const Buffer* backdrop,
                 std::int64_t sy, std::int64_t from, std::int64_t to, std::int64_t ax1, CompositionStats& stats) const;
  // The same through the shaded write of every cell.
  static void paint_row_shaded(const CompositionLayer& layer, const LayerPlace& place, Buffer& target,
                               const Buffer* backdrop, std::int64_t sy, std::int64_t from, std::int64_t to,
                               std::int64_t ax1, CompositionStats& stats);
  // The same for a layer of any kind but Distort, depth mode `Mode`.
  template <DepthMode Mode>
  static void paint_row_direct(const CompositionLayer& layer, const LayerPlace& place, Buffer& target,
                               std::int64_t sy, std::int64_t from, std::int64_t to, std::int64_t ax1,
                               CompositionStats& stats);

  // Where each layer's window lies, whatever the area: worked out at the
  // first resolve after the layers changed, so that a surface repainted in
  // many areas places its layers once.
  struct LayerWindow {
    std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;    // the window's cells in the picture
    std::int64_t row_shift = 0, column_shift = 0;  // target position = picture position + shift
    std::int64_t tx0 = 0, tx1 = 0, ty0 = 0, ty1 = 0;  // the window's cells on the target
    core::Rect2i footprint;                        // where the whole window lands, before clipping
    bool empty = true;
  };
  const std::vector<LayerWindow>& windows();

  std::vector<CompositionLayer> layers_;
  std::vector<LayerWindow> windows_;  // empty until worked out
  std::size_t first_painted_whole_ = 0;  // past the last Distort layer, with windows_
  std::optional<Buffer> backdrop_;
  bool occlusion_ = true;
  bool fast_paths_ = true;
};

// A buffer of at least 1 by 1 whose cells are spaces on black.
Buffer black_buffer(std::int32_t width, std::int32_t height);

}  // namespace qartore::render
