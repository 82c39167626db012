/*
 * Checks the dataset parser and the conversion of a picture to text cells against results small
 * enough to work out by hand. JSON text put together by dataset_text goes through
 * GlyphDataset::from_json; the dataset then goes to render with a picture drawn by keyed and the
 * alpha mask made from it. The result is compared as rows of characters through cell_rows, or cell
 * by cell with its colours. Sample positions, glyph vectors and picture sizes belong together:
 * changing one changes what the others should give.
 */
#include "qartore/glyph_raster/glyph_raster.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/core/debug.hpp"

namespace {

using qartore::glyph_raster::GlyphDataset;
using qartore::image::RgbaImage;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::sprite_convert::alpha_mask_from;

const std::string kSixSamples =
    R"([{"cx": 0.25, "cy": 0.125, "radius": 0.2}, {"cx": 0.75, "cy": 0.125, "radius": 0.2},
        {"cx": 0.25, "cy": 0.375, "radius": 0.2}, {"cx": 0.75, "cy": 0.375, "radius": 0.2},
        {"cx": 0.25, "cy": 0.875, "radius": 0.2}, {"cx": 0.75, "cy": 0.875, "radius": 0.2}])";
const std::string kSixMaxima = "[1, 1, 1, 1, 1, 1]";

// Pastes the pieces in unchecked, so a case can hand in malformed ones. Reported columns count
// this fixed text too; rewording it moves them.
std::string dataset_text(const std::string& samples, const std::string& maxima, const std::string& glyphs) {
  return R"({"schema": "glyph-dataset/v1", "sampler": {"layout": "six", "samples": )" + samples +
         R"(, "normalization_max": )" + maxima + R"(}, "glyphs": )" + glyphs + "}";
}

// Three glyphs and a twin: the space, full ink twice (the first must win a
// tie) and ink in the top row only. With cells of 2 × 4 pixels every circle
// above covers exactly one pixel: (0,0), (1,0), (0,1), (1,1), (0,3), (1,3).
const std::string kFixtureGlyphs =
    R"([{"ch": " ", "vector": [0, 0, 0, 0, 0, 0]}, {"ch": "a", "vector": [1, 1, 1, 1, 1, 1], "metrics": {}},
        {"ch": "b", "vector": [1, 1, 1, 1, 1, 1]}, {"ch": "^", "vector": [1, 1, 0, 0, 0, 0]}])";

GlyphDataset fixture_dataset() {
  auto dataset = GlyphDataset::from_json(dataset_text(kSixSamples, kSixMaxima, kFixtureGlyphs));
  EXPECT_TRUE(dataset) << dataset.error().message();
  return *dataset;
}

TEST(GlyphDataset, TextsGiveTheirShapeOrTheirMessage) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // empty: accepted
  };
  // The last ", {" stands between the fifth and sixth samples. With the sixth on a line of its
  // own, the search would stop further back and drop more than one.
  const std::string five = kSixSamples.substr(0, kSixSamples.rfind(", {")) + "]";
  // Cases with two faults pin the order of the checks: the sample count comes before the missing
  // glyphs, and a two-character ch is refused while the JSON is read, before its empty vector is
  // measured.
  const std::vector<Case> cases{
      {"five samples, no glyph", dataset_text(five, kSixMaxima, "[]"), "expected 6 samples"},
      {"seven maxima", dataset_text(kSixSamples, "[1, 1, 1, 1, 1, 1, 1]", kFixtureGlyphs),
       "expected 6 normalization maxima"},
      {"no glyph", dataset_text(kSixSamples, kSixMaxima, "[]"), "no glyph"},
      {"a short vector, the later one not reported",
       dataset_text(kSixSamples, kSixMaxima,
                    R"([{"ch": "a", "vector": [1, 2, 3, 4, 5]}, {"ch": "b", "vector": []}])"),
       "glyph 'a' vector not length 6"},
      {"a quote's vector", dataset_text(kSixSamples, kSixMaxima, R"([{"ch": "'", "vector": []}])"),
       "glyph '\\'' vector not length 6"},
      {"two characters", dataset_text(kSixSamples, kSixMaxima, R"([{"ch": "ab", "vector": []}])"),
       "invalid value: string \"ab\", expected a character at line 3 column 157"},
      {"missing vector", dataset_text(kSixSamples, kSixMaxima, R"([{"ch": "a"}])"),
       "missing field `vector` at line 3 column 156"},
      {"a sample of two numbers", dataset_text("[[0.5, 0.5]]", kSixMaxima, "[]"),
       "invalid length 2, expected struct RawSample with 3 elements at line 1 column 81"},
      {"trailing text", dataset_text(kSixSamples, kSixMaxima, kFixtureGlyphs) + " x",
       "trailing characters at line 4 column 96"},
      {"the array forms",
       R"([[[[0.32, 0.25, 0.28], [0.68, 0.18, 0.28], [0.32, 0.55, 0.28], [0.68, 0.45, 0.28], [0.32, 0.85, 0.28],
            [0.68, 0.75, 0.28]], [1, 1, 1, 1, 1, 1]], [[" ", [0, 0, 0, 0, 0, 0]], ["M", [1, 0, 0, 0, 0, 0.5]]]])",
       ""},
      {"the object forms with ignored keys", dataset_text(kSixSamples, kSixMaxima, kFixtureGlyphs), ""},
  };
  for (const Case& c : cases) {
    const auto dataset = GlyphDataset::from_json(c.text);
    if (c.message.empty()) {
      EXPECT_TRUE(dataset) << c.name << ": " << dataset.error().message();
    } else {
      ASSERT_FALSE(dataset) << c.name;
      EXPECT_EQ(dataset.error().message(), c.message) << c.name;
    }
  }
  // Index 9 is the array-form case; a case put in before it shifts the index.
  const auto arrays = GlyphDataset::from_json(cases[9].text);
  ASSERT_TRUE(arrays);
  EXPECT_EQ(arrays->glyphs().size(), 2u);
  EXPECT_EQ(arrays->glyphs()[1].ch, U'M');
  EXPECT_EQ(arrays->glyphs()[1].vector[5], 0.5f);
  EXPECT_EQ(arrays->samples()[1].cy, 0.18f);
  EXPECT_EQ(qartore::core::debug_quote_char(U'\\'), "'\\\\'");
  EXPECT_EQ(qartore::core::debug_quote_char(U'\n'), "'\\n'");
  EXPECT_EQ(qartore::core::debug_quote_char(U'"'), "'\"'");
}

// A picture of 2 × 4 pixel cells from rows of keys: w white, k black,
// r red; lower-case opaque, and "." fully clear.
RgbaImage keyed(const std::vector<std::string>& rows) {
  // The width is taken from the first row, so the rows must be equally long for the pixels to line
  // up.
  RgbaImage image{static_cast<std::uint32_t>(rows[0].size()), static_cast<std::uint32_t>(rows.size()), {}};
  for (const std::string& row : rows) {
    for (const char key : row) {
      const std::uint8_t v = key == 'w' ? 255 : 0;
      image.pixels.insert(image.pixels.end(), {key == 'r' ? std::uint8_t{255} : v, v, v,
                                               key == '.' ? std::uint8_t{0} : std::uint8_t{255}});
    }
  }
  return image;
}

// A cell without text becomes ~, which tells a skipped cell from one that was given the space
// glyph.
std::vector<std::string> cell_rows(const qartore::render::Sprite& sprite) {
  std::vector<std::string> out;
  for (std::int32_t y = 0; y < sprite.height(); ++y) {
    std::string row;
    for (std::int32_t x = 0; x < sprite.width(); ++x) {
      const Cell* cell = sprite.cell(x, y);
      row += cell->glyph.has_text() ? std::string(*cell->glyph.text()) : std::string("~");
    }
    out.push_back(row);
  }
  return out;
}

TEST(GlyphRaster, CellsTakeTheNearestGlyphTheEarliestOnATie) {
  const GlyphDataset dataset = fixture_dataset();
  const RgbaImage image = keyed({"wwkkww", "wwkkkk", "wwkkkk", "wwkkkk"});
  const auto sprite = qartore::glyph_raster::render(dataset, image, alpha_mask_from(image), 3, 1, 0.1f);
  ASSERT_TRUE(sprite) << sprite.error().message();
  EXPECT_EQ(cell_rows(*sprite), std::vector<std::string>({"a ^"}));
  // The background is the samples' mean times 0.28: 0.28 · 255 = 71.4, rounded to 71.
  EXPECT_EQ(*sprite->cell(0, 0), Cell::narrow("a", Color{255, 255, 255}, Color{71, 71, 71}, 0));
  // Black samples weigh 0.001 each, not 0, so the weighted mean is 0 / 0.006 and not 0 / 0.
  EXPECT_EQ(*sprite->cell(1, 0), Cell::narrow(" ", Color{0, 0, 0}, Color{0, 0, 0}, 0));
  // Two white samples weigh 1 each, four black ones 0.001.
  EXPECT_EQ(*sprite->cell(2, 0), Cell::narrow("^", Color{254, 254, 254}, Color{24, 24, 24}, 0));
}

TEST(GlyphRaster, TransparentCellsStayBlankPastTheThreshold) {
  const GlyphDataset dataset = fixture_dataset();
  // The clear pixel is black and its colour still counts when the cell is drawn: the features 0,
  // 1, 1, 1, 1, 1 lie at squared distance 1 from "a" and 5 from both the space and "^".
  const RgbaImage image = keyed({".wwwww", "wwwwww", "wwwwww", "wwwwww"});
  struct Case {
    float threshold;
    const char* cells;
  };
  // The left cell is one eighth clear (12.5 %).
  for (const Case& c : {Case{0.5f, "aaa"}, Case{0.125f, "aaa"}, Case{0.1f, "~aa"}, Case{2.0f, "~aa"},
                        Case{-1.0f, "~aa"}, Case{std::numeric_limits<float>::quiet_NaN(), "~aa"}}) {
    // A ratio equal to the threshold keeps the cell, as 0.125 shows. 2, −1 and NaN lie outside 0
    // to 1 and act as 0.1, which blanks it.
    const auto sprite = qartore::glyph_raster::render(dataset, image, alpha_mask_from(image), 3, 1, c.threshold);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(cell_rows(*sprite), std::vector<std::string>({c.cells})) << c.threshold;
  }
  const RgbaImage faint = keyed({"ww", "ww", "ww", "ww"});
  RgbaImage sixty = faint;
  // Steps of 4 from index 3 touch the alpha bytes alone; 102 / 255 = 0.4 opaque.
  for (std::size_t i = 3; i < sixty.pixels.size(); i += 4) sixty.pixels[i] = 102;
  const auto half = qartore::glyph_raster::render(dataset, sixty, alpha_mask_from(sixty), 1, 1, 0.5f);
  ASSERT_TRUE(half);
  EXPECT_EQ(cell_rows(*half), std::vector<std::string>({"~"})) << "60 % clear stays blank at 0.5";
}

TEST(GlyphRaster, CirclesSmallerThanAPixelSeeNothing) {
  // Four columns over one pixel make the radius 0.2 · 0.25 = 0.05 pixels, while the nearest circle
  // centres, at x 0.4375 and 0.5625, are at least 0.0625 from the pixel's centre.
  const RgbaImage image = keyed({"w"});
  const auto sprite = qartore::glyph_raster::render(fixture_dataset(), image, alpha_mask_from(image), 4, 1, 0.1f);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(cell_rows(*sprite), std::vector<std::string>({"    "}));
  EXPECT_EQ(*sprite->cell(3, 0), Cell::narrow(" ", Color{0, 0, 0}, Color{0, 0, 0}, 0));
}

TEST(GlyphRaster, AnEmptyGridIsRefused) {
  const RgbaImage image = keyed({"w"});
  // Two negative sides are tried together because their product, 9, would look like a usable cell
  // count.
  for (const auto& [cols, rows] : {std::pair{0, 1}, {1, -1}, {-3, -3}}) {
    const auto sprite = qartore::glyph_raster::render(fixture_dataset(), image, alpha_mask_from(image), cols, rows, 0.1f);
    ASSERT_FALSE(sprite);
    EXPECT_EQ(sprite.error().message(), "failed to build sprite: EmptySize") << cols << "x" << rows;
  }
}

}  // namespace
