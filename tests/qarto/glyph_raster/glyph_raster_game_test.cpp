/*
 * Checks the glyph dataset, from loading it to converting whole pictures into text cells. The
 * first tests cover a failed load and the sharing of one loaded dataset, and the next pins the
 * stored numbers that the matching depends on. The last two send pictures and their alpha masks
 * through the game's render call, first uniform ones whose cells are known in advance, then a
 * noisy one compared with a stored text. A change in the dataset therefore tends to show up in the
 * conversion tests too, and the fixed values are the place to look first.
 */
#include "qarto/glyph_raster/glyph_raster.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qartore/assets/store.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

using qartore::glyph_raster::Glyph6;
using qartore::glyph_raster::SampleCircle;
using qartore::render::Cell;
using qartore::render::Color;

// The error is a plain text here, compared whole, so both the wording and the file name are fixed.
TEST(GameGlyphDataset, AStoreWithoutTheFileGivesTheAssetText) {
  const auto loaded = qarto::glyph_raster::load_dataset(qartore::assets::EmptyAssetStore());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "missing asset: glyph-dataset.json");
}

// Both first callers get the one dataset the process loaded, at one address.
TEST(GameGlyphDataset, ConcurrentFirstCallsShareOneLoad) {
  // The results are default-constructed here and each is written by one thread only, then read
  // after both joins, so they need no lock.
  decltype(qarto::glyph_raster::dataset()) first;
  decltype(qarto::glyph_raster::dataset()) second;
  std::thread a([&] { first = qarto::glyph_raster::dataset(); });
  std::thread b([&] { second = qarto::glyph_raster::dataset(); });
  a.join();
  b.join();
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(second);
  // Each result wraps a pointer to the dataset, so this compares addresses, not contents.
  EXPECT_EQ(*first, *second);
  // A later call from a third thread must give the same result as the two racing ones.
  EXPECT_EQ(qarto::glyph_raster::dataset(), first);
}

// The conversion's known answers rest on these values: the sampler, its
// maxima and the reference rows are fixed, the other rows measured.
TEST(GameGlyphDataset, TheBuiltInFileKeepsItsFixedValues) {
  const auto dataset = qarto::glyph_raster::dataset();
  ASSERT_TRUE(dataset) << dataset.error().message();
  const auto& glyphs = (*dataset)->glyphs();
  // One row for each printable ASCII character, from the space at 0x20 to the tilde at 0x7E.
  ASSERT_EQ(glyphs.size(), 95u);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // Rows lie in character order without gaps, so a row's index is its character minus 0x20. The
    // full stop, 0x2E, is row 14. The lookup of the reference rows below relies on this.
    EXPECT_EQ(glyphs[i].ch, static_cast<char32_t>(0x20 + i)) << i;
    // Each component must lie between 0 and 1, and a NaN fails as well because both comparisons
    // are false for it.
    for (const float v : glyphs[i].vector) {
      EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << static_cast<char>(glyphs[i].ch);
    }
  }
  EXPECT_EQ(glyphs[0], (Glyph6{U' ', {0, 0, 0, 0, 0, 0}}));
  const std::array<SampleCircle, 6> samples{{{0.32f, 0.25f, 0.28f},
                                             {0.68f, 0.18f, 0.28f},
                                             {0.32f, 0.55f, 0.28f},
                                             {0.68f, 0.45f, 0.28f},
                                             {0.32f, 0.85f, 0.28f},
                                             {0.68f, 0.75f, 0.28f}}};
  EXPECT_EQ((*dataset)->samples(), samples);
  // Floats are compared exactly here and in the rows below, so even a rounding difference in the
  // last bit counts as a change.
  EXPECT_EQ((*dataset)->normalization_max(),
            (std::array<float, 6>{0.41727078f, 0.25842744f, 0.5229293f, 0.5298521f, 0.2847139f, 0.46048728f}));
  const std::vector<Glyph6> rows{
      {U'.', {0, 0, 0.013238442f, 0, 0.16950105f, 0.36877415f}},
      {U'-', {0, 0, 0.37572694f, 0.28434402f, 0, 0}},
      {U'_', {0, 0, 0, 0, 0.85917103f, 0.45651618f}},
      {U'|', {0.59986705f, 0.5614653f, 0.49617374f, 0.39725083f, 0.45776525f, 0.4626236f}},
      {U'#', {0.34469336f, 0.3116186f, 0.84251577f, 0.8176873f, 0.113281794f, 0.29453763f}},
      {U'$', {1, 1, 0.7400519f, 0.7271352f, 0.63682365f, 0.8417204f}},
      {U'@', {0.6443896f, 0.68286324f, 0.8354759f, 0.8523524f, 1, 0.5550107f}},
      {U'M', {0.7133092f, 0.59595335f, 0.76048356f, 1, 0.113703445f, 0.36696765f}},
  };
  for (const Glyph6& row : rows) EXPECT_EQ(glyphs[row.ch - 0x20], row) << static_cast<char>(row.ch);
}

// Uniform opaque pictures through the game's wrapper: white is "$" on the
// background darkened to 28 %, black is spaces, in every cell.
TEST(GameGlyphDataset, UniformPicturesGiveTheirKnownCells) {
  struct Case {
    std::uint8_t level;
    Cell cell;
  };
  // The white case's background is 255 * 0.28 = 71.4, which is stored as 71.
  const Case cases[] = {
      {255, Cell::narrow("$", Color{255, 255, 255}, Color{71, 71, 71}, 0)},
      {0, Cell::narrow(" ", Color{0, 0, 0}, Color{0, 0, 0}, 0)},
  };
  for (const Case& c : cases) {
    // Every byte starts at the level, alpha included: 40 * 43 * 4 = 6880 bytes.
    qartore::image::RgbaImage image{40, 43, std::vector<std::uint8_t>(40 * 43 * 4, c.level)};
    // Alpha is every fourth byte, starting at 3. Without this step the black picture would be
    // fully transparent instead of opaque.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    // Four columns and two rows make each cell 10 pixels wide and 21.5 high, so the uniform result
    // must also hold where a cell's edge falls inside a pixel.
    const auto sprite =
        qarto::glyph_raster::render(image, qartore::sprite_convert::alpha_mask_from(image), 4, 2, 0.1f);
    ASSERT_TRUE(sprite) << sprite.error().message();
    for (std::int32_t y = 0; y < 2; ++y) {
      for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(*sprite->cell(x, y), c.cell) << int{c.level} << " " << x << "," << y;
    }
  }
}

// A noisy picture with soft shapes, over grids whose cells are larger,
// fractional and smaller than its pixels, against
// tests/qarto/glyph_raster/golden/noisy_picture.txt (QARTO_UPDATE_GOLDEN=1
// writes it): the circles' pixels, the matching and the colours, to the bit.
TEST(GameGlyphDataset, ANoisyPictureConvertsAsItsGolden) {
  constexpr std::uint32_t width = 53;
  constexpr std::uint32_t height = 37;
  qartore::image::RgbaImage image{width, height, std::vector<std::uint8_t>(width * height * 4)};
  // The seed is fixed and the raw output is reduced with %, because the standard fixes this
  // generator's sequence but not the algorithms of its distributions. The picture is thus the same
  // with every standard library.
  std::mt19937 rng(61);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(y * width + x) * 4];
      const int dx = static_cast<int>(x) - 20;
      const int dy = static_cast<int>(y) - 15;
      // A disc around (20, 15) with a radius of about 12.2 pixels, since the squared distance
      // stays below 150.
      const bool blob = dx * dx + dy * dy < 150;
      // Red draws a number only outside the disc. The count and order of draws are part of the
      // picture, so one draw more or less changes every later random value and with it the golden
      // text.
      p[0] = static_cast<std::uint8_t>(blob ? 230 : rng() % 256);
      // The largest value is 52 * 4 + 19 = 227, so the cast never wraps.
      p[1] = static_cast<std::uint8_t>(x * 4 + rng() % 20);
      p[2] = static_cast<std::uint8_t>(blob ? 40 : y * 6);
      // Only the lower right corner, 7 by 6 pixels, is partly transparent, with alpha from 0 to
      // 99.
      p[3] = static_cast<std::uint8_t>(x > 45 && y > 30 ? rng() % 100 : 255);
    }
  }
  const auto mask = qartore::sprite_convert::alpha_mask_from(image);
  std::string text;
  // For the 53 by 37 picture these grids give cells of about 7.6 by 7.4 pixels, 4.1 by 3.4,
  // exactly 1 by 1, and about 0.9 by 0.9.
  for (const auto& [cols, rows] : {std::pair{7, 5}, std::pair{13, 11}, std::pair{53, 37}, std::pair{60, 41}}) {
    const auto sprite = qarto::glyph_raster::render(image, mask, cols, rows, 0.3f);
    ASSERT_TRUE(sprite) << sprite.error().message();
    text += fmt::format("{} x {}\n", cols, rows);
    for (std::int32_t y = 0; y < rows; ++y) {
      for (std::int32_t x = 0; x < cols; ++x) {
        const Cell& cell = *sprite->cell(x, y);
        // A cell without text is written as a lone dot and its colours are left unread. A cell
        // whose glyph is a full stop stays distinct, because its colours follow the dot.
        if (!cell.glyph.has_text()) {
          text += " .";
          continue;
        }
        // Glyph, foreground and background in hex. The white cell of the test above would read
        // "$ffffff/474747".
        text += fmt::format(" {}{:02x}{:02x}{:02x}/{:02x}{:02x}{:02x}", *cell.glyph.text(), cell.fg->r, cell.fg->g,
                            cell.fg->b, cell.bg->r, cell.bg->g, cell.bg->b);
      }
      text += "\n";
    }
  }
  qartore::render::expect_golden_text(
      std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qarto/glyph_raster/golden/noisy_picture.txt", text);
}

}  // namespace
