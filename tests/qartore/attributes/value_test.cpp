/*
 * Pins how attribute kinds, values and errors behave, and how kinds are read from and written to
 * JSON. A kind is compared through all its list layers. A value carries its kind with it, so equal
 * contents under different kinds are still different values. Debug text is used as the expected
 * form for values and messages, which makes these tests sensitive to its exact wording. The JSON
 * tests pass text to read_attribute_kind and compare either the resulting kind or the exact error
 * text.
 */
#include "qartore/attributes/value.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support.hpp"
#include "qartore/attributes/error.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"

namespace qartore::attributes {
namespace {

// Typed as AttributeKind rather than KindIndex, so the conversion happens once here and
// comparisons such as list_of(Int) against Int have kinds on both sides.
const AttributeKind Int = KindIndex::Int;
const AttributeKind Float = KindIndex::Float;
AttributeKind list_of(AttributeKind k) { return AttributeKind::list_of(k); }

TEST(AttributeKind, IndexEqualityAndDebugForm) {
  EXPECT_EQ(list_of(list_of(Int)), list_of(list_of(Int)));
  EXPECT_NE(list_of(list_of(Int)), list_of(Int));
  EXPECT_NE(list_of(Int), list_of(Float));
  EXPECT_NE(list_of(Int), Int);
  // index() reports the outermost layer alone, which is List whatever the items are, while item()
  // takes off one layer: List(List(Int)) gives List(Int).
  EXPECT_EQ(list_of(Int).index(), KindIndex::List);
  EXPECT_EQ(list_of(list_of(Int)).item(), list_of(Int));
  EXPECT_EQ(core::debug(AttributeKind(KindIndex::NodeTypeId)), "NodeTypeId");
  EXPECT_EQ(core::debug(list_of(KindIndex::Color)), "List(Color)");
  EXPECT_EQ(core::debug(list_of(list_of(KindIndex::OptionalColor))), "List(List(OptionalColor))");
  // A kind that is added or removed has to change this count along with its text.
  EXPECT_EQ(kind_texts.size(), 21u);
  EXPECT_EQ(kind_text(KindIndex::DepthMode), "depth_mode");
  EXPECT_EQ(kind_text(KindIndex::NodeTypeId), "node_type_id");
}

TEST(AttributeValue, KindAndMatchesKind) {
  // The kind comes from the declared item kind and not from the items, so even an empty list of
  // Int is refused as a list of Float.
  const auto empty_ints = AttributeValue::list(Int);
  EXPECT_EQ(empty_ints.kind(), list_of(Int));
  EXPECT_TRUE(empty_ints.matches_kind(list_of(Int)));
  EXPECT_FALSE(empty_ints.matches_kind(list_of(Float)));

  // Building a list does not check its items: the float is stored and kind() still says List(Int).
  // matches_kind also looks at the items, so this value matches neither List(Int), because of the
  // item, nor List(Float), because of the declared kind.
  const auto float_in_ints = AttributeValue::list(Int, {AttributeValue(1.5f)});
  EXPECT_EQ(float_in_ints.kind(), list_of(Int));
  EXPECT_FALSE(float_in_ints.matches_kind(list_of(Int)));
  EXPECT_FALSE(float_in_ints.matches_kind(list_of(Float)));

  // The check goes down through the layers. The inner list is empty, but it declares Float where
  // Int is needed, and that is enough to fail.
  const auto inner_floats = AttributeValue::list(list_of(Int), {AttributeValue::list(Float)});
  EXPECT_FALSE(inner_floats.matches_kind(list_of(list_of(Int))));
  const auto nested = AttributeValue::list(
      list_of(Int), {AttributeValue::list(Int, {AttributeValue(1), AttributeValue(2)}), AttributeValue::list(Int)});
  EXPECT_TRUE(nested.matches_kind(list_of(list_of(Int))));
  EXPECT_FALSE(nested.matches_kind(list_of(Int)));

  // Matching goes by kind and not by payload: a Depth of 3 is no Int, and an Int is not widened to
  // Float.
  EXPECT_FALSE(AttributeValue(core::Depth{3}).matches_kind(Int));
  EXPECT_FALSE(AttributeValue(3).matches_kind(Float));
  EXPECT_FALSE(AttributeValue(3).matches_kind(list_of(Int)));
  EXPECT_TRUE(AttributeValue::node_name("n").matches_kind(KindIndex::NodeName));
  EXPECT_FALSE(AttributeValue::node_name("n").matches_kind(KindIndex::String));
  EXPECT_TRUE(AttributeValue(render::OptionalColor{}).matches_kind(KindIndex::OptionalColor));
}

TEST(AttributeValue, Equality) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    AttributeValue a, b;
    bool equal;
  };
  // Floats compare by the usual floating-point rules, inside vectors and lists too: NaN differs
  // from itself and -0.0 equals 0.0. The declared item kind of a list also counts, so lists of Int
  // and of Float that both hold the integer 1 are different.
  const Case cases[] = {
      {AttributeValue(nan), AttributeValue(nan), false},
      {AttributeValue(core::Vec2f{nan, 0}), AttributeValue(core::Vec2f{nan, 0}), false},
      {AttributeValue(-0.0f), AttributeValue(0.0f), true},
      {AttributeValue(core::Vec3f{-0.0f, 1, 2}), AttributeValue(core::Vec3f{0.0f, 1, 2}), true},
      {AttributeValue(3), AttributeValue(core::Depth{3}), false},
      {AttributeValue(1.0f), AttributeValue(1), false},
      {AttributeValue::node_name("a"), AttributeValue::string("a"), false},
      {AttributeValue::asset_id(7), AttributeValue(core::NodeId{7}), false},
      {AttributeValue(NodeTypeId("a")), AttributeValue::string("a"), false},
      {AttributeValue(render::OptionalColor{}), AttributeValue(render::OptionalColor{}), true},
      {AttributeValue(render::OptionalColor{}), AttributeValue(render::OptionalColor{render::Color{}}), false},
      {AttributeValue(render::OptionalColor{render::Color{1, 2, 3}}), AttributeValue(render::Color{1, 2, 3}), false},
      {AttributeValue::list(Int, {AttributeValue(1)}), AttributeValue::list(Float, {AttributeValue(1)}), false},
      {AttributeValue::list(Int), AttributeValue::list(Int), true},
      {AttributeValue::list(Int, {AttributeValue(1)}), AttributeValue::list(Int, {AttributeValue(1)}), true},
      {AttributeValue::list(Int, {AttributeValue(1)}),
       AttributeValue::list(Int, {AttributeValue(1), AttributeValue(1)}), false},
      {AttributeValue::list(Float, {AttributeValue(nan)}), AttributeValue::list(Float, {AttributeValue(nan)}), false},
      {AttributeValue(core::Rect2i{{0, 0}, {1, 2}}), AttributeValue(core::Rect2i{{0, 0}, {1, 3}}), false},
  };
  // The rows have no names, so the debug text of both sides identifies the one that failed.
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << core::debug(c.a) << " vs " << core::debug(c.b);
}

TEST(AttributeValue, CopiesAreDeep) {
  auto original = AttributeValue::list(list_of(KindIndex::String),
                                       {AttributeValue::list(KindIndex::String, {AttributeValue::string("x")})});
  auto copy = original;
  // Writes through both list levels of the copy. If either level shared its storage, the original
  // would show "y" below.
  copy.get_if<AttributeList>()->items[0].get_if<AttributeList>()->items[0] = AttributeValue::string("y");
  EXPECT_EQ(core::debug(original),
            R"(List { kind: List(String), items: [List { kind: String, items: [String("x")] }] })");
  EXPECT_NE(copy, original);
}

TEST(AttributeValue, DebugForms) {
  EXPECT_EQ(core::debug(AttributeValue(1.0f)), "Float(1.0)");
  EXPECT_EQ(core::debug(AttributeValue(render::OptionalColor{})), "OptionalColor(None)");
  EXPECT_EQ(core::debug(AttributeValue(render::MaterialKind::Invert)), "Material(Invert)");
  // The name appears twice because the outer one is the kind and the inner one belongs to the
  // debug form of the NodeTypeId itself.
  EXPECT_EQ(core::debug(AttributeValue(NodeTypeId("gui.button"))), R"(NodeTypeId(NodeTypeId("gui.button")))");
  EXPECT_EQ(core::debug(AttributeValue::asset_id(9)), "AssetId(9)");
}

TEST(AttributeError, MessagesShowEscapedIds) {
  // The quote inside the id has to come out as \" in each message; the raw string literals below
  // hold that backslash as it is.
  const AttributeId quoted("a\"b");
  EXPECT_EQ(AttributeError::unknown_attribute(quoted).message(), R"(unknown attribute: AttributeId("a\"b"))");
  EXPECT_EQ(AttributeError::read_only(quoted).message(), R"(attribute is read-only: AttributeId("a\"b"))");
  EXPECT_EQ(AttributeError::wrong_kind(AttributeId("layout.grow"), Int, Float).message(),
            R"(attribute AttributeId("layout.grow") expects Int, received Float)");
  EXPECT_EQ(AttributeError::wrong_kind(quoted, list_of(KindIndex::Color), KindIndex::Color).message(),
            R"(attribute AttributeId("a\"b") expects List(Color), received Color)");
  EXPECT_EQ(core::debug(AttributeError::wrong_kind(AttributeId("x"), Int, Float)),
            R"(WrongKind { id: AttributeId("x"), expected: Int, actual: Float })");
}

TEST(AttributeKindJson, ReadsBothShapesAndWritesBack) {
  struct Case {
    const char* text;
    AttributeKind kind;
  };
  // A plain kind may be a bare string or an object with one key and a null value. A list has to be
  // an object whose value is again a kind in either shape, as the optional_color row shows.
  const Case cases[] = {
      {R"("bool")", KindIndex::Bool},
      {R"({"bool": null})", KindIndex::Bool},
      {R"("node_type_id")", KindIndex::NodeTypeId},
      {R"({"list": "int"})", list_of(Int)},
      {R"({"list": {"list": "color"}})", list_of(list_of(KindIndex::Color))},
      {R"({"list": {"optional_color": null}})", list_of(KindIndex::OptionalColor)},
  };
  // Each text goes through all three routes, because the result must not depend on how the JSON
  // reaches the reader.
  for (auto route : {json::Route::Text, json::Route::Value, json::Route::Buffered}) {
    for (const auto& c : cases) {
      auto got = json::read_text<AttributeKind>(c.text, read_attribute_kind, route);
      ASSERT_TRUE(got) << c.text << ": " << got.error().message();
      EXPECT_EQ(*got, c.kind) << c.text;
    }
  }
  // Writing picks the short string shape for the innermost kind, "int" and not {"int": null}, and
  // the result must read back as the same kind.
  const auto nested = list_of(list_of(Int));
  const std::string written = json::write_pretty(write_attribute_kind(nested));
  EXPECT_EQ(written, "{\n  \"list\": {\n    \"list\": \"int\"\n  }\n}");
  EXPECT_EQ(json::read_text<AttributeKind>(written, read_attribute_kind, json::Route::Text).value(), nested);
}

TEST(AttributeKindJson, RefusesOtherShapes) {
  const std::string all(expected_kinds);
  struct Case {
    const char* text;
    std::string message;
  };
  // Names are case-sensitive. The value under "list" is read as a kind of its own, so a null or a
  // bare "list" there gives the same message as it would at the top level. An object with no key
  // and one with two keys share one message.
  const Case cases[] = {
      {R"("Bool")", "unknown variant `Bool`, expected " + all},
      {R"({"Int": null})", "unknown variant `Int`, expected " + all},
      {R"({"bool": 1})", "invalid type: integer `1`, expected unit variant"},
      {R"("list")", "invalid type: unit variant, expected newtype variant"},
      {R"({"list": null})", "invalid type: null, expected enum AttributeKind"},
      {R"({"list": "list"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"list": "int", "bool": null})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected enum AttributeKind"},
      {"[\"int\"]", "invalid type: sequence, expected enum AttributeKind"},
      {"null", "invalid type: null, expected enum AttributeKind"},
  };
  for (const auto& c : cases) {
    auto got = json::read_text<AttributeKind>(c.text, read_attribute_kind, json::Route::Text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().text, c.message) << c.text;
  }
}

}  // namespace
}  // namespace qartore::attributes
