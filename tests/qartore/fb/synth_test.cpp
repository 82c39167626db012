/*
 * Checks the glyph bitmaps that synthesize draws for a character at a given cell size. One group
 * of tests prints bitmaps as rows of '#' and '.' and compares them with stored text files; the
 * others compute what a pixel should be from an independent source, such as a wedge outline, an
 * octant mask or a share of the cell area. An empty result means the character has no drawing,
 * which differs from a bitmap without ink, so tests assert on the result before reading pixels
 * wherever a missing drawing is a likely failure.
 */
#include "qartore/fb/synth.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qartore/fb/atlas.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/glyph/wedge.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

using qartore::fb::synth::SynthBitmap;
using qartore::fb::synth::synthesize;

// Sixteen bytes hold the longest result: two characters of prefix, up to eight hex digits and the
// terminator.
std::string code_point_name(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// Each row takes width + 1 characters because of the newline, so row y starts at offset y * (width
// + 1). CasesAt10x20 relies on this to cut one row out of the text.
std::string synth_rows(const SynthBitmap& b) {
  std::string text;
  for (std::uint32_t y = 0; y < b.height; ++y) {
    for (std::uint32_t x = 0; x < b.width; ++x) text += b.pixels[y * b.width + x] ? '#' : '.';
    text += '\n';
  }
  return text;
}

// The drawings of `chars` at w × h, one block per character, against
// tests/qartore/fb/golden/`name`.txt (written anew under QARTO_UPDATE_GOLDEN).
void expect_golden_synth(const std::string& name, const std::vector<char32_t>& chars, std::uint32_t w,
                         std::uint32_t h) {
  // A character without a drawing is recorded as "none", so the golden text also notices when a
  // drawing appears or disappears.
  std::string text;
  for (char32_t c : chars) {
    const auto b = synthesize(c, w, h);
    text += code_point_name(c) + "\n" + (b ? synth_rows(*b) : std::string("none\n")) + "\n";
  }
  qartore::render::expect_golden_text(
      std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qartore/fb/golden" / (name + ".txt"), text);
}

// Asks the atlas's own predicate instead of keeping a second list here, so the size sweep follows
// whatever is_synthesized accepts below 0x20000. The result is in ascending order.
std::vector<char32_t> routed_code_points() {
  std::vector<char32_t> out;
  for (char32_t c = 0; c < 0x20000; ++c) {
    if (qartore::fb::atlas::is_synthesized(c)) out.push_back(c);
  }
  return out;
}

// Coordinates are not checked: x must be below width and y below height. Any non-zero byte counts
// as ink; that the bytes are just 0 or 255 is asserted separately in the size sweep.
bool inked(const SynthBitmap& b, std::uint32_t x, std::uint32_t y) { return b.pixels[y * b.width + x] != 0; }

std::size_t ink_count(const SynthBitmap& b) {
  std::size_t n = 0;
  for (auto p : b.pixels) n += p != 0;
  return n;
}

// The list includes 0x1FB7C, which has no drawing, so its block in the golden text reads "none".
TEST(Synth, GoldenCasesAt10x20) {
  expect_golden_synth("cases_10x20",
                      {U'─', U'━', U'═', U'│', U'║', U'┼', U'╋', U'╬', U'┄', U'┈', U'╌', U'┌', U'╭', U'╱', U'╳',
                       U'▀', U'▄', U'▌', U'▐', U'▁', U'▉', U'▔', U'▕', U'░', U'▒', U'▓', U'▚', U'▟', U'⠀', U'⣿',
                       U'⢕', U'‖', U'◢', U'◣', U'◤', U'◥', 0x1FB00, 0x1FB14, 0x1FB3B, 0x1FB3C, 0x1FB46,
                       0x1FB51, 0x1FB67, 0x1FB68, 0x1FB6F, 0x1FB9A, 0x1FB9B, 0x1FB70, 0x1FB7B, 0x1FB7C,
                       0x1FB82, 0x1FB8B, 0x1FBD8, 0x1FBDE, 0x1FBE4, 0x1FBE7, 0x1CD00, 0x1CDE5, 0x1CEA0,
                       0x1CEAF},
                      10, 20);
}

TEST(Synth, GoldenFamiliesAtOtherSizes) {
  const std::vector<char32_t> one_per_family = {U'◢', 0x1FBDC, U'‖', U'╬', U'▙', U'⡇', 0x1FB1E,
                                                0x1FB4A, 0x1FB74, 0x1FBE5, 0x1CD42, 0x1CEA5};
  expect_golden_synth("families_8x16", one_per_family, 8, 16);
  expect_golden_synth("families_16x32", one_per_family, 16, 32);
}

// The diagonal mosaics are drawn from qartore/glyph/wedge's outlines: a pixel
// the outline covers whole is inked, one it does not reach is blank. A cut
// cell and its complement ink the whole cell between them, and a triangle and
// the three-quarter block around it split the cell without overlap.
TEST(Synth, DiagonalMosaicsFollowTheirWedgeOutlines) {
  using qartore::glyph::covered_share;
  using qartore::glyph::wedge_outline;
  // Besides common cell shapes, the list has odd sizes and cells down to 1 × 1, where rounding a
  // slanted edge to pixels has the most effect.
  const std::uint32_t sizes[][2] = {{8, 16}, {10, 20}, {13, 25}, {10, 24}, {16, 32}, {5, 5}, {7, 3}, {1, 1}};
  for (const auto& [w, h] : sizes) {
    for (char32_t c = qartore::glyph::kFirstWedge; c <= qartore::glyph::kLastWedge; ++c) {
      const auto b = synthesize(c, w, h);
      // The assertion has to come before the dereferences below, and it ends the test at the first
      // missing drawing.
      ASSERT_TRUE(b) << code_point_name(c);
      const auto outline = wedge_outline(c);
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          // The outline lives in a unit cell, so pixel bounds are divided by the cell size. At 10
          // × 20, pixel (3, 5) spans 0.3 to 0.4 across and 0.25 to 0.3 down.
          const double share = covered_share(*outline, double(x) / w, double(y) / h, double(x + 1) / w, double(y + 1) / h);
          // The tolerance absorbs floating-point error in the share. Pixels the edge cuts through
          // are skipped, which leaves the drawing free to round them either way; the two loops
          // below still constrain them in pairs.
          if (share > 1 - 1e-9 || share < 1e-9) {
            EXPECT_EQ(inked(*b, x, y), share > 0.5) << code_point_name(c) << " at " << w << "x" << h << " " << x << "," << y;
          }
        }
      }
    }
    // U+1FB3C + k and U+1FB52 + k are the two sides of one cut.
    for (char32_t c = 0x1FB3C; c <= 0x1FB51; ++c) {
      // The offset 22 pairs 0x1FB3C with 0x1FB52, and at the end of the loop 0x1FB51 with 0x1FB67.
      const auto one = synthesize(c, w, h);
      const auto other = synthesize(c + 22, w, h);
      for (std::size_t i = 0; i < one->pixels.size(); ++i) {
        // Both sides may ink a pixel on the cut, but a pixel left blank by both would show as a
        // gap between adjoining shapes.
        ASSERT_TRUE(one->pixels[i] || other->pixels[i]) << code_point_name(c) << " at " << w << "x" << h << " pixel " << i;
      }
    }
    // U+1FB68 + k is the cell without the triangle U+1FB6C + k.
    for (char32_t c = 0x1FB68; c <= 0x1FB6B; ++c) {
      const auto three_quarters = synthesize(c, w, h);
      const auto triangle = synthesize(c + 4, w, h);
      for (std::size_t i = 0; i < triangle->pixels.size(); ++i) {
        // Comparing the two ink flags for inequality demands that exactly one of the shapes inks
        // the pixel, which is stricter than the test for cut cells above.
        ASSERT_NE(three_quarters->pixels[i] != 0, triangle->pixels[i] != 0)
            << code_point_name(c) << " at " << w << "x" << h << " pixel " << i;
      }
    }
  }
}

TEST(Synth, CasesAt10x20) {
  // Collects the inked rows of a single column, which pins both the position and the thickness of
  // a horizontal stroke.
  const auto row_set = [](char32_t c, std::uint32_t column) {
    const auto b = synthesize(c, 10, 20);
    std::vector<std::uint32_t> rows;
    for (std::uint32_t y = 0; y < 20; ++y) {
      if (inked(*b, column, y)) rows.push_back(y);
    }
    return rows;
  };
  // The light line sits on row 20 / 2 = 10. The heavy one adds the row above, and the double one
  // puts its strokes on rows 9 and 11, leaving row 10 blank between them.
  EXPECT_EQ(row_set(U'─', 0), std::vector<std::uint32_t>{10});
  EXPECT_EQ(row_set(U'━', 9), (std::vector<std::uint32_t>{9, 10}));
  EXPECT_EQ(row_set(U'═', 3), (std::vector<std::uint32_t>{9, 11}));
  EXPECT_EQ(synthesize(U'┄', 10, 20)->pixels, synthesize(U'┈', 10, 20)->pixels);
  // A printed row is 11 characters long, so offset 110 is the start of row 10, the row of the
  // light line.
  EXPECT_EQ(synth_rows(*synthesize(U'┄', 10, 20)).substr(10 * 11, 10), "##..##..##");
  EXPECT_EQ(synthesize(U'╭', 10, 20)->pixels, synthesize(U'┌', 10, 20)->pixels);
  const auto vertical = synthesize(U'│', 10, 20);
  // Twenty inked pixels in total, together with the loop finding all 20 rows of column 5 inked,
  // leave no room for ink elsewhere.
  EXPECT_EQ(ink_count(*vertical), 20u);
  for (std::uint32_t y = 0; y < 20; ++y) EXPECT_TRUE(inked(*vertical, 5, y));
  // A full braille cell: eight 3 × 3 dots around columns 2 and 7, rows 2, 7, 12, 17.
  const auto dots = synthesize(U'⣿', 10, 20);
  // The count of 72 shows that the dots neither merge nor lose pixels at the cell's border.
  EXPECT_EQ(ink_count(*dots), 8u * 9u);
  for (std::uint32_t cy : {2u, 7u, 12u, 17u}) {
    for (std::uint32_t cx : {2u, 7u}) {
      // Steps along each dot's diagonal. The negative d is converted to unsigned and wraps, yet
      // the sum comes out right: 2u + -1 is 1.
      for (int d = -1; d <= 1; ++d) EXPECT_TRUE(inked(*dots, cx + d, cy + d)) << cx << "," << cy;
    }
  }
  // The blank braille character does have a bitmap; it merely holds no ink.
  EXPECT_EQ(ink_count(*synthesize(U'⠀', 10, 20)), 0u);
}

TEST(Synth, TinyCellsAndBlankCharacters) {
  // h = 1: every sextant band but the bottom is empty.
  const auto top_left = synthesize(0x1FB00, 4, 1);
  EXPECT_EQ(ink_count(*top_left), 0u);
  // Bit 4 is row 2, column 0 of the sextant grid. With a width of 4 its left half is two pixels,
  // hence "##..".
  const auto bottom_left = synthesize(0x1FB0F, 4, 1);  // pattern 16
  EXPECT_EQ(synth_rows(*bottom_left), "##..\n");
  // w = 1: left halves are empty.
  EXPECT_EQ(ink_count(*synthesize(0x1FB0F, 1, 3)), 0u);
  // These six code points are accepted by is_synthesized yet get no bitmap, so a caller must be
  // ready for an empty result even on a routed character.
  for (char32_t c = 0x1FB7C; c <= 0x1FB81; ++c) EXPECT_FALSE(synthesize(c, 10, 20)) << code_point_name(c);
  EXPECT_FALSE(synthesize(U'A', 10, 20));
  EXPECT_FALSE(synthesize(0x1FB9C, 10, 20));
  // A cell of size zero still counts as drawn: the result is present and its pixel list is empty,
  // unlike the unsupported characters above.
  EXPECT_TRUE(synthesize(U'█', 0, 0));
  EXPECT_TRUE(synthesize(U'█', 0, 0)->pixels.empty());
}

TEST(Synth, EveryRoutedCodePointAtEverySize) {
  const auto routed = routed_code_points();
  // The terms add up to 817. A change to the set that is_synthesized accepts has to be matched
  // here. The leading 1u keeps the sum unsigned, like size().
  ASSERT_EQ(routed.size(), 1u + 128 + 32 + 4 + 256 + 60 + 44 + 8 + 28 + 2 + 4 + 4 + 230 + 16);
  for (std::uint32_t w = 1; w <= 24; ++w) {
    for (std::uint32_t h = 1; h <= 48; ++h) {
      for (char32_t c : routed) {
        const auto b = synthesize(c, w, h);
        // Must be handled before the assertions below, which dereference the bitmap.
        if (c >= 0x1FB7C && c <= 0x1FB81) {
          ASSERT_FALSE(b);
          continue;
        }
        ASSERT_TRUE(b) << code_point_name(c);
        ASSERT_EQ(b->width, w);
        ASSERT_EQ(b->height, h);
        ASSERT_EQ(b->pixels.size(), std::size_t{w} * h) << code_point_name(c) << " at " << w << "x" << h;
        // Drawings are pure on or off, with no grey levels at the edges.
        for (auto p : b->pixels) ASSERT_TRUE(p == 0 || p == 255) << code_point_name(c) << " at " << w << "x" << h;
      }
    }
  }
}

// With w even and h a multiple of 4 the octant grid is exact: every octant
// mask, older characters included, draws exactly the union of its cells.
TEST(Synth, OctantMasksDrawTheirCells) {
  using qartore::glyph::SubcellFamily;
  // Each width is even and each height a multiple of 4, so the integer divisions in the bit
  // formula have no remainder.
  const std::uint32_t sizes[][2] = {{2, 4}, {8, 16}, {10, 20}, {12, 24}, {16, 32}, {6, 8}};
  for (const auto& size : sizes) {
    const std::uint32_t w = size[0], h = size[1];
    // Mask 0 is left out because its character is the plain space.
    for (unsigned m = 1; m < 256; ++m) {
      const char32_t c = qartore::glyph::from_mask(SubcellFamily::Octant, static_cast<std::uint8_t>(m));
      const auto b = synthesize(c, w, h);
      ASSERT_TRUE(b) << code_point_name(c);
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          // Bits run left to right, then down, two per row. At 8 × 16, pixel (5, 9) lies in row 9
          // / 4 = 2 and column 5 / 4 = 1, so it belongs to bit 5.
          const unsigned bit = (y / (h / 4)) * 2 + (x / (w / 2));
          ASSERT_EQ(inked(*b, x, y), (m >> bit & 1) != 0)
              << code_point_name(c) << " mask " << m << " at " << w << "x" << h << " pixel " << x << "," << y;
        }
      }
    }
  }
}

TEST(Synth, ShadesCoverTheirShare) {
  // Widths are multiples of 4, so a quarter of the area is a whole number at any height: 4 × 7
  // gives 28 pixels and expects 7, 14 and 21.
  for (std::uint32_t w : {4u, 8u, 12u, 16u}) {
    for (std::uint32_t h : {1u, 7u, 16u, 32u}) {
      const std::size_t area = std::size_t{w} * h;
      EXPECT_EQ(ink_count(*synthesize(U'░', w, h)), area / 4) << w << "x" << h;
      EXPECT_EQ(ink_count(*synthesize(U'▒', w, h)), area / 2) << w << "x" << h;
      EXPECT_EQ(ink_count(*synthesize(U'▓', w, h)), area * 3 / 4) << w << "x" << h;
    }
  }
}

// Lines join: a horizontal line inks the same rows at its left and right
// edges, a vertical one the same columns at its top and bottom, at every size.
TEST(Synth, LinesReachBothEdgesOnTheSameRows) {
  for (std::uint32_t w = 1; w <= 24; ++w) {
    for (std::uint32_t h = 1; h <= 48; ++h) {
      for (char32_t c : {U'─', U'┼', U'═', U'━'}) {
        // At w = 2 the vertical arm falls on column 1 and inks the right edge in all rows, while
        // the left edge has ink just where the horizontal arm runs, so the edges rightly differ.
        if (c == U'┼' && w == 2) continue;  // its vertical arm is the right edge column
        const auto b = synthesize(c, w, h);
        // Two blank edges would compare equal, so the test also demands some ink at the edge.
        bool any = false;
        for (std::uint32_t y = 0; y < h; ++y) {
          ASSERT_EQ(inked(*b, 0, y), inked(*b, w - 1, y)) << code_point_name(c) << " at " << w << "x" << h;
          any = any || inked(*b, 0, y);
        }
        ASSERT_TRUE(any) << code_point_name(c) << " at " << w << "x" << h;
      }
      for (char32_t c : {U'│', U'┼', U'║'}) {
        // The same exception turned by a quarter: at h = 2 the horizontal arm is the bottom row.
        if (c == U'┼' && h == 2) continue;
        const auto b = synthesize(c, w, h);
        for (std::uint32_t x = 0; x < w; ++x) {
          ASSERT_EQ(inked(*b, x, 0), inked(*b, x, h - 1)) << code_point_name(c) << " at " << w << "x" << h;
        }
      }
    }
  }
}

}  // namespace
