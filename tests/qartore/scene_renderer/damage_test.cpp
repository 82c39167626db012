// Damage worked out from marks, and settled so that no wide pair crosses a
// span's edge.
#include "qartore/scene_renderer/damage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qartore::renderer {
namespace {

// A picture of `rows` rows and 40 columns (three mark spans a row: 16, 16,
// 8 columns), shown whole at `dest_row` of a surface as tall as needed, or
// from `src_row` on.
LayerStamp marked_stamp(std::int32_t rows, std::int32_t src_row, std::int32_t dest_row) {
  LayerStamp s;
  s.marked = true;
  s.picture_size = {40, rows};
  s.src = {{0, src_row}, {40, rows - src_row}};
  s.dest = {0, dest_row};
  s.first_row = dest_row;
  s.end_row = dest_row + rows - src_row;
  s.first_column = 0;
  s.end_column = 40;
  return s;
}

// Changed marks at (picture row, span) give the spans of their columns on
// the surface, neighbouring ones joined, whichever rows of the picture they
// fall on: the first, the last, both, or none.
TEST(MarkDamage, ChangedMarksGiveTheirColumnsOnTheirRows) {
  struct Case {
    const char* name;
    std::int32_t src_row, dest_row;
    std::vector<std::pair<int, int>> changed;  // (picture row, span)
    std::vector<DamageSpan> expected;
  };
  const std::vector<Case> cases = {
      {"none", 0, 0, {}, {}},
      {"first mark", 0, 0, {{0, 0}}, {{0, 0, 16}}},
      {"last mark", 0, 0, {{3, 2}}, {{3, 32, 40}}},
      {"first and last", 0, 0, {{0, 0}, {3, 2}}, {{0, 0, 16}, {3, 32, 40}}},
      {"a run in a middle row", 0, 0, {{2, 1}, {2, 2}}, {{2, 16, 40}}},
      {"rows apart", 0, 2, {{1, 2}, {3, 0}}, {{3, 32, 40}, {5, 0, 16}}},
      {"above the window", 2, 0, {{1, 1}}, {}},
      {"window's first and last rows", 1, 1, {{1, 0}, {3, 1}}, {{1, 0, 16}, {3, 16, 32}}},
  };
  for (const Case& c : cases) {
    const LayerStamp stamp = marked_stamp(4, c.src_row, c.dest_row);
    std::vector<std::uint64_t> old_marks(12);
    for (std::size_t i = 0; i < old_marks.size(); ++i) old_marks[i] = 100 + i;
    std::vector<std::uint64_t> now_marks = old_marks;
    for (const auto& [row, span] : c.changed) now_marks[static_cast<std::size_t>(row * 3 + span)] += 1000;
    std::vector<DamageSpan> spans;
    add_mark_damage(stamp, old_marks, now_marks, spans);
    EXPECT_EQ(spans, c.expected) << c.name;
  }
}

// Spans cut by a cover: what it covers and the rest, both in order, between
// them every column of the spans once and nothing else, whether the cover
// lies inside a span, across its edges, over several spans of a row, on
// rows the spans do not reach, or spans several of them in one row.
TEST(SplitDamage, CutsSpansIntoWhatTheCoverCoversAndTheRest) {
  struct Case {
    const char* name;
    std::vector<DamageSpan> spans, cover, inside, outside;
  };
  const std::vector<Case> cases = {
      {"no cover", {{0, 2, 9}, {3, 0, 4}}, {}, {}, {{0, 2, 9}, {3, 0, 4}}},
      {"no spans", {}, {{0, 0, 9}}, {}, {}},
      {"covered whole", {{1, 2, 9}}, {{1, 0, 20}}, {{1, 2, 9}}, {}},
      {"the same", {{1, 2, 9}}, {{1, 2, 9}}, {{1, 2, 9}}, {}},
      {"inside", {{1, 0, 20}}, {{1, 5, 8}}, {{1, 5, 8}}, {{1, 0, 5}, {1, 8, 20}}},
      {"across the left edge", {{1, 4, 20}}, {{1, 0, 6}}, {{1, 4, 6}}, {{1, 6, 20}}},
      {"across the right edge", {{1, 4, 20}}, {{1, 18, 30}}, {{1, 18, 20}}, {{1, 4, 18}}},
      {"beside, not over", {{1, 4, 20}}, {{1, 0, 4}, {1, 20, 24}}, {}, {{1, 4, 20}}},
      {"several in one span",
       {{2, 0, 30}},
       {{2, 2, 4}, {2, 10, 12}, {2, 28, 40}},
       {{2, 2, 4}, {2, 10, 12}, {2, 28, 30}},
       {{2, 0, 2}, {2, 4, 10}, {2, 12, 28}}},
      {"one over several spans",
       {{2, 0, 5}, {2, 10, 15}, {2, 20, 25}},
       {{2, 3, 22}},
       {{2, 3, 5}, {2, 10, 15}, {2, 20, 22}},
       {{2, 0, 3}, {2, 22, 25}}},
      {"other rows", {{1, 0, 8}, {3, 0, 8}}, {{0, 0, 8}, {2, 0, 8}, {3, 4, 6}, {5, 0, 8}},
       {{3, 4, 6}}, {{1, 0, 8}, {3, 0, 4}, {3, 6, 8}}},
  };
  std::vector<DamageSpan> inside = {{9, 9, 10}}, outside = {{9, 9, 10}};  // emptied first
  for (const Case& c : cases) {
    split_damage(c.spans, c.cover, inside, outside);
    EXPECT_EQ(inside, c.inside) << c.name;
    EXPECT_EQ(outside, c.outside) << c.name;
  }
}

// Whether a layer puts a wide glyph on columns edge − 1 and edge of the row.
bool wide_across(const ResolvedLayer& l, std::int32_t row, std::int32_t edge) {
  const render::Buffer& p = *l.buffer;
  const std::int64_t x0 = std::max(l.src.origin.x, 0);
  const std::int64_t y0 = std::max(l.src.origin.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{l.src.origin.x} + l.src.size.width, p.width());
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{l.src.origin.y} + l.src.size.height, p.height());
  const std::int64_t sx = std::int64_t{edge} - 1 - l.dest.x + x0;
  const std::int64_t sy = std::int64_t{row} - l.dest.y + y0;
  if (sx < x0 || sx + 1 >= x1 || sy < y0 || sy >= y1) return false;
  return p.get(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy))->glyph.is_wide();
}

// Random stacks of pictures with wide glyphs, settled over random damage:
// no settled edge splits a wide pair of any layer, and settling again over
// the same layers (which takes the rows indexed by the settle before) gives
// what settling afresh gives, though the damage lies on other rows.
TEST(SettleDamage, NoEdgeSplitsAWidePairWhicheverRowsWereSettledBefore) {
  const core::Size2i size{40, 10};
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    std::mt19937 random(seed);
    const auto in = [&](std::int32_t low, std::int32_t high) {
      return std::uniform_int_distribution<std::int32_t>(low, high)(random);
    };
    std::vector<ResolvedLayer> layers;
    for (int n = in(1, 6); n > 0; --n) {
      auto picture = render::Buffer::make(in(2, 30), in(1, 8));
      ASSERT_TRUE(picture);
      for (int w = in(0, 20); w > 0; --w) {
        (void)picture->write_cell(in(0, picture->width() - 2), in(0, picture->height() - 1),
                                  render::Cell::wide("中", std::nullopt, std::nullopt, 0));
      }
      ResolvedLayer l;
      l.buffer = std::make_shared<const render::Buffer>(std::move(*picture));
      l.src = {{in(-2, 3), in(-2, 3)}, {in(0, 30), in(0, 8)}};
      l.dest = {in(-5, 35), in(-3, 9)};
      layers.push_back(std::move(l));
    }
    const auto some_spans = [&] {
      std::vector<DamageSpan> spans;
      for (int n = in(1, 6); n > 0; --n) {
        const std::int32_t first = in(0, size.width - 1);
        spans.push_back({in(0, size.height - 1), first, in(first + 1, size.width)});
      }
      return spans;
    };
    const std::vector<DamageSpan> before = some_spans();
    const std::vector<DamageSpan> damage = some_spans();

    std::vector<DamageSpan> fresh = damage;
    settle_damage(fresh, layers, size, false);
    for (const DamageSpan& s : fresh) {
      for (const ResolvedLayer& l : layers) {
        EXPECT_FALSE(s.first > 0 && wide_across(l, s.row, s.first)) << "seed " << seed << ", row " << s.row;
        EXPECT_FALSE(s.end < size.width && wide_across(l, s.row, s.end)) << "seed " << seed << ", row " << s.row;
      }
    }
    std::vector<DamageSpan> first = before;
    settle_damage(first, layers, size, false);
    std::vector<DamageSpan> again = damage;
    settle_damage(again, layers, size, false, true);
    EXPECT_EQ(again, fresh) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qartore::renderer
