// Pixel art drawn as rows of one-character palette keys, shared by the
// content builders: two pixel rows make one row of half-block cells.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "qartore/render/color.hpp"
#include "qartore/render/pixel.hpp"

namespace pixel_art {

// A key the colour look-up refused, at its pixel (column, row).
struct PixelFault {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string message;
};

// A key's colour, or a message when the key has none.
using ColorOf = std::function<std::expected<qartore::render::Color, std::string>(char)>;

// The rows (one width, an even number of them) as a pixel canvas; "." is a
// clear pixel, every other key is looked up.
std::expected<qartore::render::PixelGrid, PixelFault> pixel_grid(std::span<const std::string> rows,
                                                                 const ColorOf& color_of);

}  // namespace pixel_art
