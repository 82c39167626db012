// The built-in table against the committed manifest of the game's asset
// tree (asset_manifest.txt, one path a line): every missing and every extra
// path is named, and the whole table stays within its size budget.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "qarto/assets/embedded.hpp"

namespace {

std::set<std::string> manifest() {
  std::ifstream in(std::string(QARTO_SOURCE_DIR) + "/tests/qarto/assets/asset_manifest.txt");
  std::set<std::string> paths;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) paths.insert(line);
  }
  return paths;
}

}  // namespace

TEST(AssetManifest, TheBuiltInTableHoldsExactlyTheListedFiles) {
  const std::set<std::string> listed = manifest();
  ASSERT_EQ(listed.size(), 494u) << "the manifest itself is incomplete";
  const auto table = qarto::assets::embedded_asset_table();
  std::set<std::string> built;
  for (const auto& entry : table.entries) built.insert(std::string(table.path(entry)));
  for (const std::string& path : listed) EXPECT_TRUE(built.contains(path)) << "missing: " << path;
  for (const std::string& path : built) EXPECT_TRUE(listed.contains(path)) << "not in the manifest: " << path;
}

// Everything the program carries is parsed or streamed from this table; the
// budget keeps the build quick and start-up short.
TEST(AssetManifest, TheBuiltInTableStaysUnderSixMegabytes) {
  EXPECT_LT(qarto::assets::embedded_asset_table().data.size(), 6u * 1024u * 1024u);
}
