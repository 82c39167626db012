/*
 * Measures how transparent the cells of a grid laid over an image are, and puts import errors into
 * words. alpha_mask_from reduces an RGBA image to its alpha bytes; cell_transparency_ratio then
 * averages the pixels under one cell, with byte_sum adding up each row. Nothing is kept between
 * calls, so one mask can serve all cells of a grid.
 */
#include "qartore/sprite_convert/sprite_convert.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "qartore/core/overloaded.hpp"

namespace qartore::sprite_convert {
namespace {

// The sum of `n` bytes, eight at a time: pairs, then quads, then the two
// halves of each word are added (no sum can carry into its neighbour).
std::uint64_t byte_sum(const std::uint8_t* bytes, std::uint64_t n) {
  std::uint64_t sum = 0;
  std::uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, 8);
    // Four 16-bit sums of at most 510, then two of at most 1020, then one of at most 2040.
    word = (word & 0x00ff00ff00ff00ffu) + (word >> 8 & 0x00ff00ff00ff00ffu);
    word = (word & 0x0000ffff0000ffffu) + (word >> 16 & 0x0000ffff0000ffffu);
    sum += (word & 0xffffffffu) + (word >> 32);
  }
  for (; i < n; ++i) sum += bytes[i];
  return sum;
}

}  // namespace

// Each lambda must return std::string, since std::visit needs one common type; hence the wrapped
// literals.
std::string SpriteImportError::message() const {
  return std::visit(core::Overloaded{
                        [](const Io& e) { return "io error: " + e.error.message(); },
                        [](const Decode& e) { return "failed to decode image: " + e.text; },
                        [](const ZeroSize&) { return std::string("image has zero size"); },
                        [](const ChafaMissing&) { return std::string("chafa is not installed or not on PATH"); },
                        [](const ChafaFailed& e) { return "chafa failed: " + e.text; },
                        [](const ChafaParse& e) { return "failed to parse chafa output: " + e.error.message(); },
                        [](const SizeMismatch& e) {
                          return fmt::format("chafa passes disagree on size: full={}x{}, fg={}x{}", e.full_width,
                                             e.full_height, e.fg_width, e.fg_height);
                        },
                        [](const SpriteBuild& e) { return "failed to build sprite: " + e.error.debug(); },
                        [](const Dataset& e) { return "glyph dataset error: " + e.text; },
                        [](const Cancelled&) { return std::string("cancelled"); },
                    },
                    kind);
}

// NaN fails both comparisons and so also becomes 0.1.
float normalize_threshold(float value) { return value >= 0.0f && value <= 1.0f ? value : 0.1f; }

AlphaMask alpha_mask_from(const image::RgbaImage& image) {
  AlphaMask mask{{}, image.width, image.height};
  mask.alpha.reserve(image.pixels.size() / 4);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) mask.alpha.push_back(image.pixels[i]);
  return mask;
}

float cell_transparency_ratio(const AlphaMask& mask, std::int32_t columns, std::int32_t rows, std::int32_t column,
                              std::int32_t row) {
  // Must precede the divisions below.
  if (columns == 0 || rows == 0) return 0.0f;
  // Widened with their sign, then computed in unsigned 64-bit arithmetic.
  const auto wide = [](std::int32_t v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); };
  const std::uint64_t w = mask.width;
  const std::uint64_t h = mask.height;
  const std::uint64_t x0 = wide(column) * w / wide(columns);
  // Neighbours meet without gaps: 10 pixels in 4 columns give 0-2, 2-5, 5-7 and 7-10, ends
  // excluded. With more columns than pixels, x0 + 1 still gives each cell one pixel, shared with a
  // neighbour.
  const std::uint64_t x1 = std::min(w, std::max(x0 + 1, (wide(column) + 1) * w / wide(columns)));
  const std::uint64_t y0 = wide(row) * h / wide(rows);
  const std::uint64_t y1 = std::min(h, std::max(y0 + 1, (wide(row) + 1) * h / wide(rows)));
  // A column past the grid ends up empty: column 4 of 4 over 10 pixels gives 10 to 10.
  if (y0 >= y1 || x0 >= x1) return 0.0f;
  std::uint64_t sum = 0;
  for (std::uint64_t y = y0; y < y1; ++y) {
    // A mask shorter than its size reads as opaque where it has no bytes.
    const std::uint64_t begin = std::min<std::uint64_t>(y * w + x0, mask.alpha.size());
    const std::uint64_t end = std::min<std::uint64_t>(y * w + x1, mask.alpha.size());
    // Adds 255 minus alpha for the whole row at once.
    if (end > begin) sum += 255u * (end - begin) - byte_sum(mask.alpha.data() + begin, end - begin);
  }
  const std::uint64_t count = (y1 - y0) * (x1 - x0);
  // From 0 for opaque to 1 for clear: alphas 255 and 0 give 255 / 510 = 0.5.
  return static_cast<float>(sum) / (static_cast<float>(count) * 255.0f);
}

}  // namespace qartore::sprite_convert
