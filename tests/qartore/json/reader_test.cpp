/*
 * Checks JSON parsing and writing, separately and against each other: which texts are accepted,
 * the exact message and position for the rest, numbers at the edges of range and rounding, and
 * values that must survive being written and read again. Most tests call parse and inspect the
 * resulting tree. The 32-bit float tests use read_text instead, which hands a node to a callback,
 * so that the rounding is checked where the float is read. Messages are compared whole, so a
 * change of wording or column breaks these tests. The tests share no state, and the random one has
 * a fixed seed, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "qartore/json/read.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"

using namespace qartore::json;

// Only acceptance is checked here. Among the forms are a repeated key, a number too small for a
// 64-bit float (1e-400), and integers beyond the 64-bit range, none of which is an error.
TEST(JsonReader, AcceptsEveryValidForm) {
  const char* texts[] = {
      "0", "-0", "1.5", "-1.5e10", "1E+2", "1e-2", "123456789012345678901234567890", "true", "false", "null",
      "\"\"", "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"\\u00e9\\uD83D\\uDE00\"", "\"caf\xc3\xa9 \xf0\x9f\x90\x8d\"",
      "[]", "{}", " [ 1 , [ ] , { } ] ", "{\"a\": {\"b\": [null, {\"c\": 1}]}}", "\n\t {\"k\":1,\"k\":2}\r\n",
      "1e-400", "[-9223372036854775808, 18446744073709551615, 18446744073709551616]",
  };
  for (const char* t : texts) {
    auto v = parse(t);
    EXPECT_TRUE(v.has_value()) << t << ": " << (v ? "" : v.error().message());
  }
}

// Texts with and without escapes, in keys and values, one after another:
// each reads as its own characters, whatever the one before it held.
TEST(JsonReader, DecodesStringsAndKeys) {
  auto v = parse(
      "{\"plain\": \"caf\xc3\xa9 \xf0\x9f\x90\x8d and more than sixteen bytes\", "
      "\"k\\u00e9y\": \"a\\\"b\\nc\xc3\xa9\\u00e9\", \"after\": \"x\", "
      "\"list\": [\"\\t\", \"\", \"\\uD83D\\uDE00!\", \"end\"]}");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  const auto& members = v->members();
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].key, "plain");
  EXPECT_EQ(members[0].value.as_string(), "caf\xc3\xa9 \xf0\x9f\x90\x8d and more than sixteen bytes");
  EXPECT_EQ(members[1].key, "k\xc3\xa9y");
  EXPECT_EQ(members[1].value.as_string(), "a\"b\nc\xc3\xa9\xc3\xa9");
  EXPECT_EQ(members[2].key, "after");
  EXPECT_EQ(members[2].value.as_string(), "x");
  const auto& items = members[3].value.items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].as_string(), "\t");
  EXPECT_EQ(items[1].as_string(), "");
  EXPECT_EQ(items[2].as_string(), "\xf0\x9f\x98\x80!");
  EXPECT_EQ(items[3].as_string(), "end");
}

TEST(JsonReader, RefusesInvalidTextsWithPositions) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1, 2,]", "trailing comma at line 1 column 7"},
      {"{\"a\": 1,}", "trailing comma at line 1 column 9"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"NaN", "expected value at line 1 column 1"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\uDC00\"", "invalid unicode code point at line 1 column 7"},
      {"\"\\uD800x\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"[1]\n  x", "trailing characters at line 2 column 3"},
      {"{}\n{}", "trailing characters at line 2 column 1"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().message(), c.message) << c.text;
  }
}

TEST(JsonReader, LongNumbersKeepTheirTrueMagnitude) {
  // A million digits shift the decimal point as far as a large exponent does:
  // whether a number is too large or too small depends on both together.
  const std::string zeros(1'000'000, '0');
  struct Case {
    std::string text;
    std::optional<double> value;  // none: refused as out of range
  };
  // The exponent alone would mislead: "0.", the zeros and 1e1000001 is exactly 1.0, and 1, the
  // zeros and e-1000000 is 1.0 as well. In the ".5e-999999" case the half shrinks to nothing
  // beside 10. The longest exponents do not fit a 64-bit integer, so they must saturate and not
  // wrap round. Too large is refused, while too small becomes a zero that keeps its sign.
  const Case cases[] = {
      {"0." + zeros + "1e99999999", std::nullopt},
      {"-0." + zeros + "1e99999999", std::nullopt},
      {"1" + zeros + "e-99999999", 0.0},
      {"-1" + zeros + "e-99999999", -0.0},
      {"0." + zeros + "1e1000001", 1.0},
      {"1" + zeros + "e-1000000", 1.0},
      {"1" + zeros + ".5e-999999", 10.0},
      {"1e99999999999999999999999", std::nullopt},
      {"1e-99999999999999999999999", 0.0},
      {"0." + zeros + "1e99999999999999999999999", std::nullopt},
      {"1" + zeros + "e-99999999999999999999999", 0.0},
  };
  for (const auto& c : cases) {
    // Shows only the two ends of a text that can be a million characters long. A case needs at
    // least twelve characters, or the subtraction wraps and substr throws.
    SCOPED_TRACE(c.text.substr(0, 12) + "…" + c.text.substr(c.text.size() - 12));
    auto v = parse(c.text);
    if (!c.value) {
      ASSERT_FALSE(v.has_value());
      // The error sits at the last character, and the text is a single line, so the column equals
      // the length.
      EXPECT_EQ(v.error().message(), "number out of range at line 1 column " + std::to_string(c.text.size()));
      continue;
    }
    ASSERT_TRUE(v.has_value()) << v.error().message();
    EXPECT_EQ(v->as_f64(), *c.value);
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(v->as_f64()), std::signbit(*c.value));
  }
}

TEST(JsonReader, NumbersReadAsTheNearestSingleFloat) {
  // Each text's nearest 32-bit float. The nearest 64-bit float of these texts
  // lies exactly halfway between two 32-bit floats (or the integer rounds to
  // such a value), so rounding it again would pick the wrong neighbour.
  struct Case {
    const char* text;
    std::uint32_t bits;
  };
  // Halfway between 1 and the next 32-bit float is 1.000000059604644775390625. The text ending in
  // 7762 lies just above and must round up, the one ending in 7753 just below and must round down,
  // yet both have that halfway point as their nearest 64-bit float. With 2^60 + 2^36 + 1 the final
  // 1 decides: it is lost in a 64-bit float, which leaves an exact tie.
  const Case cases[] = {
      {"7.038531e-26", 0x15ae43fd},
      {"-7.038531e-26", 0x95ae43fd},
      {"1.0000000596046447762", 0x3f800001},
      {"1152921573326323713", 0x5d800001},   // 2^60 + 2^36 + 1
      {"9223372586610589697", 0x5f000001},   // 2^63 + 2^39 + 1, past the signed range
      {"-1152921573326323713", 0xdd800001},
      {"1.0000000596046447753", 0x3f800000},  // just below the halfway point
      // Just below the halfway point between the largest float and infinity, and past it.
      {"3.4028235677973366e38", 0x7f7fffff},
      {"3.40282357e38", 0x7f800000},
  };
  constexpr Route routes[] = {Route::Text, Route::Value, Route::Buffered};
  for (const auto& c : cases)
    for (Route route : routes) {
      auto f = read_text<float>(c.text, [](const Node& n) { return n.read_f32(); }, route);
      ASSERT_TRUE(f.has_value()) << c.text;
      // Compares bits, so that the neighbouring float cannot pass as close enough.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*f), c.bits) << c.text;
    }
}

// 127 open containers are allowed; the 128th is refused at its own bracket, before anything after
// it is looked at. Objects count towards the limit as arrays do.
TEST(JsonReader, NestingLimit) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok).has_value());
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  auto v = parse(deep);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().message(), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  objects += "1" + std::string(128, '}');
  EXPECT_FALSE(parse(objects).has_value());
}

TEST(JsonReader, KeepsOrderDuplicatesAndNumbers) {
  // Parsing keeps both members called b in their written order, while find returns the last of
  // them, 2.5 and not 1.
  auto v = parse("{\"b\": 1, \"a\": -2, \"b\": 2.5, \"c\": \"\\u00e9\"}");
  ASSERT_TRUE(v.has_value());
  ASSERT_EQ(v->members().size(), 4u);
  EXPECT_EQ(v->members()[0].key, "b");
  EXPECT_EQ(v->members()[1].value.as_i64(), -2);
  EXPECT_TRUE(v->members()[2].value.is_float());
  EXPECT_EQ(v->find("b")->as_f64(), 2.5);
  EXPECT_EQ(v->find("c")->as_string(), "\xc3\xa9");
  // 2^64 is one more than the largest unsigned 64-bit integer, so it is held as a float and not
  // refused.
  auto big = parse("18446744073709551616");
  ASSERT_TRUE(big.has_value());
  EXPECT_TRUE(big->is_float());
}

TEST(JsonWriter, IndentedLayout) {
  // In the raw string the backslashes belong to JSON, so the text s holds a real quote, line feed
  // and control character, which the writer has to escape again. Empty containers stay on one line
  // even in the indented layout.
  auto v = parse(R"({"a": [1, -2, {"b": true}], "e": {}, "f": [], "s": "q\"\n\u0001"})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(write_pretty(*v),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    -2,\n"
            "    {\n"
            "      \"b\": true\n"
            "    }\n"
            "  ],\n"
            "  \"e\": {},\n"
            "  \"f\": [],\n"
            "  \"s\": \"q\\\"\\n\\u0001\"\n"
            "}");
  EXPECT_EQ(write_compact(*v), R"({"a":[1,-2,{"b":true}],"e":{},"f":[],"s":"q\"\n\u0001"})");
}

TEST(JsonWriter, FloatsAndRoundTrip) {
  Value v = Value::array();
  v.push(Value::number_f32(12.0f));
  // number_f32 writes the shortest digits that identify the 32-bit value. Widened to 64 bits
  // first, 0.1f would print as 0.10000000149011612.
  v.push(Value::number_f32(0.1f));
  v.push(Value::number_f32(1e-7f));
  v.push(Value::number(0.1));
  v.push(Value::number_f32(std::numeric_limits<float>::infinity()));
  EXPECT_EQ(write_compact(v), "[12.0,0.1,1e-7,0.1,null]");
  auto back = parse(write_pretty(v));
  ASSERT_TRUE(back.has_value());
  // The tree gives the number as a 64-bit float, so it is narrowed before comparing with the
  // original.
  EXPECT_EQ(static_cast<float>(back->items()[1].as_f64()), 0.1f);
  EXPECT_EQ(static_cast<float>(back->items()[2].as_f64()), 1e-7f);
  EXPECT_TRUE(back->items()[4].is_null());
}

TEST(JsonWriter, EverySingleFloatReadsBack) {
  // Random bit patterns over the whole range, and the patterns whose shortest
  // text reads back only when the reader rounds the text itself to 32 bits.
  std::vector<std::uint32_t> patterns = {0x15ae43fd, 0x95ae43fd, 0x00000001, 0x007fffff, 0x00800000, 0x7f7fffff,
                                         0x80000000, 0x3f800000, 0x4b000001, 0x5f000000};
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) patterns.push_back(rng());
  for (std::uint32_t bits : patterns) {
    const float f = std::bit_cast<float>(bits);
    // Infinities are written as null and NaN has no JSON number either, so neither can read back
    // as a float.
    if (!std::isfinite(f)) continue;
    const std::string text = write_compact(Value::number_f32(f));
    auto back = read_text<float>(text, [](const Node& n) { return n.read_f32(); });
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(*back), bits) << text;
    // Each text needs a point or an exponent, otherwise a whole float would look like an integer
    // to a reader.
    ASSERT_TRUE(text.find_first_of(".e") != std::string::npos) << text;
  }
}

TEST(JsonWriter, TextThatIsNotUtf8StillReadsBack) {
  Value v = Value::object();
  // Broken sequences are replaced by U+FFFD, the bytes ef bf bd, so the result is valid text but
  // not the original bytes. A lone lead byte costs one replacement and the "(" after it survives;
  // the cut-off pair e2 82 at the end becomes one replacement, not two.
  v.insert("name\xff", Value::string("a\xc3(b\xe2\x82"));
  const std::string text = write_pretty(v);
  auto back = parse(text);
  ASSERT_TRUE(back.has_value()) << text;
  EXPECT_EQ(back->members()[0].key, "name\xef\xbf\xbd");
  EXPECT_EQ(back->members()[0].value.as_string(), "a\xef\xbf\xbd(b\xef\xbf\xbd");
}
