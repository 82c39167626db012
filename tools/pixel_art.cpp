/*
 * Turns rows of character keys into a pixel canvas, asking the caller's look-up for each colour
 * and stopping at the first key it refuses.
 */
#include "tools/pixel_art.hpp"

namespace pixel_art {

std::expected<qartore::render::PixelGrid, PixelFault> pixel_grid(std::span<const std::string> rows,
                                                                 const ColorOf& color_of) {
  const auto w = static_cast<std::int32_t>(rows.empty() ? 0 : rows.front().size());
  const auto h = static_cast<std::int32_t>(rows.size());
  auto grid = qartore::render::PixelGrid::make(w, h);
  if (!grid) return std::unexpected(PixelFault{0, 0, "pixel art too large"});
  for (std::int32_t y = 0; y < h; ++y) {
    const std::string& row = rows[static_cast<std::size_t>(y)];
    // The first row sets the width: a shorter row leaves its remaining pixels unset, and what a
    // longer one has beyond it is ignored.
    for (std::int32_t x = 0; x < w && x < static_cast<std::int32_t>(row.size()); ++x) {
      const char key = row[static_cast<std::size_t>(x)];
      if (key == '.') continue;
      auto color = color_of(key);
      if (!color) return std::unexpected(PixelFault{x, y, std::move(color.error())});
      grid->set(x, y, *color);
    }
  }
  return std::move(*grid);
}

}  // namespace pixel_art
