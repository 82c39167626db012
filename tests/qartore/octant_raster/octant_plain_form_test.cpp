// Pictures to octant sprites against the plain form: every cell read pixel
// by pixel through `at` and written on its own. The conversion reads whole
// blocks from the rows and writes a row of cells at once; on seeded pictures
// (odd sizes, pictures short of their pixels, two and three colours, holes)
// both must give the same cells, revision and first failure.
#include "qartore/octant_raster/octant_raster.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <array>
#include <random>

#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"

namespace {

using qartore::octant_raster::OctantError;
using qartore::octant_raster::PixelImage;
using qartore::render::Color;

std::expected<qartore::render::Sprite, OctantError> plain_octant_sprite(const PixelImage& image) {
  if (image.width == 0 || image.height == 0) {
    return std::unexpected(OctantError{OctantError::BufferFailed{qartore::render::BufferError::empty_size()}});
  }
  const std::uint32_t cols = (image.width + 1) / 2;
  const std::uint32_t rows = (image.height + 3) / 4;
  auto sprite = qartore::render::Sprite::make(static_cast<std::int32_t>(cols), static_cast<std::int32_t>(rows));
  EXPECT_TRUE(sprite);
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t col = 0; col < cols; ++col) {
      std::array<std::optional<Color>, 8> cell;
      std::vector<std::pair<Color, int>> seen;
      bool transparency = false;
      for (std::uint32_t i = 0; i < 8; ++i) {
        cell[i] = image.at(2 * col + i % 2, 4 * row + i / 2);
        if (!cell[i]) {
          transparency = true;
          continue;
        }
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == *cell[i]; });
        if (it == seen.end()) it = seen.insert(seen.end(), {*cell[i], 0});
        ++it->second;
      }
      if (seen.empty()) continue;
      const auto distinct = static_cast<std::uint32_t>(seen.size());
      if (distinct > 2 || (distinct == 2 && transparency)) {
        return std::unexpected(OctantError{OctantError::TooManyColours{col, row, distinct, transparency}});
      }
      Color fg = seen[0].first;
      std::optional<Color> bg;
      if (distinct == 2) {
        const bool second_more = seen[1].second > seen[0].second;
        bg = seen[second_more ? 1 : 0].first;
        fg = seen[second_more ? 0 : 1].first;
      }
      std::uint8_t mask = 0;
      for (std::uint32_t i = 0; i < 8; ++i) {
        if (cell[i] == fg) mask |= static_cast<std::uint8_t>(1u << i);
      }
      const auto text =
          qartore::core::encode_utf8(qartore::glyph::from_mask(qartore::glyph::SubcellFamily::Octant, mask));
      EXPECT_TRUE(sprite->write_cell(static_cast<std::int32_t>(col), static_cast<std::int32_t>(row),
                                     qartore::render::Cell::narrow(text.view(), fg, bg, 0)));
    }
  }
  return std::move(*sprite);
}

TEST(OctantPlainForm, SeededPicturesConvertAsThePlainForm) {
  std::mt19937 rng(7140);
  const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  const std::array<Color, 3> palette{Color{9, 9, 9}, Color{200, 10, 10}, Color{9, 9, 10}};
  int converted = 0;
  for (int trial = 0; trial < 400; ++trial) {
    // Now and then a size that pads the last cells with transparency.
    const bool padded = trial % 3 == 0;
    PixelImage image{{}, 2 * (1 + below(12)) - (padded ? below(2) : 0), 4 * (1 + below(6)) - (padded ? below(4) : 0)};
    // Mostly two colours per block, now and then a third or a hole where two
    // colours meet, so that some pictures fail at some cell.
    const std::uint32_t rare = 300 + below(3000);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const std::uint32_t block = (x / 2 + y / 4 * 5) % 4;
        const std::uint32_t roll = below(rare);
        std::optional<Color> pixel = palette[(block + below(2)) % 2];
        if (block == 3) pixel = below(2) ? std::optional(palette[1]) : std::nullopt;
        if (roll == 0) pixel = palette[2];
        if (roll == 1) pixel = std::nullopt;
        image.pixels.push_back(pixel);
      }
    }
    if (trial % 9 == 4) image.pixels.resize(image.pixels.size() - 1 - below(static_cast<std::uint32_t>(image.pixels.size())));
    const std::string name = fmt::format("trial {}: {} x {}, {} pixels", trial, image.width, image.height,
                                         image.pixels.size());
    const auto sprite = image.to_octant_sprite();
    const auto plain = plain_octant_sprite(image);
    ASSERT_EQ(sprite.has_value(), plain.has_value()) << name;
    if (!sprite) {
      EXPECT_EQ(sprite.error(), plain.error()) << name;
      continue;
    }
    ++converted;
    EXPECT_EQ(*sprite, *plain) << name;
    EXPECT_EQ(sprite->version().revision, plain->version().revision) << name;
  }
  EXPECT_GT(converted, 100);
  EXPECT_LT(converted, 390);
}

}  // namespace
