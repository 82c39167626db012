/*
 * Checks number helpers and a small string class against exact expected results. The number tests
 * push casts, arithmetic and float texts to their edges: NaN, infinities, type limits and halves.
 * The string tests copy, move and assign texts on both sides of the 24-byte inline capacity, then
 * hold comparison, hashing and the packed order words against plain standard strings. Each test
 * builds its own values, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qartore/core/numbers.hpp"
#include "qartore/core/small_string.hpp"

using namespace qartore::core;

TEST(Numbers, SaturatingCasts) {
  // A bare static_cast of NaN or of a value out of range is undefined behaviour in C++, so such
  // inputs need a defined result: 0 for NaN, the nearer limit for the rest.
  EXPECT_EQ(saturating_cast<std::int32_t>(std::nanf("")), 0);
  EXPECT_EQ(saturating_cast<std::int32_t>(1e20f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::int32_t>(-1e20f), std::numeric_limits<std::int32_t>::min());
  // 2147483648.0f is exactly 2^31, one past the largest int32. That limit itself rounds up to 2^31
  // as a float, so a check written as value > float(max) would let this input through.
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483648.0f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::int32_t>(-2.7f), -2);
  EXPECT_EQ(saturating_cast<std::uint8_t>(-3.0), 0);
  EXPECT_EQ(saturating_cast<std::uint8_t>(300.0), 255);
  // The edges of the wide types, infinities, and the largest float below 2^31.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_cast<std::int64_t>(-inf), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturating_cast<std::uint64_t>(1.8447e19f), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(saturating_cast<std::uint64_t>(-inf), 0u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(4294967040.0f), 4294967040u);
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483520.0f), 2147483520);
  EXPECT_EQ(saturating_cast<std::int32_t>(-2147483648.9), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturating_cast<std::int32_t>(-0.0f), 0);
  EXPECT_EQ(round_half_away(2.5f), 3.0f);
  // The largest float below one half: adding 0.5 in single precision rounds up to 1.0, so floor(x
  // + 0.5) would give 1 here.
  EXPECT_EQ(round_half_away(0.49999997f), 0.0f);
  EXPECT_EQ(round_half_away(-2.5f), -3.0f);
}

TEST(Numbers, WrappingAndSaturatingArithmetic) {
  EXPECT_EQ(wrapping_add(std::numeric_limits<std::int32_t>::max(), 1), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(wrapping_sub(std::numeric_limits<std::int32_t>::min(), 1), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_add<std::int32_t>(std::numeric_limits<std::int32_t>::max(), 5),
            std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_add<std::int32_t>(std::numeric_limits<std::int32_t>::min(), -5),
            std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturating_sub<std::uint32_t>(2, 5), 0u);
  EXPECT_EQ(saturating_mul<std::int64_t>(std::numeric_limits<std::int64_t>::max(), -2),
            std::numeric_limits<std::int64_t>::min());
  // A NaN on either side yields the other operand, whereas std::min(NaN, 1.0f) returns the NaN.
  EXPECT_EQ(min_f(std::nanf(""), 1.0f), 1.0f);
  EXPECT_EQ(max_f(2.0f, std::nanf("")), 2.0f);
}

TEST(Numbers, FloatTexts) {
  struct Case {
    float value;
    const char* json;
    const char* debug;
  };
  // Whole values keep a ".0", and exponents carry neither a plus sign nor padding zeros, as in
  // 1e20 and 1.5e-7.
  const Case cases[] = {
      {1.0f, "1.0", "1.0"},       {12.0f, "12.0", "12.0"},     {0.1f, "0.1", "0.1"},
      {-2.5f, "-2.5", "-2.5"},    {0.0f, "0.0", "0.0"},        {1e20f, "1e20", "1e20"},
      {1.5e-7f, "1.5e-7", "1.5e-7"}, {123456.0f, "123456.0", "123456.0"}, {0.001f, "0.001", "0.001"},
      {3.4028235e38f, "3.4028235e38", "3.4028235e38"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_float_text(c.value), c.json);
    EXPECT_EQ(debug_float_text(c.value), c.debug);
    // The JSON text reads back as the same 32-bit value.
    std::string text = json_float_text(c.value);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), c.value) << text;
  }
  // Not finite: no JSON number, and never a malformed one.
  EXPECT_EQ(json_float_text(std::nanf("")), "null");
  EXPECT_EQ(json_float_text(-std::numeric_limits<float>::infinity()), "null");
  EXPECT_EQ(json_float_text(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(debug_float_text(std::nanf("")), "NaN");
  EXPECT_EQ(debug_float_text(-std::numeric_limits<float>::infinity()), "-inf");
}

TEST(SmallString, InlineAndHeapTexts) {
  SmallString empty;
  EXPECT_TRUE(empty.empty());
  SmallString a("snake.length");
  EXPECT_TRUE(a.is_inline());
  SmallString exactly(std::string(24, 'x'));
  EXPECT_TRUE(exactly.is_inline());
  SmallString long_one(std::string(40, 'y'));
  EXPECT_FALSE(long_one.is_inline());
  SmallString copy = long_one;
  EXPECT_EQ(copy, long_one);
  SmallString moved = std::move(copy);
  EXPECT_EQ(moved.view(), std::string(40, 'y'));
  a = long_one;
  EXPECT_EQ(a, long_one);
  a = SmallString("b");
  EXPECT_EQ(a.view(), "b");
  EXPECT_LT(SmallString("a"), SmallString("b"));
}

TEST(SmallString, CopiesMovesAndAssignmentsBetweenInlineAndHeapTexts) {
  // Every pair of sizes around the inline capacity, so each assignment crosses
  // inline to heap, heap to inline, heap to heap and inline to inline.
  const std::vector<std::string> texts = {"", "a", std::string(23, 'b'), std::string(24, 'c'),
                                          std::string(25, 'd'), std::string(100, 'e')};
  for (const auto& x : texts)
    for (const auto& y : texts) {
      SCOPED_TRACE(std::to_string(x.size()) + " <- " + std::to_string(y.size()));
      SmallString target(x), source(y);
      target = source;
      EXPECT_EQ(target, y);
      EXPECT_EQ(source, y);
      SmallString moved_into(x);
      moved_into = std::move(source);
      EXPECT_EQ(moved_into, y);
      source = x;  // a moved-from string takes a new text
      EXPECT_EQ(source, x);
      SmallString built(std::move(moved_into));
      EXPECT_EQ(built, y);
      // A part of its own text, assigned back to itself.
      SmallString tail(x);
      // The view points into the string being assigned, so its bytes must be read before they are
      // overwritten or released. With 25 bytes the tail is the 13 from offset 12, and a heap text
      // shrinks to one that fits inline.
      tail = tail.view().substr(x.size() / 2);
      EXPECT_EQ(tail, x.substr(x.size() / 2));
      EXPECT_EQ(SmallString(x) == SmallString(y), x == y);
      EXPECT_EQ(SmallString(x) < SmallString(y), x < y);
    }
  for (const auto& x : texts) {
    SmallString self(x);
    const SmallString& alias = self;
    self = alias;
    EXPECT_EQ(self, x);
    SmallString& same = self;
    // Moving a string onto itself must keep its text, which is more than the standard library
    // promises for its own strings.
    self = std::move(same);
    EXPECT_EQ(self, x);
  }
}

TEST(SmallString, ComparesWithTextsAndHashesAsItsBytes) {
  const SmallString s("snake.length");
  EXPECT_EQ(s, "snake.length");
  EXPECT_EQ("snake.length", s);
  EXPECT_EQ(s, std::string("snake.length"));
  EXPECT_NE(s, "snake");
  EXPECT_LT(s, "snake.xyz");
  EXPECT_GT(s, std::string("snake.a"));
  const std::unordered_set<SmallString> set = {SmallString(std::string(30, 'z')), s};
  EXPECT_EQ(set.count(SmallString(std::string("snake.") + "length")), 1u);
  EXPECT_EQ(set.count(SmallString(std::string(30, 'z'))), 1u);
  // Equal hashes for a SmallString and a string_view of the same bytes keep lookups independent of
  // where the text is stored.
  EXPECT_EQ(std::hash<SmallString>{}(s), std::hash<std::string_view>{}("snake.length"));
}

// Attribute maps search by these words, so every byte past the text must be
// zero, whatever an earlier, longer text left in the inline array.
TEST(SmallString, OrderWordsAreTheFirstSixteenBytesBigEndianZeroPadded) {
  // Builds the expected words byte by byte: byte 0 is shifted by 56 into the top of high, byte 7
  // by 0, and byte 8 starts again at the top of low. The cast to unsigned char matters, as a
  // negative char would sign-extend and set every bit above it.
  auto words = [](std::string_view bytes) {
    SmallString::OrderWords w;
    for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) {
      (i < 8 ? w.high : w.low) |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (56 - 8 * (i % 8));
    }
    return w;
  };
  for (std::size_t size = 0; size <= 30; ++size) {
    std::string text;
    // Every third byte has its top bit set (0xE1, 0x62, 0x63, 0xE4, ...), so words built from
    // signed chars would differ.
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>(0x61 + i % 26 + (i % 3 == 0 ? 0x80 : 0));
    EXPECT_EQ(SmallString(text).order_words(), words(text)) << "size " << size;
    SmallString reused(std::string(24, '\xff'));
    reused = SmallString(text);
    EXPECT_EQ(reused.order_words(), words(text)) << "size " << size << " after a longer text";
  }
  // Words order as the texts do where they differ within 16 bytes.
  const auto less = [](const SmallString::OrderWords& a, const SmallString::OrderWords& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  };
  EXPECT_TRUE(less(SmallString("node.layer").order_words(), SmallString("node.name").order_words()));
  // A prefix sorts first because its padding zero is below the '.' that follows in the longer
  // text.
  EXPECT_TRUE(less(SmallString("snake").order_words(), SmallString("snake.length").order_words()));
  // These two first differ at byte 13, so the high words tie and the low words decide.
  EXPECT_TRUE(less(SmallString("snake.growth_from").order_words(), SmallString("snake.growth_lim").order_words()));
}
