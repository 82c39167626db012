/*
 * Checks that ids sort, compare, hash, print and go to and from JSON by their text alone. Ids are
 * built from literal texts and compared with that text through as_str, display, the debug form or
 * the JSON writer. Texts of 24 and 25 bytes stand on either side of the limit for inline storage,
 * so both ways of holding a text meet the same checks. The tests share no state and need no order
 * among themselves.
 */
#include "qartore/attributes/ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"

namespace qartore::attributes {
namespace {

TEST(Ids, OrderIsByteOrderWithPrefixesFirst) {
  // The texts that go on after "animator.target" part at their 16th byte: '.' is 0x2e, '_' is 0x5f
  // and 'x' is 0x78. Bytes must compare as unsigned, since 0xc3 as a signed char is negative and
  // would sort before the letters.
  std::vector<std::string_view> sorted_texts = {
      "",
      "Node.name",  // upper case before lower case
      "animator.target",
      "animator.target.from",
      "animator.target.previous",  // exactly 24 bytes
      "animator.target_",
      "animator.targetx",
      "layout.scrollbars_visible",  // 25 bytes, kept on the heap
      "node.name",
      "\xc3\xa9t\xc3\xa9",  // bytes above 0x7f sort last
  };
  std::vector<AttributeId> ids;
  // Filled from last to first, so a sort that moved nothing would fail.
  for (auto it = sorted_texts.rbegin(); it != sorted_texts.rend(); ++it) ids.emplace_back(*it);
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i].as_str(), sorted_texts[i]);

  EXPECT_NE(AttributeId("node.Name"), AttributeId("node.name"));
  EXPECT_EQ(AttributeId(std::string("layout.scrollbars_visible")), AttributeId("layout.scrollbars_visible"));
  EXPECT_EQ(AttributeId(std::string("node.name")), AttributeId(std::string_view("node.name")));
}

TEST(Ids, ShortAndLongIdsBehaveAlike) {
  for (std::string_view text : {"animator.target.previous", "layout.scrollbars_visible"}) {
    const AttributeId id(text);
    const AttributeId copy = id;
    EXPECT_EQ(copy, id);
    EXPECT_EQ(copy.as_str(), text);
    EXPECT_EQ(display(id), text);
    EXPECT_EQ(core::debug(id), "AttributeId(\"" + std::string(text) + "\")");
    EXPECT_EQ(json::write_compact(write_id(id)), "\"" + std::string(text) + "\"");
  }
  EXPECT_TRUE(AttributeId("animator.target.previous").text().is_inline());
  EXPECT_FALSE(AttributeId("layout.scrollbars_visible").text().is_inline());
}

TEST(Ids, DebugFormEscapesDisplayDoesNot) {
  // The text is five characters, a"b\c once the C++ escapes are resolved; only the debug form adds
  // backslashes.
  const AttributeId id("a\"b\\c");
  EXPECT_EQ(core::debug(id), R"(AttributeId("a\"b\\c"))");
  EXPECT_EQ(display(id), "a\"b\\c");
  EXPECT_EQ(id.as_str(), "a\"b\\c");
  EXPECT_EQ(core::debug(NodeTypeId("scene.page")), R"(NodeTypeId("scene.page"))");
  EXPECT_EQ(core::debug(AttributeId("node.name")), R"(AttributeId("node.name"))");
}

TEST(Ids, HashAndHeterogeneousLookup) {
  std::unordered_set<NodeTypeId> types{NodeTypeId("gui.button"), NodeTypeId("gui.button"), NodeTypeId("gui.label")};
  EXPECT_EQ(types.size(), 2u);
  // std::less<> lets find take a string_view without building an id first.
  std::map<AttributeId, int, std::less<>> map{{AttributeId("b"), 2}, {AttributeId("a"), 1}};
  EXPECT_EQ(map.find(std::string_view("b"))->second, 2);
  EXPECT_EQ(map.begin()->first.as_str(), "a");
  static_assert(!std::is_convertible_v<AttributeId, NodeTypeId>);
  static_assert(!std::is_convertible_v<const char*, AttributeId>);
}

TEST(Ids, NodeTypeIdReadsOnlyFromStrings) {
  for (auto route : {json::Route::Text, json::Route::Value, json::Route::Buffered}) {
    auto doc = json::parse(R"(["gui.\u0062utton\n", 5, {}, null])");
    ASSERT_TRUE(doc);
    const json::Node node(*doc, route);
    EXPECT_EQ(read_node_type_id(node.child(doc->items()[0])).value(), NodeTypeId("gui.button\n"));
    EXPECT_EQ(read_node_type_id(node.child(doc->items()[1])).error().text,
              "invalid type: integer `5`, expected a string");
    EXPECT_EQ(read_node_type_id(node.child(doc->items()[2])).error().text, "invalid type: map, expected a string");
    EXPECT_EQ(read_node_type_id(node.child(doc->items()[3])).error().text, "invalid type: null, expected a string");
  }
  EXPECT_EQ(json::write_compact(write_id(NodeTypeId("a\"b"))), R"("a\"b")");
}

}  // namespace
}  // namespace qartore::attributes
