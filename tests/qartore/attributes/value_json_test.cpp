/*
 * Checks how attribute values are written as JSON and read back. A value travels in an envelope of
 * its kind and payload, as an object with the two keys in either order or as a two element array,
 * and the items of a list are envelopes themselves. The round trip, non-finite and layout tests
 * start from values and go through write_text; the tables of spellings and errors start from text
 * and go through read_via. Checks on which the reader's three routes agree loop over all_routes,
 * while those that depend on wording or position name their route.
 */
#include "qartore/attributes/value_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"

namespace qartore::attributes {
namespace {

using render::Color;
// A check that loops over these demands the same answer from each route. Leave a case out of such
// loops when the routes word it differently; the last test holds examples.
constexpr json::Route all_routes[] = {json::Route::Text, json::Route::Value, json::Route::Buffered};

// Hands back the whole result and not just the value, so that callers can look at the error and
// its position too.
json::Result<AttributeValue> read_via(std::string_view text, json::Route route) {
  return json::read_text<AttributeValue>(text, read_attribute_value, route);
}

// Uses the pretty form, so the layout test can compare line breaks and indents exactly.
std::string write_text(const AttributeValue& v) { return json::write_pretty(write_attribute_value(v)); }

// One value of every kind, nested lists included.
std::vector<AttributeValue> every_kind() {
  // Stands for the kind of an item, not of the whole list: a list made with it holds lists of
  // ints.
  const AttributeKind list_of_ints = AttributeKind::list_of(KindIndex::Int);
  // Several entries sit at the edge of their range. The lowest int is spelled -2147483647 - 1
  // because 2147483648 does not fit an int before the minus is applied. The largest node id,
  // 18446744073709551615, would lose digits if it passed through a double. The int list holding a
  // string shows that a list's kind does not bind its items: the mismatch must survive the round
  // trip as it is.
  return {
      AttributeValue(true),
      AttributeValue(0.033333335f),
      AttributeValue(-2147483647 - 1),
      AttributeValue::string("quote \" backslash \\ tab \t é 中"),
      AttributeValue::list(KindIndex::Color, {AttributeValue(Color{1, 2, 3}), AttributeValue(Color{4, 5, 6})}),
      AttributeValue(core::Vec2i{-1, 2147483647}),
      AttributeValue(core::Vec3i{1, -2, 3}),
      AttributeValue(core::Vec2f{1.5f, -0.25f}),
      AttributeValue(core::Vec3f{12.0f, 1e-7f, 3.4028235e38f}),
      AttributeValue(core::Size2i{80, 24}),
      AttributeValue(core::Rect2i{{-3, 4}, {10, 4}}),
      AttributeValue(core::Box3i{{1, 2, 3}, {4, 5, 6}}),
      AttributeValue(core::Depth{-7}),
      AttributeValue(Color{255, 0, 128}),
      AttributeValue(render::OptionalColor{Color{9, 8, 7}}),
      AttributeValue(render::MaterialKind::Brightness),
      AttributeValue(render::DepthMode::LessOrEqual),
      AttributeValue::node_name("head"),
      AttributeValue(core::NodeId{std::numeric_limits<std::uint64_t>::max()}),
      AttributeValue::asset_id(42),
      AttributeValue(NodeTypeId("gui.button")),
      // Beyond one of each kind:
      AttributeValue(render::OptionalColor{}),
      AttributeValue::list(KindIndex::Int),
      AttributeValue::list(list_of_ints, {AttributeValue::list(KindIndex::Int, {AttributeValue(1), AttributeValue(2)}),
                                          AttributeValue::list(KindIndex::Int)}),
      AttributeValue::list(AttributeKind::list_of(list_of_ints),
                           {AttributeValue::list(list_of_ints, {AttributeValue::list(KindIndex::Int)})}),
      AttributeValue::list(KindIndex::Int, {AttributeValue::string("not an int")}),
      AttributeValue(std::numeric_limits<float>::denorm_min()),
      AttributeValue(-0.0f),
  };
}

// Goes from value to text to value on each route, then from the value read back to text again. The
// second half catches a difference in writing that equality of values might not show.
TEST(AttributeValueJson, EveryKindRoundTripsOnEveryRoute) {
  const auto values = every_kind();
  // One flag for each kind, set by the index of the sample values that pass through the loop.
  std::vector<bool> kinds_seen(kind_count, false);
  for (const auto& value : values) {
    kinds_seen[static_cast<std::size_t>(value.index())] = true;
    const std::string text = write_text(value);
    for (auto route : all_routes) {
      auto back = read_via(text, route);
      // An assertion that ends the test, because the next line dereferences the result.
      ASSERT_TRUE(back) << text << "\n" << back.error().message();
      EXPECT_EQ(*back, value) << text;
    }
    // Writing what was read gives the same text.
    EXPECT_EQ(write_text(read_via(text, json::Route::Text).value()), text);
  }
  // A kind with no sample in every_kind fails here under its own text, so a newly added kind must
  // get a sample there for this test to pass.
  for (std::size_t i = 0; i < kind_count; ++i) EXPECT_TRUE(kinds_seen[i]) << kind_texts[i];
}

// JSON has no number for infinity or NaN, so the writer must put something else in their place
// that the float reader accepts. Infinities keep their sign; NaN comes back as 0.
TEST(AttributeValueJson, NonFiniteFloatsAreWrittenSoTheyReadBack) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expected value is kept apart from the one written, since NaN does not come back as itself.
  struct Case {
    AttributeValue value;
    AttributeValue read_back;
  };
  // The same rule has to hold for a float alone, for a component of a vector and for an item of a
  // list. In {inf, nan}, for example, the first component stays infinite and only the second turns
  // into 0.
  const Case cases[] = {
      {AttributeValue(inf), AttributeValue(inf)},
      {AttributeValue(-inf), AttributeValue(-inf)},
      {AttributeValue(nan), AttributeValue(0.0f)},
      {AttributeValue(core::Vec2f{inf, nan}), AttributeValue(core::Vec2f{inf, 0.0f})},
      {AttributeValue(core::Vec3f{1, -inf, 2}), AttributeValue(core::Vec3f{1, -inf, 2})},
      {AttributeValue::list(KindIndex::Float, {AttributeValue(nan), AttributeValue(inf)}),
       AttributeValue::list(KindIndex::Float, {AttributeValue(0.0f), AttributeValue(inf)})},
  };
  for (const auto& c : cases) {
    const std::string text = write_text(c.value);
    // A null here would be refused by the float reader, as the check after this loop shows. None
    // of these values has another reason to contain one.
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    for (auto route : all_routes) {
      auto back = read_via(text, route);
      ASSERT_TRUE(back) << text << "\n" << back.error().message();
      EXPECT_EQ(*back, c.read_back) << text;
    }
  }
  // What an earlier writer left (null in a float's place) is still refused, not guessed at.
  EXPECT_EQ(read_via(R"({"type": "float", "value": null})", json::Route::Text).error().text,
            "invalid type: null, expected f32");
}

// Compares whole texts, so a change in key order, indent or number form shows up even when the
// result would still read back.
TEST(AttributeValueJson, WrittenLayout) {
  // A whole number keeps its ".0", which sets a float apart from an int in the text.
  EXPECT_EQ(write_text(AttributeValue(3.0f)), "{\n  \"type\": \"float\",\n  \"value\": 3.0\n}");
  // An absent color is written as an explicit null, although the reader also accepts an envelope
  // without the payload.
  EXPECT_EQ(write_text(AttributeValue(render::OptionalColor{})),
            "{\n  \"type\": \"optional_color\",\n  \"value\": null\n}");
  // An empty list still names the kind of its items, as there is no item to tell it from.
  EXPECT_EQ(write_text(AttributeValue::list(KindIndex::String)),
            "{\n  \"type\": \"list\",\n  \"value\": {\n    \"kind\": \"string\",\n    \"items\": []\n  }\n}");
  // A nested kind is written as an object, {"list": "int"}, while a plain one is a bare string.
  // Each item repeats the full envelope with its own type, at both levels.
  EXPECT_EQ(write_text(AttributeValue::list(AttributeKind::list_of(KindIndex::Int),
                                            {AttributeValue::list(KindIndex::Int, {AttributeValue(1)})})),
            R"({
  "type": "list",
  "value": {
    "kind": {
      "list": "int"
    },
    "items": [
      {
        "type": "list",
        "value": {
          "kind": "int",
          "items": [
            {
              "type": "int",
              "value": 1
            }
          ]
        }
      }
    ]
  }
})");
  // Origin and size are objects of their own inside the payload, with named members and not the
  // array form that the reader also takes.
  EXPECT_EQ(write_text(AttributeValue(core::Rect2i{{0, 0}, {10, 4}})), R"({
  "type": "rect2i",
  "value": {
    "origin": {
      "x": 0,
      "y": 0
    },
    "size": {
      "width": 10,
      "height": 4
    }
  }
})");
}

// Each row gives several spellings of one value, and every spelling must read to that value on
// each route.
TEST(AttributeValueJson, KeyOrderExtraKeysAndArrayFormReadAlike) {
  struct Case {
    std::vector<const char*> texts;
    AttributeValue expected;
  };
  // Unknown keys are skipped, even one whose content has a "type" of its own, and the kind may
  // also be spelled as an object holding null, like {"vec3f": null}. An envelope without a payload
  // is accepted for optional_color and means no color. The number 1e39 lies above the largest
  // float, about 3.4e38, and so reads as infinity with its sign kept. A payload that comes before
  // its kind has to wait until the kind is known.
  const Case cases[] = {
      {{R"({"type": "vec3f", "value": [1, 2, 3]})", R"({"value": {"x": 1, "y": 2, "z": 3}, "type": "vec3f"})",
        R"(["vec3f", [1.0, 2, 3]])",
        R"({"a": [1, {"type": 2}], "type": "vec3f", "b": null, "value": [1, 2, 3], "c": {}})",
        R"({"value": [1, 2, 3], "x": "y", "type": {"vec3f": null}})"},
       AttributeValue(core::Vec3f{1, 2, 3})},
      {{R"({"type": "optional_color"})", R"({"type": "optional_color", "value": null})",
        R"({"value": null, "type": "optional_color"})", R"(["optional_color", null])"},
       AttributeValue(render::OptionalColor{})},
      {{R"({"type": "float", "value": 3})", R"(["float", 3])"}, AttributeValue(3.0f)},
      {{R"({"type": "float", "value": 1e39})", R"(["float", 1e39])"},
       AttributeValue(std::numeric_limits<float>::infinity())},
      {{R"({"value": -1e39, "type": "float"})"}, AttributeValue(-std::numeric_limits<float>::infinity())},
      {{R"({"type": "list", "value": {"items": [], "kind": "int"}})",
        R"({"type": "list", "value": {"extra": 1, "kind": {"int": null}, "items": []}})"},
       AttributeValue::list(KindIndex::Int)},
      {{R"({"type": "list", "value": {"kind": "int", "items": [["string", "x"], {"value": true, "type": "bool"}]}})"},
       AttributeValue::list(KindIndex::Int, {AttributeValue::string("x"), AttributeValue(true)})},
      {{R"({"type": "node_id", "value": 18446744073709551615})"},
       AttributeValue(core::NodeId{std::numeric_limits<std::uint64_t>::max()})},
      {{R"({"value": "tv", "type": "string"})"}, AttributeValue::string("tv")},
  };
  for (const auto& c : cases) {
    for (const char* text : c.texts) {
      for (auto route : all_routes) {
        auto got = read_via(text, route);
        ASSERT_TRUE(got) << text << "\n" << got.error().message();
        EXPECT_EQ(*got, c.expected) << text;
        // Checked apart from the value, so that an empty list must also bring back the kind of its
        // items.
        EXPECT_EQ(got->kind(), c.expected.kind()) << text;
      }
    }
  }
}

// Pins the exact wording of errors on the text route, from the envelope through the kind and the
// payloads to lists.
TEST(AttributeValueJson, ErrorMessages) {
  // A std::string copy, because the table joins it to literals with + and a string_view does not
  // offer that.
  const std::string kinds(expected_kinds);
  struct Case {
    const char* text;
    std::string message;
  };
  // Wording follows the sort of fault. For an int, 2147483648 is one above the largest i32 and
  // gives "invalid value", while 5.0 is the wrong sort of number and gives "invalid type". A
  // repeated key is reported as such even when both entries agree, and a payload read ahead of its
  // kind still fails in the terms of that kind. The array form always needs both elements, so
  // ["optional_color"] fails where the object without a payload is accepted.
  const Case cases[] = {
      // The envelope.
      {"5", "invalid type: integer `5`, expected adjacently tagged enum AttributeValue"},
      {R"("int")", "invalid type: string \"int\", expected adjacently tagged enum AttributeValue"},
      {"null", "invalid type: null, expected adjacently tagged enum AttributeValue"},
      {"{}", "missing field `type`"},
      {R"({"other": 1})", "missing field `type`"},
      {R"({"type": "int"})", "missing field `value`"},
      {R"({"type": "list"})", "missing field `value`"},
      {R"({"value": 1})", "missing field `type`"},
      {R"({"type": "int", "value": 1, "type": "int"})", "duplicate field `type`"},
      {R"({"type": "int", "type": "int", "value": 1})", "duplicate field `type`"},
      {R"({"type": "int", "value": 1, "x": 0, "value": 2})", "duplicate field `value`"},
      {R"({"value": 1, "value": 2, "type": "int"})", "duplicate field `value`"},
      {R"({"value": "x", "type": "int"})", "invalid type: string \"x\", expected i32"},
      {R"({"x": 0, "value": {"kind": "int"}, "type": "list"})", "missing field `items`"},
      {"[]", "invalid length 0, expected adjacently tagged enum AttributeValue"},
      {R"(["int"])", "invalid length 1, expected adjacently tagged enum AttributeValue"},
      {R"(["optional_color"])", "invalid length 1, expected adjacently tagged enum AttributeValue"},
      {R"(["int", 1, 2])", "trailing characters"},
      // The kind text.
      {R"({"type": "Int", "value": 1})", "unknown variant `Int`, expected " + kinds},
      {R"({"type": "Bool", "value": true})", "unknown variant `Bool`, expected " + kinds},
      {R"({"type": " bool", "value": true})", "unknown variant ` bool`, expected " + kinds},
      {R"(["colour", [1, 2, 3]])", "unknown variant `colour`, expected " + kinds},
      {R"({"type": {"int": 1}, "value": 1})", "invalid type: integer `1`, expected unit variant"},
      {R"({"type": 4, "value": 1})", "invalid type: integer `4`, expected variant identifier"},
      // Payloads.
      {R"({"type": "bool", "value": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"type": "float", "value": "1"})", "invalid type: string \"1\", expected f32"},
      {R"({"type": "int", "value": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"type": "int", "value": 5.0})", "invalid type: floating point `5.0`, expected i32"},
      {R"({"type": "depth", "value": -2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"type": "depth", "value": {"value": 3}})", "invalid type: map, expected i32"},
      {R"({"type": "string", "value": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"type": "node_name", "value": null})", "invalid type: null, expected a string"},
      {R"({"type": "node_type_id", "value": []})", "invalid type: sequence, expected a string"},
      {R"({"type": "node_id", "value": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"type": "asset_id", "value": 1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"type": "color", "value": "red"})", "invalid type: string \"red\", expected struct Color"},
      {R"({"type": "optional_color", "value": 0})", "invalid type: integer `0`, expected struct Color"},
      {R"({"type": "color", "value": {"r": 1, "g": 2}})", "missing field `b`"},
      {R"({"type": "color", "value": [1, 2]})", "invalid length 2, expected struct Color with 3 elements"},
      {R"({"type": "color", "value": [1, 2, 300]})", "invalid value: integer `300`, expected u8"},
      {R"({"type": "material", "value": "tv"})",
       "unknown variant `tv`, expected one of `normal`, `desaturate`, `brightness`, `invert`, `distort`"},
      {R"({"type": "depth_mode", "value": "le"})",
       "unknown variant `le`, expected one of `always`, `less_or_equal`, `equal`, `greater_or_equal`"},
      {R"({"type": "vec2i", "value": [1]})", "invalid length 1, expected struct Vec2i with 2 elements"},
      {R"({"type": "box3i", "value": {"origin": [0, 0, 0], "size": {"width": 1, "height": 1}}})",
       "missing field `depth`"},
      // Lists.
      {R"({"type": "list", "value": []})", "invalid type: sequence, expected struct variant AttributeValue::List"},
      {R"({"type": "list", "value": {}})", "missing field `kind`"},
      {R"({"type": "list", "value": {"items": []}})", "missing field `kind`"},
      {R"({"type": "list", "value": {"kind": "int"}})", "missing field `items`"},
      {R"({"type": "list", "value": {"kind": "int", "kind": "int", "items": []}})", "duplicate field `kind`"},
      {R"({"type": "list", "value": {"items": [], "kind": "int", "items": []}})", "duplicate field `items`"},
      {R"({"type": "list", "value": {"kind": "int", "items": {}}})", "invalid type: map, expected a sequence"},
      {R"({"type": "list", "value": {"kind": "list", "items": []}})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"type": "list", "value": {"kind": "int", "items": [["int", 1], ["int", 1.5]]}})",
       "invalid type: floating point `1.5`, expected i32"},
  };
  for (const auto& c : cases) {
    // Only the text route is used: the others word some of these errors differently and may carry
    // no position, which the check below requires.
    auto got = read_via(c.text, json::Route::Text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().text, c.message) << c.text;
    EXPECT_TRUE(got.error().position.has_value()) << c.text;
  }
}

TEST(AttributeValueJson, RoutesDifferOnlyWhereTheReaderDoes) {
  // A parsed value keeps the last of repeated keys and sorts them, so there
  // are no duplicates and "type" always comes first.
  EXPECT_EQ(read_via(R"({"type": "bool", "value": 1, "type": "int"})", json::Route::Value).value(), AttributeValue(1));
  // The later payload wins, so the result is 2.
  EXPECT_EQ(read_via(R"({"value": 1, "value": 2, "type": "int"})", json::Route::Value).value(), AttributeValue(2));
  // The buffered route still sees both entries, and so reports the repeat that the parsed value
  // has lost.
  EXPECT_EQ(read_via(R"({"value": 1, "value": 2, "type": "int"})", json::Route::Buffered).error(),
            json::Error{"duplicate field `value`"});
  // Too many elements in the array form.
  EXPECT_EQ(read_via(R"(["int", 1, 2])", json::Route::Value).error(),
            json::Error{"invalid length 3, expected fewer elements in array"});
  // The same surplus element gives "trailing characters" on the text route and a different wording
  // on each of the other two.
  EXPECT_EQ(read_via(R"(["int", 1, 2])", json::Route::Buffered).error(),
            json::Error{"invalid length 3, expected 2 elements in sequence"});
  // A payload held until its kind arrives reads as a buffered fragment, in
  // that fragment's wording; on the text route its errors stand where the
  // kind was read. A payload after its kind reads on the text route itself.
  EXPECT_EQ(read_via("{\"value\": [1, 2, 3],\n \"type\": \"vec2i\"}", json::Route::Text).error().message(),
            "invalid length 3, expected 2 elements in sequence at line 2 column 16");
  // On the second line "int" fills columns 26 to 30, so column 30 is its closing quote. The fault
  // itself, 1.5, starts at column 13, but it is found only after the kind has been read.
  EXPECT_EQ(read_via("{\"type\": \"list\", \"value\": {\"kind\": \"int\", \"items\": [\n"
                     "  {\"value\": 1.5, \"type\": \"int\"}]}}",
                     json::Route::Text)
                .error()
                .message(),
            "invalid type: floating point `1.5`, expected i32 at line 2 column 30");
  // These routes give no position for the very payload that has one on the text route.
  for (auto route : {json::Route::Value, json::Route::Buffered})
    EXPECT_EQ(read_via(R"({"value": [1, 2, 3], "type": "vec2i"})", route).error().position, std::nullopt);
  // With the kind known first, the payload is read in place. A vec2i takes two elements, and
  // column 18 of the second line is where the third, the 3, stands.
  EXPECT_EQ(read_via("{\"type\": \"vec2i\",\n \"value\": [1, 2, 3]}", json::Route::Text).error().message(),
            "trailing characters at line 2 column 18");
}

}  // namespace
}  // namespace qartore::attributes
