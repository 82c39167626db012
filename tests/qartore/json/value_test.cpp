// The value tree on its own: texts on both sides of the inline size, deep
// trees copied, compared and dropped without recursion, and a value replaced
// by one of its own parts.
#include <gtest/gtest.h>

#include <string>

#include "qartore/json/reader.hpp"
#include "qartore/json/value.hpp"
#include "qartore/json/write.hpp"

using namespace qartore::json;

TEST(JsonValue, TextsOfEveryLengthKeepTheirBytes) {
  // 15, 16 and 17 surround the sixteen-byte boundary. The text is both copied and moved over an
  // existing value, so each way of storing it is handed on.
  for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 100u}) {
    std::string text(length, 'a');
    if (length > 0) text[length - 1] = '\0';  // texts may hold NUL
    const Value v = Value::string(text);
    EXPECT_EQ(v.as_string(), text) << length;
    const Value copy = v;
    EXPECT_EQ(copy.as_string(), text) << length;
    Value moved = Value::string("x");
    moved = Value(copy);
    EXPECT_EQ(moved, v) << length;
  }
  // Accessors used on the wrong kind return something empty and do not fail.
  EXPECT_EQ(Value::integer(3).as_string(), "");
  EXPECT_TRUE(Value::boolean(true).items().empty());
  EXPECT_TRUE(Value::string("a").members().empty());
}

TEST(JsonValue, DeepTreesAreCopiedComparedAndDroppedWithoutRecursion) {
  constexpr std::size_t depth = 300'000;
  Value root = Value::object();
  Value* bottom = &root;
  // insert and push return a reference to the stored value, so bottom moves down with it. Each
  // step adds two levels, an object's array and the object inside, hence twice the depth plus the
  // root.
  for (std::size_t i = 0; i < depth; ++i) bottom = &bottom->insert("a", Value::array()).push(Value::object());
  bottom->insert("end", Value::string("the bottom, more than sixteen bytes"));
  EXPECT_EQ(nesting_depth(root), 2 * depth + 1);
  Value copy = root;
  EXPECT_EQ(copy, root);
  *bottom->find("end") = Value::integer(1);
  // Only the innermost member differs, so the comparison has to reach the bottom.
  EXPECT_NE(copy, root);
  const std::string_view level = R"({"a":[]})";
  const std::string_view end = R"({"end":"the bottom, more than sixteen bytes"})";
  EXPECT_EQ(write_compact(copy).size(), depth * level.size() + end.size());
}

TEST(JsonValue, AValueCanTakeOverOneOfItsOwnParts) {
  Value v = *parse(R"({"keep": [1, {"deep": "a text longer than sixteen bytes"}], "drop": 2})");
  // The new value lives inside the old one, so it must be taken out before the old tree is
  // released.
  v = std::move(v.members().front().value);
  EXPECT_EQ(write_compact(v), R"([1,{"deep":"a text longer than sixteen bytes"}])");
  v = Value(v.items()[1]);
  EXPECT_EQ(write_compact(v), R"({"deep":"a text longer than sixteen bytes"})");
}
