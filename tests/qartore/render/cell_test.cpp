/*
 * Checks how text becomes a glyph, how text is measured and cut to a number of columns, and how a
 * cell turns into a write. Most tests walk a table and compare each row with an expected value
 * built from the explicit narrow and wide factories, so the automatic choice of variant is held
 * against a stated one. The width rules pinned for glyphs also underlie the text functions, which
 * work on whole clusters rather than bytes. The tests share two constant colours and no changing
 * state, so they may run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cell_printing.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/glyph.hpp"

using namespace qartore::render;
using qartore::core::next_code_point;

namespace {
// The two colours differ so that a foreground and a background exchanged by mistake would fail a
// comparison.
constexpr Color kCellRed{200, 0, 0};
constexpr Color kCellBlue{0, 0, 200};
}  // namespace

TEST(Glyph, FromTextChoosesVariantByWidthOfWholeText) {
  struct Case {
    const char* name;
    std::string text;
    Glyph expected;
  };
  // The total width decides: zero columns give the empty glyph, one gives narrow, and more than
  // one gives wide. So "ab" is wide though neither letter is, and three ideographs, six columns in
  // all, still make a single wide glyph. A tab and a CR LF pair each count as one column.
  const Case cases[] = {
      {"empty text", "", Glyph()},
      {"combining mark alone", "\u0301", Glyph()},
      {"zero-width joiner alone", "\u200d", Glyph()},
      {"latin letter", "a", Glyph::narrow("a")},
      {"tab", "\t", Glyph::narrow("\t")},
      {"CR LF", "\r\n", Glyph::narrow("\r\n")},
      {"letter with accent", "e\u0301", Glyph::narrow("e\u0301")},
      {"CJK ideograph", "\u4e2d", Glyph::wide("\u4e2d")},
      {"emoji with VS16", "\u2764\ufe0f", Glyph::wide("\u2764\ufe0f")},
      {"two letters", "ab", Glyph::wide("ab")},
      {"three wide clusters stay one glyph", "\u4e2d\u4e2d\u4e2d", Glyph::wide("\u4e2d\u4e2d\u4e2d")},
      {"octant", "\U0001cd00", Glyph::narrow("\U0001cd00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Glyph::from_text(c.text), c.expected);
    // One character measures the same without segmenting.
    std::size_t end = 0;
    // The decoder moves `end` past the first code point, so reaching the end of the text means
    // there was just one. For "e" with an accent it stops at byte 1 of 3, and the from_char check
    // is skipped.
    const auto first = next_code_point(c.text, end);
    if (first && end == c.text.size()) {
      EXPECT_EQ(Glyph::from_char(*first), c.expected);
    }
  }
  // A surrogate and the value just past U+10FFFF are not Unicode scalar values and have no UTF-8
  // form, so both become the replacement character.
  EXPECT_EQ(Glyph::from_char(0xD800), Glyph::narrow("\uFFFD"));
  EXPECT_EQ(Glyph::from_char(0x110000), Glyph::narrow("\uFFFD"));
}

TEST(Glyph, EqualityAndText) {
  EXPECT_NE(Glyph::narrow("a"), Glyph::wide("a"));
  EXPECT_NE(Glyph::narrow("a"), Glyph::narrow("b"));
  EXPECT_EQ(Glyph::continuation(), Glyph::continuation());
  // The empty glyph and the continuation report no text at all, which is different from reporting
  // an empty string.
  EXPECT_EQ(Glyph().text(), std::nullopt);
  EXPECT_EQ(Glyph::continuation().text(), std::nullopt);
  EXPECT_EQ(Glyph::wide("\u4e2d").text(), "\u4e2d");
  // Texts past the inline capacity are kept elsewhere and still compare by content.
  const std::string long_text(40, 'x');
  EXPECT_EQ(Glyph::wide(long_text), Glyph::from_text(long_text));
}

// Around the inline capacity (fourteen bytes) a glyph keeps its text, its size
// and head word, and equals exactly the glyphs with the same text, copies
// included; a family emoji (25 bytes) is the longest cluster content shows.
TEST(Glyph, TextsEitherSideOfTheInlineCapacity) {
  // Three emoji of four bytes and two joiners of three bytes make 18 bytes, which is past the
  // inline capacity.
  const std::string family = "\U0001f468\u200d\U0001f469\u200d\U0001f467";
  // Sizes 7 and 8 meet the edge of the eight-byte head word, and 13, 14 and 15 the edge of the
  // inline capacity. Fifteen "f" and fourteen "f" followed by "g" agree in size and head word, so
  // only a comparison that reaches the last byte tells them apart.
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "\u00e9",
                                          std::string(7, 'b'),
                                          std::string(8, 'c'),
                                          std::string(13, 'd'),
                                          std::string(14, 'e'),
                                          std::string(15, 'f'),
                                          std::string(14, 'f') + "g",
                                          family,
                                          std::string(300, 'h')};
  // Packs the first eight bytes with byte 0 lowest and leaves zeros above a shorter text: U+00E9
  // is the bytes C3 A9 and gives 0xA9C3. The cast to unsigned char keeps bytes from 0x80 up from
  // turning negative where char is signed.
  const auto head_word = [](std::string_view text) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8 && i < text.size(); ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    }
    return word;
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Glyph glyph = Glyph::wide(texts[i]);
    const Glyph copy = glyph;  // NOLINT(performance-unnecessary-copy-initialization): the copy is the case
    EXPECT_EQ(copy.text(), texts[i]) << texts[i].size();
    EXPECT_EQ(copy.text_size(), texts[i].size());
    EXPECT_EQ(copy.text_head_word(), head_word(texts[i])) << texts[i].size();
    // The glyph compared here is built from a fresh string, so equality has to rest on content and
    // not on shared storage.
    EXPECT_EQ(copy, Glyph::wide(std::string(texts[i]))) << texts[i].size();
    EXPECT_NE(copy, Glyph::narrow(texts[i]));
    for (std::size_t j = 0; j < texts.size(); ++j) {
      if (j != i) EXPECT_NE(copy, Glyph::wide(texts[j])) << texts[i].size() << " against " << texts[j].size();
    }
  }
}

TEST(Glyph, SingleChar) {
  // A value comes back only when the whole text is one valid code point. The variant plays no
  // part, while a letter with a combining mark is two code points and a lone 0xFF byte is not
  // valid UTF-8.
  EXPECT_EQ(Glyph::narrow("\u00e9").single_char(), U'\u00e9');
  EXPECT_EQ(Glyph::narrow("e\u0301").single_char(), std::nullopt);
  EXPECT_EQ(Glyph::wide("\U0001f600").single_char(), U'\U0001f600');
  EXPECT_EQ(Glyph::narrow("\xff").single_char(), std::nullopt);
  EXPECT_EQ(Glyph().single_char(), std::nullopt);
  EXPECT_EQ(Glyph::continuation().single_char(), std::nullopt);
}

TEST(TextFunctions, TextColumns) {
  EXPECT_EQ(text_columns(""), 0);
  EXPECT_EQ(text_columns("\u4e2dab"), 4);
  // Three letters, one column for the tab and four letters make 8; the tab does not advance to a
  // tab stop.
  EXPECT_EQ(text_columns("tab\there"), 8);
  EXPECT_EQ(text_columns("a\u0301\u200b"), 1);
}

TEST(TextFunctions, FitText) {
  struct Case {
    std::string text;
    std::int32_t budget;
    std::string expected;
  };
  // Text within the budget comes back unchanged. Otherwise one column is reserved for the ellipsis
  // and whole clusters fill the rest: "hello" in 4 keeps three letters. A budget of 1 leaves the
  // ellipsis alone, and zero or less leaves nothing.
  const Case cases[] = {
      {"hello", 5, "hello"},
      {"hello", 9, "hello"},
      {"hello", 4, "hel\u2026"},
      {"hello", 2, "h\u2026"},
      {"hello", 1, "\u2026"},
      {"hello", 0, ""},
      {"hello", -4, ""},
      {"", 3, ""},
      // A wide cluster that would reach the last column is left out, not split.
      {"\u4e2dabc", 2, "\u2026"},
      {"\u4e2d\u4e2d", 3, "\u4e2d\u2026"},
      {"a\u4e2d\u4e2d", 3, "a\u2026"},
      // Zero-width clusters are kept when the text fits and dropped when it is cut.
      {"a\u200bb", 2, "a\u200bb"},
      {"a\u200bbcd", 3, "ab\u2026"},
      // A combining mark belongs to its letter's cluster and stays with it.
      {"e\u0301e\u0301e\u0301", 2, "e\u0301\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" in " + std::to_string(c.budget));
    const std::string fitted = fit_text(c.text, c.budget);
    EXPECT_EQ(fitted, c.expected);
    // The result may be narrower than the budget: an "a" and two ideographs in 3 leave two columns
    // before the ellipsis, the first ideograph would need a third, and the result takes 2. The
    // clamp is for negative budgets, since a width cannot be below zero.
    EXPECT_LE(text_columns(fitted), std::max(c.budget, 0));
  }
}

TEST(TextFunctions, TextGlyphsDropsZeroWidthClusters) {
  // A mark attached to a letter stays in that letter's entry, the zero-width space vanishes, and
  // CR LF stays together as one entry.
  EXPECT_EQ(text_glyphs("a\u0301\u4e2d\u200bb\r\n"),
            (std::vector<std::string>{"a\u0301", "\u4e2d", "b", "\r\n"}));
  EXPECT_TRUE(text_glyphs("").empty());
  EXPECT_TRUE(text_glyphs("\u0301").empty());
}

TEST(Cell, VisualEqualityIgnoresDepthOnly) {
  const Cell a = Cell::narrow("x", kCellRed, std::nullopt, 1);
  Cell b = a;
  // Depth orders cells but does not show, so visual_eq passes over it while operator== still
  // counts it.
  b.depth = 7;
  EXPECT_TRUE(a.visual_eq(b));
  EXPECT_NE(a, b);

  Cell c = a;
  c.modifier = Modifier::BOLD;
  EXPECT_FALSE(a.visual_eq(c));
  Cell d = a;
  d.glyph = Glyph::wide("x");
  EXPECT_FALSE(a.visual_eq(d));
  EXPECT_EQ(Cell(), (Cell{Glyph(), std::nullopt, std::nullopt, 0, Modifier()}));
}

TEST(CellWrite, FromCell) {
  struct Case {
    const char* name;
    Cell cell;
    CellWrite expected;
  };
  // Every cell holds depth 3 or 0 while the call passes 9, so a 9 in the result shows that the
  // argument replaces the cell's own depth. Text or either colour counts as content. A modifier
  // alone does not, and such a cell gives the same write as a blank one.
  const Case cases[] = {
      {"blank cell keeps every channel", Cell(), CellWrite()},
      {"text without colours keeps both colours",
       Cell{Glyph::narrow("a"), std::nullopt, std::nullopt, 3, Modifier::BOLD},
       CellWrite{Glyph::narrow("a"), ColorWrite::keep(), ColorWrite::keep(), 9, Modifier::BOLD}},
      {"empty cell with a background paints under the glyph",
       Cell{Glyph(), std::nullopt, kCellBlue, 3, Modifier::DIM},
       CellWrite{std::nullopt, ColorWrite::keep(), ColorWrite::set(kCellBlue), 9, Modifier::DIM}},
      {"continuation with a foreground places no glyph",
       Cell{Glyph::continuation(), kCellRed, std::nullopt, 3, Modifier()},
       CellWrite{std::nullopt, ColorWrite::set(kCellRed), ColorWrite::keep(), 9, Modifier()}},
      {"empty cell with only a modifier has no content",
       Cell{Glyph(), std::nullopt, std::nullopt, 3, Modifier::REVERSE}, CellWrite()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CellWrite::from_cell(c.cell, 9), c.expected);
    // The rvalue call gets its own copy, so the table row stays intact and both ways of calling
    // are held to the same result.
    Cell moved = c.cell;
    EXPECT_EQ(CellWrite::from_cell(std::move(moved), 9), c.expected);
  }
}

TEST(Modifier, FlagsAndDebugForm) {
  // Bits outside the three known flags are dropped: 0xFF keeps all three, and 8 alone leaves
  // nothing.
  EXPECT_EQ(Modifier::from_bits(0xFF), Modifier::BOLD | Modifier::DIM | Modifier::REVERSE);
  EXPECT_EQ(Modifier::from_bits(8).bits(), 0);
  EXPECT_TRUE((Modifier::BOLD | Modifier::DIM).contains(Modifier::DIM));
  EXPECT_FALSE(Modifier::BOLD.contains(Modifier::DIM));
  EXPECT_EQ((Modifier::BOLD | Modifier::REVERSE).without(Modifier::BOLD), Modifier::REVERSE);
  EXPECT_EQ(qartore::core::debug(Modifier::BOLD | Modifier::REVERSE), "Modifier(BOLD | REVERSE)");
  // An empty modifier prints as 0x0 rather than as a list of flag names.
  EXPECT_EQ(qartore::core::debug(Cell::wide("\u4e2d", std::nullopt, kCellRed, -2)),
            "Cell { glyph: Wide(\"\u4e2d\"), fg: None, bg: Some(Color { r: 200, g: 0, b: 0 }), depth: -2, "
            "modifier: Modifier(0x0) }");
}
