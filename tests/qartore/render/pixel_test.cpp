/*
 * Checks a grid of coloured pixels that converts to a cell buffer, one cell covering one pixel
 * column and two pixel rows. The main test is a table: each case draws pixels and whole-cell
 * stamps on a fresh grid, converts it and compares glyphs, foregrounds and backgrounds as rows of
 * characters. The remaining tests cover reading pixels back, converting twice, the sizes that are
 * refused and the position of pixel centres.
 */
#include "qartore/render/pixel.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pixel_printing.hpp"

using namespace qartore::render;
using namespace qartore::render::pixel_printing;

namespace {

// With bg left out, the pixels under the stamp supply the background when the grid is converted.
Cell stamp(const char* text, std::optional<Color> fg, std::optional<Color> bg = std::nullopt) {
  return Cell::narrow(text, fg, bg, 0);
}

// width and height count pixels, while the rows in expected count cells, so a height of 4 gives
// two rows.
struct FrameCase {
  std::string name;
  std::int32_t width;
  std::int32_t height;
  std::function<void(PixelGrid&)> draw;
  ColourFrame expected;
};

// Every case converts a small grid and compares the whole frame: glyph,
// foreground and background of every cell.
TEST(PixelGrid, ConvertsToHalfBlockFrames) {
  const std::vector<FrameCase> cases = {
      {"height 0 gives one row of blank cells; nothing can be set", 5, 0,
       [](PixelGrid& g) { g.set(0, 0, kRed); },
       {{"....."}, {"....."}, {"....."}}},
      {"width 0 gives one column of blank cells; a stamp still shows", 0, 4,
       [](PixelGrid& g) {
         // The pixel is dropped because the grid has no pixel columns, but the output still has
         // one cell column and (4 + 1) / 2 = 2 rows, so the stamp has a place.
         g.set(0, 0, kRed);
         g.stamp_texture(0, 1, stamp("x", kYellow));
       },
       {{".", "x"}, {".", "Y"}, {".", "."}}},
      {"negative sides give one blank cell", -3, -5, [](PixelGrid& g) { g.set(0, 0, kRed); },
       {{"."}, {"."}, {"."}}},
      {"height 3: the second row has no bottom pixel", 2, 3,
       [](PixelGrid& g) {
         // Pixel row 2 is the top half of cell row 1; its bottom half would be pixel row 3, which
         // the grid lacks.
         g.set(0, 2, kRed);
         g.set(1, 3, kBlue);  // outside
       },
       {{"..", "▀."}, {"..", "R."}, {"..", ".."}}},
      {"top, bottom, both the same, both different", 4, 2,
       [](PixelGrid& g) {
         // A lone pixel becomes a half block in its own colour with no background. Two equal
         // pixels become a space with only a background, and two different ones an upper half
         // block with the top colour in front and the bottom colour behind.
         g.set(0, 0, kRed);
         g.set(1, 1, kGreen);
         g.set(2, 0, kBlue);
         g.set(2, 1, kBlue);
         g.set(3, 0, kRed);
         g.set(3, 1, kBlue);
       },
       {{"▀▄ ▀"}, {"RG.R"}, {"..BB"}}},
      {"a pixel set after a stamp removes it", 4, 4,
       [](PixelGrid& g) {
         // Stamps are addressed in cells and pixels in pixels: cell (2, 1) covers pixels (2, 2)
         // and (2, 3), so setting either half drops the stamp.
         g.stamp_texture(2, 1, stamp("x", kYellow));
         g.stamp_texture(1, 1, stamp("y", kYellow));
         g.set(2, 2, kRed);
         g.set(1, 3, kBlue);
       },
       {{"....", ".▄▀."}, {"....", ".BR."}, {"....", "...."}}},
      {"a stamp after the pixels stays and takes their colour as background", 4, 4,
       [](PixelGrid& g) {
         // Under "a" both halves are set and the top one, red, becomes the background; under "b"
         // only the bottom one is there to use. "c" keeps its own green, and the blank stamp hides
         // the half block at (3, 0) but still shows its blue.
         g.set(0, 2, kRed);
         g.set(0, 3, kBlue);
         g.set(1, 3, kBlue);
         g.set(2, 2, kRed);
         g.set(3, 1, kBlue);
         g.stamp_texture(0, 1, stamp("a", kYellow));
         g.stamp_texture(1, 1, stamp("b", kYellow));
         g.stamp_texture(2, 1, stamp("c", kYellow, kGreen));
         g.stamp_texture(3, 0, Cell{});
       },
       {{"....", "abc."}, {"....", "YYY."}, {"...B", "RBG."}}},
      {"a blank stamp over unset pixels stays blank; a later stamp replaces an earlier one", 3, 2,
       [](PixelGrid& g) {
         g.stamp_texture(0, 0, Cell{});
         g.stamp_texture(1, 0, stamp("x", kRed));
         g.stamp_texture(1, 0, stamp("y", kGreen));
       },
       {{".y."}, {".G."}, {"..."}}},
      {"stamps outside the output are dropped", 2, 2,
       [](PixelGrid& g) {
         // Two pixel rows make one cell row, so cell row 1 is already outside although pixel row 1
         // exists.
         g.stamp_texture(-1, 0, stamp("x", kRed));
         g.stamp_texture(2, 0, stamp("x", kRed));
         g.stamp_texture(0, 1, stamp("x", kRed));
         g.stamp_texture(0, -1, stamp("x", kRed));
       },
       {{".."}, {".."}, {".."}}},
      {"a stamped wide glyph claims the next cell, which its own write may take back", 6, 2,
       [](PixelGrid& g) {
         // Column 1 has nothing of its own and stays the second half of the first glyph. Column 3
         // has a pixel, written after the glyph at column 2; that breaks the pair, leaving column
         // 2 without a glyph but still with a yellow foreground.
         g.stamp_texture(0, 0, Cell::wide("中", kYellow, std::nullopt, 0));
         g.stamp_texture(2, 0, Cell::wide("中", kYellow, std::nullopt, 0));
         g.set(3, 0, kRed);
         g.stamp_texture(5, 0, Cell::wide("中", kYellow, std::nullopt, 0));  // no room: not written
       },
       {{"中+.▀.."}, {"YYYR.."}, {"......"}}},
      {"clear leaves a blank grid of the same size that takes new stamps", 3, 2,
       [](PixelGrid& g) {
         g.set(0, 0, kRed);
         g.stamp_texture(1, 0, stamp("x", kRed));
         g.clear();
         g.stamp_texture(2, 0, stamp("y", kGreen));
       },
       {{"..y"}, {"..G"}, {"..."}}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // make_grid aborts on a refused size, so each case needs one that PixelGrid::make accepts.
    PixelGrid grid = make_grid(c.width, c.height);
    c.draw(grid);
    const Buffer buffer = grid.to_buffer();
    EXPECT_EQ(buffer.width(), grid.cell_columns());
    EXPECT_EQ(buffer.height(), grid.cell_rows());
    EXPECT_EQ(colour_frame(buffer), c.expected);
    for (const Cell& cell : buffer.cells()) {
      EXPECT_EQ(cell.depth, 0);
      EXPECT_EQ(cell.modifier, Modifier());
    }
    // Drawn into a kept buffer of another size full of other cells, the
    // picture is the same.
    auto kept = Buffer::make(3, 5);
    ASSERT_TRUE(kept);
    // Old glyphs, both colours and depth 7 would show up in the comparison if the conversion left
    // or blended in earlier contents.
    kept->fill(Cell::wide("👀", kRed, kBlue, 7));
    grid.to_buffer_into(*kept);
    EXPECT_EQ(*kept, buffer);
  }
}

TEST(PixelGrid, ReadsPixelsBack) {
  PixelGrid grid = make_grid(3, 2);
  EXPECT_EQ(grid.get(1, 1), std::nullopt);
  grid.set(1, 1, kBlue);
  grid.set(1, 1, kGreen);
  // With pixels stored row by row, an unchecked x = 3 would land on (0, 1); the pixel_rows check
  // below shows that no other pixel changed.
  grid.set(3, 0, kRed);
  grid.set(-1, 0, kRed);
  EXPECT_EQ(grid.get(1, 1), kGreen);
  EXPECT_EQ(grid.get(0, 0), std::nullopt);
  EXPECT_EQ(grid.get(3, 0), std::nullopt);
  EXPECT_EQ(grid.get(-1, 0), std::nullopt);
  EXPECT_EQ(grid.get(0, 2), std::nullopt);
  EXPECT_EQ(pixel_rows(grid), (std::vector<std::string>{"...", ".G."}));
}

TEST(PixelGrid, ConvertsAnyNumberOfTimesIntoFreshBuffers) {
  PixelGrid grid = make_grid(2, 2);
  grid.set(0, 0, kRed);
  const Buffer first = grid.to_buffer();
  const Buffer second = grid.to_buffer();
  EXPECT_EQ(first, second);
  // Equality compares contents and not the version identity, which differs for each buffer made
  // here.
  EXPECT_NE(first.version().identity, second.version().identity);
  EXPECT_EQ(grid.get(0, 0), kRed);
}

// A grid is refused when its output buffer would be: to_buffer can then
// never fail. The refused sizes need no pixel storage, so none is allocated.
TEST(PixelGrid, RefusesSizesTheOutputBufferWouldRefuse) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct SizeCase {
    std::int32_t width;
    std::int32_t height;
    bool made;
    std::int32_t columns;
    std::int32_t rows;
  };
  // A size is accepted when max(width, 1) * max((height + 1) / 2, 1) is at most 2^24: height
  // 33554433 gives 16777217 rows, one too many.
  const SizeCase cases[] = {
      {0, 33554432, true, 1, 16777216},   // 2^24 cells, the most a buffer holds
      {0, 33554433, false, 0, 0},         // one row more
      {-1, kMax, false, 0, 0},            // (height + 1) / 2 in 64 bits
      {16777216, -7, true, 16777216, 1},  // no pixels, one full row of cells
      {16777217, 0, false, 0, 0},
      {kMax, kMax, false, 0, 0},
      {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(), true, 1, 1},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::optional<PixelGrid> grid = PixelGrid::make(c.width, c.height);
    ASSERT_EQ(grid.has_value(), c.made);
    if (!grid) continue;
    // The sides are reported as they were asked for, negative ones included; only the cell counts
    // are raised to 1.
    EXPECT_EQ(grid->width(), c.width);
    EXPECT_EQ(grid->height(), c.height);
    EXPECT_EQ(grid->cell_columns(), c.columns);
    EXPECT_EQ(grid->cell_rows(), c.rows);
  }
}

TEST(PixelGrid, SamplesPixelCentres) {
  EXPECT_EQ(pixel_centre(0, 0, 1.0f), (qartore::core::Vec2f{0.5f, 0.5f}));
  // The centre is (x + 0.5, y + 0.5) / scale: 3.5 / 2 = 1.75 and 1.5 / 2 = 0.75.
  EXPECT_EQ(pixel_centre(3, 1, 2.0f), (qartore::core::Vec2f{1.75f, 0.75f}));
}

}  // namespace
