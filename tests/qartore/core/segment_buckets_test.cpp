/*
 * Checks the grid that tells which segment pieces may lie near a point. SegmentBuckets::build lays
 * cells over the pieces' box, widened by the pad, and lists in each cell the numbers of the pieces
 * whose padded box touches it; candidates() returns the list of the point's cell. A list may hold
 * pieces farther off than the pad but must not miss one within it, which a pseudo-random path
 * checks against a directly computed distance. Input that is too large to number or to hold comes
 * back as a GeometryLimitError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "qartore/core/segment_buckets.hpp"

using namespace qartore::core;

namespace {

SegmentBuckets buckets_ok(const std::vector<SegmentPiece>& pieces, float pad) {
  auto grid = SegmentBuckets::build(pieces, pad);
  if (!grid) ADD_FAILURE() << grid.error().message();
  return *std::move(grid);
}

std::vector<std::uint16_t> list_of(std::span<const std::uint16_t> view) { return {view.begin(), view.end()}; }

// Works in double so that rounding in the reference stays small. A piece of length zero takes t =
// 0, which avoids 0 / 0 and measures to its point.
float distance_to_piece(Vec2f p, const SegmentPiece& s) {
  const double dx = double(s.end.x) - s.start.x, dy = double(s.end.y) - s.start.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((double(p.x) - s.start.x) * dx + (double(p.y) - s.start.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return float(std::hypot(double(p.x) - (s.start.x + dx * t), double(p.y) - (s.start.y + dy * t)));
}

}  // namespace

TEST(SegmentBuckets, GridLayout) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<SegmentPiece> pieces;
    float pad;
    Vec2f origin;
    float cell;
    std::int32_t cols, rows;
  };
  // A cell is as wide as the pad but at least 1, and the grid extends pad + 1 beyond the pieces:
  // for x from 0 to 10 and pad 2 it spans -3 to 13, 8 cells of 2. Without pieces the box is the
  // point {0, 0}. The diagonal piece is listed in the far corners too, since its box counts, not
  // its distance.
  const Case cases[] = {
      {"no pieces", {}, 0, {-1, -1}, 1, 2, 2},
      {"small pad keeps cells of 1", {}, 0.5f, {-1.5f, -1.5f}, 1, 3, 3},
      {"pad sets the cell", {}, 4, {-5, -5}, 4, 3, 3},
      {"one piece", {{{0, 0}, {10, 0}}}, 2, {-3, -3}, 2, 8, 3},
      {"ends in any order", {{{10, 4}, {0, 0}}}, 2, {-3, -3}, 2, 8, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto grid = buckets_ok(c.pieces, c.pad);
    EXPECT_EQ(grid.origin(), c.origin);
    EXPECT_EQ(grid.cell(), c.cell);
    EXPECT_EQ(grid.cols(), c.cols);
    EXPECT_EQ(grid.rows(), c.rows);
    for (std::int32_t row = 0; row < grid.rows(); ++row) {
      for (std::int32_t col = 0; col < grid.cols(); ++col) {
        // Every case's pieces reach every cell.
        EXPECT_EQ(list_of(grid.bucket(col, row)).size(), c.pieces.size()) << col << "," << row;
      }
    }
  }

  // A NaN pad gives cells of 1 and a grid that still answers.
  const auto odd = buckets_ok({{{0, 0}, {1, 1}}}, nan);
  EXPECT_EQ(odd.cell(), 1.0f);
  EXPECT_GE(odd.cols(), 1);
  EXPECT_GE(odd.rows(), 1);
  (void)odd.candidates({0, 0});
}

TEST(SegmentBuckets, CandidatesClampToTheBorder) {
  // Two points in opposite corners of a grid of 8 × 8 cells of 2.
  const auto grid = buckets_ok({{{0, 0}, {0, 0}}, {{10, 10}, {10, 10}}}, 2);
  ASSERT_EQ(grid.origin(), (Vec2f{-3, -3}));
  ASSERT_EQ(grid.cols(), 8);
  struct Case {
    Vec2f point;
    std::vector<std::uint16_t> expected;
  };
  // The first point's padded box, -2 to 2, covers cells 0 to 2 and the second's covers 5 to 7, so
  // {5, 5} in cell 4 finds nothing. A point outside the grid gets the nearest border cell's list,
  // however far away it is.
  const Case cases[] = {
      {{0, 0}, {0}},       {{-1000, -1000}, {0}}, {{-5, 0.2f}, {0}},
      {{10, 10}, {1}},     {{1e9f, 1e9f}, {1}},   {{5, 5}, {}},
      {{1e9f, -1e9f}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(list_of(grid.candidates(c.point)), c.expected) << debug(c.point);
}

TEST(SegmentBuckets, ListsEveryPieceWithinPadInRisingOrder) {
  // Pieces of a wiggly path, some overlapping, some degenerate.
  std::vector<SegmentPiece> pieces;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    // The unsigned product wraps by definition, so the sequence is the same on every platform; the
    // top 24 bits fit a float exactly and give values from 0 up to, but not including, 1.
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  Vec2f at{0, 0};
  for (int i = 0; i < 60; ++i) {
    const Vec2f to{at.x + (next() - 0.3f) * 4, at.y + (next() - 0.5f) * 4};
    pieces.push_back({at, i % 7 == 0 ? at : to});
    at = to;
  }
  const float pad = 1.7f;
  const auto grid = buckets_ok(pieces, pad);
  for (int i = 0; i < 4000; ++i) {
    const Vec2f p{next() * 100 - 30, next() * 60 - 30};
    const auto listed = list_of(grid.candidates(p));
    // Sorted with no equal neighbors means strictly rising numbers, and binary_search below relies
    // on that order.
    ASSERT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    ASSERT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (distance_to_piece(p, pieces[k]) <= pad) {
        ASSERT_TRUE(std::binary_search(listed.begin(), listed.end(), std::uint16_t(k))) << k << " at " << debug(p);
      }
    }
  }
}

TEST(SegmentBuckets, NegativePadCanListAPieceNowhere) {
  // Shrunk by the pad, the first piece's box turns inside out; the far point
  // keeps the grid large enough that clamping does not fold the box back in.
  const auto grid = buckets_ok({{{0, 0}, {1, 0}}, {{10, 10}, {10, 10}}}, -1);
  ASSERT_EQ(grid.cols(), 10);
  for (std::int32_t row = 0; row < grid.rows(); ++row) {
    for (std::int32_t col = 0; col < grid.cols(); ++col) {
      const auto listed = grid.bucket(col, row);
      // Shrunk by 1, the piece's x range 0 to 1 becomes 1 to 0, which no cell satisfies.
      EXPECT_EQ(std::count(listed.begin(), listed.end(), 0), 0) << col << "," << row;
    }
  }
}

TEST(SegmentBuckets, RefusesWhatItCannotNumberOrHold) {
  // 65,536 pieces are numbered 0 to 65,535; one more is refused.
  std::vector<SegmentPiece> pieces(65536, SegmentPiece{{0, 0}, {1, 0}});
  const auto full = SegmentBuckets::build(pieces, 0);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->candidates({0, 0}).size(), 65536u);
  EXPECT_EQ(full->candidates({0, 0}).back(), 65535);
  pieces.push_back({{0, 0}, {1, 0}});
  const auto over = SegmentBuckets::build(pieces, 0);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), (GeometryLimitError{GeometryLimitError::Kind::Pieces, 65537, 65536}));
  EXPECT_EQ(over.error().message(), "too many segment pieces: 65537 (at most 65536)");

  // Pieces spread far apart would need ten billion cells.
  const auto spread = SegmentBuckets::build(std::vector<SegmentPiece>{{{0, 0}, {0, 0}}, {{1e5f, 1e5f}, {1e5f, 1e5f}}}, 0);
  ASSERT_FALSE(spread.has_value());
  EXPECT_EQ(spread.error().kind, GeometryLimitError::Kind::Cells);

  // Thousands of pieces each covering millions of cells.
  const std::vector<SegmentPiece> wide(5000, SegmentPiece{{0, 0}, {4000, 4000}});
  const auto crowded = SegmentBuckets::build(wide, 0);
  ASSERT_FALSE(crowded.has_value());
  EXPECT_EQ(crowded.error().kind, GeometryLimitError::Kind::Entries);
  EXPECT_EQ(crowded.error().count, 5000ull * 4001 * 4001);
}
