/*
 * Checks the arithmetic and the wording behind turning an image into a sprite. Alpha bytes are
 * pulled out of RGBA pixels into a mask, and the mask is then measured for how clear it is under
 * one cell of a grid laid over it. Small masks with hand-worked ratios cover the edges, while wide
 * cells are compared with a plain byte-by-byte sum. The remaining tests pin the text of the import
 * errors and the fallback for unusable thresholds. No state passes from one test to another.
 */
#include "qartore/sprite_convert/sprite_convert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using qartore::sprite_convert::AlphaMask;
using qartore::sprite_convert::cell_transparency_ratio;
using qartore::sprite_convert::SpriteImportError;

// The alpha bytes sit at offsets 3, 7 and 11 and differ from every colour byte, so reading at a
// wrong offset cannot pass.
TEST(SpriteImport, TheAlphaMaskIsEveryFourthByte) {
  const qartore::image::RgbaImage image{3, 1, {1, 2, 3, 10, 4, 5, 6, 20, 7, 8, 9, 30}};
  EXPECT_EQ(qartore::sprite_convert::alpha_mask_from(image), (AlphaMask{{10, 20, 30}, 3, 1}));
}

TEST(SpriteImport, CellTransparencyOverTheMaskPixelsUnderTheCell) {
  // Two pixels wide, one high: clear on the left, opaque on the right.
  const AlphaMask two{{0, 255}, 2, 1};
  // Four by two: the bottom row half clear.
  const AlphaMask four{{255, 255, 255, 255, 0, 0, 127, 255}, 4, 2};
  // Two by two with three bytes: the missing pixel reads as opaque.
  const AlphaMask short_mask{{0, 0, 0}, 2, 2};
  // A ratio is the sum of 255 - alpha over the cell's pixels, divided by 255 per pixel. The bottom
  // right quarter of four holds 127 and 255, giving (128 + 0) / 510. In short_mask three clear
  // pixels and one missing one give 3 / 4. Grids without columns or rows, and cells outside the
  // mask, give 0.
  struct Case {
    const char* name;
    const AlphaMask* mask;
    std::int32_t columns, rows, column, row;
    float ratio;
  };
  // With 3 columns over 2 pixels, column 0 would run from 0 to 2 / 3 = 0 and be empty; it is
  // expected to take one pixel all the same, so it shares pixel 0 with column 1.
  const std::vector<Case> cases{
      {"3 columns over 2 pixels: [0,1)", &two, 3, 1, 0, 0, 1.0f},
      {"3 columns over 2 pixels: [0,1) again", &two, 3, 1, 1, 0, 1.0f},
      {"3 columns over 2 pixels: [1,2)", &two, 3, 1, 2, 0, 0.0f},
      {"one cell over both", &two, 1, 1, 0, 0, 0.5f},
      {"no columns", &two, 0, 1, 0, 0, 0.0f},
      {"no rows", &two, 1, 0, 0, 0, 0.0f},
      {"a cell beyond the mask", &two, 2, 1, 5, 0, 0.0f},
      {"a negative cell", &two, 2, 1, -1, 0, 0.0f},
      {"the bottom left quarter", &four, 2, 2, 0, 1, 1.0f},
      {"the bottom right quarter", &four, 2, 2, 1, 1, 128.0f / 510.0f},
      {"the top row", &four, 1, 2, 0, 0, 0.0f},
      {"an empty mask", nullptr, 2, 2, 0, 0, 0.0f},
      {"a mask short of its size", &short_mask, 1, 1, 0, 0, 0.75f},
      {"a mask short of its size: the bottom row", &short_mask, 1, 2, 0, 1, 0.5f},
  };
  const AlphaMask empty;
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(cell_transparency_ratio(c.mask ? *c.mask : empty, c.columns, c.rows, c.column, c.row), c.ratio)
        << c.name;
  }
}

// Cells many bytes wide are summed a word at a time: every byte value, at
// every offset in the word, must count as it does byte by byte.
TEST(SpriteImport, CellTransparencyOverWideCellsCountsEveryByte) {
  // The odd width makes each row start at a different offset within a word.
  AlphaMask mask{{}, 37, 3};
  // The cast keeps the value modulo 256: at i = 7, 371 + 255 = 626 becomes 114.
  for (std::size_t i = 0; i < 37 * 3; ++i) mask.alpha.push_back(static_cast<std::uint8_t>(i * 53 + (i % 7 == 0 ? 255 : 0)));
  // These counts do not divide 37 evenly, save for 1, so cell widths vary: 5 columns begin at 0,
  // 7, 14, 22 and 29.
  for (const std::int32_t columns : {1, 2, 3, 5}) {
    for (std::int32_t column = 0; column < columns; ++column) {
      const std::uint64_t x0 = std::uint64_t(column) * 37 / columns;
      const std::uint64_t x1 = std::uint64_t(column + 1) * 37 / columns;
      std::uint64_t clear = 0;
      for (std::uint64_t y = 0; y < 3; ++y) {
        for (std::uint64_t x = x0; x < x1; ++x) clear += 255u - mask.alpha[y * 37 + x];
      }
      // The largest total, 111 * 255 = 28305, is exact in a float, so only the division rounds and
      // exact equality can be asked for.
      const float expected = static_cast<float>(clear) / (static_cast<float>((x1 - x0) * 3) * 255.0f);
      EXPECT_EQ(cell_transparency_ratio(mask, columns, 1, column, 0), expected) << columns << " columns, " << column;
    }
  }
  // Forty clear pixels add up to 10200, far beyond one byte, so a carry lost in a word-wide sum
  // would pull the ratio below 1.
  const AlphaMask clear_row{std::vector<std::uint8_t>(40, 0), 40, 1};
  EXPECT_EQ(cell_transparency_ratio(clear_row, 1, 1, 0, 0), 1.0f);
}

TEST(SpriteImport, ErrorTexts) {
  using qartore::render::BufferError;
  EXPECT_EQ((SpriteImportError{SpriteImportError::SpriteBuild{BufferError::empty_size()}}.message()),
            "failed to build sprite: EmptySize");
  EXPECT_EQ((SpriteImportError{SpriteImportError::SpriteBuild{BufferError::out_of_bounds()}}.message()),
            "failed to build sprite: OutOfBounds");
  EXPECT_EQ((SpriteImportError{SpriteImportError::Dataset{"no glyphs"}}.message()), "glyph dataset error: no glyphs");
  // The size mismatch takes the full pass's width and height first, then those of the foreground
  // pass.
  const std::vector<std::pair<SpriteImportError, std::string>> texts{
      {{SpriteImportError::Io{qartore::core::IoError::other("disk full")}}, "io error: disk full"},
      {{SpriteImportError::Decode{"bad header"}}, "failed to decode image: bad header"},
      {{SpriteImportError::ZeroSize{}}, "image has zero size"},
      {{SpriteImportError::ChafaMissing{}}, "chafa is not installed or not on PATH"},
      {{SpriteImportError::ChafaFailed{"timed out after 60s"}}, "chafa failed: timed out after 60s"},
      {{SpriteImportError::ChafaParse{{"empty sprite"}}}, "failed to parse chafa output: empty sprite"},
      {{SpriteImportError::SizeMismatch{10, 4, 9, 4}}, "chafa passes disagree on size: full=10x4, fg=9x4"},
  };
  for (const auto& [error, text] : texts) EXPECT_EQ(error.message(), text);
}

// Both ends of the range are kept as given. NaN needs its own case because it compares false with
// everything, so a test for below 0 or above 1 would let it through.
TEST(SpriteImport, ThresholdsOutsideZeroToOneAreTheDefault) {
  for (const auto& [given, used] : std::vector<std::pair<float, float>>{
           {0.0f, 0.0f}, {1.0f, 1.0f}, {0.25f, 0.25f}, {1.5f, 0.1f}, {-0.2f, 0.1f}, {std::nanf(""), 0.1f}}) {
    EXPECT_EQ(qartore::sprite_convert::normalize_threshold(given), used) << given;
  }
}

}  // namespace
