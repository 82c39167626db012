/*
 * Checks how a teletext service is loaded from an asset store, either directly or by way of a
 * small JSON manifest that names the source. The first tests parse and write manifest text with
 * fixed defaults, the next ones run the full load against an in-memory store filled in SetUp, and
 * the last hands bytes straight to the format choice. Failures are compared by their exact
 * message, so rewording an error breaks these tests.
 */
#include "qartore/teletext/manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/json/reader.hpp"
#include "qartore/teletext/tti.hpp"
#include "tests/qartore/render/memory_store.hpp"
#include "tests/qartore/teletext/fixture.hpp"

namespace qartore::teletext {
namespace {

using teletext_test::kFixtureTti;

// The numbers stand in for absent fields: 2000 for broadcast_cycle_ms, then 100 for home_page.
// This order is the reverse of the array form tested below.
json::Result<TeletextManifest> read(std::string_view text) { return parse_manifest(text, 2000, 100); }

std::string error_of(std::string_view text) {
  const auto m = read(text);
  return m ? "ok" : m.error().message();
}

TEST(Manifest, DefaultsFillOnlyWhatIsMissing) {
  const auto bare = read(R"({"source": "teletext/x.tti"})").value();
  EXPECT_EQ(bare, TeletextManifest::for_source("teletext/x.tti", 2000, 100));
  EXPECT_EQ(read(R"({"source": "a.tti", "home_page": 800})").value().home_page, 800);
  // A zero that is present counts as a value and is not replaced by the default of 2000.
  EXPECT_EQ(read(R"({"source": "a.tti", "broadcast_cycle_ms": 0})").value().broadcast_cycle_ms, 0U);
  // With a repeated key the last one wins. The unknown key in the next case is skipped together
  // with its array.
  EXPECT_EQ(read(R"({"source": "a.tti", "home_page": 700, "home_page": 800})").value().home_page, 800);
  EXPECT_EQ(read(R"({"source": "a.tti", "other": [1, 2]})").value().source, "a.tti");
  const auto array = read(R"(["a.tti", 801, 500])").value();
  // The array form is positional: source, page, cycle. for_source takes the cycle before the page,
  // so 801 and 500 change places here.
  EXPECT_EQ(array, TeletextManifest::for_source("a.tti", 500, 801));
  const auto with_templates = read(R"(["a.tti", 801, 500, {"X": {"node_type": "scene.node"}}])").value();
  EXPECT_EQ(with_templates.templates.size(), 1U);
}

TEST(Manifest, Errors) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"home_page": 800})", "missing field `source`"},
      {R"({"source": "a.tti", "home_page": 70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"source": "a.tti", "broadcast_cycle_ms": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"source": 5})", "invalid type: integer `5`, expected a string"},
      {R"(["a.tti", 801])", "invalid length 2, expected struct TeletextManifest with 4 elements"},
      {R"(["a.tti", 801, 1, {}, 5])", "invalid length 5, expected fewer elements in array"},
      {R"({"source": "a.tti"} x)", "trailing characters at line 1 column 21"},
      {"not json", "expected ident at line 1 column 2"},
  };
  // Columns count from 1. In the trailing-characters case the closing brace is column 19 and the
  // stray x is column 21. In `not json` the n can still start null, so the mismatch is the o at
  // column 2.
  for (const auto& [text, message] : cases) EXPECT_EQ(error_of(text), message) << text;
}

TEST(Manifest, WritesKeysInOrderAndReadsBack) {
  auto manifest = TeletextManifest::for_source("teletext/qarto.tti", 2000, 800);
  EXPECT_EQ(write_manifest(manifest),
            "{\n  \"source\": \"teletext/qarto.tti\",\n  \"home_page\": 800,\n  \"broadcast_cycle_ms\": 2000\n}");
  EXPECT_EQ(read(write_manifest(manifest)).value(), manifest);
  // The text above has no templates key because the map is empty. One entry, even a
  // default-constructed node, makes the key appear, and it must survive the round trip.
  manifest.templates.emplace("FPS", scene::SerializedNode{});
  const auto text = write_manifest(manifest);
  EXPECT_NE(text.find("\"templates\""), std::string::npos);
  EXPECT_EQ(read(text).value(), manifest);
}

class LoadService : public ::testing::Test {
 protected:
  void SetUp() override {
    store.add("teletext/test.tti", kFixtureTti);
    store.add("teletext/test.json", R"({"source": "teletext/test.tti", "home_page": 800})");
  }
  std::string error(std::string_view path) {
    const auto loaded = load_service(store, path, 2000, 100);
    return loaded ? "ok" : loaded.error().message();
  }
  cache_test::MemoryStore store;
};

TEST_F(LoadService, ThroughAManifestOrStraightFromTheFile) {
  const auto through = load_service(store, "teletext/test.json", 2000, 100).value();
  EXPECT_EQ(through.manifest.home_page, 800);
  EXPECT_EQ(through.service.pages.size(), 3U);
  const auto direct = load_service(store, "teletext/test.tti", 2000, 100).value();
  // Without a manifest file, one is made from the path and the defaults, so home_page is 100 here
  // but 800 above, while the parsed services are equal.
  EXPECT_EQ(direct.manifest, TeletextManifest::for_source("teletext/test.tti", 2000, 100));
  EXPECT_EQ(direct.service, through.service);
  // A path that is not a manifest gives a success holding nullopt, so it stays distinct from a
  // failed read.
  EXPECT_EQ(load_manifest(store, "teletext/test.tti", 2000, 100).value(), std::nullopt);
}

TEST_F(LoadService, Errors) {
  store.add("teletext/slash.json", R"({"source": "/teletext/test.tti"})");
  store.add("teletext/dots.json", R"({"source": "teletext/../test.tti"})");
  store.add("teletext/bad.json", R"({"home_page": 1})");
  store.add("teletext/upper.T42", "abc\xFF");
  store.add("teletext/broken.tti", "PN,1\n");
  store.add("teletext/empty.t42", "");
  // Cleared after the setup so that the check below counts just the two loads before it, one read
  // for each manifest.
  store.reads = 0;
  EXPECT_EQ(error("teletext/slash.json"), "invalid asset path: /teletext/test.tti");
  EXPECT_EQ(error("teletext/dots.json"), "invalid asset path: teletext/../test.tti");
  // Only the manifests were read, never the refused sources.
  EXPECT_EQ(store.reads, 2);
  EXPECT_EQ(error("teletext/missing.json"), "missing asset: teletext/missing.json");
  EXPECT_EQ(error("teletext/missing.tti"), "missing asset: teletext/missing.tti");
  EXPECT_EQ(error("teletext/bad.json"), "invalid teletext manifest: missing field `source`");
  // Read as TTI text, in its 8-bit form since it is not UTF-8.
  EXPECT_EQ(error("teletext/upper.T42"), "input contains no teletext pages");
  EXPECT_EQ(error("teletext/broken.tti"), "invalid TTI: bad PN page number: 1");
  EXPECT_EQ(error("teletext/empty.t42"), "input contains no teletext pages");
}

TEST(ParseService, ChoosesTheFormatByExtension) {
  const auto t42 = teletext_test::encode_t42(parse_tti(kFixtureTti).value());
  EXPECT_EQ(parse_service("x/a.t42", t42).value().pages.size(), 3U);
  // A name that is nothing but the extension still selects T42, while `t42` without the dot is
  // read as TTI.
  EXPECT_EQ(parse_service(".t42", t42).value().pages.size(), 3U);
  const std::vector<std::uint8_t> tti(kFixtureTti.begin(), kFixtureTti.end());
  EXPECT_EQ(parse_service("x/a.tti", tti).value().pages.size(), 3U);
  EXPECT_EQ(parse_service("t42", tti).value().pages.size(), 3U);
  // 0x81 cannot start a UTF-8 character, so the text is taken as 8-bit and the top bit is dropped,
  // which leaves 0x01 in row 1, column 0.
  const std::string eight_bit = "PN,100\nOL,1,\x81red\n";
  const auto service = parse_service("x/a.tti", std::vector<std::uint8_t>(eight_bit.begin(), eight_bit.end()));
  ASSERT_TRUE(service.has_value()) << service.error().message();
  EXPECT_EQ(service->pages[0].rows[1][0], 0x01);
}

}  // namespace
}  // namespace qartore::teletext
