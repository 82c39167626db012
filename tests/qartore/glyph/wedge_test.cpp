// The diagonal mosaics as inked outlines, measured against areas worked out
// by hand from the characters' names.
#include <gtest/gtest.h>

#include <array>

#include "qartore/glyph/wedge.hpp"

using namespace qartore::glyph;

namespace {

// The inked area of U+1FB3C–U+1FB51 in 24ths of the cell: a triangle with
// legs of a third (or two, or the whole height) and a half (or the whole
// width), or its complement, or a half for the two cuts across the middle.
constexpr std::array<int, 22> kCutAreas = {2, 4, 4, 8, 6, 22, 20, 20, 16, 18, 12,
                                           2, 4, 4, 8, 6, 22, 20, 20, 16, 18, 12};

double whole_share(char32_t c) { return covered_share(*wedge_outline(c), 0, 0, 1, 1); }

}  // namespace

TEST(Wedge, EveryDiagonalMosaicInksTheAreaItsNameGives) {
  for (char32_t c = kFirstWedge; c <= kLastWedge; ++c) {
    ASSERT_TRUE(wedge_outline(c)) << std::hex << static_cast<unsigned>(c);
    int want = 0;
    if (c < 0x1FB52) want = kCutAreas[c - 0x1FB3C];
    else if (c < 0x1FB68) want = 24 - kCutAreas[c - 0x1FB52];  // the other side of the same cut
    else want = c < 0x1FB6C ? 18 : 6;                             // three quarters, one quarter
    EXPECT_NEAR(whole_share(c), want / 24.0, 1e-12) << std::hex << static_cast<unsigned>(c);
  }
  for (const char32_t c : {char32_t{0x1FB3B}, char32_t{0x1FB70}, char32_t{U'◢'}, char32_t{U'█'}, char32_t{U' '}}) {
    EXPECT_FALSE(wedge_outline(c)) << std::hex << static_cast<unsigned>(c);
  }
}

// The two sides of a cut share every part of the cell between them, so the
// outlines are measured right piece by piece, not only as a whole.
TEST(Wedge, TheTwoSidesOfACutFillEveryPartOfTheCell) {
  for (char32_t c = 0x1FB3C; c < 0x1FB52; ++c) {
    for (int row = 0; row < 12; ++row) {
      for (int column = 0; column < 2; ++column) {
        const double x0 = column / 2.0;
        const double y0 = row / 12.0;
        const double a = covered_share(*wedge_outline(c), x0, y0, x0 + 0.5, y0 + 1 / 12.0);
        const double b = covered_share(*wedge_outline(c + 22), x0, y0, x0 + 0.5, y0 + 1 / 12.0);
        EXPECT_NEAR(a + b, 1.0, 1e-12) << std::hex << static_cast<unsigned>(c) << " row " << row << " column " << column;
      }
    }
  }
}

TEST(Wedge, SharesOfParts) {
  const struct {
    char32_t c;
    double x0, y0, x1, y1;
    double share;
  } cases[] = {
      // Lower left of the cut from the top left corner to the bottom's middle:
      // x ≤ y / 2, a quarter of the top left quadrant, three quarters of the bottom left.
      {0x1FB40, 0, 0, 0.5, 0.5, 0.25},
      {0x1FB40, 0, 0.5, 0.5, 1, 0.75},
      {0x1FB40, 0.5, 0, 1, 1, 0},
      // The left triangle reaches the centre: all but its two corners of the
      // left middle band.
      {0x1FB6C, 0, 1 / 3.0, 0.5, 2 / 3.0, 5 / 6.0},
      // Its complement is concave; the notch is measured, not filled.
      {0x1FB68, 0, 0, 0.5, 1, 0.5},
      {0x1FB68, 0.5, 0, 1, 1, 1},
      // An empty rectangle covers nothing.
      {0x1FB68, 0.5, 0.5, 0.5, 1, 0},
  };
  for (const auto& k : cases) {
    EXPECT_NEAR(covered_share(*wedge_outline(k.c), k.x0, k.y0, k.x1, k.y1), k.share, 1e-12)
        << std::hex << static_cast<unsigned>(k.c) << " " << k.x0 << "," << k.y0;
  }
}
