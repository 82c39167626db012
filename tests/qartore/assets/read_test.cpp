/*
 * Checks how stored bytes become text or a typed value, and which AssetError comes back when they
 * can't. Each test fills a MapStore, reads through read_text or read_json, and compares the value
 * or the error. read_pair is the reader passed to read_json for the sample record; AssetPath is
 * read without one.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

using namespace asset_test;
namespace json = qartore::json;

namespace {

struct Pair {
  std::int32_t a = 0;
  std::string b;
};

// The index given to the callback is the field's position in `fields`, so 0 is `a` and the else
// branch is `b`. Keep the two in step when adding a field. The first error ends the read and the
// half-filled Pair is dropped.
json::Result<Pair> read_pair(const json::Node& node) {
  static constexpr json::FieldSpec fields[] = {{"a"}, {"b"}};
  Pair out;
  auto done = json::read_record(node, {"struct Pair", fields}, [&](std::size_t i, const json::Node& v) -> json::Result<void> {
    if (i == 0) {
      auto a = v.read_i32();
      if (!a) return std::unexpected(a.error());
      out.a = *a;
    } else {
      auto b = v.read_string();
      if (!b) return std::unexpected(b.error());
      out.b = *b;
    }
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

}  // namespace

TEST(ReadText, CopiesValidUtf8AndRefusesTheRest) {
  MapStore store;
  store.files["ok.txt"] = "\xef\xbb\xbfgr\xc3\xbc\xc3\x9f";
  store.files["bad.txt"] = "ab\xff";
  auto text = read_text(store, path("ok.txt"));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "\xef\xbb\xbfgr\xc3\xbc\xc3\x9f");  // the byte-order mark stays
  // MapStore lends out its own bytes, so a different address shows that read_text made a copy.
  EXPECT_NE(static_cast<const void*>(text->data()), static_cast<const void*>(store.files["ok.txt"].data()));

  auto bad = read_text(store, path("bad.txt"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "asset bad.txt is not UTF-8");
  EXPECT_EQ(read_text(store, path("none")).error(), (AssetError{AssetError::Missing{path("none")}}));
}

TEST(ReadJson, ReadsOneDocumentOrSaysWhereItFailed) {
  MapStore store;
  // The keys are in the opposite order to `fields`, and there is whitespace on both sides of the
  // document; neither may matter.
  store.files["ok.json"] = " {\"b\": \"x\", \"a\": 3}\n\t ";
  store.files["trailing.json"] = "{\"a\": 1, \"b\": \"\"} x";
  store.files["syntax.json"] = "{\n  \"a\": 1,\n}";
  store.files["missing.json"] = "{\"a\": 1}";
  store.files["latin1.json"] = "\"\xe9\"";

  auto ok = read_json<Pair>(store, path("ok.json"), read_pair);
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->a, 3);
  EXPECT_EQ(ok->b, "x");

  for (std::string name : {"trailing.json", "syntax.json", "missing.json"}) {
    SCOPED_TRACE(name);
    auto failed = read_json<Pair>(store, path(name), read_pair);
    ASSERT_FALSE(failed);
    ASSERT_TRUE(failed.error().is<AssetError::Json>()) << failed.error().debug();
    const auto& e = std::get<AssetError::Json>(failed.error().value);
    EXPECT_EQ(e.path, path(name));
    EXPECT_TRUE(failed.error().message().starts_with("invalid JSON in " + name + ": "));
    EXPECT_NE(e.message.find(" at line "), std::string::npos) << e.message;
  }
  EXPECT_TRUE(std::get<AssetError::Json>(read_json<Pair>(store, path("missing.json"), read_pair).error().value)
                  .message.starts_with("missing field `b` at line 1 column "));
  // A lone e9 byte is not valid UTF-8, so this fails as Utf8 before JSON syntax counts.
  EXPECT_TRUE(read_json<Pair>(store, path("latin1.json"), read_pair).error().is<AssetError::Utf8>());
  EXPECT_TRUE(read_json<Pair>(store, path("none"), read_pair).error().is<AssetError::Missing>());

  // Types with a codec need no reader.
  store.files["path.json"] = "\"sprites/a.ans\"";
  EXPECT_EQ(read_json<AssetPath>(store, path("path.json")), path("sprites/a.ans"));
  EXPECT_TRUE(read_json<AssetPath>(store, path("ok.json")).error().is<AssetError::Json>());
}
