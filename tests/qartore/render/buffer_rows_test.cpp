// Whole-row writing, rectangle fills and blits against the single-cell writes
// they stand for: same cells, same revision, over seeded random pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "random_cells.hpp"

using namespace qartore::render;
using qartore::core::Rect2i;
using qartore::core::Vec2i;
using qartore::render::RandomCells;

namespace {

// The cell-by-cell difference of two pictures of one size, or "".
std::string first_difference(const Buffer& got, const Buffer& want) {
  // Has to come first: the loops run over the size of got and dereference the same positions in
  // want.
  if (got.size() != want.size()) return "sizes differ";
  for (std::int32_t y = 0; y < got.height(); ++y) {
    for (std::int32_t x = 0; x < got.width(); ++x) {
      if (!(*got.get(x, y) == *want.get(x, y))) {
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": got " + debug_repr(*got.get(x, y)).compact() +
               ", want " + debug_repr(*want.get(x, y)).compact();
      }
    }
  }
  return "";
}

// What write_row stands for: write_cell of every cell over a blank row, a
// cut wide glyph in the last column written as its colours.
void write_row_by_cells(Buffer& b, std::int32_t y, const std::vector<const Cell*>& cells, Buffer::EdgeWide edge) {
  // Expects one entry in cells per column of b. It does no blanking itself, so the caller must
  // have cleared the row beforehand.
  for (std::int32_t x = 0; x < b.width(); ++x) {
    const Cell* c = cells[static_cast<std::size_t>(x)];
    // A null entry leaves the column as the caller cleared it, and makes no write that would count
    // towards the revision.
    if (c == nullptr) continue;
    // Only the last column lacks a right-hand neighbour for the second half. Under Refuse the cell
    // goes to write_cell unchanged, and whatever that returns is dropped.
    if (x == b.width() - 1 && c->glyph.is_wide() && edge == Buffer::EdgeWide::Cut) {
      // Works on a copy, because the cells are shared with the write_row call under test. Dropping
      // the glyph keeps the colours and the modifier.
      Cell cut = *c;
      cut.glyph = Glyph();
      (void)b.write_cell(x, y, std::move(cut));
    } else {
      (void)b.write_cell(x, y, *c);
    }
  }
}

}  // namespace

// Any sequence of cells, broken pairs included (a wide glyph followed by
// anything), written over a row that held anything.
TEST(BufferRows, WriteRowIsTheCellWritesOverABlankRow) {
  // The seed determines the whole case, so the number printed on failure is enough to repeat it.
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    RandomCells r(seed);
    const std::int32_t w = r.between(1, 9);
    const std::int32_t h = r.between(1, 3);
    const Buffer::EdgeWide edge = r.below(2) == 0 ? Buffer::EdgeWide::Cut : Buffer::EdgeWide::Refuse;
    std::vector<Cell> pool;
    // The pool is filled completely before any pointer into it is taken; growing the vector later
    // could move the cells and leave those pointers dangling.
    for (std::int32_t i = 0; i < w; ++i) pool.push_back(r.any_cell());
    std::vector<const Cell*> cells;
    for (std::int32_t i = 0; i < w; ++i) cells.push_back(r.below(6) == 0 ? nullptr : &pool[static_cast<std::size_t>(i)]);
    const std::int32_t y = r.below(h);

    Buffer fast = r.picture(w, h);
    Buffer slow = fast;
    // write_row replaces whatever the row held, so the slow copy is blanked first. This happens
    // before its starting revision is read, which keeps the clearing out of the comparison.
    for (std::int32_t x = 0; x < w; ++x) slow.clear_cell(x, y);
    const std::uint64_t fast_start = fast.version().revision;
    const std::uint64_t slow_start = slow.version().revision;
    fast.write_row(y, cells, edge);
    write_row_by_cells(slow, y, cells, edge);

    ASSERT_EQ(first_difference(fast, slow), "") << "seed " << seed;
    // The clearing has already moved the slow buffer's revision, so the two advances are compared
    // and not the revisions themselves.
    ASSERT_EQ(fast.version().revision - fast_start, slow.version().revision - slow_start) << "seed " << seed;
  }
}

TEST(BufferRows, CopyRowRepeatsARowWhole) {
  RandomCells r(7);
  Buffer b = r.picture(11, 3, 2);
  // A copy of the cells, since the row itself belongs to the buffer that is about to change.
  const std::vector<Cell> first(b.row(0).begin(), b.row(0).end());
  const std::uint64_t start = b.version().revision;
  b.copy_row(0, 2);
  EXPECT_EQ(std::vector<Cell>(b.row(2).begin(), b.row(2).end()), first);
  // The copy counts as one step per column, 11 here, as if each cell had been written singly.
  EXPECT_EQ(b.version().revision, start + 11);
}

TEST(BufferRowsDeathTest, WrongCountsAndRowsStop) {
  Buffer b = Buffer::make(3, 2).value();
  const Cell c = Cell::narrow("x", {}, {}, 0);
  const std::vector<const Cell*> two{&c, &c};
  const std::vector<const Cell*> three{&c, &c, &c};
  // The buffer is 3 wide and 2 high: two cells are one too few, row 2 is just past the last row,
  // and -1 lies before the first.
  EXPECT_DEATH(b.write_row(0, two, Buffer::EdgeWide::Cut), "one cell per buffer column");
  EXPECT_DEATH(b.write_row(2, three, Buffer::EdgeWide::Cut), "buffer index out of bounds");
  EXPECT_DEATH(b.copy_row(0, -1), "buffer index out of bounds");
}

// Rectangles anywhere (cutting pairs on either edge, partly or wholly
// outside, one column wide) filled with every kind of cell, over pictures
// with wide glyphs at every column.
TEST(BufferRows, FillRectIsTheCellWritesOfItsRectangle) {
  for (std::uint32_t seed = 1; seed <= 4000; ++seed) {
    RandomCells r(seed);
    const std::int32_t w = r.between(1, 12);
    const std::int32_t h = r.between(1, 4);
    Buffer fast = r.picture(w, h, r.between(1, 4));
    Buffer slow = fast;
    // The origin may lie left of or above the buffer, and sizes are drawn from -1 upwards. For an
    // empty or negative size the loops below do not run, so fill_rect must change neither cells
    // nor revision.
    const Rect2i rect{{r.between(-3, w), r.between(-2, h)}, {r.between(-1, w + 3), r.between(-1, h + 2)}};
    const Cell cell = r.any_cell();

    const std::uint64_t fast_start = fast.version().revision;
    const std::uint64_t slow_start = slow.version().revision;
    fast.fill_rect(rect, cell);
    for (std::int32_t y = rect.origin.y; y < rect.origin.y + rect.size.height; ++y) {
      // The order from left to right matters for a wide cell: the write at x + 1 lands on the
      // second half of the one at x, and fill_rect has to end with the same picture.
      for (std::int32_t x = rect.origin.x; x < rect.origin.x + rect.size.width; ++x) {
        if (slow.contains(x, y)) (void)slow.write_cell(x, y, cell);
      }
    }
    ASSERT_EQ(first_difference(fast, slow), "") << "seed " << seed << " cell " << debug_repr(cell).compact();
    ASSERT_EQ(fast.version().revision - fast_start, slow.version().revision - slow_start) << "seed " << seed;
  }
}

// Blits of any part of a random picture onto another, anywhere, clipped or
// not, with or without a modifier override: narrow glyphs land on wide pairs'
// halves, colour-only cells on anything.
TEST(BufferRows, BlitIsTheCellWritesOfItsSource) {
  for (std::uint32_t seed = 1; seed <= 4000; ++seed) {
    RandomCells r(seed);
    const Buffer source = r.picture(r.between(1, 9), r.between(1, 4), r.between(1, 4));
    Buffer fast = r.picture(r.between(1, 12), r.between(1, 4), r.between(1, 3));
    Buffer slow = fast;
    // The rectangle may reach outside the source; positions that are not in the source are passed
    // over below and leave the target alone.
    const Rect2i rect{{r.between(-2, source.width()), r.between(-1, source.height())},
                      {r.between(0, source.width() + 2), r.between(0, source.height() + 1)}};
    const Vec2i dest{r.between(-4, fast.width()), r.between(-2, fast.height())};
    std::optional<Rect2i> clip;
    if (r.below(2) == 0) clip = Rect2i{{r.between(-1, fast.width()), r.between(-1, fast.height())}, {r.between(0, 8), r.between(0, 3)}};
    std::optional<Modifier> modifier;
    if (r.below(2) == 0) modifier = r.modifier();

    const std::uint64_t fast_start = fast.version().revision;
    const std::uint64_t slow_start = slow.version().revision;
    fast.blit_rect(source, rect, dest, clip, modifier);
    std::uint64_t blanks = 0;
    for (std::int32_t sy = rect.origin.y; sy < rect.origin.y + rect.size.height; ++sy) {
      for (std::int32_t sx = rect.origin.x; sx < rect.origin.x + rect.size.width; ++sx) {
        // Keeps the offset from the rectangle's origin even when that origin is outside the
        // source: with origin -2 and dest.x 3, source column 0 lands in column 5.
        const Vec2i at{dest.x + sx - rect.origin.x, dest.y + sy - rect.origin.y};
        // This test and the clip come before the blank count, so positions that are cut away add
        // nothing to the expected revision.
        if (!source.contains(sx, sy) || !slow.contains(at.x, at.y)) continue;
        // The clip is half open: its right and bottom edges are already outside.
        if (clip && !(at.x >= clip->origin.x && at.y >= clip->origin.y && at.x < clip->origin.x + clip->size.width &&
                      at.y < clip->origin.y + clip->size.height)) {
          continue;
        }
        const Cell& cell = *source.get(sx, sy);
        if (!cell.has_content()) {
          ++blanks;  // accessed, nothing written
          continue;
        }
        CellWrite write = CellWrite::from_cell(cell, cell.depth);
        // The override replaces a modifier the write carries; a write without one stays without.
        if (modifier && write.modifier) write.modifier = *modifier;
        (void)slow.apply_write(at.x, at.y, write);
      }
    }
    ASSERT_EQ(first_difference(fast, slow), "") << "seed " << seed;
    // blit_rect also counts the blank source cells it passes over, although they write nothing. If
    // the single writes advance by 4 and 2 blanks were met, the blit must advance by 6.
    ASSERT_EQ(fast.version().revision - fast_start, slow.version().revision - slow_start + blanks) << "seed " << seed;
  }
}

TEST(BufferRows, MakeFilledIsMakeThenFill) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    RandomCells r(seed);
    const std::int32_t w = r.between(1, 7);
    const std::int32_t h = r.between(1, 3);
    const Cell cell = r.any_cell();
    Buffer slow = Buffer::make(w, h).value();
    slow.fill(cell);
    const Buffer fast = Buffer::make_filled(w, h, cell).value();
    ASSERT_EQ(first_difference(fast, slow), "") << "seed " << seed << " cell " << debug_repr(cell).compact();
    // Both buffers are new, so the revisions are compared directly: make_filled must end on the
    // number that make followed by fill reaches.
    ASSERT_EQ(fast.version().revision, slow.version().revision) << "seed " << seed;
  }
  // A zero side, a negative side, and 5000 x 5000 = 25000000 cells, more than a buffer holds. Each
  // must fail with the same error as make.
  for (const auto& [w, h] : {std::pair{0, 2}, std::pair{2, -1}, std::pair{5000, 5000}}) {
    EXPECT_EQ(Buffer::make_filled(w, h, Cell::narrow("x", {}, {}, 0)).error(), Buffer::make(w, h).error());
  }
}
