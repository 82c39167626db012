// What every pixel rasteriser shares: the window of pixels a shape can cover,
// clipped to the grid, and the walk over it that samples each pixel centre and
// sets the pixels that get a colour.
//   PixelColorFunction     a colour function over one kind of sample
//   PixelWindow            a clipped window of pixels
//   window_from_scaled     a window from a box already scaled to pixels
//   paint_window           the walk, rows outer, left to right
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "qartore/core/numbers.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/pixel.hpp"

namespace qartore::render {

// The colour a shape gives one covered pixel from its sample, none to leave
// the pixel as it is. Called once per covered pixel in row order, so it may
// keep state; it is a template parameter, so calling it allocates nothing.
template <typename F, typename Sample>
concept PixelColorFunction =
    std::invocable<F&, const Sample&> && std::convertible_to<std::invoke_result_t<F&, const Sample&>, std::optional<Color>>;

// Pixel columns x0 .. x1 and rows y0 .. y1, the ends excluded, inside a grid.
struct PixelWindow {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  friend constexpr bool operator==(const PixelWindow&, const PixelWindow&) = default;
};

// How the far side of a scaled box maps to its last pixel.
enum class WindowEnd : std::uint8_t {
  Inclusive,  // ceil(max) is the last pixel of the window
  Exclusive,  // ceil(max) is the first pixel past it
};

// The pixels from floor(min) to ceil(max) of a box in pixel units, clipped to
// the grid. Float to index conversions saturate; NaN gives 0.
inline PixelWindow window_from_scaled(const PixelGrid& grid, core::Vec2f min, core::Vec2f max, WindowEnd end) {
  const auto index = [](float v) { return std::int64_t{core::saturating_cast<std::int32_t>(v)}; };
  const std::int64_t past = end == WindowEnd::Inclusive ? 1 : 0;
  const auto clip = [](std::int64_t v, std::int32_t side) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::max(side, 0)));
  };
  return PixelWindow{
      clip(index(std::floor(min.x)), grid.width()),
      clip(index(std::floor(min.y)), grid.height()),
      clip(index(std::ceil(max.x)) + past, grid.width()),
      clip(index(std::ceil(max.y)) + past, grid.height()),
  };
}

// Visits the window's pixels, rows outer, and sets each pixel to the colour
// `colour_at` gives for its centre in units, when it gives one.
template <typename F>
  requires PixelColorFunction<F, core::Vec2f>
void paint_window(PixelGrid& grid, const PixelWindow& window, float scale, F&& colour_at) {
  for (std::int32_t y = window.y0; y < window.y1; ++y) {
    for (std::int32_t x = window.x0; x < window.x1; ++x) {
      if (const std::optional<Color> colour = colour_at(pixel_centre(x, y, scale))) grid.set(x, y, *colour);
    }
  }
}

}  // namespace qartore::render
