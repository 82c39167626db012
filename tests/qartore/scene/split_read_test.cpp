// A scene document read on several threads gives what the whole read gives,
// or nothing (and the caller reads it whole) wherever the two could differ.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "qartore/scene/serialization.hpp"
#include "qartore/scene/split_read.hpp"

using qartore::scene::read_split;
using qartore::scene::SerializedScene;
using qartore::scene::split_read_min_bytes;

namespace {

// A child whose name attribute is padded so that `count` of them pass the
// split's smallest size.
std::string child(int i) {
  return R"({"node_type":"scene.node","attributes":{"node.name":{"type":"string","value":")" + std::to_string(i) +
         std::string(2000, 'x') + R"("}},"children":[{"node_type":"scene.node"}]})";
}

std::string children(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i > 0 ? "," : "") + child(i);
  return out;
}

// `root_extra` goes between two members and has to end with a comma of its own. `items` is
// inserted as it stands, which lets a case pass in broken JSON.
std::string document(const std::string& items, const std::string& root_extra = "") {
  return R"({"root":{"node_type":"scene.root",)" + root_extra + R"("children":[)" + items + "]}}";
}

}  // namespace

TEST(SplitRead, TheShellDocumentReadsAsTheWholeReadReadsIt) {
  std::ifstream file(QARTO_SOURCE_DIR "/assets/game/main.json", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  // Below this size the split would be refused, so a shrunken asset, or one that could not be
  // opened and gave an empty text, stops the test here.
  ASSERT_GT(text.size(), split_read_min_bytes);
  const auto whole = SerializedScene::from_json_text(text);
  ASSERT_TRUE(whole.has_value());
  for (const unsigned threads : {2u, 3u, 4u, 64u}) {
    const auto split = read_split(text, threads);
    ASSERT_TRUE(split.has_value()) << threads;
    EXPECT_TRUE(*split == *whole) << threads;
  }
}

TEST(SplitRead, SplitsOnlyWhereTheTwoReadsAgree) {
  const std::string items = children(40);
  // 130 brackets exceed the limit of 127 levels by themselves, wherever the value stands in the
  // document.
  const std::string deep = std::string(130, '[') + "1" + std::string(130, ']');
  struct Case {
    const char* name;
    std::string text;
    bool split;
  };
  // `split` says whether a result is expected at all. False does not always mean a bad document:
  // the array form and the short one are readable, but are left to the whole read. For the array
  // form, substr drops the eight characters of {"root": and the final brace. The invalid byte
  // replaces the v of a "value" key.
  const Case cases[] = {
      {"plain", document(items), true},
      {"white space around every token", " { \"root\" : {\"node_type\":\"scene.root\", \"children\" : [ " + children(40) +
                                             " ] } } \n", true},
      {"root attributes", document(items, R"("attributes":{"node.name":{"type":"string","value":"r"}},)"), true},
      {"a string value \"children\" in the root", document(items, R"("attributes":{"node.name":{"type":"string","value":"children"}},)"), true},
      {"too short", document(children(3)), false},
      {"one thread", document(items), false},
      {"the array form", "[" + document(items).substr(8, document(items).size() - 9) + "]", false},
      {"a child that does not read", document(items + R"(,{"node_type":5})"), false},
      {"a trailing comma", document(items + ","), false},
      {"an empty item", document("," + items), false},
      {"two children arrays", document(items, R"("children":[],)"), false},
      {"an unknown root field, which both reads pass over", document(items, R"("extra":1,)"), true},
      {"trailing characters", document(items) + "x", false},
      {"invalid UTF-8", document(items + "," + child(99).replace(70, 1, "\xff")), false},
      {"nesting past the limit",
       document(items + R"(,{"node_type":"scene.node","attributes":{"n":{"type":"string","value":)" + deep + "}}}"),
       false},
  };
  for (const Case& c : cases) {
    // The case is picked out by its name, so renaming it in the table would silently give it three
    // threads.
    const unsigned threads = std::string_view(c.name) == "one thread" ? 1 : 3;
    const auto split = read_split(c.text, threads);
    EXPECT_EQ(split.has_value(), c.split) << c.name;
    if (!split) continue;
    const auto whole = SerializedScene::from_json_text(c.text);
    ASSERT_TRUE(whole.has_value()) << c.name;
    EXPECT_TRUE(*split == *whole) << c.name;
    // Every case expected to split must keep exactly forty children in the root, so a new one may
    // vary the surroundings but not add items.
    EXPECT_EQ(split->root.children.size(), 40u) << c.name;
  }
}
