#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "qartore/core/numbers.hpp"
#include "qartore/core/small_string.hpp"

using namespace qartore::core;

TEST(Numbers, SaturatingCasts) {
  EXPECT_EQ(saturating_cast<std::int32_t>(std::nanf("")), 0);
  EXPECT_EQ(saturating_cast<std::int32_t>(1e20f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::int32_t>(-1e20f), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483648.0f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::int32_t>(-2.7f), -2);
  EXPECT_EQ(saturating_cast<std::uint8_t>(-3.0), 0);
  EXPECT_EQ(saturating_cast<std::uint8_t>(300.0), 255);
  EXPECT_EQ(round_half_away(2.5f), 3.0f);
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
  EXPECT_EQ(min_f(std::nanf(""), 1.0f), 1.0f);
  EXPECT_EQ(max_f(2.0f, std::nanf("")), 2.0f);
}

TEST(Numbers, FloatTexts) {
  struct Case {
    float value;
    const char* json;
    const char* debug;
  };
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
