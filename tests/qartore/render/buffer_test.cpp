/*
 * Checks a grid of cells in which a wide glyph takes two neighbouring columns, its own cell and a
 * Continuation. The tests run writes, clears, fills and blits on small buffers, often built from
 * text rows, and compare the result as text rows or as full cells. One helper builds the starting
 * picture through write_cell itself; another walks a result and checks that no half of a pair
 * stands alone. Many tests also follow the revision, which grows by a fixed amount per kind of
 * write, so a lost or needless write shows even when the cells look right.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cell_printing.hpp"
#include "qartore/render/buffer.hpp"

using namespace qartore::render;
using qartore::core::Rect2i;
using qartore::core::Vec2i;
using Rows = std::vector<std::string>;

namespace {

constexpr Color kBufferRed{200, 0, 0};
constexpr Color kBufferGreen{0, 200, 0};
constexpr Color kBufferBlue{0, 0, 200};
constexpr std::int32_t kMaxI32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinI32 = std::numeric_limits<std::int32_t>::min();

Buffer make_buffer(std::int32_t w, std::int32_t h) { return Buffer::make(w, h).value(); }

// A buffer from text rows: "." Empty, "W" a Wide "W" (its "+" follows), any other letter Narrow.
Buffer from_rows(const Rows& rows) {
  // The first row sets the width in bytes, so there must be at least one row, no row may be
  // shorter than the first, and a picture needs one ASCII character per column.
  Buffer b = make_buffer(static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size()));
  for (std::int32_t y = 0; y < b.height(); ++y) {
    for (std::int32_t x = 0; x < b.width(); ++x) {
      const char c = rows[y][x];
      if (c == '.' || c == '+') continue;
      const std::string text(1, c);
      // EXPECT is used because ASSERT cannot return from a function that has a result. A "W" in
      // the last column has no room for its second half, so its write is refused and reported
      // here.
      EXPECT_TRUE(b.write_cell(x, y, c == 'W' ? Cell::wide(text, {}, {}, 0) : Cell::narrow(text, {}, {}, 0)));
    }
  }
  return b;
}

// Every Wide cell is followed by a Continuation, and every Continuation follows a Wide cell.
void expect_pairs_whole(const Buffer& b) {
  for (std::int32_t y = 0; y < b.height(); ++y) {
    for (std::int32_t x = 0; x < b.width(); ++x) {
      const Glyph& g = b.get(x, y)->glyph;
      if (g.is_wide()) {
        // This must stop the helper, since get returns null outside the buffer and the next line
        // dereferences it. It leaves only this helper; the calling test goes on.
        ASSERT_LT(x + 1, b.width()) << "wide glyph in the last column of row " << y;
        EXPECT_TRUE(b.get(x + 1, y)->glyph.is_continuation()) << "at " << x << "," << y;
      }
      if (g.is_continuation()) {
        ASSERT_GT(x, 0) << "continuation in the first column of row " << y;
        EXPECT_TRUE(b.get(x - 1, y)->glyph.is_wide()) << "at " << x << "," << y;
      }
    }
  }
}

}  // namespace

TEST(Buffer, CreationAndSizeErrors) {
  struct Case {
    std::int32_t width, height;
    BufferError::Kind kind;
  };
  // The sign has to be judged apart from the area: kMinI32 squared is positive, yet must be
  // EmptySize. The area needs 64 bits, since in 32 bits kMaxI32 squared wraps to 1 and kMaxI32
  // times 8 to -8, both under the limit. 4097 by 4096 is 16781312 cells, 4096 too many.
  const Case refused[] = {
      {0, 5, BufferError::Kind::EmptySize},
      {3, -1, BufferError::Kind::EmptySize},
      {kMinI32, kMinI32, BufferError::Kind::EmptySize},
      {4097, 4096, BufferError::Kind::TooLarge},
      {kMaxI32, kMaxI32, BufferError::Kind::TooLarge},
      {kMaxI32, 8, BufferError::Kind::TooLarge},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Two identities drawn around the refused call are neighbours if nothing was drawn in between.
    // A make that took one before checking its size would leave a gap of two.
    const auto before = qartore::core::ContentVersion::fresh();
    auto b = Buffer::make(c.width, c.height);
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(b.error().kind(), c.kind);
    // No identity was drawn for the refused buffer.
    EXPECT_EQ(qartore::core::ContentVersion::fresh().identity, before.identity + 1);
  }
  EXPECT_EQ(Buffer::make(0, 5).error().message(), "buffer size must be positive");
  EXPECT_EQ(Buffer::make(0, 5).error().debug(), "EmptySize");
  EXPECT_EQ(BufferError::out_of_bounds().message(), "cell lies outside the buffer");
  EXPECT_EQ(BufferError::out_of_bounds().debug(), "OutOfBounds");
  EXPECT_EQ(Buffer::make(5000, 5000).error().message(), "buffer size is too large: 5000x5000 (at most 16777216 cells)");
  EXPECT_EQ(Buffer::make(5000, 5000).error().debug(), "TooLarge { width: 5000, height: 5000 }");

  const Buffer one = make_buffer(1, 1);
  EXPECT_EQ(one.cells().size(), 1u);
  EXPECT_EQ(one.cells()[0], Cell());
  EXPECT_EQ(one.version().revision, 0u);
  EXPECT_EQ(make_buffer(300, 2).cells().size(), 600u);
}

TEST(Buffer, IdentityCloneAndMove) {
  Buffer a = make_buffer(3, 2);
  const Buffer b = make_buffer(3, 2);
  EXPECT_NE(a.version().identity, b.version().identity);
  EXPECT_NE(a.version().identity, 0u);
  ASSERT_TRUE(a.write_cell(1, 1, Cell::narrow("x", kBufferRed, {}, 4)));
  EXPECT_NE(a, b);

  const Buffer clone = a;
  EXPECT_EQ(clone, a);
  // A copy can change apart from its source, so sharing an identity would let different contents
  // carry the same version. The copy's revision restarts at 0 although its source has already been
  // written.
  EXPECT_NE(clone.version().identity, a.version().identity);
  EXPECT_EQ(clone.version().revision, 0u);

  Buffer assigned = make_buffer(1, 1);
  assigned = a;
  EXPECT_EQ(assigned, a);
  EXPECT_NE(assigned.version().identity, a.version().identity);

  const auto version = a.version();
  const Buffer moved = std::move(a);
  EXPECT_EQ(moved.version(), version);

  // Equality looks at cells only, depth included.
  Buffer c = make_buffer(3, 2);
  Buffer d = make_buffer(3, 2);
  ASSERT_TRUE(c.write_cell(0, 0, Cell::narrow("x", {}, {}, 1)));
  ASSERT_TRUE(d.write_cell(0, 0, Cell::narrow("x", {}, {}, 2)));
  EXPECT_NE(c, d);
  // Both hold six default cells, so comparing the cell sequence alone would call them equal; the
  // shape has to count too.
  EXPECT_NE(make_buffer(2, 3), make_buffer(3, 2));
}

TEST(Buffer, WideGlyphAtTheEdges) {
  Buffer b = make_buffer(4, 1);
  const Cell wide{Glyph::wide("\u4e2d"), kBufferRed, kBufferBlue, 5, Modifier::BOLD};
  const Buffer before = b;
  const auto revision = b.version().revision;
  // Column 3 is the last of four and the Continuation would need column 4. The write is refused as
  // a whole: no half glyph, no colour change, no step of the revision.
  EXPECT_EQ(b.write_cell(3, 0, wide), std::unexpected(BufferError::out_of_bounds()));
  EXPECT_EQ(b, before);
  EXPECT_EQ(b.version().revision, revision);

  ASSERT_TRUE(b.write_cell(2, 0, wide));
  EXPECT_EQ(frame_rows(b), Rows{"..\u4e2d+"});
  EXPECT_EQ(*b.get(3, 0), (Cell{Glyph::continuation(), kBufferRed, kBufferBlue, 5, Modifier::BOLD}));
  EXPECT_EQ(b.version().revision, revision + 4);

  // The continuation takes the channels the wide cell has after the write, kept ones included.
  Buffer tinted = make_buffer(3, 1);
  // Only column 0 gets the green background here. The wide write sets red and keeps green, and
  // column 1 must copy that merged result, not the bare arguments. Depth and modifier come from
  // the new cell, so DIM is gone.
  ASSERT_TRUE(tinted.write_cell(0, 0, Cell{Glyph(), std::nullopt, kBufferGreen, 1, Modifier::DIM}));
  ASSERT_TRUE(tinted.write_cell(0, 0, Cell::wide("W", kBufferRed, std::nullopt, 2)));
  EXPECT_EQ(*tinted.get(1, 0), (Cell{Glyph::continuation(), kBufferRed, kBufferGreen, 2, Modifier()}));
}

TEST(Buffer, WritesOntoWidePairs) {
  struct Case {
    const char* name;
    Rows start;
    std::int32_t x;
    Cell cell;
    Rows expected;
    // How far one call moves the revision: two for a narrow glyph, four for a wide one, one for a
    // write without a glyph, and one more for each stranded half that is emptied. A wide glyph at
    // column 1 of "W+W+" strands columns 0 and 3, giving 4 + 2 = 6.
    std::uint64_t revision_advance;
  };
  const Cell letter = Cell::narrow("n", {}, {}, 0);
  const Cell wide = Cell::wide("V", {}, {}, 0);
  // To write_cell an Empty glyph means keep the present one, so this tints one half of a pair
  // without breaking it.
  const Cell glyph_clear{Glyph(), kBufferRed, std::nullopt, 0, Modifier()};
  const Case cases[] = {
      {"narrow onto the continuation empties the wide half", {"aW+b"}, 2, letter, {"a.nb"}, 3},
      {"narrow onto the wide half empties the continuation", {"aW+b"}, 1, letter, {"an.b"}, 3},
      {"narrow onto narrow", {"ab"}, 1, letter, {"an"}, 2},
      {"wide onto empty cells", {"...."}, 1, wide, {".V+."}, 4},
      {"wide breaking the pairs on both sides", {"W+W+"}, 1, wide, {".V+."}, 6},
      {"wide onto its own position", {"W+."}, 0, wide, {"V+."}, 5},
      {"wide onto narrow cells", {"abc"}, 0, wide, {"V+c"}, 4},
      {"colour-only write leaves the pair", {"W+"}, 1, glyph_clear, {"W+"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer b = from_rows(c.start);
    const auto revision = b.version().revision;
    ASSERT_TRUE(b.write_cell(c.x, 0, c.cell));
    EXPECT_EQ(frame_rows(b), c.expected);
    EXPECT_EQ(b.version().revision - revision, c.revision_advance);
    expect_pairs_whole(b);
  }
}

TEST(Buffer, EmptiedHalfKeepsItsChannels) {
  Buffer b = make_buffer(3, 1);
  ASSERT_TRUE(b.write_cell(0, 0, Cell{Glyph::wide("W"), kBufferRed, kBufferBlue, 7, Modifier::REVERSE}));
  // Landing on the Continuation strands column 0, which loses its glyph but no other channel.
  // Column 1 takes red from the old Continuation, since the new cell brings no foreground.
  ASSERT_TRUE(b.write_cell(1, 0, Cell::narrow("n", std::nullopt, kBufferGreen, 1)));
  EXPECT_EQ(*b.get(0, 0), (Cell{Glyph(), kBufferRed, kBufferBlue, 7, Modifier::REVERSE}));
  EXPECT_EQ(*b.get(1, 0), (Cell{Glyph::narrow("n"), kBufferRed, kBufferGreen, 1, Modifier()}));
}

TEST(Buffer, ApplyWriteSpecialCases) {
  Buffer b = from_rows({"ab"});
  const Buffer before = b;
  const auto revision = b.version().revision;

  CellWrite continuation;
  // Continuations come from wide writes. Asking for one directly reports success but does nothing,
  // and the red set beside it is dropped too.
  continuation.glyph = Glyph::continuation();
  continuation.fg = ColorWrite::set(kBufferRed);
  EXPECT_TRUE(b.apply_write(0, 0, continuation));
  EXPECT_EQ(b, before);
  EXPECT_EQ(b.version().revision, revision);

  // One point beyond each edge of the 2x1 buffer. Even a write that asks for no change is refused
  // there, so the position matters whatever the content.
  for (const Vec2i p : {Vec2i{-1, 0}, Vec2i{2, 0}, Vec2i{0, 1}, Vec2i{0, -1}}) {
    EXPECT_EQ(b.apply_write(p.x, p.y, CellWrite{Glyph::narrow("z"), {}, {}, {}, {}}),
              std::unexpected(BufferError::out_of_bounds()));
    EXPECT_EQ(b.apply_write(p.x, p.y, CellWrite()), std::unexpected(BufferError::out_of_bounds()));
  }
  EXPECT_EQ(b.version().revision, revision);

  // Clear and set colours, replace depth and the whole modifier set.
  ASSERT_TRUE(b.write_cell(0, 0, Cell{Glyph::narrow("a"), kBufferRed, kBufferBlue, 1, Modifier::BOLD | Modifier::DIM}));
  // Unlike write_cell, where a missing colour means keep, apply_write can clear one. The missing
  // glyph keeps the "a", and REVERSE replaces BOLD and DIM instead of joining them.
  ASSERT_TRUE(b.apply_write(0, 0, CellWrite{std::nullopt, ColorWrite::clear(), ColorWrite::set(kBufferGreen), -3,
                                            Modifier::REVERSE}));
  EXPECT_EQ(*b.get(0, 0), (Cell{Glyph::narrow("a"), std::nullopt, kBufferGreen, -3, Modifier::REVERSE}));
  // An Empty glyph given explicitly erases the letter, whereas a missing one would keep it.
  ASSERT_TRUE(b.apply_write(0, 0, CellWrite{Glyph(), {}, {}, {}, {}}));
  EXPECT_EQ(*b.get(0, 0), (Cell{Glyph(), std::nullopt, kBufferGreen, -3, Modifier::REVERSE}));
}

TEST(Buffer, WriteCellPaintsUnderOrReplaces) {
  Buffer b = make_buffer(2, 1);
  ASSERT_TRUE(b.write_cell(0, 0, Cell{Glyph::narrow("a"), kBufferRed, std::nullopt, 1, Modifier::BOLD}));

  auto revision = b.version().revision;
  // A cell with a colour but no glyph is painted under the letter. The missing foreground keeps
  // red, while depth and modifier are replaced.
  ASSERT_TRUE(b.write_cell(0, 0, Cell{Glyph(), std::nullopt, kBufferBlue, 4, Modifier::DIM}));
  EXPECT_EQ(*b.get(0, 0), (Cell{Glyph::narrow("a"), kBufferRed, kBufferBlue, 4, Modifier::DIM}));
  EXPECT_EQ(b.version().revision, revision + 1);

  const Buffer before = b;
  revision = b.version().revision;
  // A default cell has nothing to paint, so depth 4 and DIM survive although the cell itself says
  // 0 and none. The call still counts one step.
  ASSERT_TRUE(b.write_cell(0, 0, Cell()));
  EXPECT_EQ(b, before);
  EXPECT_EQ(b.version().revision, revision + 1);

  ASSERT_TRUE(b.write_cell(0, 0, Cell::narrow("z", std::nullopt, std::nullopt, 0)));
  EXPECT_EQ(*b.get(0, 0), (Cell{Glyph::narrow("z"), kBufferRed, kBufferBlue, 0, Modifier()}));
}

TEST(Buffer, ClearCellResetsWholePairs) {
  Buffer b = make_buffer(4, 1);
  ASSERT_TRUE(b.write_cell(1, 0, Cell{Glyph::wide("W"), kBufferRed, kBufferBlue, 3, Modifier::BOLD}));
  ASSERT_TRUE(b.write_cell(0, 0, Cell::narrow("a", kBufferRed, {}, 2)));
  auto revision = b.version().revision;
  // Column 2 holds the Continuation, and clearing it takes the wide half in column 1 along, hence
  // two steps. Unlike a write that breaks a pair, a clear resets the channels of both halves.
  b.clear_cell(2, 0);
  EXPECT_EQ(frame_rows(b), Rows{"a..."});
  EXPECT_EQ(*b.get(1, 0), Cell());
  EXPECT_EQ(*b.get(2, 0), Cell());
  EXPECT_EQ(b.version().revision, revision + 2);

  revision = b.version().revision;
  b.clear_cell(0, 0);
  EXPECT_EQ(*b.get(0, 0), Cell());
  EXPECT_EQ(b.version().revision, revision + 1);

  revision = b.version().revision;
  b.clear_cell(4, 0);
  b.clear_cell(-1, 0);
  EXPECT_EQ(b.version().revision, revision);
}

TEST(Buffer, FillRectClampsToTheBuffer) {
  struct Case {
    Rect2i rect;
    Rows expected;
  };
  // A rect is an origin and a size. {-1,-1} with 3x2 covers columns -1 to 1 and rows -1 to 0,
  // which leaves columns 0 and 1 of row 0. The kMinI32 rect ends at -1, short of the buffer, and a
  // size of zero or less covers nothing.
  const Case cases[] = {
      {{{-1, -1}, {3, 2}}, {"xx..", "....", "...."}},
      {{{2, 1}, {10, 10}}, {"....", "..xx", "..xx"}},
      {{{0, 0}, {4, 3}}, {"xxxx", "xxxx", "xxxx"}},
      {{{4, 0}, {2, 2}}, {"....", "....", "...."}},
      {{{0, 0}, {0, 3}}, {"....", "....", "...."}},
      {{{1, 1}, {-2, 2}}, {"....", "....", "...."}},
      {{{kMinI32, kMinI32}, {kMaxI32, kMaxI32}}, {"....", "....", "...."}},
      {{{-5, 0}, {kMaxI32, 1}}, {"xxxx", "....", "...."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qartore::core::debug(c.rect));
    Buffer b = make_buffer(4, 3);
    b.fill_rect(c.rect, Cell::narrow("x", kBufferRed, {}, 2));
    EXPECT_EQ(frame_rows(b), c.expected);
    std::uint64_t written = 0;
    for (const auto& row : c.expected) written += static_cast<std::uint64_t>(std::count(row.begin(), row.end(), 'x'));
    EXPECT_EQ(b.version().revision, written * 2);
  }

  Buffer b = make_buffer(3, 2);
  b.fill(Cell{Glyph(), std::nullopt, kBufferGreen, 6, Modifier()});
  for (const Cell& cell : b.cells()) EXPECT_EQ(cell, (Cell{Glyph(), std::nullopt, kBufferGreen, 6, Modifier()}));
}

TEST(Buffer, FillWithAWideGlyphKeepsPairsWhole) {
  // Each wide write breaks the pair the previous one left; the last column refuses it.
  Buffer b = make_buffer(5, 2);
  // In five columns the writes at 0 to 3 succeed, each emptying the half left behind, and the one
  // at 4 is refused, so one pair remains at 3 and 4.
  b.fill(Cell::wide("W", kBufferRed, {}, 0));
  EXPECT_EQ(frame_rows(b), (Rows{"...W+", "...W+"}));
  expect_pairs_whole(b);
  for (const Cell& cell : b.cells()) EXPECT_EQ(cell.fg, kBufferRed);
}

TEST(Buffer, BlitCopiesWithTransparency) {
  Buffer source = make_buffer(3, 1);
  ASSERT_TRUE(source.write_cell(0, 0, Cell::narrow("s", kBufferRed, {}, 1)));
  ASSERT_TRUE(source.write_cell(2, 0, Cell{Glyph(), std::nullopt, kBufferBlue, 2, Modifier::BOLD}));
  Buffer dest = from_rows({"abcd"});
  const auto revision = dest.version().revision;
  dest.blit(source, {1, 0});
  EXPECT_EQ(frame_rows(dest), Rows{"asc" "d"});
  // The blank middle cell changed nothing; the tinted one kept the glyph under it.
  EXPECT_EQ(*dest.get(2, 0), (Cell{Glyph::narrow("c"), std::nullopt, std::nullopt, 0, Modifier()}));
  EXPECT_EQ(*dest.get(3, 0), (Cell{Glyph::narrow("d"), std::nullopt, kBufferBlue, 2, Modifier::BOLD}));
  // Two steps for the letter and one for each of the other cells, the blank one included.
  EXPECT_EQ(dest.version().revision, revision + 2 + 1 + 1);
}

TEST(Buffer, BlitWidePairsAtEdgesAndClips) {
  // Source: a wide pair with a background, then a letter.
  Buffer source = make_buffer(3, 1);
  ASSERT_TRUE(source.write_cell(0, 0, Cell{Glyph::wide("W"), std::nullopt, kBufferBlue, 4, Modifier::DIM}));
  ASSERT_TRUE(source.write_cell(2, 0, Cell::narrow("z", kBufferRed, {}, 1)));
  const Rect2i all{{0, 0}, {3, 1}};

  struct Case {
    const char* name;
    Rect2i rect;
    Vec2i dest;
    std::optional<Rect2i> clip;
    Rows expected;
    std::optional<Color> bg_at_0;
  };
  // A Continuation whose wide half is left out has no glyph to bring, so it acts as a tint: with
  // destination -1 it turns the background of the "a" blue, and "z" follows in column 1. A wide
  // half that is included writes both columns even when the rect or clip stops between them. The
  // entries with kMinI32 and kMaxI32 need sums that do not wrap.
  const Case cases[] = {
      {"wide source left of the buffer: the continuation only tints", all, {-1, 0}, std::nullopt, {"az.."}, kBufferBlue},
      {"clip edge between the halves writes the whole pair", all, {0, 0}, Rect2i{{0, 0}, {1, 1}}, {"W+.."}, kBufferBlue},
      {"wide cell clipped away: continuation tints", all, {0, 0}, Rect2i{{1, 0}, {3, 1}}, {"a.z."}, std::nullopt},
      {"source rect starting at the continuation", {{1, 0}, {2, 1}}, {0, 0}, std::nullopt, {"az.."}, kBufferBlue},
      {"source rect ending at the wide cell writes the pair", {{0, 0}, {1, 1}}, {0, 0}, std::nullopt, {"W+.."}, kBufferBlue},
      {"wide source landing in the last column is skipped", all, {3, 0}, std::nullopt, {"a..."}, std::nullopt},
      {"empty clip writes nothing", all, {0, 0}, Rect2i{{0, 0}, {0, 1}}, {"a..."}, std::nullopt},
      {"clip of negative height writes nothing", all, {0, 0}, Rect2i{{0, 0}, {4, -1}}, {"a..."}, std::nullopt},
      {"row outside the buffer", all, {0, 1}, std::nullopt, {"a..."}, std::nullopt},
      {"empty source rect", {{0, 0}, {0, 1}}, {0, 0}, std::nullopt, {"a..."}, std::nullopt},
      {"source rect far left of the source", {{kMinI32, 0}, {kMaxI32, 1}}, {0, 0}, std::nullopt, {"a..."},
       std::nullopt},
      {"huge source rect covers the whole source", {{0, 0}, {kMaxI32, kMaxI32}}, {1, 0}, std::nullopt, {"aW+z"},
       std::nullopt},
      {"destination near the integer limit", all, {kMaxI32, 0}, std::nullopt, {"a..."}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer dest = from_rows({"a..."});
    const auto revision = dest.version().revision;
    dest.blit_rect(source, c.rect, c.dest, c.clip, std::nullopt);
    EXPECT_EQ(frame_rows(dest), c.expected);
    EXPECT_EQ(dest.get(0, 0)->bg, c.bg_at_0);
    expect_pairs_whole(dest);
    // Where neither text nor tint changed, the skipped cells must not have moved the revision
    // either.
    if (c.expected == Rows{"a..."} && !c.bg_at_0) {
      EXPECT_EQ(dest.version().revision, revision);
    }
  }

  // The continuation written with the pair carries the wide cell's channels when its own source cell is clipped.
  Buffer dest = make_buffer(4, 1);
  dest.blit_rect(source, all, {0, 0}, Rect2i{{0, 0}, {1, 1}}, std::nullopt);
  EXPECT_EQ(*dest.get(1, 0), (Cell{Glyph::continuation(), std::nullopt, kBufferBlue, 4, Modifier::DIM}));
}

TEST(Buffer, BlitModifierOverride) {
  Buffer source = make_buffer(3, 1);
  ASSERT_TRUE(source.write_cell(0, 0, Cell{Glyph::narrow("a"), {}, {}, 0, Modifier::BOLD}));
  ASSERT_TRUE(source.write_cell(1, 0, Cell{Glyph(), {}, {}, 0, Modifier::DIM}));  // no content: writes nothing
  ASSERT_TRUE(source.write_cell(2, 0, Cell{Glyph(), kBufferRed, {}, 0, Modifier()}));
  Buffer dest = make_buffer(3, 1);
  for (std::int32_t x = 0; x < 3; ++x) ASSERT_TRUE(dest.write_cell(x, 0, Cell{Glyph::narrow("d"), {}, {}, 0, Modifier::DIM}));
  // The override replaces the source's modifier on cells that get written, so BOLD does not
  // arrive. A modifier alone is no content, so column 1 keeps its DIM, while the red of column 2
  // is enough to bring REVERSE there.
  dest.blit_modified(source, {0, 0}, Modifier::REVERSE);
  EXPECT_EQ(dest.get(0, 0)->modifier, Modifier::REVERSE);
  EXPECT_EQ(dest.get(1, 0)->modifier, Modifier::DIM);
  EXPECT_EQ(dest.get(2, 0)->modifier, Modifier::REVERSE);
}

TEST(Buffer, BlitOntoItselfReadsTheOriginal) {
  Buffer b = from_rows({"abc."});
  // Reading cells already overwritten would smear the first letter into "aaaa", so the source must
  // be taken as it was before the call.
  b.blit(b, {1, 0});
  EXPECT_EQ(frame_rows(b), Rows{"aabc"});
}

TEST(Buffer, StampRowDepths) {
  Buffer b = make_buffer(3, 2);
  const auto revision = b.version().revision;
  // The first argument is the step per row and the second the depth of row 0, so row 1 gets 1 + 2
  // = 3. Each of the six cells counts one step.
  b.stamp_row_depths(2, 1);
  for (std::int32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(b.get(x, 0)->depth, 1);
    EXPECT_EQ(b.get(x, 1)->depth, 3);
  }
  EXPECT_EQ(b.version().revision, revision + 6);

  b.stamp_row_depths(kMaxI32, kMaxI32);
  EXPECT_EQ(b.get(0, 0)->depth, kMaxI32);
  EXPECT_EQ(b.get(0, 1)->depth, -2);  // wraps in 32 bits
}

// Span marks vouch for the cells they were set over: a copy keeps them (same
// cells), and every way of changing a cell, or remaking the buffer, drops them.
// A row of 17 columns has two spans.
TEST(Buffer, SpanMarksHoldUntilTheNextWrite) {
  const std::vector<std::uint64_t> marks{7, 9, 11, 13};
  // mark_spans gives the spans of one row, 2 here, while set_span_marks takes the marks of both
  // rows, 4 in all.
  const auto marked = [&] {
    Buffer b = make_buffer(17, 2);
    EXPECT_EQ(b.mark_spans(), 2);
    b.set_span_marks(marks);
    return b;
  };
  EXPECT_TRUE(make_buffer(17, 2).span_marks().empty());
  const Buffer original = marked();
  EXPECT_EQ(std::vector<std::uint64_t>(original.span_marks().begin(), original.span_marks().end()), marks);
  const Buffer copy = original;
  EXPECT_EQ(std::vector<std::uint64_t>(copy.span_marks().begin(), copy.span_marks().end()), marks);

  // Some of these leave every cell as it was, such as the blank blit or clearing cells that are
  // already default. Marks are dropped because of the call, not after comparing contents, which is
  // also why remake uses the same size.
  const std::pair<const char*, std::function<void(Buffer&)>> writes[] = {
      {"write_cell", [](Buffer& b) { (void)b.write_cell(0, 0, Cell::narrow("x", {}, {}, 0)); }},
      {"a blank blit", [](Buffer& b) { b.blit(make_buffer(1, 1), {0, 0}); }},
      {"clear_rect", [](Buffer& b) { b.clear_rect({{16, 1}, {1, 1}}); }},
      {"clear_cell", [](Buffer& b) { b.clear_cell(2, 1); }},
      {"stamp_row_depths", [](Buffer& b) { b.stamp_row_depths(1, 0); }},
      {"remake", [](Buffer& b) { ASSERT_TRUE(b.remake(17, 2)); }},
  };
  for (const auto& [name, write] : writes) {
    // Each entry needs newly marked cells, as an earlier write would leave no marks for this one
    // to drop.
    Buffer b = marked();
    write(b);
    EXPECT_TRUE(b.span_marks().empty()) << name;
  }
}

// Inside the buffer index and get reach the same cell; outside, index ends the process while get
// returns null.
TEST(BufferDeathTest, IndexOutsideStops) {
  const Buffer b = make_buffer(3, 2);
  EXPECT_EQ(&b.index({2, 1}), b.get(2, 1));
  EXPECT_DEATH((void)b.index({3, 0}), "buffer index out of bounds");
  EXPECT_DEATH((void)b.index({0, -1}), "buffer index out of bounds");
  EXPECT_EQ(b.get(3, 0), nullptr);
  EXPECT_EQ(b.get(0, 2), nullptr);
}
