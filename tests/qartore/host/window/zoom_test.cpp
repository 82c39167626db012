/*
 * Checks the arithmetic that turns a surface size, a zoom level and a scale into a grid of cells,
 * and the way back from a pixel to its cell. Tables of cases pin down rounding, clamping and
 * saturation at extreme input, and a sweep over small surfaces checks that pixel_to_cell agrees
 * with the layouts it is given. The window functions work from a zoom level, while the
 * presentation functions take base sizes, least grids and level counts as arguments and are called
 * directly to reach values such as zero. The tests share no state.
 */
#include "qartore/host/window/zoom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "qartore/presentation/cell_layout.hpp"

namespace {

using qartore::presentation::CellLayout;
namespace window = qartore::host::window;
namespace presentation = qartore::presentation;

constexpr std::uint32_t kMaxPixels = std::numeric_limits<std::uint32_t>::max();

struct LayoutCase {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
  std::size_t level;
  double scale;
  // Columns, rows, the two offsets, then the cell's width and height. The offsets are half of what
  // the cells leave over, rounded down: 959 pixels hold 79 columns of 12 and leave 11, so the
  // offset is 5.
  CellLayout expected;
};

TEST(ZoomLayout, CasesGiveTheirLayouts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The grid never falls below one cell, even where the cell is larger than the surface, and the
  // offset is then 0. At scale 0.1 a cell of 12 × 24 becomes 1.2 × 2.4 and is cut to 1 × 2.
  const LayoutCase cases[] = {
      {"959x719 at level 2", 959, 719, 2, 1.0, {79, 29, 5, 11, 12, 24}},
      {"5x5 at level 3", 5, 5, 3, 1.0, {1, 1, 0, 0, 16, 32}},
      {"scale 1.25 at level 2", 960, 720, 2, 1.25, {64, 24, 0, 0, 15, 30}},
      {"scale 0.05 reads as 0.1", 960, 720, 2, 0.05, {960, 360, 0, 0, 1, 2}},
      {"a NaN scale reads as 0.1", 960, 720, 2, nan, {960, 360, 0, 0, 1, 2}},
      {"level 9 reads as 3", 960, 720, 9, 1.0, {60, 22, 0, 8, 16, 32}},
      {"0x0 pixels", 0, 0, 0, 1.0, {1, 1, 0, 0, 8, 16}},
      {"the largest surface", kMaxPixels, kMaxPixels, 0, 1.0, {kMaxPixels / 8, kMaxPixels / 16, 3, 7, 8, 16}},
      {"a huge scale saturates the cell", 100, 100, 3, 1e300, {1, 1, 0, 0, kMaxPixels, kMaxPixels}},
      {"an infinite scale saturates the cell", 100, 100, 3, INFINITY, {1, 1, 0, 0, kMaxPixels, kMaxPixels}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window::cell_layout_with_dpr(c.width, c.height, c.level, c.scale), c.expected) << c.name;
  }
  EXPECT_EQ(window::cell_layout(959, 719, 2), window::cell_layout_with_dpr(959, 719, 2, 1.0));
  EXPECT_EQ(window::cell_layout(100, 100, 7), window::cell_layout(100, 100, 3));
  // Zero base sizes are raised to one pixel.
  EXPECT_EQ(presentation::cell_layout(3, 2, 0, 0, 1.0), (CellLayout{3, 2, 0, 0, 1, 1}));
}

TEST(ZoomLayout, FitDprCapsTheScale) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The cap is the smaller of 1920 / 960 and 1080 / 720, the room for the design grid in each
  // direction.
  EXPECT_EQ(window::fit_dpr(1920, 1080, 2.0), 1.5);
  // The cap itself never drops below 1, though 800 / 960 would.
  EXPECT_EQ(window::fit_dpr(800, 600, 2.0), 1.0);
  EXPECT_EQ(window::fit_dpr(1920, 1440, 1.25), 1.25);
  // NaN gives the cap here, whereas the layout reads a NaN scale as 0.1.
  EXPECT_EQ(window::fit_dpr(1920, 1440, nan), 2.0);
  EXPECT_EQ(window::fit_dpr(0, 0, 3.0), 1.0);
  // Zero and negative minimum grids count as one cell.
  EXPECT_EQ(presentation::fit_dpr(100, 100, 8.0, 0, 0, -5, 0), 8.0);
  EXPECT_EQ(presentation::fit_dpr(100, 100, 800.0, 0, 0, -5, 0), 100.0);
}

TEST(ZoomLayout, StepZoomSaturates) {
  struct Step {
    std::size_t level;
    std::int32_t delta;
    std::size_t expected;
  };
  // A level past the end is clamped before the step is taken: 9 counts as 3, so one step down
  // gives 2.
  const Step steps[] = {{0, -1, 0}, {3, 1, 3}, {2, 1, 3}, {2, -1, 1}, {1, 100, 3},
                        {3, std::numeric_limits<std::int32_t>::min(), 0}, {9, -1, 2}, {9, 0, 3}};
  for (const auto& s : steps) {
    EXPECT_EQ(window::step_zoom(s.level, s.delta), s.expected) << s.level << " by " << s.delta;
  }
  // The last argument is the number of levels; with none the answer is 0.
  EXPECT_EQ(presentation::step_zoom(5, 1, 0), 0u);
  // The highest level is the count less one. Adding 1 to the largest level must not wrap round to
  // 0.
  EXPECT_EQ(presentation::step_zoom(std::numeric_limits<std::size_t>::max(), 1, std::numeric_limits<std::size_t>::max()),
            std::numeric_limits<std::size_t>::max() - 1);
}

TEST(ZoomLayout, IntegerDownscale) {
  // The answer is the smallest divisor that brings the pixel count within the limit: 15 gives 128
  // × 72 = 9216, while 14 still gives 137 × 77 = 10549.
  EXPECT_EQ(presentation::integer_downscale(1920, 1080, 10000), 15u);
  EXPECT_EQ(presentation::integer_downscale(0, 0, 0), 1u);
  // A limit of 0 acts as 1, and each side is rounded down: 100 / 51 is 1, but 100 / 50 is 2.
  EXPECT_EQ(presentation::integer_downscale(100, 100, 0), 51u);
  EXPECT_EQ(presentation::integer_downscale(100, 100, 10000), 1u);
  EXPECT_EQ(presentation::integer_downscale(kMaxPixels, kMaxPixels, 1), 2147483648u);
}

TEST(ZoomLayout, PixelToCellClampsToTheGrid) {
  const CellLayout layout = window::cell_layout(959, 719, 2);
  using Cell = std::pair<std::int32_t, std::int32_t>;
  EXPECT_EQ(presentation::pixel_to_cell(layout, -100, -100), Cell(0, 0));
  EXPECT_EQ(presentation::pixel_to_cell(layout, 5000, 5000), Cell(78, 28));
  // The first pixel of column 1 and the last of row 0: a cell includes its left and top edge and
  // excludes the right and bottom one.
  EXPECT_EQ(presentation::pixel_to_cell(layout, 5 + 12, 11 + 23.9), Cell(1, 0));
  EXPECT_EQ(presentation::pixel_to_cell(layout, 4.9, 11), Cell(0, 0));
  // NaN counts as the start of the grid, infinity as its end.
  EXPECT_EQ(presentation::pixel_to_cell(layout, std::nan(""), INFINITY), Cell(0, 28));
  EXPECT_EQ(presentation::pixel_to_cell(layout, -INFINITY, 1e300), Cell(0, 28));
  // A grid without columns or a cell without width has no cell to answer, so the result is empty.
  EXPECT_FALSE(presentation::pixel_to_cell(CellLayout{0, 1, 0, 0, 1, 1}, 0, 0));
  EXPECT_FALSE(presentation::pixel_to_cell(CellLayout{1, 1, 0, 0, 0, 1}, 0, 0));
  // A saturated layout still answers a cell.
  const CellLayout huge = window::cell_layout_with_dpr(kMaxPixels, kMaxPixels, 0, 1.0);
  // The bound is the largest signed 32-bit pixel, reached before the last of the 536870911
  // columns.
  EXPECT_EQ(presentation::pixel_to_cell(huge, 1e12, 1e12),
            Cell(std::numeric_limits<std::int32_t>::max() / 8, std::numeric_limits<std::int32_t>::max() / 16));
}

// Every pixel of the grid maps to the cell that holds it, and every cell's
// pixels map back to that cell.
TEST(ZoomLayout, EveryPixelMapsToItsCell) {
  const std::uint32_t sizes[][2] = {{1, 1}, {7, 13}, {64, 48}, {97, 61}, {200, 90}};
  const double scales[] = {0.5, 1.0, 1.25, 2.0};
  for (const auto& size : sizes) {
    for (std::size_t level = 0; level < window::zoom_levels.size(); ++level) {
      for (double scale : scales) {
        const CellLayout l = window::cell_layout_with_dpr(size[0], size[1], level, scale);
        const std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]) + " level " +
                                 std::to_string(level) + " scale " + std::to_string(scale);
        for (std::uint32_t y = 0; y < size[1]; ++y) {
          for (std::uint32_t x = 0; x < size[0]; ++x) {
            // Half a pixel in is the pixel's centre, away from cell edges.
            const auto cell = presentation::pixel_to_cell(l, x + 0.5, y + 0.5);
            ASSERT_TRUE(cell) << name;
            // Signed 64-bit values let a pixel left of or above the grid come out negative instead
            // of wrapping round.
            const std::int64_t gx = std::int64_t{x} - l.offset_x;
            const std::int64_t gy = std::int64_t{y} - l.offset_y;
            const bool inside = gx >= 0 && gy >= 0 && gx < std::int64_t{l.columns} * l.cell_width &&
                                gy < std::int64_t{l.rows} * l.cell_height;
            if (inside) {
              ASSERT_EQ(cell->first, gx / l.cell_width) << name << " at " << x << "," << y;
              ASSERT_EQ(cell->second, gy / l.cell_height) << name << " at " << x << "," << y;
            } else {
              // Border pixels need only land somewhere in the grid.
              ASSERT_LT(cell->first, static_cast<std::int32_t>(l.columns)) << name;
              ASSERT_LT(cell->second, static_cast<std::int32_t>(l.rows)) << name;
            }
          }
        }
        // Runs over the grid and not the surface, since a grid of one cell may reach past a
        // smaller surface.
        for (std::uint32_t row = 0; row < l.rows; ++row) {
          for (std::uint32_t column = 0; column < l.columns; ++column) {
            const double left = l.offset_x + double(column) * l.cell_width;
            const double top = l.offset_y + double(row) * l.cell_height;
            const std::pair<std::int32_t, std::int32_t> want{column, row};
            ASSERT_EQ(presentation::pixel_to_cell(l, left, top), want) << name;
            // Just short of the right and bottom edges, where the next cell would begin.
            ASSERT_EQ(presentation::pixel_to_cell(l, left + l.cell_width - 0.01, top + l.cell_height - 0.01), want)
                << name;
          }
        }
      }
    }
  }
}

}  // namespace

// The largest level that still shows a least grid of 80 × 24, never above
// the level asked for, with the display's own capped scale.
TEST(ZoomLayout, TheFittingLevelHoldsTheLeastGrid) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    double scale;
    std::size_t level;
    std::size_t expected;
  };
  // At 960 × 720 level 3 has enough pixels for only 22 rows, while level 2 gives 80 × 30. Level 0
  // is also the answer when no level fits, as with 639 pixels and 79 columns, so a result of 0
  // doesn't prove that the least grid fits.
  const Case cases[] = {
      {"the opening 960 × 720: 16 × 32 cells give 60 × 22", 960, 720, 1.0, 3, 2},
      {"a pixel narrower: 79 columns at level 2", 959, 720, 1.0, 3, 1},
      {"exactly 80 × 24 of 10 × 20 cells", 800, 480, 1.0, 3, 1},
      {"exactly 80 × 24 of the smallest cells", 640, 384, 1.0, 3, 0},
      {"smaller than any level holds", 639, 384, 1.0, 3, 0},
      {"large enough for the largest cells", 1280, 960, 1.0, 3, 3},
      {"never above the level asked for", 1280, 960, 1.0, 1, 1},
      {"scale 2 doubles every level's cells", 1920, 1440, 2.0, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window::fitting_level(c.width, c.height, c.scale, c.level, 80, 24), c.expected) << c.name;
  }
}
