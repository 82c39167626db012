// Figlet layout and drawing: the layout rules on the fixture font as whole
// frames, the drawing rules on hand-made layouts, and the six TOIlet fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/render/cell.hpp"
#include "qartore/text/figlet_font.hpp"
#include "qartore/text/figlet_render.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/text/font_files.hpp"

namespace {

using namespace qartore::text;
using qartore::render::Color;
using qartore::render::frame_rows;
using Rows = std::vector<std::string>;

// The foreground and background of the drawing tests. They differ in all three channels, so a
// drawing that swapped them would fail the cell comparisons below.
const Color ink{200, 100, 50};
const Color paper{1, 2, 3};

// Parses a font text and returns the font by value, so each test owns its copy. A text that is
// refused is recorded as a failure of the calling test, with the parser's own message.
FigletFont font(const std::string& text) {
  auto parsed = FigletFont::parse(text);
  if (!parsed) ADD_FAILURE() << parsed.error().message();
  return std::move(*parsed);
}

TEST(FigletLayout, FittingFollowsTheFullLayoutElseTheOldLayout) {
  // An empty `full` leaves that field out of the header, so the old layout decides: 15 and 1 fit,
  // 0 and -1 do not. A readable full layout wins over the old one, as in {15, "0"} and {0, "64"}.
  // A test of the 64 bit alone would not meet the table: 191 is 128 + 63, with that bit clear, and
  // fits, while -1 has it set in two's complement and does not.
  struct Case {
    int old_layout;
    std::string full;
    bool fitting;
  } cases[] = {
      {-1, "", false}, {0, "", false},  {-1, "0", false}, {15, "0", false},     // full width
      {-1, "64", true}, {0, "64", true}, {15, "", true},  {1, "", true},        // fitting
      {-1, "191", true}, {0, "-1", false}, {-1, "x", false},                   // smushing values fit
  };
  for (const Case& c : cases) {
    // For {15, "0"} the header becomes "flf2a$ 2 2 6 15 2 0 0": the old layout is the fifth field
    // and the full layout the eighth.
    const FigletFont f = font(font_files::fixture_with_layout(c.old_layout, c.full));
    EXPECT_EQ(f.fitting(), c.fitting) << c.old_layout << " " << c.full;
    // Checks that the layout drawn agrees with the flag. The glyph rows are "a " and " b", so full
    // width keeps both blanks between the letters and fitting removes both.
    EXPECT_EQ(f.render("ab").rows, (c.fitting ? Rows{"ab", "ab"} : Rows{"a  b", "a  b"}))
        << c.old_layout << " " << c.full;
  }
}

TEST(FigletLayout, RulesAsWholeFrames) {
  const FigletFont f = font(font_files::fixture());
  // Each line of text gives two rows, the font's height, even when it is empty: "" yields two
  // empty rows, and the newline that ends "X\n" opens a second line of two more. In "eb", row 0
  // ("e " and " b") could overlap by 2 but row 1 ("ee" and " b") by 1, so both rows move by 1.
  struct Case {
    const char* text;
    Rows full_width;
    Rows fitted;
  } cases[] = {
      {"", {"", ""}, {"", ""}},
      {"XX", {"XX", "XX"}, {"XX", "XX"}},
      // Glyphs move together until they touch, never through each other.
      {"cd", {"c c d ", "c c d "}, {"c cd ", "c cd "}},
      {"ba", {" ba ", " ba "}, {"ba ", "ba "}},
      // A line's first glyph loses its blank columns; a blank glyph there
      // leaves nothing.
      {"b", {" b", " b"}, {"b", "b"}},
      {" X", {" X", " X"}, {"X", "X"}},
      // The smallest overlap of all rows moves every row.
      {"eb", {"e  b", "ee b"}, {"e b", "eeb"}},
      // The overlap fits in every row: row 1 alone would fit at 3 but not at
      // 2, row 0 at 2 at most; at 2 the second row's "k" would be lost.
      {"gk", {"g  kk ", "g g k "}, {"g kk ", "g gk "}},
      // A hardblank keeps glyphs apart and is drawn as a space.
      {"hb", {"h  b", "h  b"}, {"h b", "h b"}},
      {"$", {"  ", "  "}, {"  ", "  "}},
      // A row of endmarks only is empty; spaces before the endmarks stay.
      {"mn", {"mn ", "n "}, {"mn ", "n "}},
      {"w", {"日", "w "}, {"日", "w "}},
      {"a\uFE0Fb", {"a  b", "a  b"}, {"ab", "ab"}},
      {"X\nX", {"X", "X", "X", "X"}, {"X", "X", "X", "X"}},
      {"X\n", {"X", "X", "", ""}, {"X", "X", "", ""}},
  };
  for (const Case& c : cases) {
    // The flag passed here decides the layout whatever the header asks for, which lets one font
    // serve both columns of the table.
    EXPECT_EQ(f.render_with_layout(c.text, false).rows, c.full_width) << c.text;
    EXPECT_EQ(f.render_with_layout(c.text, true).rows, c.fitted) << c.text;
    // Neither the skipped U+FE0F nor a newline may be reported as a missing glyph.
    EXPECT_TRUE(f.render_with_layout(c.text, true).missing.empty()) << c.text;
  }
}

TEST(FigletLayout, MissingGlyphsDrawAsQuestionMarks) {
  const FigletFont f = font(font_files::fixture());
  // Four characters the fixture has no glyph for. The carriage return is among them: unlike "\n",
  // it does not break the line but is looked up like a letter.
  const FigletRender layout = f.render("é\r\u2603é");
  EXPECT_EQ(layout.rows, (Rows{"????", "????"}));
  // The list keeps the order of the text and its duplicates, so "é" appears twice.
  EXPECT_EQ(layout.missing, U"é\r\u2603é");
  EXPECT_EQ(layout.width, 4u);
}

TEST(FigletLayout, WidthCountsColumns) {
  const FigletFont f = font(font_files::fixture());
  EXPECT_EQ(f.render("").width, 0u);
  EXPECT_EQ(f.render("w").width, 2u);
  // The width is that of the widest line, not the sum: "ww" takes 2 + 2 columns and "X" takes 1,
  // giving 4. Columns are counted, not bytes, as "日" is three bytes in UTF-8 but two columns wide.
  EXPECT_EQ(f.render("ww\nX").width, 4u);
}

TEST(RowFitOverlap, BlanksBetweenTheRowsUpToTheRightRowsLength) {
  // In these cases the overlap is the blanks ending `left` plus the blanks starting `right`, at
  // most the length of `right`. For "a " and "   " that is 1 + 3, cut to 3; for "a  " and "b" it
  // is 2 + 0, cut to 1. The hardblank in "a$" and the ideographic space U+3000 count as visible,
  // so they stop the move.
  struct Case {
    std::u32string left;
    std::u32string right;
    std::size_t overlap;
  } cases[] = {
      {U"", U"abc", 0},     {U"ab", U"cd", 0},   {U"a ", U" b", 2},   {U"a  ", U"b", 1},  {U"a  ", U" b", 2},
      {U"a b", U" c ", 1},  {U"a$", U" b", 1},   {U"   ", U"  ", 2},  {U"ab ", U"c", 1},  {U"x y", U"z", 0},
      {U"a  b", U" c", 1},  {U"", U"  x", 2},    {U"a ", U"   ", 3}, {U"  ", U" xy", 3},  {U"a\u3000", U"b", 0},
  };
  for (const Case& c : cases) {
    // The message gives the index of the case, since a std::u32string cannot be written to a
    // stream.
    EXPECT_EQ(row_fit_overlap(c.left, c.right), c.overlap) << "case " << (&c - cases);
  }
}

// Glyphs laid out as Debian's `figlet -k -L -w 100000` (figlet 2.2.5) lays
// them out: they move together until a visible character touches another.
// Debian's fonts are read where they are installed; smblock is the game's.
TEST(FigletLayout, FittingAsFigletKerns) {
  struct Case {
    const char* font;
    const char* text;
    Rows rows;
  } cases[] = {
      {"bubble.flf", "Hello",
       {"  _    _    _    _    _  ", R"( / \  / \  / \  / \  / \ )", "( H )( e )( l )( l )( o )", R"( \_/  \_/  \_/  \_/  \_/ )"}},
      {"standard.flf", R"("")",
       {" _ _  _ _ ", "( | )( | )", " V V  V V ", "          ", "          ", "          "}},
      {"standard.flf", "ba",
       {" _            ", "| |__    __ _ ", R"(| '_ \  / _` |)", "| |_) || (_| |", R"(|_.__/  \__,_|)", "              "}},
      {"standard.flf", "T-",
       {" _____      ", "|_   _|     ", "  | | _____ ", "  | ||_____|", "  |_|       ", "            "}},
      {"standard.flf", R"(/\)",
       {"    ____    ", R"(   / /\ \   )", R"(  / /  \ \  )", R"( / /    \ \ )", R"(/_/      \_\)", "            "}},
      {"standard.flf", "rj",
       {"       _ ", " _ __ (_)", "| '__|| |", "| |   | |", "|_|  _/ |", "    |__/ "}},
      {"slant.flf", "AV",
       {"    ___  _    __", "   /   || |  / /", "  / /| || | / / ", " / ___ || |/ /  ", "/_/  |_||___/   ", "                "}},
      {"big.flf", "WA",
       {"__          __      ", R"(\ \        / //\    )", R"( \ \  /\  / //  \   )", R"(  \ \/  \/ // /\ \  )", R"(   \  /\  // ____ \ )", R"(    \/  \//_/    \_\)", "                    ", "                    "}},
      {"script.flf", "th",
       {"     _     ", "    | |    ", "_|_ | |    ", R"( |  |/ \   )", " |_/|   |_/", "           ", "           "}},
      {"shadow.flf", "ky",
       {" |           ", " |  /  |   | ", "   <   |   | ", R"(_|\_\ \__, | )", "      ____/  "}},
      {"small.flf", "(o)",
       {"  __   __  ", R"( / /___\ \ )", R"(| |/ _ \| |)", R"(| |\___/| |)", R"( \_\   /_/ )"}},
      {"mini.flf", "xy",
       {"      ", "      ", R"(>< \/ )", "   /  "}},
      {"lean.flf", "ij",
       {"             ", "    _/  _/   ", "             ", "  _/  _/     ", " _/  _/      ", "_/  _/       ", "   _/        ", "_/           "}},
      {"block.flf", "bd",
       {"                    ", "_|              _|  ", "_|_|_|      _|_|_|  ", "_|    _|  _|    _|  ", "_|    _|  _|    _|  ", "_|_|_|      _|_|_|  ", "                    ", "                    "}},
      {"banner.flf", "ab",
       {"              ", "  ##   #####  ", " #  #  #    # ", "#    # #####  ", "###### #    # ", "#    # #    # ", "#    # #####  ", "              "}},
      {"emboss.tlf", "Ul",
       {"┃ ┃┃  ", "┃ ┃┃  ", "━━┛━━┛"}},
      {"pagga.tlf", "LT",
       {"░█░░░▀█▀", "░█░░░░█░", "░▀▀▀░░▀░"}},
      {"assets/fonts/smblock.tlf", "Ul",
       {"▌ ▌▜ ", "▌ ▌▐ ", "▌ ▌▐ ", "▝▀  ▘"}},
  };
  // Counts the cases that really ran, as those whose font is not installed are passed over.
  int checked = 0;
  for (const Case& c : cases) {
    const std::string font_name = c.font;
    // A name starting with "assets/" is read from the source tree, any other from the folder of
    // the installed figlet fonts.
    const std::string text = font_name.starts_with("assets/") ? font_files::read_source_file(font_name)
                                                              : font_files::read_file("/usr/share/figlet/" + font_name);
    // read_file returns an empty text for a file it cannot read, so a machine without these fonts
    // skips the case instead of failing it.
    if (text.empty()) continue;
    const FigletFont f = font(text);
    // Fitting is forced as `-k` forces it, so the font's own header does not decide the layout.
    EXPECT_EQ(f.render_with_layout(c.text, true).rows, c.rows) << c.font << " " << c.text;
    ++checked;
  }
  // The smblock case needs no installed font, so at least one comparison is expected on any
  // machine. Without this check, a run that skipped every case would pass.
  EXPECT_GT(checked, 0);
}

TEST(FigletDrawing, SpacesArePaintedOnlyWithABackground) {
  const FigletFont f = font(font_files::fixture());
  // "hb" is four columns at full width: the "h", a hardblank, the blank before "b", and the "b".
  // With no background both middle cells stay unwritten, which frame_rows shows as dots.
  const auto bare = render_figlet_buffer(f, "hb", ink, std::nullopt);
  ASSERT_TRUE(bare);
  EXPECT_EQ(frame_rows(*bare), (Rows{"h..b", "h..b"}));
  EXPECT_EQ(bare->get(0, 0)->fg, ink);
  EXPECT_EQ(bare->get(0, 0)->bg, std::nullopt);

  const auto painted = render_figlet_buffer(f, "hb", ink, paper);
  ASSERT_TRUE(painted);
  EXPECT_EQ(frame_rows(*painted), (Rows{"h  b", "h  b"}));
  // Column 1 holds the hardblank, so this also shows that it is painted like a plain space: the
  // background is set and there is no foreground.
  EXPECT_EQ(*painted->get(1, 0), qartore::render::Cell::narrow(" ", std::nullopt, paper, 0));
  EXPECT_EQ(*painted->get(3, 1), qartore::render::Cell::narrow("b", ink, paper, 0));
}

TEST(FigletDrawing, LayoutsAsFrames) {
  // The layouts are built by hand as rows, missing characters and width, which tests drawing apart
  // from any font. In the frames "." is a blank cell and "+" the second cell of a wide character.
  // In the last case "日" would need columns 1 and 2 of a picture two columns wide, so column 1
  // stays blank.
  struct Case {
    FigletRender layout;
    Rows frame;
  } cases[] = {
      // At least one cell each way; rows the text does not reach stay blank.
      {{{"", ""}, {}, 0}, {".", "."}},
      {{{"ab", "", "c"}, {}, 2}, {"ab", "..", "c."}},
      // A wide character takes two cells; controls take none.
      {{{"日x", "a\x01\x7f\xC2\x85" "b"}, {}, 3}, {"日+x", "ab."}},
      // A wide character at the right edge does not fit and is skipped.
      {{{"a日", "b"}, {}, 2}, {"a.", "b."}},
  };
  for (const Case& c : cases) {
    const auto buffer = figlet_render_to_buffer(c.layout, ink, std::nullopt);
    ASSERT_TRUE(buffer) << c.layout.rows.front();
    EXPECT_EQ(frame_rows(*buffer), c.frame) << c.layout.rows.front();
  }
}

TEST(FigletDrawing, APictureNoBufferHoldsDrawsNothing) {
  // The row is a single "x", so it is the stated width of 2^40, too large for 32 bits, that has
  // the picture refused. The result is empty, not a clipped picture.
  FigletRender wide{{"x"}, {}, std::uint64_t{1} << 40};
  EXPECT_FALSE(figlet_render_to_buffer(wide, ink, std::nullopt));
  // Each side fits an int easily, but 5000 by 5000 asks for 25,000,000 cells.
  FigletRender tall{std::vector<std::string>(5000, "x"), {}, 5000};
  EXPECT_FALSE(figlet_render_to_buffer(tall, ink, std::nullopt));
}

// The six TOIlet fonts of the asset folder: their headers, and a sample line.
TEST(ToiletFonts, ParseWithTheirHeaders) {
  // The expected values are the header fields as written, with no correction: smbraille keeps a
  // baseline of 3 although its height is 2. Of the six, smblock alone fits, through its full
  // layout of 64; the others state 0 and stay at full width.
  struct Case {
    const char* file;
    char32_t hardblank;
    std::uint64_t height;
    std::int32_t baseline;
    std::int32_t max_length;
    std::int32_t old_layout;
    std::int32_t full_layout;
    bool fitting;
  } cases[] = {
      {"smblock", U'$', 4, 3, 8, 0, 64, true},     {"emboss2", U'\x7f', 3, 3, 8, -1, 0, false},
      {"future", U'\x7f', 3, 3, 8, -1, 0, false},  {"letter", U'\x7f', 6, 5, 8, -1, 0, false},
      {"smbraille", U'\x7f', 2, 3, 6, -1, 0, false}, {"wideterm", U'\x7f', 1, 1, 3, -1, 0, false},
  };
  for (const Case& c : cases) {
    const FigletFont f = font(font_files::read_source_file(std::string("assets/fonts/") + c.file + ".tlf"));
    EXPECT_EQ(f.hardblank(), c.hardblank) << c.file;
    EXPECT_EQ(f.height(), c.height) << c.file;
    EXPECT_EQ(f.baseline(), c.baseline) << c.file;
    EXPECT_EQ(f.max_length(), c.max_length) << c.file;
    EXPECT_EQ(f.old_layout(), c.old_layout) << c.file;
    EXPECT_EQ(f.full_layout(), c.full_layout) << c.file;
    EXPECT_EQ(f.codetag_count(), 0) << c.file;
    EXPECT_EQ(f.fitting(), c.fitting) << c.file;
    EXPECT_FALSE(f.subpixel()) << c.file;
  }
}

TEST(ToiletFonts, DrawASampleLine) {
  // Frames use the same "." and "+" notation. In wideterm each of the nine characters, the space
  // included, takes two cells, so its single row is 18 cells wide.
  struct Case {
    const char* file;
    Rows frame;
  } cases[] = {
      {"smblock",
       {"▞▀▖......▐......▌.▌▞▀▖▐.",
        "▌.▌▝▀▖▙▀▖▜▀.▞▀▖.▚▄▌.▗▘▐.",
        "▌▚▘▞▀▌▌..▐.▖▌.▌...▌▗▘.▝.",
        "▝▘▘▝▀▘▘...▀.▝▀....▘▀▀▘▝."}},
      {"emboss2",
       {"╔═║.╔═║╔═║═╔╝╔═║..║.║══║║",
        "║.║.╔═║╔╔╝.║.║.║..══║╔═╝╝",
        "═══╝╝.╝╝.╝.╝.══╝....╝══╝╝"}},
      {"future",
       {"┏━┓┏━┓┏━┓╺┳╸┏━┓...╻.╻┏━┓╻",
        "┃┓┃┣━┫┣┳┛.┃.┃.┃...┗━┫┏━┛╹",
        "┗┻┛╹.╹╹┗╸.╹.┗━┛.....╹┗━╸╹"}},
      {"letter",
       {".QQQ....A...RRRR..TTTTT..OOO...........4...222...!.",
        "Q...Q..A.A..R...R...T...O...O.........44..2...2..!.",
        "Q.Q.Q.AAAAA.RRRR....T...O...O........4.4....22...!.",
        "Q..QQ.A...A.R..R....T...O...O.......44444..2.......",
        ".QQQQ.A...A.R...R...T....OOO...........4..22222..!.",
        "..................................................."}},
      {"smbraille",
       {".⡎⢱.⢀⣀.⡀⣀.⣰⡀.⢀⡀...⢇⣸.⠊⡱.⡇",
        ".⠣⠪.⠣⠼.⠏..⠘⠤.⠣⠜....⠸.⠮⠤.⠅"}},
      {"wideterm",
       {"Ｑ+ａ+ｒ+ｔ+ｏ+..４+２+！+"}},
  };
  for (const Case& c : cases) {
    const FigletFont f = font(font_files::read_source_file(std::string("assets/fonts/") + c.file + ".tlf"));
    // No layout is forced here, so each font's own header decides: smblock is drawn fitted and the
    // other five at full width.
    const auto buffer = render_figlet_buffer(f, "Qarto 42!", ink, std::nullopt);
    ASSERT_TRUE(buffer) << c.file;
    EXPECT_EQ(frame_rows(*buffer), c.frame) << c.file;
    // The buffer does not tell which glyphs were missing, so the text is laid out again to ask. A
    // missing one would have been drawn as a question mark.
    EXPECT_TRUE(f.render("Qarto 42!").missing.empty()) << c.file;
  }
}

}  // namespace
