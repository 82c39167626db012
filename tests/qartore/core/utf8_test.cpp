#include <gtest/gtest.h>

#include <string>

#include "qartore/core/utf8.hpp"

using namespace qartore::core;

TEST(Utf8, ValidityAndReplacement) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const std::string fffd = "\xef\xbf\xbd";
  const Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"\xc3", false, fffd},                          // truncated
      {"\x80", false, fffd},                          // stray continuation byte
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x90\x8d", true, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x90\x8d"},
      {"a\xff" "b", false, "a" + fffd + "b"},
      {"\xc0\xaf", false, fffd + fffd},                // overlong "/"
      {"\xed\xa0\x80", false, fffd + fffd + fffd},     // a surrogate
      {"\xf4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {"\xe2\x82", false, fffd},                       // cut short: one replacement
      {"\xf0\x9f\x90" "x", false, fffd + "x"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.lossy;
    EXPECT_EQ(lossy_utf8(c.bytes), c.lossy);
    // Decoding character by character reads each ill-formed part as the same one U+FFFD.
    std::string decoded;
    for (std::size_t pos = 0; pos < c.bytes.size();) append_utf8(decoded, next_code_point_lossy(c.bytes, pos));
    EXPECT_EQ(decoded, c.lossy);
  }
}

// Long ASCII runs are checked a word at a time: a bad or truncated sequence
// at any place around a word's edge is still found, and good ones still pass.
TEST(Utf8, ValidityAroundAsciiRuns) {
  const std::string run(20, 'a');
  for (std::size_t before = 0; before <= run.size(); ++before) {
    for (const std::string_view tail : {"", "b", "bcdefghij"}) {
      const std::string head = run.substr(0, before);
      EXPECT_TRUE(is_valid_utf8(head + "\xc3\xa9" + std::string(tail))) << before;
      EXPECT_TRUE(is_valid_utf8(head + "\xf0\x9f\x90\x8d" + std::string(tail))) << before;
      EXPECT_FALSE(is_valid_utf8(head + "\xff" + std::string(tail))) << before;
      EXPECT_FALSE(is_valid_utf8(head + "\xe2\x82" + std::string(tail))) << before;
      EXPECT_FALSE(is_valid_utf8(head + std::string(tail) + "\xc3")) << before;
    }
  }
}

TEST(Utf8, DecodesAndEncodesScalarValues) {
  const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x90\x8d";
  std::size_t pos = 0;
  std::u32string decoded;
  while (auto c = next_code_point(text, pos)) decoded += *c;
  EXPECT_EQ(decoded, U"a\u00e9\u20ac\U0001F40D");
  EXPECT_EQ(pos, text.size());

  std::string encoded;
  for (char32_t c : decoded) append_utf8(encoded, c);
  EXPECT_EQ(encoded, text);

  std::size_t bad = 1;
  EXPECT_EQ(next_code_point("a\xc0\xaf", bad), std::nullopt);
  EXPECT_EQ(bad, 1u);
}
