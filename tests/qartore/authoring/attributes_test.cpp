/*
 * Checks the text side of attribute editing: turning a value into the text of an edit buffer and
 * parsing such text back. Whole texts are parsed by the kind that is passed in, whereas a
 * component index together with a current value replaces a single number in that value. Lists are
 * edited as one item per line, or item by item through functions that give back a new list or
 * nothing. Parsing yields a value or an error with a message, and the helpers show and refusal
 * turn either outcome into a string the tables can compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qartore/attributes/value.hpp"
#include "qartore/authoring/attributes.hpp"
#include "qartore/core/debug.hpp"

using namespace qartore::authoring;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::core::Box3i;
using qartore::core::Depth;
using qartore::core::NodeId;
using qartore::core::Rect2i;
using qartore::core::Size2i;
using qartore::core::Vec2f;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using qartore::render::Color;
using qartore::render::DepthMode;
using qartore::render::MaterialKind;
using qartore::render::OptionalColor;

namespace {

// The parameter fixes the argument as a 32-bit integer, and that type is what makes the value an
// Int.
AttributeValue int_value(std::int32_t v) { return AttributeValue(v); }

// A text that is wrongly accepted comes out as "accepted ..." with its value, so the failed
// comparison shows what was read instead of touching an error that is not there.
std::string refusal(const EditBufferResult<AttributeValue>& result) {
  return result ? "accepted " + qartore::core::debug(*result) : result.error().message();
}

// Lets one table column hold either outcome; the "refused: " prefix keeps a message apart from a
// value's debug text. Rows may also pass a plain AttributeValue, which converts to a successful
// result.
std::string show(const EditBufferResult<AttributeValue>& result) {
  return result ? qartore::core::debug(*result) : "refused: " + result.error().message();
}

}  // namespace

// Every kind both ways: the text a value is shown as, and that text read back
// as the value's own kind.
TEST(EditBuffers, EveryKindWritesItsTextAndReadsItBack) {
  struct Case {
    AttributeValue value;
    std::string text;
  };
  // Each row has to survive the round trip exactly, so the floats here need no more than three
  // decimals. Strings and node names keep their outer spaces. The node id row holds 2^64 - 1, the
  // largest 64-bit unsigned number, which would be lost on the way through a signed type.
  const Case cases[] = {
      {AttributeValue(true), "true"},
      {AttributeValue(false), "false"},
      {AttributeValue(2.5f), "2.5"},
      {AttributeValue(-7.0f), "-7"},
      {int_value(-42), "-42"},
      {AttributeValue::string("  padded  "), "  padded  "},
      {AttributeValue::list(KindIndex::String, {AttributeValue::string("a"), AttributeValue::string("b")}), "a\nb"},
      {AttributeValue(Vec2i{3, -4}), "3 -4"},
      {AttributeValue(Vec3i{1, 2, 3}), "1 2 3"},
      {AttributeValue(Vec2f{0.5f, -2.0f}), "0.5 -2"},
      {AttributeValue(Vec3f{1.25f, 0.0f, 1000.0f}), "1.25 0 1000"},
      {AttributeValue(Size2i{80, 24}), "80 24"},
      {AttributeValue(Rect2i{{1, 2}, {3, 4}}), "1 2 3 4"},
      {AttributeValue(Box3i{{1, 2, 3}, {4, 5, 6}}), "1 2 3 4 5 6"},
      {AttributeValue(Depth{-3}), "-3"},
      {AttributeValue(Color{255, 0, 10}), "255 0 10"},
      {AttributeValue(OptionalColor{}), "none"},
      {AttributeValue(OptionalColor{Color{1, 2, 3}}), "1 2 3"},
      {AttributeValue(MaterialKind::Brightness), "brightness"},
      {AttributeValue(DepthMode::GreaterOrEqual), "greater_or_equal"},
      {AttributeValue::node_name(" x "), " x "},
      {AttributeValue(NodeId{18446744073709551615ull}), "18446744073709551615"},
      {AttributeValue::asset_id(0), "0"},
      {AttributeValue(NodeTypeId("gui.button")), "gui.button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qartore::core::debug(c.value));
    EXPECT_EQ(edit_buffer_from_value(c.value), c.text);
    // The two empty arguments are the component index and the current value; without an index the
    // whole text is read by its kind.
    const auto read = parse_edit_buffer(c.value.kind(), std::nullopt, std::nullopt, c.text);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, c.value);
  }
}

TEST(EditBuffers, FloatTextsHaveThreeDecimalsWithTiesToEven) {
  // Trailing zeros and a bare point are dropped. 0.0625 lies exactly between 0.062 and 0.063 and
  // goes to the even digit 2, while 0.1875 lies between 0.187 and 0.188 and goes to 8. The sign
  // survives rounding to zero, so -0.0004 gives "-0". Large numbers are written out without an
  // exponent: 1e30 shows the exact digits of the nearest float.
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1"},        {2.5f, "2.5"},      {0.1f, "0.1"},
      {1.23456f, "1.235"}, {1000.0f, "1000"},  {0.0004f, "0"},
      {-0.0004f, "-0"},   {-0.0f, "-0"},      {0.0625f, "0.062"},
      {0.1875f, "0.188"}, {1234.5678f, "1234.568"},
      {1e30f, "1000000015047466219876688855040"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_float(value), text) << value;
  // Read back, a float comes back rounded to three decimals.
  const auto read = parse_edit_buffer(KindIndex::Float, std::nullopt, std::nullopt, format_float(1.23456f));
  EXPECT_EQ(read, AttributeValue(1.235f));
}

// "nan" in any case is refused (a saved document could not keep it); the
// infinities and numbers past the float range are kept as infinities.
TEST(EditBuffers, FloatFieldsRefuseNanAndKeepInfinities) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    AttributeKind kind;
    const char* text;
    std::string expected;
  };
  // 1e40 lies beyond the largest float, about 3.4e38, and becomes infinity, while 1e-60 is too
  // small and becomes zero. The point needs a digit on at least one side, so "+.5" and "3." read
  // but "." does not, and an exponent needs digits after the e. A lone float is not trimmed, hence
  // the refusal of " 1". In a vector one bad field refuses the whole text.
  const Case cases[] = {
      {KindIndex::Float, "nan", "refused: float must be a number"},
      {KindIndex::Float, "NaN", "refused: float must be a number"},
      {KindIndex::Float, "-nan", "refused: float must be a number"},
      {KindIndex::Vec2f, "1 NAN", "refused: vec2f values must be numbers"},
      {KindIndex::Vec3f, "nan(1) 0 0", "refused: vec3f values must be numbers"},
      {KindIndex::Float, "inf", qartore::core::debug(AttributeValue(inf))},
      {KindIndex::Float, "-Infinity", qartore::core::debug(AttributeValue(-inf))},
      {KindIndex::Float, "1e40", qartore::core::debug(AttributeValue(inf))},
      {KindIndex::Float, "-1e999999", qartore::core::debug(AttributeValue(-inf))},
      {KindIndex::Float, "1e-60", qartore::core::debug(AttributeValue(0.0f))},
      {KindIndex::Float, "+.5", qartore::core::debug(AttributeValue(0.5f))},
      {KindIndex::Float, "3.", qartore::core::debug(AttributeValue(3.0f))},
      {KindIndex::Float, "2E+2", qartore::core::debug(AttributeValue(200.0f))},
      {KindIndex::Float, "1e", "refused: float must be a number"},
      {KindIndex::Float, ".", "refused: float must be a number"},
      {KindIndex::Float, "0x10", "refused: float must be a number"},
      {KindIndex::Float, "+-1", "refused: float must be a number"},
      {KindIndex::Float, " 1", "refused: float must be a number"},
      {KindIndex::Float, "", "refused: float must be a number"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(parse_edit_buffer(c.kind, std::nullopt, std::nullopt, c.text)), c.expected) << c.text;
  }
}

// Every refusal message of the whole-value texts.
TEST(EditBuffers, RefusedTextsGiveTheirMessages) {
  struct Case {
    AttributeKind kind;
    const char* text;
    const char* message;
  };
  // Fields are counted before they are read. Since only white space separates them, "1,2" is one
  // field and fails on the count, while "1 x" has two and fails on the value. The long numbers are
  // one above the largest signed 32-bit and unsigned 64-bit values. Color channels such as 256 and
  // -1 are whole numbers, so it is the range message that appears. An empty optional color does
  // not mean none: it falls through to the color rule, which finds no fields.
  const Case cases[] = {
      {KindIndex::Bool, "True", "bool must be true or false"},
      {KindIndex::Bool, " true", "bool must be true or false"},
      {KindIndex::Int, " 7", "int must be a whole number"},
      {KindIndex::Int, "7 ", "int must be a whole number"},
      {KindIndex::Int, "-", "int must be a whole number"},
      {KindIndex::Int, "+", "int must be a whole number"},
      {KindIndex::Int, "2147483648", "int must be a whole number"},
      {KindIndex::Int, "+-1", "int must be a whole number"},
      {KindIndex::Depth, "1.5", "depth must be a whole number"},
      {KindIndex::Vec2i, "1,2", "vec2 needs 2 whole numbers"},
      {KindIndex::Vec2i, "1 2 3", "vec2 needs 2 whole numbers"},
      {KindIndex::Vec2i, "1 x", "vec2 values must be whole numbers"},
      {KindIndex::Vec3i, "1 2", "vec3 needs 3 whole numbers"},
      {KindIndex::Size2i, "1", "size needs 2 whole numbers"},
      {KindIndex::Rect2i, "1 2 3 4.0", "rect values must be whole numbers"},
      {KindIndex::Box3i, "1 2 3 4 5", "box needs 6 whole numbers"},
      {KindIndex::Vec2f, "1", "vec2f needs 2 numbers"},
      {KindIndex::Vec3f, "1 2 x", "vec3f values must be numbers"},
      {KindIndex::Color, "256 0 0", "color values must be between 0 and 255"},
      {KindIndex::Color, "0 -1 0", "color values must be between 0 and 255"},
      {KindIndex::Color, "1 2", "color needs 3 whole numbers"},
      {KindIndex::OptionalColor, "", "color needs 3 whole numbers"},
      {KindIndex::Material, "shiny",
       "material must be normal, desaturate, brightness, invert or distort"},
      {KindIndex::DepthMode, "", "depth mode must be always, less_or_equal, equal or greater_or_equal"},
      {KindIndex::NodeId, "-1", "node id must be a positive integer"},
      {KindIndex::NodeId, "18446744073709551616", "node id must be a positive integer"},
      {KindIndex::AssetId, "x", "asset id must be a positive integer"},
      {AttributeKind::list_of(KindIndex::Int), "1", "list editing is not supported for Int"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(parse_edit_buffer(c.kind, std::nullopt, std::nullopt, c.text)), c.message) << c.text;
  }
}

TEST(EditBuffers, LenientTextsThatRead) {
  struct Case {
    AttributeKind kind;
    const char* text;
    AttributeValue value;
  };
  const Case cases[] = {
      {KindIndex::Int, "+7", int_value(7)},
      {KindIndex::Int, "2147483647", int_value(2147483647)},
      {KindIndex::Int, "-2147483648", int_value(-2147483647 - 1)},
      {KindIndex::Vec2i, " \t1   2\n", AttributeValue(Vec2i{1, 2})},
      {KindIndex::Vec2i, "1\u30002", AttributeValue(Vec2i{1, 2})},
      {KindIndex::OptionalColor, "  NONE ", AttributeValue(OptionalColor{})},
      {KindIndex::Material, " TV ", AttributeValue(MaterialKind::Distort)},
      {KindIndex::DepthMode, "le", AttributeValue(DepthMode::LessOrEqual)},
      {KindIndex::NodeId, "0", AttributeValue(NodeId{0})},
      {KindIndex::NodeId, "+12", AttributeValue(NodeId{12})},
      {KindIndex::NodeTypeId, "", AttributeValue(NodeTypeId(""))},
      {KindIndex::String, "", AttributeValue::string("")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_edit_buffer(c.kind, std::nullopt, std::nullopt, c.text), c.value) << c.text;
  }
}

TEST(EditBuffers, Components) {
  const AttributeValue box(Box3i{{1, 2, 3}, {4, 5, 6}});
  // The index counts through the numbers in the order they are written, from zero, so 5 is the
  // last of the box's six.
  EXPECT_EQ(edit_buffer_from_value(box, 5), "6");
  // An index past the end gives the whole text instead of failing. The same happens below for
  // Vec2f, whose floats are not offered as components even at index 0.
  EXPECT_EQ(edit_buffer_from_value(box, 6), "1 2 3 4 5 6");
  EXPECT_EQ(edit_buffer_from_value(AttributeValue(Vec2i{-3, 4}), 0), "-3");
  EXPECT_EQ(edit_buffer_from_value(AttributeValue(Vec2f{0.5f, 1.0f}), 0), "0.5 1");

  using Labels = std::vector<std::pair<std::string_view, std::int32_t>>;
  // A label's place in this list is its component index, so the same letter can stand at different
  // indexes: "h" is 4 in a box, 3 in a rectangle and 1 in a size.
  EXPECT_EQ(component_labels_and_values(box),
            (Labels{{"x", 1}, {"y", 2}, {"z", 3}, {"w", 4}, {"h", 5}, {"d", 6}}));
  EXPECT_EQ(component_labels_and_values(AttributeValue(Rect2i{{1, 2}, {3, 4}})),
            (Labels{{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}));
  EXPECT_EQ(component_labels_and_values(AttributeValue(Size2i{7, 8})), (Labels{{"w", 7}, {"h", 8}}));
  EXPECT_EQ(component_labels_and_values(AttributeValue(Vec3i{1, 2, 3})), (Labels{{"x", 1}, {"y", 2}, {"z", 3}}));
  // No labels at all, rather than an empty list, means that the kind has no components to edit.
  EXPECT_EQ(component_labels_and_values(AttributeValue(Color{})), std::nullopt);

  const std::optional<AttributeValue> current = AttributeValue(Vec2i{3, 4});
  struct Case {
    std::optional<AttributeValue> current;
    std::size_t component;
    const char* text;
    std::string expected;
  };
  // The text is parsed first and the current value is looked at afterwards, so with no current
  // value "x" gets the number message and "9" the missing-value one. Only then does the index
  // matter. A good edit replaces one number and keeps the rest: {3, 4} with component 1 and "9"
  // becomes {3, 9}.
  const Case cases[] = {
      {current, 1, "9", show(AttributeValue(Vec2i{3, 9}))},
      {current, 0, "+9", show(AttributeValue(Vec2i{9, 4}))},
      {current, 2, "9", "refused: selected component is not editable"},
      {std::nullopt, 0, "9", "refused: missing current value"},
      {std::nullopt, 0, "x", "refused: component must be a whole number"},
      {current, 0, " 9", "refused: component must be a whole number"},
      {AttributeValue(Vec2f{1, 2}), 0, "9", "refused: selected component is not editable"},
      {AttributeValue(Box3i{}), 5, "-1", show(AttributeValue(Box3i{{0, 0, 0}, {0, 0, -1}}))},
  };
  for (const Case& c : cases) {
    // The kind argument is not consulted on the component path.
    EXPECT_EQ(show(parse_edit_buffer(KindIndex::Bool, c.component, c.current, c.text)), c.expected) << c.text;
  }
}

TEST(ListEditing, WholeListTexts) {
  const AttributeKind strings = KindIndex::String;
  // Each line is trimmed and lines left empty are dropped, so this text gives "a" and "b". Strings
  // in a list therefore lose outer spaces and empty items on the way through text, unlike a lone
  // String, which keeps them.
  EXPECT_EQ(parse_list_edit_buffer(strings, "\n  a \n\n\tb\n  \n"),
            AttributeValue::list(strings, {AttributeValue::string("a"), AttributeValue::string("b")}));
  // Nothing but blank lines is a valid empty list that still has its item kind.
  EXPECT_EQ(parse_list_edit_buffer(strings, " \n \n"), AttributeValue::list(strings));
  EXPECT_EQ(parse_list_edit_buffer(KindIndex::Vec2i, "1 2\n3 4"),
            AttributeValue::list(KindIndex::Vec2i, {AttributeValue(Vec2i{1, 2}), AttributeValue(Vec2i{3, 4})}));
  // The carriage return of a Windows line end must not stick to the last number.
  EXPECT_EQ(parse_list_edit_buffer(KindIndex::Color, "1 2 3\r\n"),
            AttributeValue::list(KindIndex::Color, {AttributeValue(Color{1, 2, 3})}));

  // A single bad line refuses the whole list: the first two Vec2i lines are fine, but "5" has one
  // field. For unsupported lists the message names the item kind, so a list of lists of Int
  // reports List(Int).
  const std::pair<AttributeKind, const char*> refused[] = {
      {KindIndex::Vec2i, "1 2\n3 4\n5"},
      {KindIndex::Color, "300 0 0"},
      {KindIndex::Int, "1"},
      {AttributeKind::list_of(KindIndex::Int), "1"},
  };
  // Entry i is the message for refused[i], so a new row needs an entry at the same place in both
  // arrays.
  const char* messages[] = {"vec2 needs 2 whole numbers", "color values must be between 0 and 255",
                            "list editing is not supported for Int", "list editing is not supported for List(Int)"};
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(refusal(parse_list_edit_buffer(refused[i].first, refused[i].second)), messages[i]);
  }

  // An item that is not a string is skipped without leaving an empty line: the 3 has no trace in
  // "a\nb".
  EXPECT_EQ(edit_buffer_from_list(strings, std::vector{AttributeValue::string("a"), int_value(3),
                                                       AttributeValue::string("b")}),
            "a\nb");
  // Writing has no way to report an error, so a list of an unsupported kind comes out as empty
  // text, just like an empty list.
  EXPECT_EQ(edit_buffer_from_list(KindIndex::Float, std::vector{AttributeValue(1.0f)}), "");
  EXPECT_EQ(edit_buffer_from_list(strings, {}), "");
  EXPECT_EQ(edit_buffer_from_value(AttributeValue::list(KindIndex::Color, {AttributeValue(Color{255, 0, 1})})),
            "255 0 1");
}

TEST(ListEditing, ItemOperations) {
  const auto letters = [](std::vector<const char*> texts) {
    std::vector<AttributeValue> items;
    for (const char* t : texts) items.push_back(AttributeValue::string(t));
    return AttributeValue::list(KindIndex::String, std::move(items));
  };
  // The index must be below the size: with one item, index 1 gives nothing and does not append.
  EXPECT_EQ(set_list_item(letters({"a"}), 1, AttributeValue::string("z")), std::nullopt);
  // The new item is not checked against the list's kind, so an int goes into a String list; a
  // caller that cares has to check with matches_kind.
  EXPECT_EQ(set_list_item(letters({"a"}), 0, int_value(5)),
            AttributeValue::list(KindIndex::String, {int_value(5)}));
  // A value that is not a list gives nothing, as does the push on an int at the end of this test.
  EXPECT_EQ(set_list_item(int_value(1), 0, int_value(5)), std::nullopt);
  EXPECT_EQ(remove_list_item(letters({"a", "b", "c"}), 1), letters({"a", "c"}));
  EXPECT_EQ(remove_list_item(letters({"a"}), 1), std::nullopt);
  // The new item is the default of the list's item kind, which is white for Color, not black.
  EXPECT_EQ(push_default_list_item(AttributeValue::list(KindIndex::Color)),
            AttributeValue::list(KindIndex::Color, {AttributeValue(Color{255, 255, 255})}));
  EXPECT_EQ(push_default_list_item(AttributeValue::list(KindIndex::NodeTypeId)),
            AttributeValue::list(KindIndex::NodeTypeId, {AttributeValue(NodeTypeId("scene.node"))}));
  EXPECT_EQ(push_default_list_item(int_value(1)), std::nullopt);
}

TEST(ListEditing, DefaultValues) {
  // A list defaults to an empty list that keeps its item kind. Color starts as white, while
  // OptionalColor starts with no color at all.
  const std::pair<AttributeKind, AttributeValue> cases[] = {
      {KindIndex::Bool, AttributeValue(false)},
      {KindIndex::Float, AttributeValue(0.0f)},
      {KindIndex::Int, int_value(0)},
      {KindIndex::String, AttributeValue::string("")},
      {AttributeKind::list_of(KindIndex::Vec2i), AttributeValue::list(KindIndex::Vec2i)},
      {KindIndex::Vec3f, AttributeValue(Vec3f{})},
      {KindIndex::Box3i, AttributeValue(Box3i{})},
      {KindIndex::Depth, AttributeValue(Depth{0})},
      {KindIndex::Color, AttributeValue(Color{255, 255, 255})},
      {KindIndex::OptionalColor, AttributeValue(OptionalColor{})},
      {KindIndex::Material, AttributeValue(MaterialKind::Normal)},
      {KindIndex::DepthMode, AttributeValue(DepthMode::Always)},
      {KindIndex::NodeName, AttributeValue::node_name("")},
      {KindIndex::NodeId, AttributeValue(NodeId{0})},
      {KindIndex::AssetId, AttributeValue::asset_id(0)},
      {KindIndex::NodeTypeId, AttributeValue(NodeTypeId("scene.node"))},
  };
  for (const auto& [kind, value] : cases) {
    EXPECT_EQ(default_value_for(kind), value) << qartore::core::debug(kind);
    // Equality alone would also pass if the table and the function agreed on a value of the wrong
    // kind; this check ties the default to the kind it was asked for.
    EXPECT_TRUE(default_value_for(kind).matches_kind(kind)) << qartore::core::debug(kind);
  }
}

TEST(EditBuffers, SmallHelpers) {
  EXPECT_EQ(format_color(Color{255, 0, 10}), "255 0 10");
  EXPECT_EQ(parse_color("0 128 255"), (Color{0, 128, 255}));
  EXPECT_EQ(color_channel(255), std::uint8_t{255});
  // The range is checked before the number is narrowed to 8 bits; a plain conversion would turn
  // 256 into 0.
  EXPECT_EQ(color_channel(256).error().message(), "color values must be between 0 and 255");
  // The last argument is used only for messages, where it becomes the subject, as in "pair needs 2
  // whole numbers".
  EXPECT_EQ(parse_i32_fields("  -1 +2 ", 2, "pair"), (std::vector<std::int32_t>{-1, 2}));
  EXPECT_EQ(parse_i32_fields("1", 2, "pair").error().message(), "pair needs 2 whole numbers");
  EXPECT_EQ(parse_f32_fields("1.5 -inf", 2, "pair"),
            (std::vector<float>{1.5f, -std::numeric_limits<float>::infinity()}));
  // Two choices are joined by "or" with no comma between them.
  const std::string_view two[] = {"yes", "no"};
  EXPECT_EQ(choice_error("answer", two).message(), "answer must be yes or no");
}
