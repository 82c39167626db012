// The ANSI-art reader and writer: what texts give which pictures and
// colours, the exact refusals, size limits, and texts the writer makes
// reading back with the same grid.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qartore/render/ansi_sprite.hpp"
#include "qartore/render/output_color.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace {

using namespace qartore::render;

constexpr Color kBlack{0, 0, 0};
constexpr Color kWhite{255, 255, 255};
constexpr Color kAnsiRed{255, 0, 0};
constexpr Color kDarkRed{128, 0, 0};

// Makes a one-column cell at depth 0, the depth the tests expect from the reader. The modifier is
// set afterwards because Cell::narrow is given none.
Cell styled(std::string_view text, std::optional<Color> fg, std::optional<Color> bg, Modifier modifier = {}) {
  Cell cell = Cell::narrow(text, fg, bg, 0);
  cell.modifier = modifier;
  return cell;
}

// For texts that ought to read. A refusal is reported as a test failure with its message, and a
// blank 1x1 sprite is returned so that the caller can go on without touching an empty result.
Sprite parse(std::string_view text) {
  auto sprite = Sprite::from_ansi(text);
  EXPECT_TRUE(sprite) << sprite.error().message();
  return sprite ? std::move(*sprite) : *Sprite::make(1, 1);
}

// One text and what it must give. A non-empty error means the text must be refused, and rows and
// first_cell are then not looked at. In rows, "." stands for a blank cell and "+" for the second
// column of a wide glyph.
struct ReadCase {
  const char* label;
  std::string text;
  std::vector<std::string> rows;                // the picture, when it reads
  // Left unset, the cell is not compared; Cell{} instead demands a blank one.
  std::optional<Cell> first_cell = {};         // the cell at (0, 0), when it matters
  std::string error = {};                      // the exact message, when it does not
};

TEST(AnsiReader, TextsGivePicturesColoursOrTheExactMessage) {
  // Some results need working out. Colour numbers wrap at 256, so 300 becomes 44. Reverse fills in
  // missing colours as white on black before swapping, hence black on white. The parts of a
  // sequence are checked for being numbers before any is applied, which is why "4;#" complains
  // about "#" and not about the unsupported 4. Numbers stop at 65535, so 65536 is an invalid part
  // and not an unsupported code.
  const std::vector<ReadCase> cases = {
      {"empty text", "", {}, {}, "empty sprite"},
      {"two line feeds", "\n\n", {}, {}, "empty sprite"},
      {"a style alone", "\x1b[31m", {}, {}, "empty sprite"},
      {"plain spaces are blank cells", "   ", {"..."}, Cell{}},
      {"short rows padded, final LF adds no row", "ab\ncdef\n", {"ab..", "cdef"}},
      {"CR LF is one break", "ab\r\ncd", {"ab", "cd"}},
      {"CR overwrites the row", "abc\rX", {"Xbc"}},
      {"a transparent space never erases", "AB\r X", {"AX"}},
      {"a last line of spaces counts", "A\n   ", {"A..", "..."}},
      {"one leading LF makes no row", "\nA", {"A"}},
      {"two leading LFs make one", "\n\nA", {".", "A"}},
      {"trailing LFs are dropped", "A\n\n\n\n", {"A"}},
      {"space with background", "\x1b[41m \x1b[0m", {" "}, styled(" ", std::nullopt, kDarkRed)},
      {"space with only a foreground", "\x1b[32m ", {"."}, Cell{}},
      {"reverse swaps to black on white", "\x1b[7mA", {"A"}, styled("A", kBlack, kWhite)},
      {"reverse space", "\x1b[7m ", {" "}, styled(" ", kBlack, kWhite)},
      {"reverse swaps given colours", "\x1b[31;42;7mA", {"A"}, styled("A", Color{0, 128, 0}, kDarkRed)},
      {"27 ends reverse", "\x1b[7;27mA", {"A"}, styled("A", std::nullopt, std::nullopt)},
      {"22 clears bold and dim", "\x1b[1;2;22mA", {"A"}, styled("A", std::nullopt, std::nullopt)},
      {"bold and dim", "\x1b[1;2mA", {"A"}, styled("A", std::nullopt, std::nullopt, Modifier::BOLD | Modifier::DIM)},
      {"empty parameters reset", "\x1b[1;31m\x1b[mA", {"A"}, styled("A", std::nullopt, std::nullopt)},
      {"a plus sign is accepted", "\x1b[+31mA", {"A"}, styled("A", kDarkRed, std::nullopt)},
      {"bright colours", "\x1b[91;107mA", {"A"}, styled("A", kAnsiRed, kWhite)},
      {"39 and 49 drop the colours", "\x1b[31;41;39;49mA", {"A"}, styled("A", std::nullopt, std::nullopt)},
      {"indexed colour modulo 256", "\x1b[38;5;300mA", {"A"}, styled("A", indexed_to_color(44), std::nullopt)},
      {"RGB channels modulo 256", "\x1b[38;2;300;0;0mA", {"A"}, styled("A", Color{44, 0, 0}, std::nullopt)},
      {"indexed background", "\x1b[48;5;196mA", {"A"}, styled("A", std::nullopt, indexed_to_color(196))},
      {"private modes are ignored", "\x1b[?25lA\x1b[?25h", {"A"}},
      {"a tab is a one-column cell", "\tA", {"\tA"}},
      {"a wide cluster", "中", {"中+"}},
      {"a combining mark joins its letter", "e\u0301x", {"e\u0301x"}},
      {"a lone combining mark is dropped", "\u0301x", {"x"}},
      {"a wide glyph overwritten by CR", "中\rab", {"ab"}},
      {"missing extended mode", "\x1b[38mA", {}, {}, "missing extended color mode"},
      {"unsupported extended mode", "\x1b[38;3mA", {}, {}, "unsupported extended color mode 3"},
      {"missing RGB", "\x1b[38;2;1;2mA", {}, {}, "missing RGB color"},
      {"missing index", "\x1b[48;5mA", {}, {}, "missing indexed color"},
      {"unsupported code", "\x1b[4mA", {}, {}, "unsupported ANSI SGR parameter 4"},
      {"bad part after a good one", "\x1b[1;#mA", {}, {}, "invalid ANSI SGR parameter \"#\""},
      {"bad part after an unsupported one", "\x1b[4;#mA", {}, {}, "invalid ANSI SGR parameter \"#\""},
      // A letter ends the sequence, so it is read as the command, never as a part.
      {"a letter among the parameters", "\x1b[1;xmA", {}, {}, "unsupported ANSI CSI command x"},
      {"empty first part", "\x1b[;31mA", {}, {}, "invalid ANSI SGR parameter \"\""},
      {"number above 65535", "\x1b[65536mA", {}, {}, "invalid ANSI SGR parameter \"65536\""},
      {"quoted part escapes", "\x1b[\"\\mA", {}, {}, "invalid ANSI SGR parameter \"\\\"\\\\\""},
      {"public mode", "\x1b[25l", {}, {}, "unsupported ANSI CSI command l"},
      {"clear screen", "\x1b[2J", {}, {}, "unsupported ANSI CSI command J"},
      {"escape at the end", "A\x1b", {}, {}, "unsupported ANSI escape sequence"},
      {"not a CSI", "\x1b(B", {}, {}, "unsupported ANSI escape sequence"},
      {"no final letter", "A\x1b[31", {}, {}, "unterminated ANSI escape sequence"},
      {"tilde is a parameter", "\x1b[3~x", {}, {}, "unsupported ANSI CSI command x"},
      {"a fault after a good picture", "AB\nC\x1b[5mD", {}, {}, "unsupported ANSI SGR parameter 5"},
  };
  for (const ReadCase& c : cases) {
    const auto sprite = Sprite::from_ansi(c.text);
    // A refused text has no sprite, so its case ends here; going on would dereference an empty
    // result.
    if (!c.error.empty()) {
      ASSERT_FALSE(sprite) << c.label;
      EXPECT_EQ(sprite.error().message(), c.error) << c.label;
      continue;
    }
    ASSERT_TRUE(sprite) << c.label << ": " << sprite.error().message();
    // The rows show glyphs and widths but not colours or modifiers; those are covered by
    // first_cell.
    EXPECT_EQ(frame_rows(sprite->buffer()), c.rows) << c.label;
    if (c.first_cell) {
      EXPECT_EQ(*sprite->cell(0, 0), *c.first_cell) << c.label;
    }
  }
}

TEST(AnsiReader, ColoursStayWithTheirCells) {
  // Follows the style through one text: a full RGB colour for A, bold on an indexed background
  // shared by B and C, a reset before D, then reversed blue on the second row, which is two
  // columns shorter than the first.
  const Sprite sprite = parse("\x1b[0;38;2;1;2;3mA\x1b[0m\x1b[1;48;5;21mBC\x1b[0mD\n\x1b[7;34m中");
  EXPECT_EQ(frame_rows(sprite.buffer()), (std::vector<std::string>{"ABCD", "中+.."}));
  EXPECT_EQ(*sprite.cell(0, 0), styled("A", Color{1, 2, 3}, std::nullopt));
  EXPECT_EQ(*sprite.cell(1, 0), styled("B", std::nullopt, indexed_to_color(21), Modifier::BOLD));
  EXPECT_EQ(*sprite.cell(2, 0), styled("C", std::nullopt, indexed_to_color(21), Modifier::BOLD));
  EXPECT_EQ(*sprite.cell(3, 0), styled("D", std::nullopt, std::nullopt));
  // Reverse is settled while reading: the missing background counts as black and becomes the
  // foreground, the blue of code 34 becomes the background, and no REVERSE flag stays on the cell.
  EXPECT_EQ(sprite.cell(0, 1)->fg, kBlack);
  EXPECT_EQ(sprite.cell(0, 1)->bg, (Color{0, 0, 128}));
  EXPECT_TRUE(sprite.cell(0, 1)->modifier.empty());
  EXPECT_TRUE(sprite.cell(1, 1)->glyph.is_continuation());
  // The second row fills two of four columns; the padding must be plain blank cells that do not
  // take on the reversed style still in force.
  EXPECT_EQ(*sprite.cell(2, 1), Cell{});
}

TEST(AnsiReader, EveryReadGivesAFreshIdentity) {
  const Sprite a = parse("A");
  const Sprite b = parse("A");
  // Equality compares the pictures and leaves the identity out, so two reads of one text are equal
  // and yet can be told apart.
  EXPECT_EQ(a, b);
  EXPECT_NE(a.version().identity, b.version().identity);
}

TEST(AnsiReader, SizesPastTheLimitsAreRefusedWithTheBufferText) {
  // 65536 cells are far below the cell limit, so this is refused for the length of the side alone;
  // 65535 is the longest side that passes.
  const std::string too_wide(65536, 'a');
  EXPECT_EQ(Sprite::from_ansi(too_wide).error().message(), "buffer size is too large: 65536x1 (at most 16777216 cells)");
  EXPECT_EQ(parse(std::string(65535, 'a')).width(), 65535);

  std::string too_tall;
  // The final line feed adds no row, so 65535 repeats make exactly 65535 rows. The extra letter
  // appended below then opens row 65536.
  for (int i = 0; i < 65535; ++i) too_tall += "a\n";
  EXPECT_EQ(parse(too_tall).height(), 65535);
  too_tall += "a";
  EXPECT_EQ(Sprite::from_ansi(too_tall).error().message(), "buffer size is too large: 1x65536 (at most 16777216 cells)");

  // A wide first row and a row far below it: more cells than a buffer holds,
  // refused when the lower row is reached, without building the rows between.
  const std::string too_many = std::string(65535, 'a') + std::string(256, '\n') + "b";
  // The 256 line feeds put "b" on row 257, and 65535 x 257 = 16842495 cells is over the limit of
  // 16777216. With 256 rows it would be 16776960, which still fits.
  EXPECT_EQ(Sprite::from_ansi(too_many).error().message(),
            "buffer size is too large: 65535x257 (at most 16777216 cells)");
  // Line feeds after the last text make no rows at all.
  EXPECT_EQ(parse("a" + std::string(100000, '\n')).height(), 1);
}

// apply_sgr takes the bare parameters, without the escape prefix or the final "m", and changes the
// style it is given. Earlier settings stay until something resets them.
TEST(AnsiReader, ApplySgrChangesTheStyleInOrder) {
  SgrStyle style;
  ASSERT_TRUE(apply_sgr("1;38;2;1;2;3;48;5;1;7", style));
  // Code 7 is kept as a flag here and the two colours stay unswapped; the swap shows up only in
  // cells, as in the reader tests above. Indexed colour 1 is the same dark red as code 41.
  EXPECT_EQ(style, (SgrStyle{Color{1, 2, 3}, kDarkRed, Modifier::BOLD | Modifier::REVERSE}));
  // An empty parameter list is a reset, like a single 0, so colours and flags all go.
  ASSERT_TRUE(apply_sgr("", style));
  EXPECT_EQ(style, SgrStyle{});
  EXPECT_EQ(apply_sgr("38;9", style).error().message(), "unsupported extended color mode 9");
}

// --- writing --------------------------------------------------------------------

Sprite sprite_with_cells(std::int32_t width, std::int32_t height, const std::vector<std::tuple<int, int, Cell>>& cells) {
  Sprite sprite = *Sprite::make(width, height);
  // Writes happen in the order of the list, and each has to succeed. EXPECT is used because ASSERT
  // returns without a value and so does not compile in a function that returns a sprite.
  for (const auto& [x, y, cell] : cells) EXPECT_TRUE(sprite.write_cell(x, y, cell));
  return sprite;
}

// Each styled sequence begins with 0, so it states the whole style and does not depend on what
// came before. A row that ends styled is reset before its line feed, and the next row states its
// style again even if it is the same.
TEST(AnsiWriter, WritesCompleteSequencesOnlyWhereTheStyleChanges) {
  // In the replacement cases the column count is kept: a wide text in a narrow cell gives one
  // U+FFFD, and a narrow text in a wide cell gives two, so three columns stay three. In the last
  // case a bare reset separates "e" from the combining mark, which would otherwise join it when
  // read back.
  struct Case {
    const char* label;
    Sprite sprite;
    std::string text;
  } cases[] = {
      {"red A and a blank", sprite_with_cells(2, 1, {{0, 0, styled("A", kAnsiRed, std::nullopt)}}), "\x1b[0;38;2;255;0;0mA\x1b[0m "},
      {"all blank", *Sprite::make(3, 2), "   \n   "},
      {"no colours, no escapes", sprite_with_cells(2, 2, {{0, 0, styled("a", {}, {})}, {1, 1, styled("b", {}, {})}}), "a \n b"},
      {"one style shared", sprite_with_cells(2, 1, {{0, 0, styled("a", kAnsiRed, kBlack)}, {1, 0, styled("b", kAnsiRed, kBlack)}}),
       "\x1b[0;38;2;255;0;0;48;2;0;0;0mab\x1b[0m"},
      {"flags in order", sprite_with_cells(1, 1, {{0, 0, styled("a", {}, {}, Modifier::REVERSE | Modifier::DIM | Modifier::BOLD)}}),
       "\x1b[0;1;2;7ma\x1b[0m"},
      {"colour only", sprite_with_cells(1, 1, {{0, 0, Cell{Glyph(), std::nullopt, kWhite, 0, {}}}}), "\x1b[0;48;2;255;255;255m \x1b[0m"},
      {"wide glyph takes two columns", sprite_with_cells(3, 1, {{0, 0, Cell::wide("中", {}, {}, 0)}}), "中 "},
      {"the pen starts clear on each row",
       sprite_with_cells(1, 2, {{0, 0, styled("a", kAnsiRed, {})}, {0, 1, styled("b", kAnsiRed, {})}}),
       "\x1b[0;38;2;255;0;0ma\x1b[0m\n\x1b[0;38;2;255;0;0mb\x1b[0m"},
      {"ESC, CR and LF become U+FFFD",
       sprite_with_cells(3, 1, {{0, 0, styled("\x1b", {}, {})}, {1, 0, styled("\r", {}, {})}, {2, 0, styled("\n", {}, {})}}),
       "\uFFFD\uFFFD\uFFFD"},
      {"text of the wrong width", sprite_with_cells(3, 1, {{0, 0, styled("中", {}, {})}, {1, 0, Cell::wide("a", {}, {}, 0)}}),
       "\uFFFD\uFFFD\uFFFD"},
      {"texts that would join are kept apart", sprite_with_cells(2, 1, {{0, 0, styled("e", {}, {})}, {1, 0, styled("\u0301a", {}, {})}}),
       "e\x1b[0m\u0301a"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sprite.to_ansi(), c.text) << c.label;
}

TEST(AnsiWriter, WrittenSpritesReadBackUpToTheStatedLosses) {
  // Each write below picks a property that the text form either keeps or loses; the expected
  // sprite further down spells out what is left of it.
  Sprite sprite = *Sprite::make(6, 3);
  // Depth 7 has no place in the text, so this cell is expected back at depth 0.
  ASSERT_TRUE(sprite.write_cell(0, 0, Cell::wide("中", kAnsiRed, kBlack, 7)));
  ASSERT_TRUE(sprite.write_cell(2, 0, styled("┌", Color{1, 2, 3}, std::nullopt, Modifier::BOLD)));
  ASSERT_TRUE(sprite.write_cell(3, 0, Cell{Glyph(), std::nullopt, Color{9, 9, 9}, 0, {}}));  // colour only
  ASSERT_TRUE(sprite.write_cell(4, 0, styled("r", kAnsiRed, kBlack, Modifier::REVERSE)));
  // Without a glyph or a background there is nothing to see, so the foreground and the DIM flag
  // are both lost and the cell reads back blank.
  ASSERT_TRUE(sprite.write_cell(5, 0, Cell{Glyph(), kAnsiRed, std::nullopt, 0, Modifier::DIM}));  // foreground only
  ASSERT_TRUE(sprite.write_cell(0, 1, styled(" ", kAnsiRed, std::nullopt)));  // a space without background
  ASSERT_TRUE(sprite.write_cell(1, 1, styled("\x1b", std::nullopt, kWhite)));
  ASSERT_TRUE(sprite.write_cell(5, 2, styled("z", std::nullopt, std::nullopt, Modifier::DIM)));

  const Sprite back = parse(sprite.to_ansi());
  // Blank cells are written out as spaces, so rows keep their full width and the size survives.
  ASSERT_EQ(back.size(), sprite.size());
  // Cells (5, 0) and (0, 1) are deliberately not written here: a space with only a foreground
  // reads back as a blank cell.
  Sprite expected = *Sprite::make(6, 3);
  ASSERT_TRUE(expected.write_cell(0, 0, Cell::wide("中", kAnsiRed, kBlack, 0)));  // depth 0
  ASSERT_TRUE(expected.write_cell(2, 0, styled("┌", Color{1, 2, 3}, std::nullopt, Modifier::BOLD)));
  ASSERT_TRUE(expected.write_cell(3, 0, styled(" ", std::nullopt, Color{9, 9, 9})));  // a space glyph
  // Red on black with REVERSE comes back as black on red without the flag. It looks the same but
  // is a different cell.
  ASSERT_TRUE(expected.write_cell(4, 0, styled("r", kBlack, kAnsiRed)));                   // swapped
  ASSERT_TRUE(expected.write_cell(1, 1, styled("\uFFFD", std::nullopt, kWhite)));      // the mend
  ASSERT_TRUE(expected.write_cell(5, 2, styled("z", std::nullopt, std::nullopt, Modifier::DIM)));
  // The rows are compared first because they give a readable message; the full comparison after
  // them also covers colours and modifiers.
  EXPECT_EQ(frame_rows(back.buffer()), frame_rows(expected.buffer()));
  EXPECT_EQ(back, expected);
}

// A parsed sprite has already been through the losses of the previous test, with reverse turned
// into swapped colours, so nothing more may change on the way out and back in.
TEST(AnsiWriter, ParsedSpritesRoundTripExactly) {
  // The bare resets matter: they split characters that would otherwise form one cluster, such as
  // two regional indicators that together make a flag. The writer has to separate such cells again
  // or they would merge on the second read.
  const char* texts[] = {
      "\x1b[0;38;2;10;20;30m/\\\x1b[0m  \x1b[1;41m中\x1b[0m\nab\x1b[7mc\x1b[0m",
      "e\x1b[0m\u0301",                 // a lone mark after an escape is dropped
      "\U0001F1E6\x1b[0m\U0001F1E7",   // two regional indicators, each its own cell
      "\u0D4E\x1b[0m ",                // a prepended letter before a blank cell
      "a\x1b[32m b\n\n\x1b[44m   ",
  };
  for (const char* text : texts) {
    const Sprite sprite = parse(text);
    const std::string written = sprite.to_ansi();
    const Sprite back = parse(written);
    EXPECT_EQ(frame_rows(back.buffer()), frame_rows(sprite.buffer())) << written;
    EXPECT_EQ(back, sprite) << written;
    // Writing must also be stable: the sprite read back gives the very same text, not merely an
    // equal picture.
    EXPECT_EQ(back.to_ansi(), written);
  }
}

}  // namespace
