#include <gtest/gtest.h>

#include <string>

#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"

using namespace qartore::json;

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
  auto v = parse("{\"b\": 1, \"a\": -2, \"b\": 2.5, \"c\": \"\\u00e9\"}");
  ASSERT_TRUE(v.has_value());
  ASSERT_EQ(v->members().size(), 4u);
  EXPECT_EQ(v->members()[0].key, "b");
  EXPECT_EQ(v->members()[1].value.as_i64(), -2);
  EXPECT_TRUE(v->members()[2].value.is_float());
  EXPECT_EQ(v->find("b")->as_f64(), 2.5);
  EXPECT_EQ(v->find("c")->as_string(), "\xc3\xa9");
  auto big = parse("18446744073709551616");
  ASSERT_TRUE(big.has_value());
  EXPECT_TRUE(big->is_float());
}

TEST(JsonWriter, IndentedLayout) {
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
  v.push(Value::number_f32(0.1f));
  v.push(Value::number_f32(1e-7f));
  v.push(Value::number(0.1));
  v.push(Value::number_f32(std::numeric_limits<float>::infinity()));
  EXPECT_EQ(write_compact(v), "[12.0,0.1,1e-7,0.1,null]");
  auto back = parse(write_pretty(v));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(static_cast<float>(back->items()[1].as_f64()), 0.1f);
  EXPECT_EQ(static_cast<float>(back->items()[2].as_f64()), 1e-7f);
  EXPECT_TRUE(back->items()[4].is_null());
}

TEST(JsonWriter, TextThatIsNotUtf8StillReadsBack) {
  Value v = Value::object();
  v.insert("name\xff", Value::string("a\xc3(b\xe2\x82"));
  const std::string text = write_pretty(v);
  auto back = parse(text);
  ASSERT_TRUE(back.has_value()) << text;
  EXPECT_EQ(back->members()[0].key, "name\xef\xbf\xbd");
  EXPECT_EQ(back->members()[0].value.as_string(), "a\xef\xbf\xbd(b\xef\xbf\xbd");
}
