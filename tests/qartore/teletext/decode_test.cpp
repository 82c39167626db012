#include "qartore/teletext/decode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/teletext/present.hpp"
#include "qartore/teletext/tti.hpp"
#include "qartore/unicode/width.hpp"
#include "tests/qartore/teletext/fixture.hpp"

namespace qartore::teletext {
namespace {

using teletext_test::kFixtureTti;
using teletext_test::row_of;

// A decoded row as four lines: the characters (mosaics as their sextant),
// foreground and background indices, and flags (F flash, C concealed, U and L
// the double-height halves, "." none).
std::vector<std::string> describe(const DecodedRow& row) {
  std::string chars, fg, bg, flags;
  for (const auto& cell : row) {
    core::append_utf8(chars, cell.mosaic ? sextant_character(cell.sextants, cell.separated) : cell.character);
    fg += static_cast<char>('0' + cell.foreground);
    bg += static_cast<char>('0' + cell.background);
    char flag = '.';
    if (cell.flash) flag = 'F';
    if (cell.concealed) flag = 'C';
    if (cell.size == CharSize::UpperHalf) flag = 'U';
    if (cell.size == CharSize::LowerHalf) flag = 'L';
    flags += flag;
  }
  return {chars, fg, bg, flags};
}

struct RowCase {
  std::size_t page;
  int row;
  bool reveal;
  std::vector<std::string> expected;
};

TEST(Decode, SpacingAttributesGoldenRows) {
  const auto service = parse_tti(kFixtureTti).value();
  const std::string f7(40, '7'), b0(40, '0'), none(40, '.');
  const std::vector<RowCase> cases{
      // Colour, new background, black background.
      {0, 1, false,
       {"     SNAKE NEWS                         ", "711" + std::string(37, '7'),
        "0111111111111111" + std::string(24, '0'), none}},
      // Flash is set after its code, steady at its code.
      {0, 3, false,
       {" green grass and  flashing  steady      ", "7" + std::string(39, '2'), b0,
        std::string(18, '.') + "FFFFFFFF" + std::string(14, '.')}},
      // Contiguous and separated mosaics, hold and release.
      {0, 5, false,
       {" ▐▌▐▌ ▌\U0001CE8A\U0001CE85\U0001CE8A\U0001CE8A \U0001CE80" + std::string(27, ' '),
        "7222222222223333333333333333333333333333", b0, none}},
      // Concealed until a colour code, shown when revealed.
      {0, 9, false,
       {"         shown  🬵" + std::string(23, ' '), "7777777766666666666666666666666666666666", b0,
        "CCCCCCCC" + std::string(32, '.')}},
      {0, 9, true,
       {" hidden  shown  🬵" + std::string(23, ' '), "7777777766666666666666666666666666666666", b0,
        "CCCCCCCC" + std::string(32, '.')}},
      // Double height: the row below repeats the lower halves.
      {1, 2, false, {" tall title" + std::string(29, ' '), f7, b0, "." + std::string(39, 'U')}},
      {1, 3, false, {" tall title" + std::string(29, ' '), f7, b0, "." + std::string(39, 'L')}},
  };
  for (const auto& c : cases) {
    const auto page = decode_page(service.pages[c.page].rows, c.reveal);
    EXPECT_EQ(describe(page[c.row]), c.expected) << "page " << c.page << " row " << c.row << " reveal " << c.reveal;
  }
}

TEST(Decode, EnglishNationalCharactersAndHeaderRowsStaySingleHeight) {
  EXPECT_EQ(english_g0('#'), U'£');
  EXPECT_EQ(english_g0('_'), U'#');
  EXPECT_EQ(english_g0('['), U'←');
  EXPECT_EQ(english_g0('~'), U'÷');
  EXPECT_EQ(english_g0('A'), U'A');
  PageRows rows = blank_rows();
  rows[0] = row_of("\x0Dtall header");
  rows[23] = row_of("\x0Dtall last row");
  rows[1] = row_of("own text");
  const auto page = decode_page(rows, false);
  EXPECT_EQ(page[0][2].size, CharSize::Normal);
  EXPECT_EQ(page[23][2].size, CharSize::Normal);
  EXPECT_EQ(page[1][0].character, U'o');

  // The receiver's header columns show ASCII; the broadcast part the English set.
  rows[0] = row_of("   P8__ #_#_");
  const auto header = decode_page(rows, false)[0];
  EXPECT_EQ(header[5].character, U'_');
  EXPECT_EQ(header[8].character, U'£');
  EXPECT_EQ(header[9].character, U'#');
}

// Header columns 0 to 7 are the receiver's: their control codes show as
// spaces and steer nothing from column 8 on, which decodes as a fresh row.
TEST(Decode, TheReceiversHeaderColumnsSetNoState) {
  struct HeaderCase {
    const char* name;
    std::string tti;
    std::vector<std::string> expected;
  };
  const std::string fresh_fg = std::string(40, '7');
  const std::vector<HeaderCase> cases{
      {"magenta mosaics before column 8", "PN,10000\nOL,0,XXXXXXX\x1bUpage one header\n",
       {"XXXXXXX page one header                 ", fresh_fg, std::string(40, '0'), std::string(40, '.')}},
      {"new background, hold and flash", "PN,10000\nOL,0,\x1bQ\x1b]\x1b^\x1bHAB\x1b" "B\x7fx\n",
       {"    AB ■x" + std::string(31, ' '), fresh_fg, std::string(40, '0'), std::string(40, '.')}},
      {"codes from column 8 still count", "PN,10000\nOL,0,   P100 \x1b" "Ared\n",
       {"   P100  red" + std::string(28, ' '), std::string(9, '7') + std::string(31, '1'), std::string(40, '0'),
        std::string(40, '.')}},
  };
  for (const auto& c : cases) {
    const auto service = parse_tti(c.tti);
    ASSERT_TRUE(service.has_value()) << c.name;
    EXPECT_EQ(describe(decode_page(service->pages[0].rows, false)[0]), c.expected) << c.name;
  }
}

TEST(Present, TwoColumnsPerCellAndEveryCharacterMeasuresRight) {
  DecodedCell letter;
  letter.character = U'A';
  EXPECT_EQ(present_cell(letter).text, "Ａ");
  letter.character = U'£';
  EXPECT_EQ(present_cell(letter).text, "￡");
  letter.character = U'½';
  EXPECT_EQ(present_cell(letter).text, "½ ");
  letter.character = U' ';
  EXPECT_EQ(present_cell(letter).text, "  ");

  // Every byte in alpha and in contiguous and separated mosaic rows, in every
  // size: a one-character text takes two columns, a two-character one one each.
  for (const char* attributes : {"", "\x12", "\x12\x1A", "\x0D", "\x12\x0D"}) {
    PageRows rows = blank_rows();
    for (int r = 1; r <= 4; ++r) {
      std::string text = attributes;
      for (int b = 0x20 + (r - 1) * 24; b < 0x20 + r * 24 && b < 0x80; ++b) text += static_cast<char>(b);
      rows[2 * r] = row_of(text);
    }
    const auto page = present_page(decode_page(rows, true));
    for (const auto& row : page) {
      for (const auto& cell : row) {
        std::size_t pos = 0;
        std::vector<char32_t> chars;
        while (pos < cell.text.size()) chars.push_back(*core::next_code_point(cell.text, pos));
        if (chars.size() == 1) {
          EXPECT_EQ(unicode::code_point_width(chars[0]), 2) << cell.text;
        } else {
          ASSERT_EQ(chars.size(), 2U) << cell.text;
          EXPECT_EQ(unicode::code_point_width(chars[0]), 1) << cell.text;
          EXPECT_EQ(unicode::code_point_width(chars[1]), 1) << cell.text;
        }
      }
    }
  }
}

TEST(Present, MosaicsSpreadEachHalfOverAColumn) {
  DecodedCell cell;
  cell.mosaic = true;
  cell.sextants = 0x01 | 0x08 | 0x20;  // top left, middle right, bottom right
  EXPECT_EQ(present_cell(cell).text, "🬂🬹");
  cell.separated = true;
  EXPECT_EQ(present_cell(cell).text, "\U0001CE53\U0001CE8C");
  cell.separated = false;
  cell.sextants = 0x3F;
  EXPECT_EQ(present_cell(cell).text, "██");
  cell.size = CharSize::UpperHalf;
  cell.sextants = 0x03 | 0x30;  // top and bottom rows
  EXPECT_EQ(present_cell(cell).text, "🬎🬎");
  cell.size = CharSize::LowerHalf;
  EXPECT_EQ(present_cell(cell).text, "🬹🬹");
  EXPECT_EQ(sextant_character(0, false), U' ');
  EXPECT_EQ(sextant_character(0x15, false), U'▌');
  EXPECT_EQ(sextant_character(0x2A, false), U'▐');
  EXPECT_EQ(sextant_character(0x01, false), 0x1FB00);
  EXPECT_EQ(sextant_character(0x3E, false), 0x1FB3B);
  EXPECT_EQ(sextant_character(0x01, true), 0x1CE51);
}

}  // namespace
}  // namespace qartore::teletext
