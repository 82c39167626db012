// A ribbon on a pixel grid: the band of a core::RibbonShape (a snake body of
// varying width), coloured pixel by pixel by the caller from the shape's
// sample at each pixel centre.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "qartore/core/ribbon.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/pixel.hpp"
#include "qartore/render/raster_window.hpp"

namespace qartore::render {

// Samples the shape at the centre of every pixel of its bounding box (clipped
// to the grid) at `scale` pixels per unit; `color` is called with each sample
// inside the band, in row order, and the pixel is set when it returns a colour.
template <typename F>
  requires PixelColorFunction<F, core::RibbonSample>
void rasterize_ribbon_shape(PixelGrid& grid, const core::RibbonShape& shape, float scale, F&& color) {
  const core::Bounds2f& box = shape.bounds();
  const PixelWindow window = window_from_scaled(grid, box.min * scale, box.max * scale, WindowEnd::Exclusive);
  if (window.empty()) return;
  paint_window(grid, window, scale, [&](core::Vec2f p) -> std::optional<Color> {
    const std::optional<core::RibbonSample> sample = shape.sample(p);
    if (!sample) return std::nullopt;
    return color(*sample);
  });
}

// Builds the shape of the band along `points` and draws it at the width
// settings' pixel scale. Nothing unless the base width, the pixel scale and
// the style's width scale are all positive, nor when the shape is refused for
// its size (see core::RibbonShape::build).
template <typename F>
  requires PixelColorFunction<F, core::RibbonSample>
void rasterize_ribbon(PixelGrid& grid, std::span<const core::Vec2f> points, const core::RibbonParams& params,
                      const core::RibbonStyle& style, F&& color) {
  if (!(params.base_width > 0.0f) || !(params.pixel_scale > 0.0f) || !(style.width_scale > 0.0f)) return;
  const auto shape = core::RibbonShape::build(points, params, style);
  if (!shape) return;
  rasterize_ribbon_shape(grid, *shape, params.pixel_scale, std::forward<F>(color));
}

}  // namespace qartore::render
