/*
 * Checks the text work done on a page before it is drawn: finding fields such as `_TIME___` and
 * filling or blanking them in place, patching the page number in the header row, and finding
 * three-digit numbers that act as links. Pages are built from short strings through row_of and
 * compared through row_text. The clock and the channel names are passed in as constants, so
 * results do not depend on when or where the tests run.
 */
#include "qartore/teletext/markers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/teletext/page_numbers.hpp"
#include "tests/qartore/teletext/fixture.hpp"

namespace qartore::teletext {

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in this
// namespace and not move into the unnamed one below.
void PrintTo(const TemplateMarker& m, std::ostream* os) { *os << core::debug(m); }
void PrintTo(const PageLink& l, std::ostream* os) { *os << l.code << " at " << l.x << "," << l.y; }

namespace {

using teletext_test::row_of;
using teletext_test::row_text;

// 14:05:09 on Sunday, 6 December 2026, UTC.
constexpr std::uint64_t kSunday = 1796565909;

// Widths 5, 4 and 3, longest first, so that each field width tried below picks a different name.
const std::vector<std::string> kChannels{"QARTO", "QART", "QAR"};

PageRecord page_with(std::uint16_t code, std::string_view row0, std::string_view row5 = "") {
  PageRecord page;
  page.code = code;
  page.rows[0] = row_of(row0);
  page.rows[5] = row_of(row5);
  return page;
}

std::string header_of(const PageRecord& page) { return row_text(page.rows[0]); }

TEST(Markers, StandardHeaderOnTheSixthOfDecember) {
  // The fields sit at columns 16 to 18, 20 to 28 and 32 to 39, so the last one ends exactly at the
  // edge of the 40-column row. A marker holds name, row, column and width, and the width counts
  // the leading underscore: `_PN` is 3.
  const auto page = page_with(0x801, "        \x05QARTO\x07 _PN _DATE____  \x03_TIME___");
  const auto prepared = prepare_template_page(page, {}, kSunday, kChannels);
  EXPECT_EQ(header_of(prepared.page), "        {05}QARTO{07} 801 Sun06 Dec  {03}14:05:09");
  const auto& header = prepared.page.rows[0];
  EXPECT_EQ(std::string(header.begin() + 16, header.begin() + 19), "801");
  EXPECT_EQ(std::string(header.begin() + 20, header.begin() + 29), "Sun06 Dec");
  EXPECT_EQ(std::string(header.begin() + 32, header.begin() + 40), "14:05:09");
  ASSERT_EQ(prepared.markers.size(), 3U);
  EXPECT_EQ(prepared.markers[0], (TemplateMarker{"PN", 0, 16, 3}));
  EXPECT_EQ(prepared.markers[1], (TemplateMarker{"DATE", 0, 20, 9}));
  EXPECT_EQ(prepared.markers[2], (TemplateMarker{"TIME", 0, 32, 8}));
}

TEST(Markers, FieldsTakeTheLongestFormThatFits) {
  struct Case {
    std::string field;
    std::string shown;
    // Most cases leave this out and get kChannels; the last two pass an empty list to show that a
    // channel field then turns blank.
    std::vector<std::string> channels = kChannels;
  };
  const std::vector<Case> cases{
      {"_TIME___", "14:05:09"},
      {"_TIME__", "1405:09"},
      {"_TIME", "14:05"},
      {"_HHMM", "14:05"},
      {"_HHMM_", "14:05 "},
      {"_TI", "_TI"},  // no name: stays as written
      {"_TIMES", "_TIMES"},
      {"_TIMEX__", "_TIMEX__"},
      {"_DATE__________________", "Sunday, 6 December 2026"},
      {"_DATE_____________", "Sunday, 6 December"},
      {"_DATE___________", "Sun06 Dec       "},
      {"_DATE____", "Sun06 Dec"},
      {"_DATE_", "06 Dec"},
      {"_DATE", "06Dec"},
      {"_PN", "801"},
      {"_PN_", "P801"},
      {"_PN__", "P801 "},
      {"_CH__", "QARTO"},
      {"_CH_", "QART"},
      {"_CH", "QAR"},
      {"_CH__", "     ", {}},
      {"_CH", "   ", {}},
  };
  for (const auto& c : cases) {
    // The text on both sides shows that a field is replaced in place. `_HHMM_` is six columns
    // wide, so 14:05 is padded with one space and the bar does not move. `_TIMES` stays because a
    // letter follows the name where an underscore or the field's end is needed.
    const auto page = page_with(0x801, "", "ab" + c.field + "|");
    const auto prepared = prepare_template_page(page, {}, kSunday, c.channels);
    EXPECT_EQ(row_text(prepared.page.rows[5]), row_text(row_of("ab" + c.shown + "|"))) << c.field;
  }
  // A field too short for any time form is blanked; PN below three columns too.
  TeletextManifest with_short;
  // Registering T as a template turns `_T` into a marker two columns wide, which is overwritten
  // with two spaces.
  with_short.templates.emplace("T", scene::SerializedNode{});
  const auto blank = prepare_template_page(page_with(0x801, "", "x_T|"), with_short, kSunday, kChannels);
  EXPECT_EQ(row_text(blank.page.rows[5]), row_text(row_of("x  |")));
}

TEST(Markers, TemplateNamesAndOrder) {
  TeletextManifest manifest;
  manifest.templates.emplace("NAME", scene::SerializedNode{});
  manifest.templates.emplace("NAMES", scene::SerializedNode{});
  manifest.templates.emplace("DATE", scene::SerializedNode{});
  manifest.templates.emplace("FPS", scene::SerializedNode{});
  // Longer names come first, and among equal lengths the built-in ones precede the templates. DATE
  // is therefore listed twice, the built-in one ahead of the template.
  EXPECT_EQ(marker_names(manifest), (std::vector<std::string>{"NAMES", "DATE", "TIME", "HHMM", "DATE", "NAME", "FPS",
                                                               "CH", "PN"}));

  PageRecord page;
  // Markers are reported row by row, then by column. `_NAMEX` in row 7 gives none, since X
  // directly follows the name.
  page.rows[3] = row_of("x_NAMES__ _NAME____ _FPS_________ _DATE_");
  page.rows[7] = row_of("_NAMEX _TIME");
  const auto markers = template_markers(page, manifest);
  ASSERT_EQ(markers.size(), 5U);
  EXPECT_EQ(markers[0], (TemplateMarker{"NAMES", 3, 1, 8}));
  EXPECT_EQ(markers[1], (TemplateMarker{"NAME", 3, 10, 9}));
  EXPECT_EQ(markers[2], (TemplateMarker{"FPS", 3, 20, 13}));
  EXPECT_EQ(markers[3], (TemplateMarker{"DATE", 3, 34, 6}));
  EXPECT_EQ(markers[4], (TemplateMarker{"TIME", 7, 7, 5}));
  EXPECT_EQ(count_markers(page, marker_names(manifest)), 5U);

  // A template field is only blanked; a built-in name always wins over a template of that name.
  const auto prepared = prepare_template_page(page, manifest, kSunday, kChannels);
  EXPECT_EQ(row_text(prepared.page.rows[3]), row_text(row_of("x                                 06 Dec")));
}

TEST(PageNumbers, ParseAndDigits) {
  // The decimal digits are reused as hexadecimal digits, so 800 becomes 0x800. Input is clamped at
  // both ends: -5 gives 0 and 5000 gives 0x2303.
  const std::vector<std::pair<std::int32_t, std::uint16_t>> cases{
      {-5, 0x000}, {5, 0x005}, {100, 0x100}, {800, 0x800}, {899, 0x899}, {999, 0x999}, {2303, 0x2303}, {5000, 0x2303}};
  for (const auto& [number, code] : cases) EXPECT_EQ(parse_page_number(number), code) << number;
  EXPECT_EQ(page_code_digits(0x801), "801");
  EXPECT_EQ(page_code_digits(0x005), "005");
  // Only three digits ever: a code past 0xFFF keeps its last three.
  EXPECT_EQ(page_code_digits(0x2303), "303");
}

TEST(PageNumbers, HeaderPatches) {
  auto page = page_with(0x100, "xxxxxxxx rest of the header");
  apply_decoder_header(page, 0x801);
  // Columns 0 to 7 are overwritten with three spaces, P, three digits and a space. The text from
  // column 8 on is kept.
  EXPECT_EQ(header_of(page), row_text(row_of("   P801  rest of the header")));
  apply_decoder_header(page, 0x2303);
  EXPECT_EQ(header_of(page), row_text(row_of("   P303  rest of the header")));

  // Hexadecimal digits are taken in upper case, other characters are dropped, gaps are filled with
  // underscores and input past the third digit is ignored.
  const std::vector<std::pair<std::string, std::string>> typed{
      {"8", "   P8__ "}, {"8a", "   P8A_ "}, {"x", "   P___ "}, {"", "   P___ "}, {"1234", "   P123 "}};
  for (const auto& [digits, shown] : typed) {
    auto header = page_with(0x100, "");
    apply_decoder_header(header, 0x100);
    EXPECT_TRUE(patch_page_input_header(header, digits)) << digits;
    EXPECT_EQ(header_of(header), row_text(row_of(shown))) << digits;
  }
  // P counts as a page field only when hexadecimal digits follow. Pxyz is passed over and the row
  // stays unchanged, while Pabc below is found.
  auto plain = page_with(0x100, "no page field Pxyz here");
  EXPECT_FALSE(patch_page_input_header(plain, "8"));
  EXPECT_EQ(header_of(plain), row_text(row_of("no page field Pxyz here")));
  // A field at the far right is patched without passing column 39.
  auto right = page_with(0x100, std::string(36, ' ') + "Pabc");
  EXPECT_TRUE(patch_page_input_header(right, "12"));
  EXPECT_EQ(header_of(right), row_text(row_of(std::string(36, ' ') + "P12_")));

  auto shown = page_with(0x100, "   P100 own header");
  const auto received = page_with(0x200, "   P200 other header");
  patch_received_page_header(shown, received);
  // The shown page keeps its own P100 field and takes the text after it from the received header.
  EXPECT_EQ(header_of(shown), row_text(row_of("   P100 other header")));
}

TEST(PageNumbers, LinksToThreeDigitNumbers) {
  PageRecord page;
  page.rows[0] = row_of("123 in the header");
  page.rows[1] = row_of("123");
  page.rows[2] = row_of("12 alone, 1234 once, a899b");
  // The literal is split because a hexadecimal escape would otherwise swallow the digits 456 as
  // well.
  page.rows[4] = row_of("\x0D" "456 tall");
  page.rows[24] = row_of("\x01" "801");
  const auto links = page_number_links(page, false);
  // x is in screen cells, two per column, and starts one column before the number, but not below
  // 0. The 123 in 1234 is at column 10, so x is (10 - 1) * 2 = 18; 899 at column 22 gives 42. 1234
  // yields one link, not a second for 234, and rows 0 and 24 yield none.
  const std::vector<PageLink> expected{{0x123, 0, 1}, {0x123, 18, 2}, {0x899, 42, 2}, {0x456, 0, 4}};
  EXPECT_EQ(links, expected);
  // Concealed numbers count only when revealed.
  page.rows[6] = row_of("\x18" "555");
  EXPECT_EQ(page_number_links(page, false).size(), 4U);
  EXPECT_EQ(page_number_links(page, true).back(), (PageLink{0x555, 0, 6}));
}

TEST(Markers, FittingOwned) {
  // Width 4 is too narrow for QARTO, so QART is taken. Width 2 cannot hold even QAR, and nothing
  // is returned instead of a cut name.
  EXPECT_EQ(fitting_owned(kChannels, 4), "QART");
  EXPECT_EQ(fitting_owned(kChannels, 2), std::nullopt);
  EXPECT_EQ(fitting_owned({}, 10), std::nullopt);
}

}  // namespace
}  // namespace qartore::teletext
