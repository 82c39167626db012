/*
 * Checks the whole-number geometry behind resizing a rectangle on a grid of cells. One function
 * finds the handle under a cell, another moves the edges which that handle holds, and a third
 * turns a delta in smaller units into cells. The handle number links the first two, with 255
 * standing for none.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "qartore/authoring/geometry.hpp"

using qartore::authoring::resize_handle_at;
using qartore::authoring::resize_rect;
using qartore::authoring::scale_delta_to_cells;
using qartore::core::Rect2i;
using qartore::core::Vec2i;

namespace {

struct HandleCase {
  const char* name;
  Rect2i rect;
  std::vector<std::pair<Vec2i, int>> cells;  // cell, expected handle
};

}  // namespace

// Every cell of a table of rectangles against the minimum 3 by 3: the full
// rectangle offers eight handles, a narrow one only top and bottom, a short
// one only left and right, a tiny or empty one none.
TEST(GeometryHandles, HandleUnderEachCell) {
  // Handles 0 to 3 are top, bottom, left and right; 4 to 7 are the corners top-left, top-right,
  // bottom-left and bottom-right. A rectangle's last column is x + width - 1, so in "5x4" cell 4
  // is a handle and cell 5 is outside. In the last row x + width is INT32_MAX + 1, which does not
  // fit 32 bits.
  const std::vector<HandleCase> cases{
      {"5x4",
       Rect2i{{0, 0}, {5, 4}},
       {{{0, 0}, 4}, {{4, 0}, 5}, {{0, 3}, 6}, {{4, 3}, 7}, {{2, 0}, 0}, {{2, 3}, 1}, {{0, 2}, 2}, {{4, 2}, 3},
        {{2, 2}, 255}, {{5, 0}, 255}, {{-1, 0}, 255}, {{2, 4}, 255}}},
      {"narrow 2x4", Rect2i{{0, 0}, {2, 4}}, {{{0, 0}, 0}, {{1, 0}, 0}, {{0, 3}, 1}, {{1, 3}, 1}, {{0, 1}, 255}}},
      {"short 5x2", Rect2i{{0, 0}, {5, 2}}, {{{0, 0}, 2}, {{4, 1}, 3}, {{4, 0}, 3}, {{0, 1}, 2}, {{2, 0}, 255}}},
      {"tiny 2x2", Rect2i{{0, 0}, {2, 2}}, {{{0, 0}, 255}, {{1, 0}, 255}, {{0, 1}, 255}, {{1, 1}, 255}}},
      {"empty", Rect2i{{0, 0}, {0, 4}}, {{{0, 0}, 255}}},
      {"offset", Rect2i{{10, -3}, {4, 3}}, {{{10, -3}, 4}, {{13, -1}, 7}, {{12, -1}, 1}, {{11, -2}, 255}}},
      {"at the end of the range", Rect2i{{INT32_MAX - 3, 0}, {4, 3}}, {{{INT32_MAX, 0}, 5}, {{INT32_MAX, 1}, 3}}},
  };
  for (const auto& c : cases) {
    for (const auto& [cell, expected] : c.cells) {
      EXPECT_EQ(resize_handle_at(c.rect, cell.x, cell.y, 3, 3), expected)
          << c.name << " at (" << cell.x << ", " << cell.y << ")";
    }
  }
}

TEST(GeometryResize, OnlyTheHeldEdgesMoveAndNeverBelowTheMinimum) {
  struct Case {
    const char* name;
    std::uint8_t handle;
    Vec2i delta;
    int min_w, min_h;
    Rect2i expected;
  };
  const Rect2i start{{10, 10}, {5, 5}};
  // A held edge stops at the minimum size from the opposite edge, which stays put. In "top down
  // past the bottom" the top would go from 10 to 30; the bottom is 15 and the minimum 2, so it
  // stops at 13. The x delta of 9 is ignored, because handle 0 holds no side edge. A minimum below
  // one counts as one.
  const std::vector<Case> cases{
      {"right edge far left", 3, {-20, 0}, 1, 1, Rect2i{{10, 10}, {1, 5}}},
      {"top-left out", 4, {-2, -3}, 1, 1, Rect2i{{8, 7}, {7, 8}}},
      {"bottom down", 1, {0, 2}, 1, 1, Rect2i{{10, 10}, {5, 7}}},
      {"top down past the bottom", 0, {9, 20}, 2, 2, Rect2i{{10, 13}, {5, 2}}},
      {"left right past the right", 2, {7, 0}, 3, 1, Rect2i{{12, 10}, {3, 5}}},
      {"bottom-right in", 7, {-1, -2}, 1, 1, Rect2i{{10, 10}, {4, 3}}},
      {"top-right", 5, {2, -1}, 1, 1, Rect2i{{10, 9}, {7, 6}}},
      {"bottom-left", 6, {1, 1}, 1, 1, Rect2i{{11, 10}, {4, 6}}},
      {"minimum below one", 3, {-20, 0}, 0, -4, Rect2i{{10, 10}, {1, 5}}},
      {"no handle", 255, {3, 3}, 1, 1, start},
  };
  for (const auto& c : cases) EXPECT_EQ(resize_rect(start, c.handle, c.delta, c.min_w, c.min_h), c.expected) << c.name;
  // Edges past the 32-bit range are worked out without wrapping round.
  EXPECT_EQ(resize_rect(Rect2i{{INT32_MAX - 2, 0}, {2, 2}}, 3, {100, 0}, 1, 1), (Rect2i{{INT32_MAX - 2, 0}, {102, 2}}));
}

TEST(GeometryScale, RoundsTowardsMinusInfinityWithCellsOfAtLeastOne) {
  // -5 / 2 is -2.5 and goes down to -3, where plain integer division would give -2. The cell
  // height of 0 counts as 1, so 7 stays 7.
  EXPECT_EQ(scale_delta_to_cells({-5, 7}, 2, 0), (Vec2i{-3, 7}));
  EXPECT_EQ(scale_delta_to_cells({5, -7}, 2, 3), (Vec2i{2, -3}));
  EXPECT_EQ(scale_delta_to_cells({-4, 6}, 2, 3), (Vec2i{-2, 2}));
  // The cell width of -1 is raised to 1 first; dividing INT32_MIN by -1 would overflow.
  EXPECT_EQ(scale_delta_to_cells({INT32_MIN, 0}, -1, 1), (Vec2i{INT32_MIN, 0}));
}
