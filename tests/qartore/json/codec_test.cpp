// The core value types' JSON forms over the three reading routes.
#include <gtest/gtest.h>

#include <cmath>

#include "qartore/json/codec.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"

using namespace qartore::json;
using qartore::core::Box3i;
using qartore::core::Depth;
using qartore::core::NodeId;
using qartore::core::Rect2i;
using qartore::core::Vec2f;
using qartore::core::Vec2i;
using qartore::core::Vec3i;

namespace {

// Tests that loop over this list ask every route for the same result. A further route would be
// exercised by them only once it is added here by hand.
constexpr Route all_routes[] = {Route::Text, Route::Value, Route::Buffered};

// Used only to label failed checks. The return after the switch covers a value outside the named
// routes, since the switch has no default.
const char* route_name(Route r) {
  switch (r) {
    case Route::Text: return "text";
    case Route::Value: return "value";
    case Route::Buffered: return "buffered";
  }
  return "?";
}

// The text is parsed into a document first and then read through the chosen route. Texts given
// here must therefore be well-formed JSON, and the errors tested below come from reading the type,
// not from parsing.
template <typename T>
Result<T> read_as(const std::string& text, Route route) {
  auto doc = parse(text);
  EXPECT_TRUE(doc.has_value()) << text;
  // EXPECT_TRUE records a failure but does not stop the function, so this return keeps the
  // dereference below from touching a missing document.
  if (!doc) return std::unexpected(doc.error());
  // The node refers into the document, so read before it goes away.
  return read<T>(Node(*doc, route));
}

// The message without the position the text route adds.
template <typename T>
std::string bare_error(const std::string& text, Route route) {
  // Takes the error's text member, not message(), so one expected string fits all routes. A read
  // that unexpectedly succeeds gives "<ok>", which shows up as a mismatch.
  auto r = read_as<T>(text, route);
  if (r) return "<ok>";
  return r.error().text;
}

}  // namespace

// Objects are matched by name in either order, arrays by position. Members the type does not know
// are skipped, even nested ones: the text with z reads as a Vec2i here and as a full Vec3i below.
TEST(CoreJson, Vec2iAcceptedShapesOnEveryRoute) {
  const char* texts[] = {R"({"x": 1, "y": 2})", R"({"y": 2, "x": 1})", "[1, 2]",
                         R"({"x": 1, "note": [true, {}], "y": 2})", R"({"x": 1, "y": 2, "z": 3})"};
  for (Route route : all_routes)
    for (const char* t : texts) {
      auto v = read_as<Vec2i>(t, route);
      // Asserts before the dereference that follows. The streamed v.error() is evaluated only when
      // the assertion fails, that is, when there is an error to show.
      ASSERT_TRUE(v.has_value()) << route_name(route) << " " << t << ": " << v.error().message();
      EXPECT_EQ(*v, (Vec2i{1, 2}));
    }
  auto v3 = read_as<Vec3i>(R"({"x": 1, "y": 2, "z": 3})", Route::Text);
  EXPECT_EQ(*v3, (Vec3i{1, 2, 3}));
}

TEST(CoreJson, SharedMessagesOnEveryRoute) {
  struct Case {
    const char* text;
    const char* message;
  };
  // With several fields missing the first one is named, so {} reports x. A number written with a
  // point or exponent counts as floating point even when it is whole: 1e2 is refused and shown as
  // 100.0. 2147483648 is an integer one past the i32 maximum, so it is an invalid value, not an
  // invalid type.
  const Case cases[] = {
      {R"({"x": 1})", "missing field `y`"},
      {R"({"y": 1})", "missing field `x`"},
      {"{}", "missing field `x`"},
      {"[1]", "invalid length 1, expected struct Vec2i with 2 elements"},
      {"[]", "invalid length 0, expected struct Vec2i with 2 elements"},
      {R"({"x": 1.0, "y": 2})", "invalid type: floating point `1.0`, expected i32"},
      {R"({"x": "1", "y": 2})", "invalid type: string \"1\", expected i32"},
      {R"({"x": null, "y": 2})", "invalid type: null, expected i32"},
      {R"({"x": 1e2, "y": 2})", "invalid type: floating point `100.0`, expected i32"},
      {R"({"x": 2147483648, "y": 0})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"x": [1], "y": 0})", "invalid type: sequence, expected i32"},
      {"5", "invalid type: integer `5`, expected struct Vec2i"},
      {"true", "invalid type: boolean `true`, expected struct Vec2i"},
  };
  for (Route route : all_routes)
    for (const auto& c : cases) EXPECT_EQ(bare_error<Vec2i>(c.text, route), c.message) << route_name(route) << " " << c.text;
}

TEST(CoreJson, RouteSpecificErrors) {
  // Repeated members: refused in document text and buffered fragments, the last wins in a parsed value.
  const std::string dup = R"({"x": 1, "x": 2, "y": 3})";
  EXPECT_EQ(bare_error<Vec2i>(dup, Route::Text), "duplicate field `x`");
  EXPECT_EQ(bare_error<Vec2i>(dup, Route::Buffered), "duplicate field `x`");
  EXPECT_EQ(*read_as<Vec2i>(dup, Route::Value), (Vec2i{2, 3}));

  // Too many elements.
  EXPECT_EQ(bare_error<Vec2i>("[1, 2, 3]", Route::Text), "trailing characters");
  // The text route complains about the surplus element itself, while the other two report the
  // number of elements, each in its own words.
  EXPECT_EQ(bare_error<Vec2i>("[1, 2, 3]", Route::Value), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(bare_error<Vec2i>("[1, 2, 3]", Route::Buffered), "invalid length 3, expected 2 elements in sequence");
  EXPECT_EQ(bare_error<Vec3i>("[1, 2, 3, 4]", Route::Buffered), "invalid length 4, expected 3 elements in sequence");
}

TEST(CoreJson, TextRoutePositions) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Lines and columns count from 1. A refused scalar is reported at its last character: in the
  // first case 1.0 fills columns 7 to 9, giving column 9. A repeated member points at the closing
  // quote of its second key. A missing field points at the last character read before the closing
  // brace, and a surplus element at its first character, here the 3 in column 8.
  const Case cases[] = {
      {R"({"x": 1.0, "y": 2})", "invalid type: floating point `1.0`, expected i32 at line 1 column 9"},
      {R"({"x": 1, "x": 2, "y": 3})", "duplicate field `x` at line 1 column 12"},
      {R"({"x": 1})", "missing field `y` at line 1 column 7"},
      {"[1, 2, 3]", "trailing characters at line 1 column 8"},
      {"[1]", "invalid length 1, expected struct Vec2i with 2 elements at line 1 column 2"},
      {"{\n  \"x\": 2147483648,\n  \"y\": 0\n}", "invalid value: integer `2147483648`, expected i32 at line 2 column 17"},
      // A container it did not enter: its own opening bracket, 1-based.
      {R"({"x": [1], "y": 0})", "invalid type: sequence, expected i32 at line 1 column 7"},
      {"{\"x\":\n{\"a\": 1}, \"y\": 0}", "invalid type: map, expected i32 at line 2 column 1"},
      {"[\n  [],\n  0\n]", "invalid type: sequence, expected i32 at line 2 column 3"},
  };
  for (const auto& c : cases) {
    auto r = read_as<Vec2i>(c.text, Route::Text);
    ASSERT_FALSE(r.has_value()) << c.text;
    // Compares message(), which includes the position, where bare_error would leave it out.
    EXPECT_EQ(r.error().message(), c.message);
  }
  // The other routes add no position.
  auto r = read_as<Vec2i>(R"({"x": 1})", Route::Value);
  EXPECT_EQ(r.error().message(), "missing field `y`");
}

TEST(CoreJson, RangesAndFloats) {
  // Both ends of the i32 range are accepted.
  EXPECT_EQ(*read_as<Vec2i>(R"({"x": 2147483647, "y": -2147483648})", Route::Text), (Vec2i{2147483647, -2147483648}));
  // Whole numbers are accepted for float fields, although floats are refused for integer fields.
  EXPECT_EQ(*read_as<Vec2f>(R"({"x": 1, "y": 2})", Route::Text), (Vec2f{1.0f, 2.0f}));
  // 1e39 fits a 64-bit float but lies above the largest 32-bit one, about 3.4e38. It reads as
  // infinity and is not an error.
  auto inf = read_as<Vec2f>(R"({"x": 1e39, "y": 0})", Route::Text);
  ASSERT_TRUE(inf.has_value());
  EXPECT_TRUE(std::isinf(inf->x));
  // Written back as null, which the reader refuses.
  const std::string written = write_pretty(write(*inf));
  EXPECT_EQ(bare_error<Vec2f>(written, Route::Text), "invalid type: null, expected f32");

  // Depth and NodeId are bare numbers in JSON, so an object with a value member is refused.
  EXPECT_EQ(read_as<Depth>("3", Route::Text)->value, 3);
  EXPECT_EQ(bare_error<Depth>(R"({"value": 3})", Route::Text), "invalid type: map, expected i32");
  EXPECT_EQ(bare_error<Depth>("3.5", Route::Text), "invalid type: floating point `3.5`, expected i32");
  // The largest u64, 2^64 - 1, must arrive exactly; a detour through a 64-bit float would round it
  // to 2^64.
  EXPECT_EQ(read_as<NodeId>("18446744073709551615", Route::Text)->value, 18446744073709551615ull);
  EXPECT_EQ(bare_error<NodeId>("-1", Route::Text), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(bare_error<NodeId>("1.5", Route::Text), "invalid type: floating point `1.5`, expected u64");
}

TEST(CoreJson, RectanglesAndBoxes) {
  // The object and array forms can be mixed at each level: an array for the origin inside an
  // object, or the reverse.
  const char* rects[] = {R"({"origin": [0, 0], "size": {"width": 4, "height": 3}})", "[[0, 0], [4, 3]]",
                         R"({"size": [4, 3], "origin": {"x": 0, "y": 0}})"};
  for (Route route : all_routes)
    for (const char* t : rects) EXPECT_EQ(*read_as<Rect2i>(t, route), (Rect2i{{0, 0}, {4, 3}})) << t;
  // The missing member belongs to the nested size. The message names only the field, with no path
  // to it.
  EXPECT_EQ(bare_error<Box3i>(R"({"origin": [0, 0, 0], "size": {"width": 1, "height": 1}})", Route::Text),
            "missing field `depth`");
  EXPECT_EQ(bare_error<Box3i>("[[0, 0, 0]]", Route::Text), "invalid length 1, expected struct Box3i with 2 elements");
  EXPECT_EQ(bare_error<Rect2i>("{}", Route::Text), "missing field `origin`");
}

TEST(CoreJson, WriterLayoutReadsBack) {
  const Rect2i rect{{0, 0}, {10, 4}};
  const std::string text = write_pretty(write(rect));
  EXPECT_EQ(text,
            "{\n"
            "  \"origin\": {\n"
            "    \"x\": 0,\n"
            "    \"y\": 0\n"
            "  },\n"
            "  \"size\": {\n"
            "    \"width\": 10,\n"
            "    \"height\": 4\n"
            "  }\n"
            "}");
  EXPECT_EQ(*read_as<Rect2i>(text, Route::Text), rect);
  // Six different numbers, one negative, so that a swapped or dropped field cannot go unnoticed.
  const Box3i box{{1, -2, 3}, {4, 5, 6}};
  EXPECT_EQ(*read_as<Box3i>(write_pretty(write(box)), Route::Text), box);
  // Whole floats keep their ".0" in the compact form too, which marks them as floats in the text.
  EXPECT_EQ(write_compact(write(Vec2f{1.0f, 0.25f})), R"({"x":1.0,"y":0.25})");
}
