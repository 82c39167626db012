#include "qartore/teletext/t42.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qartore/teletext/tti.hpp"
#include "tests/qartore/teletext/fixture.hpp"

namespace qartore::teletext {
namespace {

using teletext_test::append_packet;
using teletext_test::encode_t42;
using teletext_test::header_body;
using teletext_test::kFixtureTti;
using teletext_test::row_body;
using teletext_test::row_of;

TEST(Hamming84, DecodesEveryCodeAndCorrectsOneFlippedBit) {
  for (std::uint8_t d = 0; d < 16; ++d) {
    const auto code = hamming84_encode(d);
    EXPECT_EQ(hamming84_decode(code), d);
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(hamming84_decode(code ^ (1U << bit)), d) << int(d) << " bit " << bit;
    EXPECT_EQ(hamming84_decode(code ^ 0x03), std::nullopt) << int(d);
  }
  EXPECT_EQ(hamming84_encode(0), 0x15);
  EXPECT_EQ(hamming84_encode(1), 0x02);
}

TEST(T42, PacketsMadeFromTtiPagesReadBackToTheSameRows) {
  const auto tti = parse_tti(kFixtureTti).value();
  for (const bool serial : {false, true}) {
    const auto service = parse_t42(encode_t42(tti, serial));
    ASSERT_TRUE(service.has_value()) << service.error().message();
    ASSERT_EQ(service->pages.size(), tti.pages.size());
    for (std::size_t i = 0; i < tti.pages.size(); ++i) {
      const auto& expected = tti.pages[i];
      const auto& page = service->pages[i];
      EXPECT_EQ(page.code, expected.code);
      EXPECT_EQ(page.subcode, expected.subcode.value_or(0));
      EXPECT_EQ(page.subpage, expected.subcode.value_or(0));
      // Header columns 0 to 7 are the receiver's and are not sent.
      auto rows = expected.rows;
      std::fill(rows[0].begin(), rows[0].begin() + 8, ' ');
      EXPECT_EQ(page.rows, rows) << i;
    }
  }
}

TEST(T42, SkipsWhatDoesNotDecode) {
  std::vector<std::uint8_t> bytes;
  const auto blank = row_of("");
  // A filler header (page FF), then a header whose units byte has two bits flipped.
  append_packet(bytes, 1, 0, header_body(0x1FF, 0, false, blank));
  auto broken = header_body(0x123, 0, false, blank);
  broken[0] ^= 0x03;
  append_packet(bytes, 1, 0, broken);
  append_packet(bytes, 1, 3, row_body(row_of("orphan row")));
  // A good page, a packet with an undecodable address and one numbered 25.
  append_packet(bytes, 2, 0, header_body(0x245, 0, false, row_of("        header text")));
  std::vector<std::uint8_t> bad_address(42, 0x20);
  bad_address[0] = 0x00;
  bytes.insert(bytes.end(), bad_address.begin(), bad_address.end());
  append_packet(bytes, 2, 25, row_body(row_of("not a row")));
  // A row with one byte of even parity (a space shows) and a short tail.
  auto row = row_body(row_of("parity"));
  row[1] = 'a';  // 0x61 has three bits set: odd, kept
  row[2] = 'c';  // 0x63 has four: even, a space
  append_packet(bytes, 2, 4, row);
  bytes.insert(bytes.end(), 41, 0x15);

  const auto service = parse_t42(bytes).value();
  ASSERT_EQ(service.pages.size(), 1U);
  EXPECT_EQ(service.pages[0].code, 0x245);
  EXPECT_EQ(teletext_test::row_text(service.pages[0].rows[0]), teletext_test::row_text(row_of("        header text")));
  EXPECT_EQ(teletext_test::row_text(service.pages[0].rows[4]), teletext_test::row_text(row_of("pa ity")));
  EXPECT_EQ(service.pages[0].rows[3], row_of(""));
}

TEST(T42, MagazinesInterleaveUnlessSerial) {
  const auto blank = row_of("");
  for (const bool serial : {false, true}) {
    std::vector<std::uint8_t> bytes;
    append_packet(bytes, 1, 0, header_body(0x100, 0, serial, blank));
    append_packet(bytes, 2, 0, header_body(0x200, 0, serial, blank));
    // In parallel transmission page 100 is still open; in serial the header
    // of page 200 closed it.
    append_packet(bytes, 1, 5, row_body(row_of("late row")));
    const auto service = parse_t42(bytes).value();
    ASSERT_EQ(service.pages.size(), 2U);
    EXPECT_EQ(service.pages[0].rows[5], serial ? row_of("") : row_of("late row")) << serial;
  }
  // A serial header closes every open page even when the next one is not serial.
  std::vector<std::uint8_t> bytes;
  append_packet(bytes, 3, 0, header_body(0x300, 0, false, blank));
  append_packet(bytes, 1, 0, header_body(0x100, 0, true, blank));
  append_packet(bytes, 2, 0, header_body(0x200, 0, false, blank));
  append_packet(bytes, 1, 5, row_body(row_of("late row")));
  append_packet(bytes, 3, 5, row_body(row_of("late row")));
  const auto service = parse_t42(bytes).value();
  EXPECT_EQ(service.pages[0].rows[5], row_of(""));
  EXPECT_EQ(service.pages[1].rows[5], row_of(""));
  // Magazine 0 in the address is magazine 8.
  std::vector<std::uint8_t> eight;
  append_packet(eight, 0, 0, header_body(0x99, 0, false, blank));
  EXPECT_EQ(parse_t42(eight).value().pages[0].code, 0x899);
}

TEST(T42, NoPagesIsAnError) {
  for (const auto& bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(41, 0x15), std::vector<std::uint8_t>(84, 0)}) {
    const auto service = parse_t42(bytes);
    ASSERT_FALSE(service.has_value());
    EXPECT_EQ(service.error().message(), "input contains no teletext pages");
  }
}

TEST(RawPage, TakesTwentyFourOrTwentyFiveRows) {
  std::vector<std::uint8_t> body(960, 'a' | 0x80);
  body[0] = 'Z';
  const auto short_page = parse_raw_page(body).value();
  EXPECT_EQ(short_page.pages[0].rows[0], row_of(""));
  EXPECT_EQ(short_page.pages[0].rows[1][0], 'Z');
  EXPECT_EQ(short_page.pages[0].rows[24][39], 'a');
  EXPECT_EQ(short_page.pages[0].code, std::nullopt);

  std::vector<std::uint8_t> whole(1000, 'b');
  whole[0] = 'H';
  EXPECT_EQ(parse_raw_page(whole).value().pages[0].rows[0][0], 'H');

  for (const std::size_t size : {0U, 959U, 961U, 1001U}) {
    const auto page = parse_raw_page(std::vector<std::uint8_t>(size, ' '));
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().message(), "raw page must be 960 or 1000 bytes, got " + std::to_string(size));
  }
}

}  // namespace
}  // namespace qartore::teletext
