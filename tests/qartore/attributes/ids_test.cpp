#include "qartore/attributes/ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"

namespace qartore::attributes {
namespace {

TEST(Ids, OrderIsByteOrderWithPrefixesFirst) {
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
  for (auto it = sorted_texts.rbegin(); it != sorted_texts.rend(); ++it) ids.emplace_back(*it);
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i].as_str(), sorted_texts[i]);

  EXPECT_NE(AttributeId("node.Name"), AttributeId("node.name"));
  EXPECT_EQ(AttributeId(std::string("layout.scrollbars_visible")), AttributeId("layout.scrollbars_visible"));
  EXPECT_EQ(AttributeId(std::string("node.name")), AttributeId(std::string_view("node.name")));
}

// Ids are compared a word at a time; the result must be the byte order of the
// texts for every pair, chiefly those that agree up to a word boundary, hold
// zero or high bytes, or straddle the inline and heap sizes.
TEST(Ids, OrderAgreesWithTextOrderForRandomPairs) {
  std::mt19937 random(20261213);
  const std::string alphabet("\0\x01.ab\x7f\x80\xff", 8);
  const auto text_of = [&](std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string a = text_of(random() % 34);
    std::string b = a.substr(0, random() % (a.size() + 1));  // a shared prefix, often cut at 8 or 16 bytes
    if (random() % 4 != 0) b += text_of(random() % 20);
    const std::strong_ordering expected = std::string_view(a) <=> std::string_view(b);
    const AttributeId ia(a);
    const AttributeId ib(b);
    EXPECT_EQ(ia <=> ib, expected) << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
    EXPECT_EQ(ib <=> ia, 0 <=> expected) << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
    EXPECT_EQ(ia == ib, a == b);
  }
}

TEST(Ids, OrderIgnoresBytesLeftBehindPastTheText) {
  AttributeId id("layout.scrollbars_visible.previous");  // on the heap
  AttributeId taken = std::move(id);
  id = AttributeId("node");
  EXPECT_EQ(id <=> AttributeId("node"), std::strong_ordering::equal);
  EXPECT_EQ(id <=> AttributeId(std::string_view("node\0", 5)), std::strong_ordering::less);
  EXPECT_EQ(taken <=> AttributeId("layout.scrollbars_visible.previous"), std::strong_ordering::equal);

  std::map<AttributeId, int, std::less<>> map{{AttributeId("sim.velocity"), 1}, {AttributeId("sim.position"), 2}};
  map.emplace(std::move(id), 3);
  std::vector<std::string_view> order;
  for (const auto& [key, value] : map) order.push_back(key.as_str());
  EXPECT_EQ(order, (std::vector<std::string_view>{"node", "sim.position", "sim.velocity"}));
  EXPECT_EQ(map.find(std::string_view("sim.position"))->second, 2);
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
