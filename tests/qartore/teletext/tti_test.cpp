/*
 * Checks reading and writing of TTI text. The parser fills page records and keeps the original
 * lines beside them, and the writer repeats a line as it stood unless the value it carries has
 * changed. The tests therefore go round in both directions: text to service to the same text, and
 * edited service to text to an equal service. Encoding, line endings and blanks count in these
 * comparisons, because the output is matched byte for byte.
 */
#include "qartore/teletext/tti.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/qartore/teletext/fixture.hpp"

namespace qartore::teletext {
namespace {

using teletext_test::kFixtureTti;
using teletext_test::row_of;
using teletext_test::row_text;

TEST(Tti, ReadsTheFixtureService) {
  const auto service = parse_tti(kFixtureTti);
  ASSERT_TRUE(service.has_value()) << service.error().message();
  ASSERT_EQ(service->pages.size(), 3U);
  // The preamble holds what comes before the first PN line; it belongs to no page but is still
  // written back.
  EXPECT_EQ(service->preamble.size(), 1U);

  const auto& first = service->pages[0];
  EXPECT_EQ(first.code, 0x100);
  EXPECT_EQ(first.subpage, 0);
  EXPECT_EQ(first.subcode, 0);
  EXPECT_EQ(row_text(first.rows[0]), "        {05}QARTO{07} _PN _DATE____  {03}_TIME___");
  EXPECT_EQ(row_text(first.rows[1]), "{01}{1D}{07}  SNAKE NEWS {1C}                       ");
  EXPECT_EQ(row_text(first.rows[26 - 20]), row_text(row_of("")));  // row 6 untouched
  ASSERT_TRUE(first.links.has_value());
  EXPECT_EQ(*first.links, (FastextLinks{0x801, 0x802, 0x803, 0x804, 0x8FF, 0x100}));

  EXPECT_EQ(service->pages[1].code, 0x200);
  EXPECT_EQ(service->pages[1].subpage, 1);
  EXPECT_FALSE(service->pages[1].links.has_value());
  // The later of two lines for one row wins.
  EXPECT_EQ(row_text(service->pages[2].rows[2]), row_text(row_of("second subpage, written again")));
}

TEST(Tti, WritesAnUnchangedServiceBackByteForByte) {
  const auto service = parse_tti(kFixtureTti);
  ASSERT_TRUE(service.has_value());
  EXPECT_EQ(write_tti(*service), kFixtureTti);

  // These inputs mix line endings, blank lines, an unknown ZZ line, stray blanks, a lone escape
  // and a last line without an ending. None of it may be tidied up by a read followed by a write.
  for (const std::string text : {"PN,100\nOL,1,a", "x\n\nPN,10001\r\nOL,2,b\r\n\n", "PN,1ff\nZZ\nOL,3,\x1B",
                                 "PN,100\rOL,1,a\r", "PN,100\r\rOL,1,a\r\n\nOL,2,b", "PN,100\nOL,1,\x81\xC1\n",
                                 "PN, 100 \nOL, 1 ,x\nSC, 1\nFL, 101 ,102"}) {
    const auto again = parse_tti(text);
    ASSERT_TRUE(again.has_value()) << text;
    EXPECT_EQ(write_tti(*again), text);
  }
}

TEST(Tti, RewritesOnlyTheLinesWhoseValueChanged) {
  auto service = parse_tti(kFixtureTti).value();
  auto& page = service.pages[0];
  page.rows[7] = row_of("Now see page 802");
  page.rows[12] = row_of("\x02new row");
  page.subpage = 3;
  page.links->at(4) = 0x123;
  const auto text = write_tti(service).value();

  // The subpage is part of the PN line, so setting it to 3 rewrites that line as 100 followed by
  // 03. New and changed lines end in CR LF here, as the fixture's do.
  EXPECT_NE(text.find("PN,10003\r\n"), std::string::npos);
  EXPECT_NE(text.find("OL,7,Now see page 802\r\n"), std::string::npos);
  // Codes below 0x20 are written as an escape and the code plus 0x40, so 0x02 becomes B. The
  // literal is split because B would be read as part of the hexadecimal escape.
  EXPECT_NE(text.find("OL,12,\x1B" "Bnew row\r\n"), std::string::npos);
  EXPECT_NE(text.find("FL,801,802,803,804,123,100\r\n"), std::string::npos);
  // Rows stop at 24, so this line exists only as kept text and would be lost if the page were
  // written from its rows alone.
  EXPECT_NE(text.find("OL,26,extra row kept as it is\r\n"), std::string::npos);
  EXPECT_NE(text.find("PS,8000\r\n"), std::string::npos);

  const auto back = parse_tti(text);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->pages.size(), service.pages.size());
  for (std::size_t i = 0; i < service.pages.size(); ++i) {
    EXPECT_EQ(back->pages[i].rows, service.pages[i].rows) << i;
    EXPECT_EQ(back->pages[i].code, service.pages[i].code) << i;
    EXPECT_EQ(back->pages[i].subpage, service.pages[i].subpage) << i;
    EXPECT_EQ(back->pages[i].links, service.pages[i].links) << i;
  }
}

TEST(Tti, WritesRecordsWithoutLinesInFull) {
  TeletextService service;
  PageRecord page;
  page.code = 0x8A5;
  page.subpage = 2;
  page.subcode = 2;
  page.rows[0] = row_of("header");
  page.rows[24] = row_of("\x01red\x1D");
  page.links = FastextLinks{0x100, 0, 0, 0, 0, 0};
  service.pages.push_back(page);
  // With no kept lines the order is PN, SC, rows, FL, and the lines end in LF. Blank rows are left
  // out and trailing spaces are cut, which loses nothing since reading pads a row with spaces
  // again. 0x1D becomes an escape and 0x5D, the closing bracket.
  EXPECT_EQ(write_tti(service), "PN,8A502\nSC,0002\nOL,0,header\nOL,24,\x1B" "Ared\x1B" "]\nFL,100,000,000,000,000,000\n");
  const auto back = parse_tti(write_tti(service).value()).value();
  EXPECT_EQ(back.pages[0].rows, page.rows);
  EXPECT_EQ(back.pages[0].links, page.links);
}

// row_bytes holds the expected cell codes after decoding; row_of makes a full row of them, so
// short entries also check the padding.
struct LineCase {
  const char* name;
  std::string text;
  std::uint16_t code;
  std::optional<std::uint16_t> subpage;
  int row;
  std::string row_bytes;
};

TEST(Tti, LineForms) {
  // One encoding holds for the whole file. If the bytes are not valid UTF-8, each loses its top
  // bit: 0x1B 0xC1 reads as an escape and A, which gives 0x01. In UTF-8 a character takes one cell
  // however many bytes it has: the pound sign becomes the hash code, while a letter with an accent
  // or a curly quote becomes a space. An escape before such a character is dropped and the
  // character kept.
  const std::vector<LineCase> cases{
      {"page without subpage", "PN,801\nOL,1,x", 0x801, std::nullopt, 1, "x"},
      {"page with subpage", "PN,80012\nOL,1,x", 0x800, 0x12, 1, "x"},
      {"lower-case hex", "PN,8ff0a\nOL,1,x", 0x8FF, 0x0A, 1, "x"},
      {"escape", "PN,100\nOL,2,\x1B" "A\x1B" "]z", 0x100, std::nullopt, 2, "\x01\x1Dz"},
      // Not UTF-8: the 8-bit form, every byte without its top bit.
      {"top bit cleared", "PN,100\nOL,2,\x81\xC1\xC3\xA9", 0x100, std::nullopt, 2, "\x01\x41\x43\x29"},
      {"8-bit escape", "PN,100\nOL,2,\x1B\xC1\x9D\xFF", 0x100, std::nullopt, 2, "\x01\x1D\x7F"},
      // UTF-8: a longer character is one cell, the English set's or a space.
      {"UTF-8", "PN,100\nOL,2,Price \u00A35 \u2018ok\u2019 \u00BD\u00F7\u25A0\u00E9!", 0x100, std::nullopt, 2,
       "Price #5  ok  \x5C\x7E\x7F !"},
      {"UTF-8 escape", "PN,100\nOL,2,\x1B" "A\x1B\u00A3\u00A3", 0x100, std::nullopt, 2, "\x01##"},
      {"CR LF", "PN,100\r\nOL,3,ab\r\n", 0x100, std::nullopt, 3, "ab"},
      {"CR", "PN,100\rOL,3,ab\r", 0x100, std::nullopt, 3, "ab"},
      {"CR then CR LF", "PN,100\r\rOL,3,ab\r\n", 0x100, std::nullopt, 3, "ab"},
      {"blanks around numbers", "PN, 80012 \nOL,\t3 ,  ab", 0x800, 0x12, 3, "  ab"},
      {"longer than a row", "PN,100\nOL,4," + std::string(45, 'q'), 0x100, std::nullopt, 4, std::string(40, 'q')},
      {"row above 24 kept apart", "PN,100\nOL,25,zzz\nOL,24,y", 0x100, std::nullopt, 24, "y"},
      {"empty data", "PN,100\nOL,4,", 0x100, std::nullopt, 4, ""},
      {"trailing escape", "PN,100\nOL,4,ab\x1B", 0x100, std::nullopt, 4, "ab"},
  };
  for (const auto& c : cases) {
    const auto service = parse_tti(c.text);
    ASSERT_TRUE(service.has_value()) << c.name << ": " << service.error().message();
    ASSERT_EQ(service->pages.size(), 1U) << c.name;
    const auto& page = service->pages[0];
    EXPECT_EQ(page.code, c.code) << c.name;
    EXPECT_EQ(page.subpage, c.subpage) << c.name;
    EXPECT_EQ(row_text(page.rows[c.row]), row_text(row_of(c.row_bytes))) << c.name;
    // This holds even where reading lost something. The 45 letters fill only 40 cells, yet all 45
    // come back because the line itself was kept.
    EXPECT_EQ(write_tti(*service), c.text) << c.name;
  }
}

TEST(Tti, SubcodesAndLinks) {
  // SC and FL values are hexadecimal and may have blanks around them. Links that are not given
  // become 0. A bad SC or FL does not fail the file, unlike a bad PN or OL row number, and no part
  // of a bad FL line is used.
  const auto service = parse_tti("PN,100\nSC, 12af\nFL,101 , 102\nPN,200\nSC,xyz\nFL,1,2,x").value();
  EXPECT_EQ(service.pages[0].subcode, 0x12AF);
  EXPECT_EQ(service.pages[0].links, (FastextLinks{0x101, 0x102, 0, 0, 0, 0}));
  // Values that do not read stay as lines and set nothing.
  EXPECT_EQ(service.pages[1].subcode, std::nullopt);
  // Absent, not six zeros, so a page without readable links stays distinct from one whose links
  // are 0.
  EXPECT_EQ(service.pages[1].links, std::nullopt);
}

// What a changed page writes reads back as the page; the cases are files
// whose kept lines once read back otherwise.
TEST(Tti, ChangedPagesReadBackEqual) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;
  } cases[] = {
      // A CR ends the line: the row is "p" and its line stays; new lines end
      // as the first one does.
      {"row ending in CR", "PN,800\nOL,4,p\r", "PN,800\nOL,4,p\rOL,1,\x1B" "A\n"},
      // Only the changed row held the bytes that made the file 8-bit; the one
      // kept would read as UTF-8 otherwise, so it is written afresh.
      {"8-bit file turning UTF-8", "PN,800\nOL,2,\xC3\xA9\nOL,1,\x81x\n", "PN,800\nOL,2,C)\nOL,1,\x1B" "A\n"},
      {"8-bit file staying 8-bit", "PN,800\nOL,2,\xC3\xA9\xFF\nOL,1,\x81x\n",
       "PN,800\nOL,2,\xC3\xA9\xFF\nOL,1,\x1B" "A\n"},
      {"UTF-8 file", "PN,800\nOL,2,\u00A3\n", "PN,800\nOL,2,\u00A3\nOL,1,\x1B" "A\n"},
  };
  for (const Case& c : cases) {
    auto service = parse_tti(c.text).value();
    // Each case gets the same edit, which either replaces the OL,1 line or adds one after the
    // page's other lines. In the second case that removes 0x81, the only byte that was not UTF-8.
    // The kept bytes 0xC3 0xA9 would then read as one accented letter, a space, instead of C and a
    // closing parenthesis, so that line is rewritten too. In the third case 0xFF still forces the
    // 8-bit form and the line can stay.
    service.pages[0].rows[1] = row_of("\x01");
    const auto written = write_tti(service);
    ASSERT_TRUE(written.has_value()) << c.name;
    EXPECT_EQ(*written, c.written) << c.name;
    const auto back = parse_tti(*written);
    ASSERT_TRUE(back.has_value()) << c.name;
    EXPECT_EQ(back->pages[0].rows, service.pages[0].rows) << c.name;
  }
}

TEST(Tti, RefusesWhatItCannotWrite) {
  PageRecord page;
  page.code = 0x100;
  // Writes a service holding just this record and returns the error message, or "written" on
  // success.
  const auto refusal = [&](const PageRecord& record) {
    TeletextService service;
    service.pages.push_back(record);
    const auto written = write_tti(service);
    return written ? std::string("written") : written.error().message();
  };
  // The unmodified page must pass first; otherwise the refusals below could come from something
  // other than the one field each of them changes.
  EXPECT_EQ(refusal(page), "written");
  PageRecord unnumbered = page;
  unnumbered.code.reset();
  EXPECT_EQ(refusal(unnumbered), "cannot write TTI: a page record has no page number");
  PageRecord four_digits = page;
  four_digits.code = 0x1000;
  EXPECT_EQ(refusal(four_digits), "cannot write TTI: page number 1000 has more than three digits");
  PageRecord top_bit = page;
  top_bit.rows[3][5] = 0x81;
  // Row and column count from 0, while the offending value is printed in hexadecimal.
  EXPECT_EQ(refusal(top_bit), "cannot write TTI: page 100 row 3 column 5 holds 81, not a seven-bit code");
}

TEST(Tti, Errors) {
  // The messages quote the text as it stood, without the line ending but with its blanks, so the
  // row made of one space ends its message in two spaces. Blanks are allowed around a number, not
  // inside it. An OL line before the first PN is no error in itself; the last case fails only
  // because no page was ever opened.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"PN,1\n", "invalid TTI: bad PN page number: 1"},
      {"PN,\n", "invalid TTI: bad PN page number: "},
      {"PN,10g\n", "invalid TTI: bad PN page number: 10g"},
      {"PN,100zz\n", "invalid TTI: bad PN page number: 100zz"},
      {"PN,10000000\n", "invalid TTI: bad PN page number: 10000000"},
      {"PN\n", "invalid TTI: bad PN page number: "},
      {"PN,100\nOL,5\n", "invalid TTI: OL without row/data: OL,5"},
      {"PN,100\nOL\r\n", "invalid TTI: OL without row/data: OL"},
      {"PN,100\nOL,x1,abc\n", "invalid TTI: bad OL row: x1"},
      {"PN,100\nOL,-1,abc\n", "invalid TTI: bad OL row: -1"},
      {"PN,100\nOL,1 2,abc\n", "invalid TTI: bad OL row: 1 2"},
      {"PN,100\nOL, ,abc\n", "invalid TTI: bad OL row:  "},
      {"PN,1 00\n", "invalid TTI: bad PN page number: 1 00"},
      {"PN,100\nOL,,abc\n", "invalid TTI: bad OL row: "},
      {"", "input contains no teletext pages"},
      {"DE,nothing here\nOL,1,x\n", "input contains no teletext pages"},
  };
  for (const auto& [text, message] : cases) {
    const auto service = parse_tti(text);
    ASSERT_FALSE(service.has_value()) << text;
    EXPECT_EQ(service.error().message(), message) << text;
  }
}

}  // namespace
}  // namespace qartore::teletext
