// What turning a picture into a sprite of cells needs, whichever converter
// does it: the picture's alpha mask, how transparent the mask is under one
// cell of a grid, the transparency threshold, and the conversion's error.
// The glyph conversion (qartore/glyph_raster) and the sprite import
// (qartore/sprite_import, which runs the glyph conversion) both use this
// module, so neither needs the other for it. The error keeps the import's
// name, SpriteImportError: the import's steps and the glyph conversion
// answer with the same one, and qartore/sprite_import/sprite_import.hpp names
// all of these in the import's namespace too. May use qartore/core,
// qartore/image and qartore/render only.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "qartore/core/io_error.hpp"
#include "qartore/image/image.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/sprite.hpp"

namespace qartore::sprite_convert {

struct SpriteImportError {
  // A file could not be read or written, a folder not made, a process not started.
  struct Io {
    core::IoError error;
    bool operator==(const Io&) const = default;
  };
  // The image decoder's (or encoder's) own text.
  struct Decode {
    std::string text;
    bool operator==(const Decode&) const = default;
  };
  struct ZeroSize {
    bool operator==(const ZeroSize&) const = default;
  };
  // No program named chafa on the search path.
  struct ChafaMissing {
    bool operator==(const ChafaMissing&) const = default;
  };
  // It timed out, flooded its output or exited with an error (its error output).
  struct ChafaFailed {
    std::string text;
    bool operator==(const ChafaFailed&) const = default;
  };
  struct ChafaParse {
    render::SpriteParseError error;
    bool operator==(const ChafaParse&) const = default;
  };
  // The full and the foreground pass of one mode drew different sizes.
  struct SizeMismatch {
    std::int32_t full_width = 0;
    std::int32_t full_height = 0;
    std::int32_t fg_width = 0;
    std::int32_t fg_height = 0;
    bool operator==(const SizeMismatch&) const = default;
  };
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
  // The caller asked the work to stop (core::WorkControl), and it did.
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };
  using Kind = std::variant<Io, Decode, ZeroSize, ChafaMissing, ChafaFailed, ChafaParse, SizeMismatch, SpriteBuild,
                            Dataset, Cancelled>;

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

// The threshold in use: a value from 0 to 1 stands, anything else is 0.1.
float normalize_threshold(float value);

AlphaMask alpha_mask_from(const image::RgbaImage& image);

// How transparent the mask is under one cell of a grid of `columns` × `rows`
// laid over it, from 0 (opaque) to 1 (clear); every cell covers at least one
// mask pixel when the mask is large enough, and 0 when it covers none.
float cell_transparency_ratio(const AlphaMask& mask, std::int32_t columns, std::int32_t rows, std::int32_t column,
                              std::int32_t row);

}  // namespace qartore::sprite_convert
