/*
 * Tests how the game's asset stores are layered: a folder on disk over the built-in table, and for
 * development that pair over a second table. The tests set QARTO_ASSETS_DIR, and where it matters
 * the working folder, before making a store, because the folder is chosen at that point. They then
 * downcast the layers to inspect them, or read through the store to see which layer answers.
 * Version identities rise with each store made, so they also reveal the order of construction.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "qarto/assets/embedded.hpp"
#include "qarto/assets/stores.hpp"
#include "qartore/assets/file_store.hpp"
#include "tests/qartore/assets/test_support.hpp"

using namespace asset_test;
using qarto::assets::EmbeddedAssetStore;

namespace {

// Sets or clears an environment variable for the rest of a scope.
class EnvVar {
 public:
  // A null value clears the variable, while an empty string sets it to empty; ChoosingTheFolder
  // depends on the difference.
  EnvVar(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the pointer from getenv may not survive the setenv or unsetenv
    // that follows.
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvVar() {
    // A variable that was unset before is removed again, not left behind as empty.
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object. The callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> previous_;
};

const std::string_view readme = "fonts/README.md";

const FileAssetStore& folder_layer(const OverlayAssetStore& store) {
  // Throws if there is no layer or if the first is not a folder store, so wrong layering fails the
  // test. The reference is good only as long as the store lives; a temporary store passed inside
  // an EXPECT_EQ lasts until the comparison is done.
  return dynamic_cast<const FileAssetStore&>(*store.layers().at(0));
}

}  // namespace

TEST(DefaultAssetStore, WithoutAFolderEverythingComesFromTheTable) {
  TempFolder tmp;
  // The default folder is relative, and the temporary folder has no "assets" in it, so only the
  // table can answer.
  InFolder here(tmp.root());
  EnvVar unset("QARTO_ASSETS_DIR", nullptr);
  auto store = qarto::assets::default_asset_store();
  ASSERT_EQ(store.layers().size(), 2u);
  EXPECT_EQ(folder_layer(store).folder(), "assets");
  const auto& table = dynamic_cast<const EmbeddedAssetStore&>(*store.layers()[1]);

  // Fresh versions were taken folder first, then table, then overlay.
  const auto overlay_version = *store.version();
  EXPECT_LT(store.layers()[0]->version()->identity, table.version()->identity);
  EXPECT_LT(table.version()->identity, overlay_version.identity);
  EXPECT_EQ(overlay_version.revision, 1u);

  EXPECT_EQ(store.list_all(), table.list_all());
  EXPECT_EQ(store.list_prefix(path("fonts")), table.list_prefix(path("fonts")));
  const auto bytes = store.read(path(readme));
  ASSERT_TRUE(bytes);
  // The overlay hands on the table's own view without copying the bytes.
  EXPECT_TRUE(bytes->is_borrowed());
  // Development files are not in the game's store.
  EXPECT_TRUE(store.read(path("glyph-dataset.json")).error().is<AssetError::Missing>());
  EXPECT_TRUE(store.read(path("editor/editor_shell.json")).error().is<AssetError::Missing>());
}

TEST(DefaultAssetStore, FolderFilesWinAndAddToListings) {
  TempFolder tmp;
  tmp.write("mine/fonts/README.md", "my own");
  tmp.write("mine/extra/x.json", "{}");
  // The temporary path may go away after this line, since setenv copies the value.
  EnvVar dir("QARTO_ASSETS_DIR", (tmp / "mine").c_str());
  auto store = qarto::assets::default_asset_store();
  EXPECT_EQ(read_text(store, path(readme)), "my own");
  EXPECT_TRUE(store.exists(path("extra/x.json")));

  // The README exists in both layers but must be listed once, so only extra/x.json is added to the
  // table's list.
  auto expected = *EmbeddedAssetStore(qarto::assets::embedded_asset_table()).list_all();
  expected.push_back(path("extra/x.json"));
  // Listings are compared in order, and the added path was put at the end.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(store.list_all(), expected);

  // The folder is read afresh, but caches learn of it only through the version.
  const auto before = *store.version();
  tmp.write("mine/extra/x.json", "[]");
  EXPECT_EQ(read_text(store, path("extra/x.json")), "[]");
  EXPECT_EQ(*store.version(), before);
  store.invalidate();
  EXPECT_GT(store.version()->revision, before.revision);
}

TEST(DefaultAssetStore, ChoosingTheFolder) {
  TempFolder tmp;
  tmp.write("here.txt", "working folder");
  InFolder here(tmp.root());
  {
    EnvVar empty("QARTO_ASSETS_DIR", "");
    auto store = qarto::assets::default_asset_store();
    EXPECT_EQ(folder_layer(store).folder(), "");
    // The file lies directly in the working folder, not under "assets", so reading it shows that
    // the default was not used.
    EXPECT_EQ(read_text(store, path("here.txt")), "working folder");
  }
  {
    // The byte 0xff never occurs in UTF-8. Such a value is passed over and the default folder is
    // used.
    EnvVar not_unicode("QARTO_ASSETS_DIR", "bad\xff");
    EXPECT_EQ(folder_layer(qarto::assets::default_asset_store()).folder(), "assets");
  }
  {
    EnvVar relative("QARTO_ASSETS_DIR", "some/where");
    // The path is kept as given, neither made absolute nor dropped because no such folder exists
    // here.
    EXPECT_EQ(folder_layer(qarto::assets::default_asset_store()).folder(), "some/where");
  }
}

TEST(DevelopmentAssetStore, LaysTheDefaultStoreOverTheDevelopmentTable) {
  TempFolder tmp;
  InFolder here(tmp.root());
  EnvVar unset("QARTO_ASSETS_DIR", nullptr);
  auto store = qarto::assets::development_asset_store();
  ASSERT_EQ(store.layers().size(), 2u);
  // The upper layer is itself an overlay of folder and main table, so lookups pass through two
  // levels.
  const auto& base = dynamic_cast<const OverlayAssetStore&>(*store.layers()[0]);
  const auto& development = dynamic_cast<const EmbeddedAssetStore&>(*store.layers()[1]);
  // Comparing addresses shows that this is the linked development table itself and not another
  // with equal contents.
  EXPECT_EQ(development.table().entries.data(), qarto::assets::development_asset_table().entries.data());
  EXPECT_EQ(base.layers().size(), 2u);
  // Identities rise in the order the stores were made: the default store's
  // three, then the development table, then this overlay.
  EXPECT_LT(base.layers()[1]->version()->identity, development.version()->identity);
  const auto own = *store.version();
  EXPECT_LT(development.version()->identity, own.identity);
  EXPECT_TRUE(store.exists(path(readme)));
}

// The folder given wins over both tables, whatever "QARTO_ASSETS_DIR" says.
TEST(DevelopmentAssetStore, LaysAGivenFolderOverBothTables) {
  TempFolder tmp;
  tmp.write("root/editor/editor_shell.json", "mine");
  tmp.write("root/fonts/README.md", "my own");
  EnvVar elsewhere("QARTO_ASSETS_DIR", "some/where");
  auto store = qarto::assets::development_asset_store(tmp.root() / "root");
  const auto& base = dynamic_cast<const OverlayAssetStore&>(*store.layers()[0]);
  EXPECT_EQ(folder_layer(base).folder(), tmp.root() / "root");
  // The folder sits in the upper layer, so its file is found before the development table is
  // asked.
  EXPECT_EQ(read_text(store, path("editor/editor_shell.json")), "mine");
  EXPECT_EQ(read_text(store, path("fonts/README.md")), "my own");
  // Neither the folder nor the main table has this file, so finding it shows that the development
  // table still answers at the bottom.
  EXPECT_TRUE(store.exists(path("glyph-dataset.json")));
}
