/*
 * Checks colour arithmetic, printing and hashing, then how colours travel to and from JSON. The
 * JSON tests send text through the same reader by three routes, which agree on the accepted shapes
 * but differ on repeated keys and on the wording for arrays that are too long. Writing always
 * gives the object form, which has to read back to the same colour. The optional reader and writer
 * add null for an absent colour.
 */
#include "qartore/render/color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"

namespace qartore::render {
namespace {

TEST(Color, ScaledRoundsHalfAwayAndSaturatesEachChannel) {
  struct Case {
    Color in;
    float factor;
    Color out;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each channel is multiplied, rounded and held within 0 to 255: 200 times 2 is 400 and becomes
  // 255. The results for 0.5 and 2.5 rule out rounding halves to even, which would give 0 and 2. A
  // NaN factor gives 0. The infinity rows have no zero channel, because zero times infinity is
  // NaN. With 1e30 the product fits no integer type, so the limit has to apply before the
  // conversion.
  const Case cases[] = {
      {{200, 100, 1}, 0.5f, {100, 50, 1}},  // 0.5 rounds up to 1
      {{5, 3, 7}, 0.5f, {3, 2, 4}},         // 2.5 -> 3, 1.5 -> 2, 3.5 -> 4
      {{200, 100, 0}, 2.0f, {255, 200, 0}}, {{200, 100, 0}, 0.0f, {0, 0, 0}},      {{200, 100, 0}, -1.0f, {0, 0, 0}},
      {{200, 100, 9}, nan, {0, 0, 0}},      {{200, 100, 9}, inf, {255, 255, 255}}, {{200, 100, 9}, -inf, {0, 0, 0}},
      {{10, 20, 30}, 1.0f, {10, 20, 30}},   {{255, 128, 0}, 0.6f, {153, 77, 0}},  // 76.8 -> 77
      {{1, 1, 1}, 1e30f, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.in.scaled(c.factor), c.out) << core::debug(c.in) << " * " << c.factor;
  }
}

TEST(Color, ValueSemanticsDebugFormAndHashing) {
  EXPECT_EQ(core::debug(Color{255, 0, 128}), "Color { r: 255, g: 0, b: 128 }");
  EXPECT_EQ(core::debug(OptionalColor{}), "None");
  EXPECT_EQ(core::debug(OptionalColor{Color{1, 2, 3}}), "Some(Color { r: 1, g: 2, b: 3 })");
  EXPECT_NE((Color{1, 2, 3}), (Color{1, 2, 4}));
  // The repeated colour collapses into one entry, while the same three values in another order
  // remain a colour of their own.
  std::unordered_set<Color> set{{1, 2, 3}, {1, 2, 3}, {3, 2, 1}};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(Color{}, (Color{0, 0, 0}));
}

constexpr json::Route all_routes[] = {json::Route::Text, json::Route::Value, json::Route::Buffered};

TEST(ColorJson, AcceptedShapesOnEveryRoute) {
  struct Case {
    const char* text;
    Color expected;
  };
  // Object keys may come in any order, and unknown ones are skipped along with whatever is nested
  // in them. Arrays are read by position as r, g, b.
  const Case cases[] = {
      {R"({"r": 255, "g": 0, "b": 128})", {255, 0, 128}},
      {"[255, 0, 128]", {255, 0, 128}},
      {R"({"b": 3, "g": 2, "r": 1, "a": 9})", {1, 2, 3}},
      {R"({"r": 0, "note": {"x": [1]}, "g": 0, "b": 255})", {0, 0, 255}},
  };
  for (auto route : all_routes) {
    for (const auto& c : cases) {
      auto got = json::read_text<Color>(c.text, read_color, route);
      // Stops the test before `*got` is read from a failed result, and shows which message came
      // back.
      ASSERT_TRUE(got) << c.text << ": " << got.error().message();
      EXPECT_EQ(*got, c.expected) << c.text;
    }
  }
}

TEST(ColorJson, RefusedShapesNameTheProblem) {
  struct Case {
    const char* text;
    const char* message;  // text route, without position
  };
  // When several fields are missing, the first in r, g, b order is named: {"b": 1} lacks both r
  // and g and reports r. A channel has to be an integer from 0 to 255, so 256 and -1 are invalid
  // values, while 1.5 and "1" are invalid types.
  const Case cases[] = {
      {R"({"r": 1, "g": 2})", "missing field `b`"},
      {R"({"b": 1})", "missing field `r`"},
      {R"({"r": 1, "r": 2, "g": 0, "b": 0})", "duplicate field `r`"},
      {"[1, 2]", "invalid length 2, expected struct Color with 3 elements"},
      {"[]", "invalid length 0, expected struct Color with 3 elements"},
      {"[1, 2, 3, 4]", "trailing characters"},
      {"[256, 0, 0]", "invalid value: integer `256`, expected u8"},
      {"[-1, 0, 0]", "invalid value: integer `-1`, expected u8"},
      {"[1.5, 0, 0]", "invalid type: floating point `1.5`, expected u8"},
      {R"({"r": "1", "g": 0, "b": 0})", "invalid type: string \"1\", expected u8"},
      {R"("red")", "invalid type: string \"red\", expected struct Color"},
      {"7", "invalid type: integer `7`, expected struct Color"},
      {"true", "invalid type: boolean `true`, expected struct Color"},
      {"null", "invalid type: null, expected struct Color"},
  };
  for (const auto& c : cases) {
    // The expected messages belong to the text route. It takes three elements and then finds a
    // fourth where the array should close, hence "trailing characters".
    auto got = json::read_text<Color>(c.text, read_color, json::Route::Text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().text, c.message) << c.text;
    EXPECT_TRUE(got.error().position.has_value()) << c.text;
  }
  // The parsed-value route keeps the last of repeated keys; the others refuse them.
  EXPECT_EQ(json::read_text<Color>(R"({"r": 1, "r": 2, "g": 0, "b": 0})", read_color, json::Route::Value),
            (Color{2, 0, 0}));
  EXPECT_EQ(json::read_text<Color>(R"({"r": 1, "r": 2, "g": 0, "b": 0})", read_color, json::Route::Buffered).error(),
            json::Error{"duplicate field `r`"});
  // On these two routes the whole array is already held when the colour is read, so the error can
  // give its full length of 4; only the wording differs between them.
  EXPECT_EQ(json::read_text<Color>("[1, 2, 3, 4]", read_color, json::Route::Value).error().text,
            "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(json::read_text<Color>("[1, 2, 3, 4]", read_color, json::Route::Buffered).error().text,
            "invalid length 4, expected 3 elements in sequence");
}

TEST(ColorJson, WritesObjectFormThatReadsBack) {
  // Both inputs describe the same colour, one with its keys out of order and one as an array, so a
  // single expected text shows that the output order does not depend on the input.
  for (const char* text : {R"({"b": 128, "r": 255, "g": 0})", "[255, 0, 128]"}) {
    auto c = json::read_text<Color>(text, read_color, json::Route::Text);
    ASSERT_TRUE(c);
    const std::string written = json::write_pretty(write_color(*c));
    EXPECT_EQ(written, "{\n  \"r\": 255,\n  \"g\": 0,\n  \"b\": 128\n}");
    EXPECT_EQ(json::read_text<Color>(written, read_color, json::Route::Text), *c);
  }
}

TEST(ColorJson, OptionalColorNullIsAbsent) {
  for (auto route : all_routes) {
    EXPECT_EQ(json::read_text<OptionalColor>("null", read_optional_color, route).value(), OptionalColor{});
    EXPECT_EQ(json::read_text<OptionalColor>("[1, 2, 3]", read_optional_color, route).value(),
              (OptionalColor{Color{1, 2, 3}}));
    // Anything but null falls to the plain colour rules, so the message names struct Color and
    // does not mention null.
    EXPECT_EQ(json::read_text<OptionalColor>(R"("none")", read_optional_color, route).error().text,
              "invalid type: string \"none\", expected struct Color");
  }
  EXPECT_EQ(json::write_pretty(write_optional_color(std::nullopt)), "null");
  // The compact form keeps the r, g, b order and only leaves out the whitespace.
  EXPECT_EQ(json::write_compact(write_optional_color(Color{1, 2, 3})), R"({"r":1,"g":2,"b":3})");
}

}  // namespace
}  // namespace qartore::render
