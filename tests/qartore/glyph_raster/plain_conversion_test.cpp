// The conversion against its plain form: every cell measured on its own, each
// circle's pixels tested one by one, the glyphs compared one after another.
// The conversion's own work is laid out for speed (rows of cells at once,
// circles tested in lanes, glyphs eight at a time); on seeded pictures,
// grids, masks and datasets, odd ones included, both must give the same
// cells to the bit.
#include "qartore/glyph_raster/glyph_raster.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"

namespace {

using qartore::glyph_raster::GlyphDataset;
using qartore::image::RgbaImage;
using qartore::sprite_convert::AlphaMask;

// Clamping comes before the scaling, so the rounded value fits a byte; halves round away from
// zero.
std::uint8_t plain_byte(float v) {
  return static_cast<std::uint8_t>(qartore::core::round_half_away(qartore::core::clamp_f(v, 0.0f, 1.0f) * 255.0f));
}

// Measures six circles for a cell, picks the glyph whose vector is nearest, then mixes the two
// colours from the same samples. Results are compared to the bit, so the order of the float
// operations is part of the reference: regrouping a sum or a division can change a last digit.
// cols and rows must be at least 1, as the sprite is used without a check.
qartore::render::Sprite plain_render(const GlyphDataset& dataset, const RgbaImage& image, const AlphaMask& mask,
                                     std::int32_t cols, std::int32_t rows, float threshold) {
  namespace core = qartore::core;
  qartore::render::Sprite sprite = *qartore::render::Sprite::make(cols, rows);
  // NaN fails both comparisons and so becomes 0.1, like a number outside 0 to 1.
  const float t = threshold >= 0.0f && threshold <= 1.0f ? threshold : 0.1f;
  const float width = static_cast<float>(image.width);
  const float height = static_cast<float>(image.height);
  // One scale for both directions, from the tighter one, keeps the circles round in cells that are
  // not square.
  const float scale = std::min(width / static_cast<float>(cols), height / static_cast<float>(rows));
  // Multiplying as size_t matters for large sizes: with a 64-bit size_t, 2^30 × 2^30 × 4 is 2^62
  // and fits, where 32 bits would wrap. A picture even one byte short is not read at all.
  const bool whole = image.pixels.size() >= std::size_t{image.width} * image.height * 4;
  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::int32_t col = 0; col < cols; ++col) {
      // The cell is left unwritten, not filled with a space; a ratio equal to t is still drawn.
      if (qartore::sprite_convert::cell_transparency_ratio(mask, cols, rows, col, row) > t) continue;
      std::array<std::array<float, 3>, 6> colour{};
      std::array<float, 6> luma{};
      std::array<float, 6> feature{};
      for (std::size_t k = 0; k < 6; ++k) {
        const auto& circle = dataset.samples()[k];
        // Column 2 of 3 with cx 0.25 in a picture 6 pixels wide gives 2.25 · 6 / 3 = 4.5, the
        // centre of pixel 4.
        const float cx = (static_cast<float>(col) + circle.cx) * width / static_cast<float>(cols);
        const float cy = (static_cast<float>(row) + circle.cy) * height / static_cast<float>(rows);
        const float r = circle.radius * scale;
        // The bounds saturate to 32 bits before they are clipped to the picture. In a picture 2^30
        // wide, a centre at 1.7 in the last of 3 columns with radius 3 reaches about 2.23 · 2^30,
        // past the int32 range, where a plain cast would be undefined. A circle wholly outside
        // leaves x0 above x1 or y0 above y1, and nothing is visited.
        const std::int64_t x0 = std::max<std::int64_t>(0, core::saturating_cast<std::int32_t>(std::floor(cx - r)));
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{image.width} - 1,
                                                       core::saturating_cast<std::int32_t>(std::ceil(cx + r)));
        const std::int64_t y0 = std::max<std::int64_t>(0, core::saturating_cast<std::int32_t>(std::floor(cy - r)));
        const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{image.height} - 1,
                                                       core::saturating_cast<std::int32_t>(std::ceil(cy + r)));
        std::array<std::uint64_t, 3> sum{};
        std::uint64_t count = 0;
        for (std::int64_t y = y0; whole && y <= y1; ++y) {
          // A pixel belongs to a circle by its centre, half a pixel in from its corner; a centre
          // exactly on the rim counts.
          const float dy = static_cast<float>(y) + 0.5f - cy;
          const auto inside = [&](std::int64_t x) {
            const float dx = static_cast<float>(x) + 0.5f - cx;
            return dx * dx + dy * dy <= r * r;
          };
          // The pixels inside a circle form one unbroken run in a row, so trimming both ends finds
          // them. If none is inside, first passes last and the sum below is skipped.
          std::int64_t first = x0;
          std::int64_t last = x1;
          while (first <= last && !inside(first)) ++first;
          while (last >= first && !inside(last)) --last;
          for (std::int64_t x = first; x <= last; ++x) {
            for (std::size_t c = 0; c < 3; ++c) sum[c] += image.pixels[(y * image.width + x) * 4 + c];
            ++count;
          }
        }
        // An empty circle keeps the colour black; the count in the loop's condition prevents 0 /
        // 0.
        for (std::size_t c = 0; c < 3 && count > 0; ++c) {
          colour[k][c] = static_cast<float>(sum[c]) / static_cast<float>(count) / 255.0f;
        }
        luma[k] = 0.2126f * colour[k][0] + 0.7152f * colour[k][1] + 0.0722f * colour[k][2];
        const float max = dataset.normalization_max()[k];
        // A maximum of zero or less leaves the luma as it is. Luma 0.5 becomes 0.2 with a maximum
        // of 2.5, and is clamped to 1 with 0.2584.
        feature[k] = core::clamp_f(max > 0.0f ? luma[k] / max : luma[k], 0.0f, 1.0f);
      }
      char32_t best = U' ';
      float best_distance = std::numeric_limits<float>::max();
      for (const auto& glyph : dataset.glyphs()) {
        float distance = 0.0f;
        for (std::size_t k = 0; k < 6; ++k) {
          const float d = feature[k] - glyph.vector[k];
          distance = distance + d * d;
        }
        // Strictly less: of equally near glyphs the earliest in the dataset stays.
        if (distance < best_distance) {
          best_distance = distance;
          best = glyph.ch;
        }
      }
      std::array<float, 3> fg{};
      std::array<float, 3> bg{};
      float weights = 0.0f;
      for (std::size_t k = 0; k < 6; ++k) {
        // The weight is the luma before normalization, so the maxima affect the choice of glyph
        // but not the colours. The floor keeps the total at 0.006 or more.
        const float w = std::max(luma[k], 0.001f);
        weights += w;
        for (std::size_t c = 0; c < 3; ++c) {
          fg[c] += w * colour[k][c];
          bg[c] += colour[k][c];
        }
      }
      for (std::size_t c = 0; c < 3; ++c) {
        fg[c] /= weights;
        // One white sample among five black ones gives 0.28 / 6 · 255 = 11.9, so a background of
        // 12.
        bg[c] = 0.28f * bg[c] / 6.0f;
      }
      const auto text = core::encode_utf8(best);
      EXPECT_TRUE(sprite.write_cell(col, row,
                                    qartore::render::Cell::narrow(
                                        text.view(), qartore::render::Color{plain_byte(fg[0]), plain_byte(fg[1]), plain_byte(fg[2])},
                                        qartore::render::Color{plain_byte(bg[0]), plain_byte(bg[1]), plain_byte(bg[2])}, 0)));
    }
  }
  return sprite;
}

// A dataset of `count` glyphs from a few levels, so that ties are common,
// with circles anywhere from smaller than a pixel to wider than the picture.
GlyphDataset seeded_dataset(std::mt19937& rng, std::size_t count) {
  // A value listed twice is drawn twice as often: 0.28 makes up two of the eight radii.
  const auto pick = [&](std::initializer_list<float> values) { return values.begin()[rng() % values.size()]; };
  std::string samples;
  for (int k = 0; k < 6; ++k) {
    const float radius = pick({0.0f, 0.05f, 0.2f, 0.28f, 0.28f, 0.45f, 0.9f, 3.0f});
    samples += fmt::format("{}{{\"cx\": {}, \"cy\": {}, \"radius\": {}}}", k ? ", " : "",
                           pick({0.32f, 0.68f, 0.5f, 0.0f, 1.0f, -0.4f, 1.7f}), pick({0.25f, 0.18f, 0.55f, 0.85f, 0.0f, 1.3f}),
                           radius);
  }
  std::string maxima;
  for (int k = 0; k < 6; ++k) maxima += fmt::format("{}{}", k ? ", " : "", pick({1.0f, 0.41727078f, 0.2584f, 0.0f, -1.0f, 2.5f}));
  std::string glyphs;
  for (std::size_t g = 0; g < count; ++g) {
    std::string vector;
    for (int k = 0; k < 6; ++k) vector += fmt::format("{}{}", k ? ", " : "", pick({0.0f, 0.25f, 0.5f, 0.7400519f, 1.0f, 1.0f}));
    // The characters run from # (0x23) to [ (0x5B), between the double quote and the backslash,
    // which JSON would need escaped. From the 58th glyph on they repeat, with vectors of their
    // own.
    glyphs += fmt::format("{}{{\"ch\": \"{}\", \"vector\": [{}]}}", g ? ", " : "", static_cast<char>(0x23 + g % 57), vector);
  }
  auto dataset = GlyphDataset::from_json(fmt::format(R"({{"sampler": {{"samples": [{}], "normalization_max": [{}]}},
      "glyphs": [{}]}})", samples, maxima, glyphs));
  EXPECT_TRUE(dataset) << dataset.error().message();
  return *dataset;
}

TEST(GlyphRasterPlainForm, SeededCasesConvertAsThePlainForm) {
  std::mt19937 rng(4017);
  const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  for (int trial = 0; trial < 300; ++trial) {
    // From 1 to 79 glyphs, with a single one in at least a third of the draws; counts that are not
    // multiples of eight leave a remainder for a search that takes eight at a time.
    const GlyphDataset dataset = seeded_dataset(rng, std::size_t{1} + below(3) * below(40));
    RgbaImage image{1 + below(90), 1 + below(70), {}};
    image.pixels.resize(std::size_t{image.width} * image.height * 4);
    const std::uint32_t levels = 1 + below(4);  // few levels: equal features and ties
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      // Four levels give 0, 63, 127 and 191; one level gives a black picture. About four in five
      // alpha bytes are opaque.
      image.pixels[i] = i % 4 == 3 ? static_cast<std::uint8_t>(below(5) ? 255 : below(256))
                                   : static_cast<std::uint8_t>(below(levels) * 255 / levels);
    }
    AlphaMask mask = qartore::sprite_convert::alpha_mask_from(image);
    // The mask was made beforehand and still covers the full picture, so cells are skipped as
    // usual while the drawn ones sample nothing. The remainders can coincide: trial 16 has a short
    // picture and a resized mask.
    if (trial % 5 == 1) image.pixels.resize(image.pixels.size() - 4);  // a picture short of its size
    if (trial % 7 == 2) mask = AlphaMask{mask.alpha, 1 + below(40), 1 + below(40)};  // a mask of its own size
    if (trial % 11 == 3) mask.alpha.resize(mask.alpha.size() / 2);  // a mask short of its size
    // Up to 130 × 90 cells against at most 90 × 70 pixels, so cells smaller than a pixel occur.
    const std::int32_t cols = 1 + static_cast<std::int32_t>(below(trial % 3 == 0 ? 130 : 30));
    const std::int32_t rows = 1 + static_cast<std::int32_t>(below(trial % 3 == 0 ? 90 : 20));
    const float threshold = std::array{0.1f, 0.0f, 0.5f, 1.0f, 0.3f, -2.0f}[trial % 6];
    const std::string name = fmt::format("trial {}: {} x {} picture to {} x {} cells, {} glyphs", trial, image.width,
                                         image.height, cols, rows, dataset.glyphs().size());
    const auto sprite = qartore::glyph_raster::render(dataset, image, mask, cols, rows, threshold);
    ASSERT_TRUE(sprite) << name;
    const auto plain = plain_render(dataset, image, mask, cols, rows, threshold);
    ASSERT_EQ(*sprite, plain) << name;
    // The revision must also be the one left by a single write for each drawn cell.
    EXPECT_EQ(sprite->version().revision, plain.version().revision) << name;
  }
}

// A size with no pixels behind it is sampled as empty circles: nothing is
// read, and nothing the size of the picture is made.
TEST(GlyphRasterPlainForm, AHugeSizeWithoutPixelsGivesEmptyCircles) {
  std::mt19937 rng(5);
  const GlyphDataset dataset = seeded_dataset(rng, 9);
  // The claimed size would need 2^62 bytes, so an allocation made from width and height would fail
  // here.
  const RgbaImage image{1u << 30, 1u << 30, {}};
  const auto sprite = qartore::glyph_raster::render(dataset, image, AlphaMask{}, 3, 2, 0.1f);
  ASSERT_TRUE(sprite) << sprite.error().message();
  EXPECT_EQ(*sprite, plain_render(dataset, image, AlphaMask{}, 3, 2, 0.1f));
}

}  // namespace
