// Turning pictures into sprites: the pieces the glyph conversion shares with
// the sprite import (the alpha mask, the transparency of a cell and the
// import's error).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "qartore/image/image.hpp"
#include "qartore/render/buffer.hpp"

namespace qartore::sprite_import {

struct SpriteImportError {
  // A sprite could not be made or written.
  struct SpriteBuild {
    render::BufferError error;
    bool operator==(const SpriteBuild&) const = default;
  };
  // The glyph dataset could not be had.
  struct Dataset {
    std::string text;
    bool operator==(const Dataset&) const = default;
  };
  using Kind = std::variant<SpriteBuild, Dataset>;

  Kind kind;
  std::string message() const;
  bool operator==(const SpriteImportError&) const = default;
};

// The alpha byte of every pixel, row by row.
struct AlphaMask {
  std::vector<std::uint8_t> alpha;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  bool operator==(const AlphaMask&) const = default;
};

AlphaMask alpha_mask_from(const image::RgbaImage& image);

// How transparent the mask is under one cell of a grid of `columns` × `rows`
// laid over it, from 0 (opaque) to 1 (clear); every cell covers at least one
// mask pixel when the mask is large enough, and 0 when it covers none.
float cell_transparency_ratio(const AlphaMask& mask, std::int32_t columns, std::int32_t rows, std::int32_t column,
                              std::int32_t row);

}  // namespace qartore::sprite_import
