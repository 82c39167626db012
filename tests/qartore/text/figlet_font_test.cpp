// The font file reader: what is refused and in which words, the header
// fields, endmarks, code tags and the rendering directives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/text/figlet_font.hpp"
#include "tests/qartore/text/font_files.hpp"

namespace {

using namespace qartore::text;
using Kind = FigletError::Kind;

std::u32string row(const FigletFont& font, char32_t c, std::size_t r) { return font.glyph(c)->rows.at(r); }

TEST(FigletFontParse, RefusesWithThePartsTexts) {
  const std::string body = font_files::fixture().substr(font_files::fixture().find('\n'));
  struct Case {
    std::string text;
    std::string message;
    std::string debug;
  } cases[] = {
      {"", "missing FIGlet header", "MissingHeader"},
      {" \t \nflf2a$ 2 2 6 -1 0", "missing FIGlet header", "MissingHeader"},
      {"flf2 2 2 6 -1 0", "invalid FIGlet signature: flf2", "InvalidSignature(\"flf2\")"},
      {"FLF2A$ 2 2 6 -1 0", "invalid FIGlet signature: FLF2A$", "InvalidSignature(\"FLF2A$\")"},
      {"xlf2a$ 2 2 6 -1 0", "invalid FIGlet signature: xlf2a$", "InvalidSignature(\"xlf2a$\")"},
      {"tlf2a 2 2 6 -1 0", "missing FIGlet hardblank", "MissingHardblank"},
      {"flf2a$", "missing FIGlet header field: height", "MissingHeaderField(\"height\")"},
      {"flf2a$ 0 2 6 -1 0", "FIGlet font height must be positive", "InvalidHeight"},
      {"flf2a$ -1 2 6 -1 0", "invalid FIGlet header field: height", "InvalidHeaderField(\"height\")"},
      {"flf2a$ ++2 2 6 -1 0", "invalid FIGlet header field: height", "InvalidHeaderField(\"height\")"},
      {"flf2a$ 2", "missing FIGlet header field: baseline", "MissingHeaderField(\"baseline\")"},
      {"flf2a$ 2 x 6 -1 0", "invalid FIGlet header field: baseline", "InvalidHeaderField(\"baseline\")"},
      {"flf2a$ 2 2 2147483648 -1 0", "invalid FIGlet header field: max_length",
       "InvalidHeaderField(\"max_length\")"},
      {"flf2a$ 2 2 6 1.5 0", "invalid FIGlet header field: old_layout", "InvalidHeaderField(\"old_layout\")"},
      {"flf2a$ 2 2 6 -1", "missing FIGlet header field: comment_lines", "MissingHeaderField(\"comment_lines\")"},
      {"flf2a$ 2 2 6 -1 -3", "invalid FIGlet header field: comment_lines", "InvalidHeaderField(\"comment_lines\")"},
      // The first failure in field order wins.
      {"flf2a$ 0 x", "FIGlet font height must be positive", "InvalidHeight"},
      // Promises the file cannot keep, however large.
      {"flf2a$ 2 2 6 -1 18446744073709551615\none comment", "unexpected end of FIGlet font", "UnexpectedEnd"},
      {"flf2a$ 18446744073709551615 2 6 -1 0\n @\n @", "unexpected end of FIGlet font", "UnexpectedEnd"},
      {"flf2a$ 2 2 6 -1 0\n @\n\n", "missing FIGlet endmark", "MissingEndmark"},
      // The file ends inside the required glyphs.
      {"flf2a$ 1 1 6 -1 0\n @\n!@", "unexpected end of FIGlet font", "UnexpectedEnd"},
      {"flf2a$ 2 2 6 -1 2" + body.substr(0, body.find("\xC3\x9C@")), "unexpected end of FIGlet font",
       "UnexpectedEnd"},
  };
  for (const Case& c : cases) {
    const auto parsed = FigletFont::parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().message(), c.message) << c.text;
    EXPECT_EQ(parsed.error().debug(), c.debug) << c.text;
  }
}

TEST(FigletFontParse, ASignatureIsShownWithItsControlCharactersEscaped) {
  // The start of a ZIP archive, a backslash and a C1 control (CSI).
  const auto parsed = FigletFont::parse("PK\x03\x04\\\xC2\x9B\x14 2 2 6 -1 0\n");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().kind(), Kind::InvalidSignature);
  EXPECT_EQ(parsed.error().text(), "PK\x03\x04\\\xC2\x9B\x14");
  EXPECT_EQ(parsed.error().message(), R"(invalid FIGlet signature: PK\u{3}\u{4}\\\u{9b}\u{14})");
}

TEST(FigletFontParse, ReadsTheHeader) {
  struct Case {
    std::string header;
    char32_t hardblank;
    std::int32_t old_layout;
    std::optional<std::int32_t> full_layout;
    std::optional<std::int32_t> codetag_count;
  } cases[] = {
      {"flf2a$ 2 2 6 -1 2", U'$', -1, std::nullopt, std::nullopt},
      {"tlf2a\x7f 2 +2 6 +15 2 0 64 3", U'\x7f', 15, 64, 3},
      // Further characters of the signature word are ignored; so are words
      // after the ninth, and words 7 to 9 that are not numbers.
      {"flf2a#junk 2 2 6 0 2 x y z more", U'#', 0, std::nullopt, std::nullopt},
      {"flf2a\xC3\xA4 2 2 6 0 2 1 -64", U'ä', 0, -64, std::nullopt},
      {"flf2a$\t2 2  6\u00A0-1 2", U'$', -1, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto font = FigletFont::parse(font_files::fixture(c.header));
    ASSERT_TRUE(font) << c.header << ": " << font.error().message();
    EXPECT_EQ(font->hardblank(), c.hardblank) << c.header;
    EXPECT_EQ(font->height(), 2u) << c.header;
    EXPECT_EQ(font->baseline(), 2) << c.header;
    EXPECT_EQ(font->max_length(), 6) << c.header;
    EXPECT_EQ(font->old_layout(), c.old_layout) << c.header;
    EXPECT_EQ(font->full_layout(), c.full_layout) << c.header;
    EXPECT_EQ(font->codetag_count(), c.codetag_count) << c.header;
    EXPECT_FALSE(font->subpixel()) << c.header;
  }
}

TEST(FigletFontParse, EndmarksGoAndEverythingBeforeThemStays) {
  // The fixture's comment lines and first glyphs end in "\r\n".
  const auto font = FigletFont::parse(font_files::fixture());
  ASSERT_TRUE(font);
  EXPECT_EQ(row(*font, U' ', 0), U" ");
  EXPECT_EQ(row(*font, U'X', 0), U"X");   // one endmark
  EXPECT_EQ(row(*font, U'X', 1), U"X");   // two endmarks
  EXPECT_EQ(row(*font, U'n', 0), U"n ");  // spaces before the endmarks stay
  EXPECT_EQ(row(*font, U'm', 0), U"m");
  EXPECT_EQ(row(*font, U'm', 1), U"");    // a row of endmarks only
  EXPECT_EQ(row(*font, U'o', 0), U"o");   // any last character is the endmark
  EXPECT_EQ(row(*font, U'h', 0), U"h$");  // hardblanks stay in the glyph
  EXPECT_EQ(row(*font, U'w', 0), U"日");
  EXPECT_EQ(row(*font, U'ß', 1), U"ß");
}

TEST(FigletFontParse, BlanksAfterTheEndmarksAreIgnored) {
  // As many TOIlet fonts end their lines: "@ ".
  const std::string plain = font_files::fixture();
  std::string blanked;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const bool line_end = plain[i] == '\n' || (plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n');
    if (line_end && i > 0 && plain[i - 1] == '@') blanked += (i % 2 == 0) ? " " : " \t ";
    blanked += plain[i];
  }
  ASSERT_NE(blanked, plain);
  const auto font = FigletFont::parse(blanked);
  ASSERT_TRUE(font) << font.error().message();
  EXPECT_EQ(font->glyphs(), FigletFont::parse(plain)->glyphs());

  // A line of blanks alone has a blank for its endmark: an empty row.
  const auto blank_row = FigletFont::parse(font_files::font_text("flf2a$ 2 2 6 -1 0", {}, {}, 2) + "88\n  \nx@ \n");
  ASSERT_TRUE(blank_row) << blank_row.error().message();
  EXPECT_EQ(row(*blank_row, U'X', 0), U"");
  EXPECT_EQ(row(*blank_row, U'X', 1), U"x");
}

TEST(FigletFontParse, CodeTaggedGlyphs) {
  const auto font = FigletFont::parse(font_files::fixture());
  ASSERT_TRUE(font);
  EXPECT_EQ(row(*font, U'A', 0), U"A2");  // 65 replaces the required glyph
  EXPECT_EQ(row(*font, U'☺', 1), U"☺");   // hexadecimal, after blank lines
  EXPECT_EQ(row(*font, U'S', 0), U"S");   // the required glyph, not the dropped surrogate's
  EXPECT_EQ(row(*font, U'U', 0), U"U");
  EXPECT_FALSE(font->glyph(U'☻'));        // after the negative tag nothing is read
  EXPECT_EQ(font->glyphs().size(), 95u + 7u + 1u);
}

TEST(FigletFontParse, CodeTagForms) {
  struct Case {
    const char* tag;
    std::optional<char32_t> stored;  // none: reading stops at the tag
  } cases[] = {
      {"0x41", U'A'},       {"0X263a", U'☺'},   {"0x+42", U'B'},   {"+67", U'C'},
      {"0068 leading zero is decimal", U'D'},   {"0x", std::nullopt}, {"+", std::nullopt},
      {"-65", std::nullopt}, {"0x1FFFFFFFF", std::nullopt},          {"4294967296", std::nullopt},
      {"0o17", std::nullopt}, {"1.5", std::nullopt},
  };
  // The fixture without its last tags, which end the reading.
  std::string base = font_files::fixture();
  base.erase(base.find("-1  stops"));
  for (const Case& c : cases) {
    const std::string text = base + c.tag + "\nT@\nT@\n";
    const auto font = FigletFont::parse(text);
    ASSERT_TRUE(font) << c.tag;
    if (c.stored) EXPECT_EQ(row(*font, *c.stored, 0), U"T") << c.tag;
    else EXPECT_EQ(font->glyphs().size(), 95u + 7u + 1u) << c.tag;
  }
  // A tagged glyph that breaks off is an error, not a stop.
  const auto broken = FigletFont::parse(base + "0x41\nT@\n");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), Kind::UnexpectedEnd);
}

TEST(SubpixelDirectivesParse, ReadsEachKeyFromItsFirstLine) {
  struct Case {
    std::vector<std::string_view> lines;
    std::optional<SubpixelDirectives> expected;
  } cases[] = {
      {{}, std::nullopt},
      {{"  kern:  auto  "}, SubpixelDirectives{Kern::Auto, 1, false, 0}},
      {{"kern: fixed", "gap: 3", "shade: gradient", "linegap: +2"}, SubpixelDirectives{Kern::Fixed, 3, true, 2}},
      {{"Kern: auto"}, std::nullopt},
      {{"kern: bold"}, std::nullopt},
      // The first "kern:" line decides, even when a later one would do.
      {{"kern: sideways", "kern: auto"}, std::nullopt},
      {{"kern: auto", "gap: -2", "linegap: two"}, SubpixelDirectives{Kern::Auto, 1, false, 0}},
      {{"kern: auto", "gap: 4294967296", "shade: Gradient"}, SubpixelDirectives{Kern::Auto, 1, false, 0}},
      {{"gap: 0", "kern:auto", "gap: 5", "shade:gradient"}, SubpixelDirectives{Kern::Auto, 0, true, 0}},
      {{"a comment: kern: auto"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_directives(c.lines), c.expected) << (c.lines.empty() ? "" : c.lines.front());
  }
}

}  // namespace
