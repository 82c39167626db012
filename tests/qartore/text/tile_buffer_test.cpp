// Tiling a buffer across another: where the copies land, for ordinary and
// extreme phases and periods.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qartore/text/tile_buffer.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace {

using namespace qartore::render;
using qartore::text::tile_buffer;
using Rows = std::vector<std::string>;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Builds a buffer with one narrow cell per byte, so the rows must be ASCII. The first row sets the
// width: the list must not be empty and no row may be shorter.
Buffer rows_of(const Rows& rows) {
  Buffer b = Buffer::make(static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size())).value();
  for (std::int32_t y = 0; y < b.height(); ++y) {
    for (std::int32_t x = 0; x < b.width(); ++x) {
      const std::string t(1, rows[y][x]);
      EXPECT_TRUE(b.write_cell(x, y, Cell::narrow(t, {}, {}, 0)));
    }
  }
  return b;
}

// The destination starts blank on each call, so a dot in the returned frame marks a cell that no
// copy reached.
Rows tiled(std::int32_t width, std::int32_t height, const Buffer& source, std::int32_t phase, std::int32_t period,
           bool rows_from_source) {
  Buffer destination = Buffer::make(width, height).value();
  tile_buffer(destination, source, phase, period, rows_from_source);
  return frame_rows(destination);
}

}  // namespace

TEST(TileBuffer, CopiesLandOnePeriodApart) {
  struct Case {
    const char* name;
    std::int32_t phase, period;
    std::string row;
  };
  // Copies start at the columns congruent to minus the phase, modulo the period: phase 2 with
  // period 10 gives -2, 8, 18 and 28, cut at both edges. Where copies overlap, the one further
  // right shows, so period 2 gives "abab" and no "c". For the lowest phase, -kMin is 2147483648,
  // one more than kMax, which leaves column 1; negating kMin in 32 bits would overflow.
  const Case cases[] = {
      {"phase 5", 5, 10, ".....abc.......abc.......abc.."},
      {"phase 0", 0, 10, "abc.......abc.......abc......."},
      // A copy at column -7 would not reach column 0: the first is at 3.
      {"phase -3", -3, 10, "...abc.......abc.......abc...."},
      {"a copy cut by the left edge", 2, 10, "c.......abc.......abc.......ab"},
      {"period below 2 repeats every column", 7, 1, std::string(30, 'a')},
      {"period shorter than the source", 0, 2, "ababababababababababababababab"},
      {"widest period, lowest phase", kMin, kMax, "." + std::string("abc") + std::string(26, '.')},
      {"widest period, highest phase", kMax, kMax, "abc" + std::string(27, '.')},
      {"phase just below the period", kMax - 5, kMax, "....." + std::string("abc") + std::string(22, '.')},
  };
  const Buffer source = rows_of({"abc"});
  for (const auto& c : cases) {
    EXPECT_EQ(tiled(30, 1, source, c.phase, c.period, false), (Rows{c.row})) << c.name;
  }
}

TEST(TileBuffer, RowsRepeatOnlyWhenTakenFromTheSource) {
  const Buffer source = rows_of({"ab", "cd"});
  // The source is two rows high, so new bands start at rows 2 and 4; with false only the first
  // band is drawn.
  EXPECT_EQ(tiled(5, 5, source, 0, 3, true), (Rows{"ab.ab", "cd.cd", "ab.ab", "cd.cd", "ab.ab"}));
  EXPECT_EQ(tiled(5, 5, source, 0, 3, false), (Rows{"ab.ab", "cd.cd", ".....", ".....", "....."}));
  // A one-row band counts as a step of 1.
  EXPECT_EQ(tiled(3, 3, rows_of({"x"}), 0, 0, true), (Rows{"xxx", "xxx", "xxx"}));
}
