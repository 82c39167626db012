/*
 * Fills a disc by visiting the pixels of its bounding box and testing each centre against the
 * radius.
 */
#include "qartore/render/raster_disc.hpp"

#include "qartore/render/raster_window.hpp"

namespace qartore::render {

void rasterize_disc(PixelGrid& grid, float centre_x, float centre_y, float radius, float scale, Color color) {
  // Written so that NaN settings draw nothing too.
  if (!(radius > 0.0f) || !(scale > 0.0f)) return;
  const PixelWindow window =
      window_from_scaled(grid, {(centre_x - radius) * scale, (centre_y - radius) * scale},
                         {(centre_x + radius) * scale, (centre_y + radius) * scale}, WindowEnd::Inclusive);
  // Comparing squares saves a square root per pixel: at radius 2 an offset of (1, 1) gives 4 >= 2
  // and is painted.
  const float radius_sq = radius * radius;
  paint_window(grid, window, scale, [&](core::Vec2f p) -> std::optional<Color> {
    const float dx = p.x - centre_x;
    const float dy = p.y - centre_y;
    if (radius_sq >= dx * dx + dy * dy) return color;
    return std::nullopt;
  });
}

}  // namespace qartore::render
