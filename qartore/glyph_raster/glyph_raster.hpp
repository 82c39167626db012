// Pictures as characters by shape: every cell of a grid laid over a picture
// gets the character whose ink best matches the picture under it, compared
// through six sampling circles per cell. The glyph dataset holds each
// character's six values and the circles' layout.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/image/image.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/sprite_convert/sprite_convert.hpp"

namespace qartore::glyph_raster {

// A circle inside a cell: the centre as fractions of the cell's width and
// height from its top left, the radius as a fraction of its smaller side.
struct SampleCircle {
  float cx = 0.0f;
  float cy = 0.0f;
  float radius = 0.0f;
  bool operator==(const SampleCircle&) const = default;
};

struct Glyph6 {
  char32_t ch = U' ';
  std::array<float, 6> vector{};
  bool operator==(const Glyph6&) const = default;
};

struct DatasetError {
  std::string text;
  std::string message() const { return text; }
  bool operator==(const DatasetError&) const = default;
};

class GlyphDataset {
 public:
  // Reads "glyph-dataset.json" (object or array forms; unknown keys ignored).
  static std::expected<GlyphDataset, DatasetError> from_json(std::string_view text);

  const std::vector<Glyph6>& glyphs() const { return glyphs_; }                     // at least one
  const std::array<SampleCircle, 6>& samples() const { return samples_; }
  const std::array<float, 6>& normalization_max() const { return normalization_max_; }

 private:
  std::vector<Glyph6> glyphs_;
  std::array<SampleCircle, 6> samples_{};
  std::array<float, 6> normalization_max_{};
};

// The picture as `cols` × `rows` cells; cells more transparent than the
// threshold (0 to 1, else 0.1) stay blank. The work is laid out for speed (a
// row of cells at a time, circles and glyphs tested four at a time, the
// glyph search bounded by the neighbour's match), yet every cell comes out
// to the bit as if it were measured alone, pixel by pixel and glyph by glyph.
std::expected<render::Sprite, sprite_convert::SpriteImportError> render(const GlyphDataset& dataset,
                                                                        const image::RgbaImage& image,
                                                                        const sprite_convert::AlphaMask& mask,
                                                                        std::int32_t cols, std::int32_t rows,
                                                                        float threshold);

}  // namespace qartore::glyph_raster
