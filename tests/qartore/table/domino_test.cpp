// The domino: its sizes by direction, pips stamped once, the divider, small
// tiles in full blocks and braille, and counts outside 0…6.
#include <gtest/gtest.h>

#include "qartore/table/domino.hpp"
#include "tests/qartore/render/golden_frames.hpp"
#include "tests/qartore/table/piece_scene.hpp"

namespace {

using namespace qartore;
using table_test::Piece;
namespace domino = table::domino;

Piece domino_of(std::int32_t w, std::int32_t h, std::string_view direction, std::int32_t first = 6,
                std::int32_t second = 3) {
  Piece piece(domino::domino_type(), w, h);
  piece.with(scene::attr_node_direction(), direction)
      .with(domino::attr_domino_first(), first)
      .with(domino::attr_domino_second(), second);
  return piece;
}

TEST(Domino, SizesByDirection) {
  struct Case {
    std::int32_t w, h;
    std::string_view direction;
    float s, pip, divider;
  };
  const Case cases[] = {
      {40, 10, "right", 40.0f, 6.0f, 1.00001f},  // s = min(W, 4H): fills the width
      {20, 20, "up", 40.0f, 6.0f, 1.00001f},     // s = min(2W, 2H)
      {20, 20, "down", 40.0f, 6.0f, 1.00001f},
      {40, 10, "Up", 40.0f, 6.0f, 1.00001f},     // not "up": drawn as "right"
      {10, 4, "left", 10.0f, 1.0f, 0.50001f},    // below 12: one sub-pixel pips
      {12, 3, "right", 12.0f, 2.0f, 0.50001f},   // round(0.14 × 12) = 2
      {100, 50, "right", 100.0f, 14.0f, 2.50001f},
  };
  for (const Case& c : cases) {
    const auto g = domino::domino_geometry(c.w, c.h, c.direction);
    EXPECT_FLOAT_EQ(g.s, c.s) << c.w << " x " << c.h << " " << c.direction;
    EXPECT_FLOAT_EQ(g.pip, c.pip) << c.w << " x " << c.h << " " << c.direction;
    EXPECT_FLOAT_EQ(g.divider, c.divider) << c.w << " x " << c.h << " " << c.direction;
  }
}

TEST(Domino, CountsAndDirectionTextsOutsideTheChoices) {
  EXPECT_EQ(*domino_of(20, 5, "right", -1, 9).draw(), *domino_of(20, 5, "right", 0, 6).draw());
  EXPECT_EQ(*domino_of(20, 5, "Up").draw(), *domino_of(20, 5, "right").draw());
  EXPECT_EQ(*domino_of(20, 5, "sideways").draw(), *domino_of(20, 5, "right").draw());
  EXPECT_NE(*domino_of(10, 10, "up").draw(), *domino_of(10, 10, "down").draw());
}

TEST(Domino, GoldenFrames) {
  struct Case {
    const char* name;
    std::int32_t w, h;
    std::string_view direction;
    std::int32_t first, second;
  };
  const Case cases[] = {
      {"domino_right_40x10", 40, 10, "right", 6, 3},  // six pips on the right, a vertical divider
      {"domino_up_20x20", 20, 20, "up", 6, 3},        // first half on top
      {"domino_left_24x6", 24, 6, "left", 5, 2},      // first half on the left
      {"domino_down_8x8", 8, 8, "down", 4, 1},        // s = 16: the smallest divider
      {"domino_small_10x3", 10, 3, "right", 2, 5},    // s = 10: blocks and braille, no divider
  };
  for (const Case& c : cases) {
    const auto buffer = domino_of(c.w, c.h, c.direction, c.first, c.second).draw();
    ASSERT_TRUE(buffer) << c.name;
    render::expect_golden_coloured_frame(table_test::golden_folder, c.name, *buffer);
  }
}

}  // namespace
