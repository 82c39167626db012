#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cell_printing.hpp"
#include "qartore/render/builder.hpp"

using namespace qartore::render;
using qartore::core::Vec2i;
using Rows = std::vector<std::string>;

namespace {

constexpr Color kBuilderRed{200, 0, 0};
constexpr Color kBuilderBlue{0, 0, 200};

BufferBuilder make_builder(std::int32_t w, std::int32_t h) { return BufferBuilder::make(w, h).value(); }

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
  ASSERT_EQ(text_columns(cluster), 3);
  BufferBuilder b = make_builder(6, 1);
  EXPECT_EQ(b.write_text(0, 0, cluster + "x", TextStyle{}), (Vec2i{4, 0}));
  EXPECT_EQ(frame_rows(b.buffer()), Rows{cluster + "+.x.."});
}

TEST(BufferBuilder, EndColumnSaturates) {
  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  BufferBuilder b = make_builder(2, 1);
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

  const auto version = filled.buffer().version();
  const Buffer buffer = std::move(filled).into_buffer();
  EXPECT_EQ(buffer.version(), version);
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

  b.blit_modified(source.buffer(), {0, 1}, Modifier::DIM);
  EXPECT_EQ(b.buffer().get(0, 1)->modifier, Modifier::DIM);
  b.blit_rect(source.buffer(), {{0, 0}, {2, 1}}, {2, 1}, qartore::core::Rect2i{{0, 0}, {3, 2}}, std::nullopt);
  EXPECT_EQ(frame_rows(b.buffer()), (Rows{"x.W+", "W+W+"}));
}
