#include "qartore/render/composition.hpp"

#include <algorithm>

#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"

namespace qartore::render {
namespace {

// Positions are worked out in 64 bits: a destination far off the target must
// be skipped, not wrapped back onto it.
bool inside(std::int64_t v, std::int64_t lo, std::int64_t extent) { return v >= lo && v < lo + extent; }

bool clip_allows(const core::Rect2i& clip, std::int64_t tx, std::int64_t ty, bool wide) {
  if (clip.size.width <= 0 || clip.size.height <= 0) return false;
  if (!inside(tx, clip.origin.x, clip.size.width) || !inside(ty, clip.origin.y, clip.size.height)) return false;
  return !wide || tx + 1 < std::int64_t{clip.origin.x} + clip.size.width;
}

}  // namespace

bool Composition::distorts() const {
  return std::ranges::any_of(layers_, [](const CompositionLayer& l) { return l.material.kind == MaterialKind::Distort; });
}

CompositionStats Composition::resolve_area_with_stats(Buffer& target, const core::Rect2i& area) {
  return resolve_bounds(target, area.origin.x, std::int64_t{area.origin.x} + area.size.width, area.origin.y,
                        std::int64_t{area.origin.y} + area.size.height);
}

CompositionStats Composition::resolve_bounds(Buffer& target, std::int64_t ax0, std::int64_t ax1, std::int64_t ay0,
                                             std::int64_t ay1) {
  CompositionStats stats;
  const std::int64_t target_w = target.width();
  const std::int64_t target_h = target.height();
  if (ax1 <= ax0 || ay1 <= ay0) return stats;
  for (const CompositionLayer& layer : layers_) {
    const Buffer& picture = layer.buffer.get();
    const bool distort = layer.material.kind == MaterialKind::Distort;
    const bool normal = layer.material.kind == MaterialKind::Normal;
    if (distort) {
      backdrop_ = target;  // a copy: fresh identity, revision 0
      ++stats.backdrop_clones;
    }
    const Buffer* backdrop = distort ? &*backdrop_ : nullptr;

    const std::int64_t x0 = std::max<std::int64_t>(layer.src.origin.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(layer.src.origin.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{layer.src.origin.x} + layer.src.size.width, picture.width());
    const std::int64_t y1 =
        std::min<std::int64_t>(std::int64_t{layer.src.origin.y} + layer.src.size.height, picture.height());
    if (x1 <= x0 || y1 <= y0) continue;
    // The window's rows and columns that land in the area.
    const std::int64_t row_shift = std::int64_t{layer.dest.y} - y0;
    const std::int64_t band_y0 = std::max<std::int64_t>(y0, ay0 - row_shift);
    const std::int64_t band_y1 = std::min<std::int64_t>(y1, ay1 - row_shift);
    const std::int64_t column_shift = std::int64_t{layer.dest.x} - x0;
    const std::int64_t band_x0 = std::max<std::int64_t>(x0, ax0 - column_shift);
    const std::int64_t band_x1 = std::min<std::int64_t>(x1, ax1 - column_shift);
    if (band_y1 <= band_y0 || band_x1 <= band_x0) continue;
    stats.cells_visited += static_cast<std::uint64_t>((band_x1 - band_x0) * (band_y1 - band_y0));

    const core::Rect2i footprint{layer.dest, {static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)}};
    const DepthMode mode = layer.material.depth_mode;
    for (std::int64_t sy = band_y0; sy < band_y1; ++sy) {
      const std::span<const Cell> row = picture.row(static_cast<std::int32_t>(sy));
      const std::int64_t ty = std::int64_t{layer.dest.y} + (sy - y0);
      for (std::int64_t sx = band_x0; sx < band_x1; ++sx) {
        const Cell& cell = row[static_cast<std::size_t>(sx)];
        if (cell.glyph.is_continuation()) continue;
        const bool wide = cell.glyph.is_wide();
        if (wide && sx + 1 >= x1) continue;
        const std::int64_t tx = std::int64_t{layer.dest.x} + (sx - x0);
        if (layer.clip && !clip_allows(*layer.clip, tx, ty, wide)) continue;
        if (!inside(tx, 0, target_w) || !inside(ty, 0, target_h)) continue;
        if (wide && (tx + 1 >= target_w || tx + 1 >= ax1)) continue;

        const auto x = static_cast<std::int32_t>(tx);
        const auto y = static_cast<std::int32_t>(ty);
        const std::int32_t d = core::wrapping_add(cell.depth, layer.depth.value);
        const Cell* under = target.get(x, y);
        if (!depth_test(mode, d, under->depth)) continue;
        if (wide && !depth_test(mode, d, target.get(x + 1, y)->depth)) continue;

        if (normal && target.paint_normal(x, y, cell, layer.material.write_depth, d)) {
          ++stats.cells_written;
          continue;
        }
        CellWrite write = layer.material.shade(ShadeContext{cell, *under, x, y, backdrop, footprint, d});
        ++stats.cells_written;
        (void)target.apply_write(x, y, std::move(write));
      }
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
