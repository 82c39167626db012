/*
 * Checks a builder that holds a buffer while it is filled and then hands it over. Text is drawn
 * one grapheme cluster at a time from a start column, and the returned position lies after the
 * whole text, whether or not it was clipped. Fixed cases pin down clipping, widths and styles. A
 * large sweep then compares write_text with a reference picture that takes its clusters straight
 * from the splitter and draws them through apply_write, so both ways must give the same cells.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cell_printing.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/unicode/graphemes.hpp"

using namespace qartore::render;
using qartore::core::Vec2i;
using Rows = std::vector<std::string>;

namespace {

constexpr Color kBuilderRed{200, 0, 0};
constexpr Color kBuilderBlue{0, 0, 200};

BufferBuilder make_builder(std::int32_t w, std::int32_t h) { return BufferBuilder::make(w, h).value(); }

// What write_text must draw, worked out cluster by cluster from the grapheme
// splitter, whatever shortcut write_text takes.
Buffer drawn_by_clusters(std::int32_t width, std::int32_t x, std::string_view text, const Cell& ground,
                         const TextStyle& style) {
  Buffer buffer = Buffer::make_filled(width, 1, ground).value();
  // The column is kept in 64 bits and may start below 0 or run past the width, since clusters
  // outside the buffer still move it.
  std::int64_t column = x;
  qartore::unicode::for_each_cluster(text, [&](const qartore::unicode::Cluster& c) {
    // A cluster without width, such as a zero-width space, takes no cell and does not move the
    // column.
    if (c.width == 0) return;
    const std::int64_t end = column + std::max(c.width, std::int32_t{1});
    // A cluster is drawn whole or not at all. In a buffer of five columns a wide one at column 4
    // would end at 6 and is skipped, but the walk goes on so that the columns stay right.
    if (column >= 0 && end <= width) {
      CellWrite write;
      write.glyph = c.width <= 1 ? Glyph::narrow(c.text) : Glyph::wide(c.text);
      // A style without a colour leaves the ground's colour in place, while depth and modifier are
      // written in any case.
      write.fg = ColorWrite::set_or_keep(style.fg);
      write.bg = ColorWrite::set_or_keep(style.bg);
      write.depth = style.depth;
      write.modifier = style.modifier;
      EXPECT_TRUE(buffer.apply_write(static_cast<std::int32_t>(column), 0, write).has_value());
    }
    column = end;
  });
  return buffer;
}

std::string utf8(char32_t c) { return std::string(qartore::core::encode_utf8(c).view()); }

}  // namespace

TEST(BufferBuilder, WriteTextEndColumnsAndClipping) {
  struct Case {
    const char* name;
    std::int32_t width;
    std::int32_t x, y;
    std::string text;
    Rows expected;
    std::int32_t end;
  };
  // The end column counts clusters that were not drawn: "a", a wide character and "b" from column
  // 2 end at 2 + 1 + 2 + 1 = 6 in a buffer of four. From column -1 a wide character would cover -1
  // and 0, so neither half is drawn and "x" lands in column 1.
  const Case cases[] = {
      {"clipped on the right", 3, 0, 0, "hello", {"hel", "..."}, 5},
      {"wide then narrow", 4, 0, 0, "\u4e2da", {"\u4e2d+a.", "...."}, 3},
      {"wide cluster at the last column is not drawn", 4, 3, 0, "\u4e2d", {"....", "...."}, 5},
      {"wide cluster ends the visible text", 4, 2, 0, "a\u4e2db", {"..a.", "...."}, 6},
      {"starting left of the buffer", 3, -1, 0, "ab", {"b..", "..."}, 1},
      {"wide cluster straddling column 0 is not drawn", 3, -1, 0, "\u4e2dx", {".x.", "..."}, 2},
      {"row above the buffer", 3, 0, -1, "ab", {"...", "..."}, 2},
      {"row below the buffer", 3, 0, 2, "ab", {"...", "..."}, 2},
      {"second row", 3, 1, 1, "ab", {"...", ".ab"}, 3},
      {"combining mark alone", 3, 1, 0, "\u0301", {"...", "..."}, 1},
      {"combining mark joins its letter", 3, 0, 0, "e\u0301x", {"e\u0301x.", "..."}, 2},
      {"zero-width space between letters", 3, 0, 0, "a\u200bb", {"ab.", "..."}, 2},
      {"line feed is a one-column glyph", 4, 0, 0, "a\nb", {"a\nb.", "...."}, 3},
      {"CR LF is one cluster of one column", 4, 0, 0, "a\r\nb", {"a\r\nb.", "...."}, 3},
      {"emoji ZWJ sequence takes two cells", 4, 0, 0, "\U0001f468\u200d\U0001f469!",
       {"\U0001f468\u200d\U0001f469+!.", "...."}, 3},
      {"flag", 3, 0, 0, "\U0001f1e9\U0001f1ea", {"\U0001f1e9\U0001f1ea+.", "..."}, 2},
      {"octants are narrow", 3, 0, 0, "\U0001cd00\U0001cde5", {"\U0001cd00\U0001cde5.", "..."}, 2},
      {"empty text", 3, 2, 1, "", {"...", "..."}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BufferBuilder b = make_builder(c.width, 2);
    // The row comes back unchanged even when it lies outside the buffer, where the text is still
    // measured.
    EXPECT_EQ(b.write_text(c.x, c.y, c.text, TextStyle{}), (Vec2i{c.end, c.y}));
    EXPECT_EQ(frame_rows(b.buffer()), c.expected);
  }
}

TEST(BufferBuilder, WriteTextStyle) {
  BufferBuilder b = make_builder(4, 1);
  b.fill(Cell{Glyph(), kBuilderRed, kBuilderBlue, 0, Modifier::BOLD});
  // No colours in the style: the buffer's stay; depth and modifier are always written.
  b.write_text(0, 0, "a\u4e2d", TextStyle{std::nullopt, std::nullopt, 5, Modifier::DIM});
  EXPECT_EQ(b.buffer().cells()[0], (Cell{Glyph::narrow("a"), kBuilderRed, kBuilderBlue, 5, Modifier::DIM}));
  EXPECT_EQ(b.buffer().cells()[1], (Cell{Glyph::wide("\u4e2d"), kBuilderRed, kBuilderBlue, 5, Modifier::DIM}));
  EXPECT_EQ(b.buffer().cells()[2], (Cell{Glyph::continuation(), kBuilderRed, kBuilderBlue, 5, Modifier::DIM}));

  b.write_text(3, 0, "z", TextStyle{kBuilderBlue, kBuilderRed, -1, Modifier()});
  EXPECT_EQ(b.buffer().cells()[3], (Cell{Glyph::narrow("z"), kBuilderBlue, kBuilderRed, -1, Modifier()}));
}

TEST(BufferBuilder, ClusterWiderThanTwoTakesTwoCellsAndMovesByItsWidth) {
  // Two spacing marks make_builder one cluster of three columns (a Devanagari syllable).
  const std::string cluster = "\u0915\u093e\u0903";
  // The test rests on this width, so it stops here if the width tables give another one. The
  // cluster fills columns 0 and 1, column 2 stays blank, and "x" lands in column 3, which makes
  // the end 4.
  ASSERT_EQ(text_columns(cluster), 3);
  BufferBuilder b = make_builder(6, 1);
  EXPECT_EQ(b.write_text(0, 0, cluster + "x", TextStyle{}), (Vec2i{4, 0}));
  EXPECT_EQ(frame_rows(b.buffer()), Rows{cluster + "+.x.."});
}

TEST(BufferBuilder, EndColumnSaturates) {
  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  BufferBuilder b = make_builder(2, 1);
  // The true end would be max + 2, which does not fit in 32 bits, so it is held at max instead of
  // wrapping to a negative column.
  EXPECT_EQ(b.write_text(max - 1, 0, "abc", TextStyle{}), (Vec2i{max, 0}));
  EXPECT_EQ(frame_rows(b.buffer()), Rows{".."});
}

TEST(BufferBuilder, CreationAndHandOver) {
  EXPECT_EQ(BufferBuilder::make(0, 3).error().message(), "buffer size must be positive");
  EXPECT_EQ(BufferBuilder::filled(2, -1, Cell::narrow("q", {}, {}, 0)).error().kind(), BufferError::Kind::EmptySize);
  EXPECT_EQ(BufferBuilder::make(5000, 5000).error().kind(), BufferError::Kind::TooLarge);

  BufferBuilder filled = BufferBuilder::filled(2, 1, Cell::narrow("q", kBuilderRed, {}, 3)).value();
  EXPECT_EQ(frame_rows(filled.buffer()), Rows{"qq"});
  EXPECT_EQ(filled.width(), 2);
  EXPECT_EQ(filled.height(), 1);

  // Read before the handover, which consumes the builder. An equal version shows that the buffer
  // was moved out, since a copy would get a new identity.
  const auto version = filled.buffer().version();
  const Buffer buffer = std::move(filled).into_buffer();
  EXPECT_EQ(buffer.version(), version);
  // Filling counts like ordinary writes: two cells at two steps each.
  EXPECT_EQ(buffer.version().revision, 2u * 2u);
}

TEST(BufferBuilder, ForwardsCellFillAndBlit) {
  BufferBuilder b = make_builder(4, 2);
  EXPECT_EQ(b.write_cell(4, 0, Cell::narrow("x", {}, {}, 0)), std::unexpected(BufferError::out_of_bounds()));
  ASSERT_TRUE(b.write_cell(0, 0, Cell::narrow("x", {}, {}, 0)));
  b.fill_rect({{1, 1}, {2, 1}}, Cell::narrow("f", {}, {}, 0));

  BufferBuilder source = make_builder(2, 1);
  ASSERT_TRUE(source.write_cell(0, 0, Cell{Glyph::wide("W"), {}, {}, 0, Modifier::BOLD}));
  b.blit(source.buffer(), {2, 0});
  EXPECT_EQ(frame_rows(b.buffer()), (Rows{"x.W+", ".ff."}));

  // The pair covers columns 0 and 1 of the second row and replaces the "f" in column 1. The blit
  // after it replaces the other "f" in column 2, which gives "W+W+".
  b.blit_modified(source.buffer(), {0, 1}, Modifier::DIM);
  EXPECT_EQ(b.buffer().get(0, 1)->modifier, Modifier::DIM);
  b.blit_rect(source.buffer(), {{0, 0}, {2, 1}}, {2, 1}, qartore::core::Rect2i{{0, 0}, {3, 2}}, std::nullopt);
  EXPECT_EQ(frame_rows(b.buffer()), (Rows{"x.W+", "W+W+"}));
}

// Short pieces are drawn without the grapheme splitter when each character is
// its own cluster; the cells must be exactly those the clusters give, next to
// neighbours that join a character (marks, joiners, selectors, modifiers,
// Hangul jamo, viramas), pair up (CR LF, flags) or stand apart.
TEST(BufferBuilder, WriteTextDrawsTheSplitterClusters) {
  // What the game draws, a character at a time or in pairs, and the blocks around it.
  std::vector<std::string> pieces = {
      " ", "#", "_", "___", "o", "@", "\u2588", "\u2593", "\u2591", "\u2580\u2584", "\u25cf", "\u25b6",
      "\u25fe", "\u2b1b", "\u26a1", "\u2764", "\u2764\ufe0f", "\U0001fb51", "\U0001fb52", "\U0001fb4c",
      "\U0001fb5d", "\U0001cd00", "\U0001cde5", "\U0001f414", "\U0001f9b6", "\U0001f480", "\U0001f9b4",
      "\U0001f95a", "\U0001f424", "\U0001f40d", "\U0001fa89", "\u4e2d", "\uff21", "\u00e9", "\u00a0",
      "\u00ad", "\u200b", "\t", "\x7f", "\n", "\r", "\x1b[",
      "\xff", "\xe2\x96", "a\xc3",  // ill-formed bytes
  };
  // Every character of the blocks the pieces come from, on its own.
  const std::pair<char32_t, char32_t> blocks[] = {
      {0x00, 0x7f}, {0x80, 0xff}, {0x2500, 0x25ff}, {0x2600, 0x26ff}, {0x1fb00, 0x1fbff}, {0x1f300, 0x1f3ff},
  };
  // Both ends of a block are included.
  for (const auto& [first, last] : blocks) {
    for (char32_t c = first; c <= last; ++c) pieces.push_back(utf8(c));
  }
  // The empty neighbour leaves the piece on its own, which is the plain case the joined ones are
  // set against.
  const std::string neighbours[] = {
      "",
      "a",
      "\u0301",          // combining acute
      "\u200d",          // zero-width joiner
      "\u200d\U0001f525",  // joiner and a pictograph
      "\ufe0f",          // emoji presentation selector
      "\ufe0e",          // text presentation selector
      "\U0001f3fd",      // skin tone modifier
      "\U0001f1e9",      // regional indicator
      "\u0903",          // spacing mark
      "\u0600",          // prepended concatenation mark
      "\u1100",          // Hangul leading jamo
      "\u1161",          // Hangul vowel jamo
      "\u0915\u094d",    // Devanagari consonant and virama
      "\r",
      "\n",
      "\u4e2d",
      "\U0001f414",
  };
  // The ground has a visible glyph, a colour, a depth and a modifier, so a cell that is touched
  // wrongly or loses a channel differs from the reference.
  const Cell ground{Glyph::narrow("."), kBuilderRed, std::nullopt, 3, Modifier::BOLD};
  const TextStyle styles[] = {{}, {kBuilderBlue, kBuilderRed, -2, Modifier::DIM}};
  for (const std::string& piece : pieces) {
    for (const std::string& neighbour : neighbours) {
      // The piece is tried before, after and between its neighbours, because a joining character
      // can act on what stands on either side of it.
      for (const std::string& text : {piece + neighbour, neighbour + piece, neighbour + piece + neighbour}) {
        // From the left edge, and from one column in so that a wide cluster can overhang.
        for (const std::int32_t x : {0, 4}) {
          // Both start columns are even, so the byte lengths alone pick the style: "a" with the
          // empty neighbour gives 1 and takes the coloured one. This covers both styles without
          // doubling the runs.
          const TextStyle& style = styles[(piece.size() + neighbour.size() + x) % 2];
          SCOPED_TRACE(::testing::Message() << "text \"" << text << "\" at " << x);
          BufferBuilder b = BufferBuilder::filled(5, 1, ground).value();
          std::int64_t expected_end = x;
          // The end is summed without regard to clipping, as write_text must report it even for
          // text that runs out of the five columns.
          qartore::unicode::for_each_cluster(text, [&](const qartore::unicode::Cluster& c) {
            if (c.width != 0) expected_end += std::max(c.width, std::int32_t{1});
          });
          // ASSERT ends the test at the first mismatch, so one broken rule does not print a
          // failure for thousands of combinations.
          ASSERT_EQ(b.write_text(x, 0, text, style), (Vec2i{static_cast<std::int32_t>(expected_end), 0}));
          ASSERT_EQ(b.buffer(), drawn_by_clusters(5, x, text, ground, style));
        }
      }
    }
  }
}
