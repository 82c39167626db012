// Mirroring whole cell pictures, compared as whole frames: glyphs through
// frame_rows, colours, modifiers and depths through a legend of styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/text/transform_buffer.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace {

using namespace qartore::render;
using qartore::text::GlyphTransform;
using qartore::text::transform_buffer;
using Rows = std::vector<std::string>;

constexpr Color kRed{200, 0, 0};
constexpr Color kGreen{0, 200, 0};
constexpr Color kBlue{0, 0, 200};

// One letter per cell: "-" plain (no colour, no modifier, depth 0), "r" a red
// background at depth 7, "g" green text, "B" bold, "v" blue reversed; "?" else.
Rows style_rows(const Buffer& buffer) {
  Rows rows;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string row;
    for (const Cell& c : buffer.row(y)) {
      const bool plain_modifier = c.modifier == Modifier();
      if (!c.fg && !c.bg && plain_modifier && c.depth == 0) row += '-';
      else if (!c.fg && c.bg == kRed && plain_modifier && c.depth == 7) row += 'r';
      else if (c.fg == kGreen && !c.bg && plain_modifier && c.depth == 0) row += 'g';
      else if (!c.fg && !c.bg && c.modifier == Modifier::BOLD && c.depth == 0) row += 'B';
      else if (c.fg == kBlue && !c.bg && c.modifier == Modifier::REVERSE && c.depth == 0) row += 'v';
      else row += '?';
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void put(Buffer& b, std::int32_t x, std::int32_t y, Cell cell) { ASSERT_TRUE(b.write_cell(x, y, std::move(cell))); }

Cell text(const char* t) { return Cell{Glyph::from_text(t), {}, {}, 0, Modifier()}; }

// Box drawing, sextants, block quadrants, letters, a wide glyph against the
// right edge, a cell with a colour only and cells with modifiers.
Buffer picture() {
  Buffer b = Buffer::make(6, 3).value();
  const char* row0[] = {"┌", "─", "┬", "\U0001FB00", "b", "▘"};
  for (std::int32_t x = 0; x < 6; ++x) put(b, x, 0, text(row0[x]));
  put(b, 0, 1, text("├"));
  put(b, 1, 1, text("▌"));
  put(b, 2, 1, Cell{Glyph(), {}, kRed, 7, Modifier()});
  put(b, 3, 1, Cell{Glyph::from_text("a"), {}, {}, 0, Modifier::BOLD});
  put(b, 4, 1, Cell::wide("中", kGreen, {}, 0));
  put(b, 0, 2, text("└"));
  put(b, 1, 2, text("╱"));
  put(b, 2, 2, text("\U0001FB14"));
  put(b, 3, 2, Cell{Glyph::from_text("q"), kBlue, {}, 0, Modifier::REVERSE});
  put(b, 5, 2, text("┘"));
  return b;
}

}  // namespace

TEST(TransformBuffer, MirrorsWholeFrames) {
  struct Case {
    GlyphTransform transform;
    Rows glyphs;
    Rows styles;
  };
  const Case cases[] = {
      {GlyphTransform::None,
       {"┌─┬\U0001FB00b▘", "├▌.a中+", "└╱\U0001FB14q.┘"},
       {"------", "--rBgg", "---v--"}},
      {GlyphTransform::FlipX,
       {"▝d\U0001FB01┬─┐", "中+a.▐┤", "└.p\U0001FB27╲┘"},
       {"------", "ggBr--", "--v---"}},
      {GlyphTransform::FlipY,
       {"┌╲\U0001FB23d.┐", "├▌.a中+", "└─┴\U0001FB0Fp▖"},
       {"---v--", "--rBgg", "------"}},
      {GlyphTransform::Both,
       {"┌.b\U0001FB18╱┐", "中+ɐ.▐┤", "▗q\U0001FB1E┴─┘"},
       {"--v---", "ggBr--", "------"}},
  };
  const Buffer source = picture();
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.transform));
    const Buffer mirrored = transform_buffer(source, c.transform);
    EXPECT_EQ(frame_rows(mirrored), c.glyphs);
    EXPECT_EQ(style_rows(mirrored), c.styles);
    EXPECT_NE(mirrored.version().identity, source.version().identity);
  }
  EXPECT_EQ(frame_rows(source), cases[0].glyphs) << "the argument is unchanged";
}

TEST(TransformBuffer, NoneCopiesCellForCellUnderANewIdentity) {
  const Buffer source = picture();
  const Buffer copy = transform_buffer(source, GlyphTransform::None);
  EXPECT_EQ(copy, source);
  EXPECT_NE(copy.version().identity, source.version().identity);
  EXPECT_EQ(copy.version().revision, 0u);
}

TEST(TransformBuffer, ANarrowGlyphTurnedWideAtTheEdgeIsLeftOut) {
  // The caller chose Narrow for a two-column text; measured anew it is wide,
  // and mirrored into the last column it no longer fits. The rest goes on.
  Buffer source = Buffer::make(3, 1).value();
  put(source, 0, 0, Cell{Glyph::narrow("中"), {}, {}, 0, Modifier()});
  put(source, 1, 0, text("("));
  put(source, 2, 0, text("b\u0301"));
  EXPECT_EQ(frame_rows(transform_buffer(source, GlyphTransform::FlipX)), (Rows{"d\u0301)."}));
}

TEST(TransformBuffer, BlankStaysBlank) {
  const Buffer blank = Buffer::make(4, 2).value();
  for (const auto t : {GlyphTransform::None, GlyphTransform::FlipX, GlyphTransform::FlipY, GlyphTransform::Both}) {
    EXPECT_EQ(transform_buffer(blank, t), blank) << static_cast<int>(t);
  }
}
