// The backgammon board: proportions in integer sub-pixels, plain boards,
// the four directions and the smallest board.
#include <gtest/gtest.h>

#include "qartore/table/backgammon_board.hpp"
#include "tests/qartore/render/golden_frames.hpp"
#include "tests/qartore/table/piece_scene.hpp"

namespace {

using namespace qartore;
using table_test::Piece;
namespace board = table::backgammon_board;

// Checks the backgammon board from two sides: board_geometry is called on its own for the integer
// measures, and whole boards are drawn through a Piece for colours and frames. The helper hands
// the direction text on as given, so misspelt directions reach the drawing code too. Comparing two
// drawings shows whether two directions agree or differ, while single cells and golden frames fix
// where things lie.
Piece board_of(std::int32_t w, std::int32_t h, std::string_view direction) {
  Piece piece(board::backgammon_board_type(), w, h);
  piece.with(scene::attr_node_direction(), direction);
  return piece;
}

TEST(BackgammonBoard, Proportions) {
  struct Case {
    std::int32_t w, h;
    std::string_view direction;
    std::int32_t f, e, t, a, b, pw, l, x0, x1, x2;
    bool plain;
  };
  // A cell is 2 sub-pixels wide and 4 high, and f runs along the row of points, so "up" and "down"
  // take it from the height. Row 120 x 30 "down": f = 4 × 30 = 120, and (120 − 2 × 4 − 4) / 12 =
  // 9, which is cut to 8 so that a point covers whole cells. Six points from x0 = 8 end at x1 =
  // 56, and the bar of 4 puts x2 at 60.
  const Case cases[] = {
      {40, 12, "right", 80, 48, 2, 4, 2, 6, 16, 2, 38, 40, false},
      {40, 12, "left", 80, 48, 2, 4, 2, 6, 16, 2, 38, 40, false},
      {12, 40, "up", 160, 24, 4, 2, 4, 12, 8, 4, 76, 80, false},    // c = 0: frames of one cell
      {120, 30, "down", 120, 240, 4, 2, 4, 8, 94, 8, 56, 60, false},
      {40, 2, "right", 80, 8, 2, 4, 2, 6, 0, 2, 38, 40, true},      // E − 2A = 0
      {10, 12, "right", 20, 48, 2, 4, 2, 0, 16, 8, 8, 10, true},    // no room for 12 points
      {1, 1, "right", 2, 4, 2, 4, 2, 0, 0, 0, 0, 2, true},
  };
  for (const Case& c : cases) {
    const auto g = board::board_geometry(c.w, c.h, c.direction);
    const std::string name = std::to_string(c.w) + " x " + std::to_string(c.h) + " " + std::string(c.direction);
    EXPECT_EQ(g.f, c.f) << name;
    EXPECT_EQ(g.e, c.e) << name;
    EXPECT_EQ(g.t, c.t) << name;
    EXPECT_EQ(g.a, c.a) << name;
    EXPECT_EQ(g.b, c.b) << name;
    EXPECT_EQ(g.point_width, c.pw) << name;
    EXPECT_EQ(g.point_length, c.l) << name;
    EXPECT_EQ(g.x0, c.x0) << name;
    EXPECT_EQ(g.x1, c.x1) << name;
    EXPECT_EQ(g.x2, c.x2) << name;
    EXPECT_EQ(g.plain, c.plain) << name;
  }
}

TEST(BackgammonBoard, TheSmallestBoardIsAllWood) {
  const auto buffer = board_of(1, 1, "right").draw();
  ASSERT_TRUE(buffer);
  EXPECT_EQ(render::frame_rows(*buffer), (std::vector<std::string>{" "}));
  EXPECT_EQ(render::fg_rows(*buffer), (std::vector<std::string>{"-"}));
  EXPECT_EQ(render::bg_rows(*buffer), (std::vector<std::string>{"105,66,42"}));
  // A node without width gives no layer at all, unlike the one-cell board above, which still
  // draws.
  EXPECT_FALSE(board_of(0, 3, "right").layer());
}

TEST(BackgammonBoard, DirectionTexts) {
  EXPECT_EQ(*board_of(40, 12, "Left").draw(), *board_of(40, 12, "right").draw());
  EXPECT_NE(*board_of(40, 12, "left").draw(), *board_of(40, 12, "right").draw());
  // A half turn: the base of the first red point, at the top left facing
  // "right", lies at the bottom right facing "left".
  const auto right = board_of(40, 12, "right").draw();
  const auto left = board_of(40, 12, "left").draw();
  EXPECT_EQ(right->get(1, 1)->bg, (render::Color{165, 55, 46}));
  EXPECT_EQ(left->get(38, 10)->bg, (render::Color{165, 55, 46}));
  // Cell 1 facing "left" is cell 38 facing "right". There the second half ends at sub-pixel 40 + 6
  // × 6 = 76 and the frame begins at 78, so the cell between them shows the bare field.
  EXPECT_EQ(left->get(1, 1)->bg, (render::Color{39, 91, 66}));  // the points start two sub-pixels in
}

TEST(BackgammonBoard, GoldenFrames) {
  struct Case {
    const char* name;
    std::int32_t w, h;
    std::string_view direction;
  };
  const Case cases[] = {
      {"backgammon_right_40x12", 40, 12, "right"},
      {"backgammon_left_40x12", 40, 12, "left"},
      {"backgammon_up_12x20", 12, 20, "up"},
      {"backgammon_down_12x20", 12, 20, "down"},
      {"backgammon_plain_10x3", 10, 3, "right"},
  };
  for (const Case& c : cases) {
    const auto buffer = board_of(c.w, c.h, c.direction).draw();
    ASSERT_TRUE(buffer) << c.name;
    render::expect_golden_coloured_frame(table_test::golden_folder, c.name, *buffer);
  }
}

}  // namespace
