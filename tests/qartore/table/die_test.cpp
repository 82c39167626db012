// The die: its four modes by size, the pip layouts, the cube's side faces,
// the braille face, and values outside 1…6.
#include <gtest/gtest.h>

#include <cmath>

#include "qartore/attributes/spec.hpp"
#include "qartore/table/die.hpp"
#include "qartore/table/pips.hpp"
#include "tests/qartore/render/golden_frames.hpp"
#include "tests/qartore/table/piece_scene.hpp"

namespace {

using namespace qartore;
using render::Color;
using table::die::DieMode;
using table_test::Piece;
namespace die = table::die;

// Follows the die from its parts to the finished picture: the shared pip layouts, the choice of
// mode from the node's size, then drawings in each mode. Size alone selects the mode, so a test
// picks the mode it needs by picking w and h. The value decides only what the face shows. It is
// limited while drawing and never written back to the node.
Piece die_of(std::int32_t w, std::int32_t h, std::int32_t value) {
  Piece piece(die::die_type(), w, h);
  piece.with(die::attr_die_value(), value);
  return piece;
}

TEST(Pips, LayoutsAndCountsOutsideOneToSix) {
  EXPECT_TRUE(table::pips::pip_positions(0).empty());
  EXPECT_TRUE(table::pips::pip_positions(-3).empty());
  EXPECT_EQ(table::pips::pip_positions(1).size(), 1u);
  const auto six = table::pips::pip_positions(6);
  // Comparing the data pointers proves more than equal contents: counts above six return the very
  // same array as six.
  EXPECT_EQ(table::pips::pip_positions(9).data(), six.data());
  // Positions are offsets from the centre of the face, with y growing downwards. The tests fix
  // their order as well, so reordering a layout breaks these lines.
  EXPECT_EQ(six[2], (core::Vec2f{-0.26f, 0.0f}));
  const auto five = table::pips::pip_positions(5);
  EXPECT_EQ(five[2], (core::Vec2f{0.0f, 0.0f}));
  EXPECT_EQ(five[4], (core::Vec2f{0.26f, 0.26f}));
}

TEST(Die, ModeBySize) {
  struct Case {
    std::int32_t w, h;
    DieMode mode;
  };
  // The rows fit a rule on the smaller side in sub-pixels, min(2w, 4h): below 8 a digit, below 16
  // braille, from 16 on drawn pips. 100 x 3 gives min(200, 12) = 12, so its width does not help.
  // The cube appears at 16 x 10 but not at 16 x 9, where the height is one row short.
  const Case cases[] = {
      {1, 1, DieMode::Digit},        {3, 3, DieMode::Digit},         {4, 1, DieMode::Digit},
      {4, 2, DieMode::FlatBraille},  {7, 2, DieMode::FlatBraille},   {8, 4, DieMode::FlatPips},
      {16, 9, DieMode::FlatPips},    {16, 10, DieMode::Cube},        {240, 70, DieMode::Cube},
      {100, 3, DieMode::FlatBraille}, {15, 30, DieMode::FlatPips},
  };
  for (const Case& c : cases) EXPECT_EQ(die::die_mode(c.w, c.h), c.mode) << c.w << " x " << c.h;
}

TEST(Die, DigitsInTheSmallestNodes) {
  const Piece one = die_of(1, 1, 4);
  EXPECT_EQ(one.glyphs(), (std::vector<std::string>{"4"}));
  EXPECT_EQ(render::fg_rows(*one.draw()), (std::vector<std::string>{"0,0,0"}));
  EXPECT_EQ(render::bg_rows(*one.draw()), (std::vector<std::string>{"244,235,210"}));
  EXPECT_EQ(die_of(3, 3, 2).glyphs(), (std::vector<std::string>{"...", ".2.", "..."}));
}

TEST(Die, BrailleFaceShowingOne) {
  const Piece piece = die_of(4, 2, 1);
  const auto buffer = piece.draw();
  ASSERT_TRUE(buffer);
  // The single dot lands on sub-pixel (4, 4): cell (2, 1), dot 1.
  EXPECT_EQ(render::frame_rows(*buffer), (std::vector<std::string>{"████", "██\u2801█"}));
  const std::string body = "244,235,210";
  // This is the body colour times 0.88, rounded: 244 × 0.88 = 214.7, hence 215. It lies behind the
  // full blocks, which cover it. The braille cell needs its foreground for the black dot, so there
  // the body colour moves to the background.
  const std::string shaded = "215,207,185";
  EXPECT_EQ(render::fg_rows(*buffer), (std::vector<std::string>{body + " " + body + " " + body + " " + body,
                                                                 body + " " + body + " 0,0,0 " + body}));
  EXPECT_EQ(render::bg_rows(*buffer), (std::vector<std::string>{shaded + " " + shaded + " " + shaded + " " + shaded,
                                                                 shaded + " " + shaded + " " + body + " " + shaded}));
}

TEST(Die, ValuesOutsideTheRangeAreClampedWhenDrawn) {
  // Zero and negative values draw as one although pip_positions gives no pips for them, so the
  // lower limit has to be applied before the layout is looked up.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 1}, {-1, 1}, {7, 6}, {9, 6}};
  for (const auto& [stored, drawn] : cases) {
    const Piece piece = die_of(8, 4, stored);
    EXPECT_EQ(*piece.draw(), *die_of(8, 4, drawn).draw()) << stored;
    // The stored value stays as it was.
    EXPECT_EQ(*piece.node(piece.id).stored_attribute(die::attr_die_value())->get_if<std::int32_t>(), stored);
  }
  // A Float is not converted: 3.0 draws as six, not as three.
  const Piece floating(die::die_type(), 8, 4, {attributes::spec::float_attr(die::attr_die_value(), "value", 3.0f)});
  EXPECT_EQ(*floating.draw(), *die_of(8, 4, 6).draw());
}

TEST(Die, GoldenFrames) {
  struct Case {
    const char* name;
    std::int32_t w, h, value;
  };
  // Flat faces with drawn pips at the smallest size and just below the cube;
  // cubes with value 3 (left face 2, right face 6) and value 5.
  const Case cases[] = {
      {"die_flat_8x4_5", 8, 4, 5},
      {"die_flat_16x9_6", 16, 9, 6},
      {"die_cube_16x10_3", 16, 10, 3},
      {"die_cube_24x14_5", 24, 14, 5},
      {"die_braille_7x2_6", 7, 2, 6},
  };
  for (const Case& c : cases) {
    const auto buffer = die_of(c.w, c.h, c.value).draw();
    ASSERT_TRUE(buffer) << c.name;
    render::expect_golden_coloured_frame(table_test::golden_folder, c.name, *buffer);
  }
}

}  // namespace
