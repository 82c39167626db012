/*
 * Checks how stores stacked in an overlay act as one. A read tries the layers from first to last
 * and takes the first success, while a listing merges all layers and fails if one of them fails.
 * The overlay also keeps a version of its own, whose revision rises when a look finds that the
 * layers' stamps have changed, so the order of `invalidate` and `version` calls matters. Real
 * folders and in-memory tables serve as layers, and the cases without layers or without versions
 * are covered too.
 */
#include <gtest/gtest.h>

#include "qartore/assets/file_store.hpp"
#include "qartore/assets/overlay_store.hpp"
#include "test_support.hpp"

using namespace asset_test;
using qartore::core::ContentVersion;

namespace {

// Builds an overlay from stores of different types; the argument order is the layer order, so the
// first argument wins. With no arguments the fold does nothing and the overlay has no layers.
template <typename... Stores>
OverlayAssetStore overlay(std::unique_ptr<Stores>... layers) {
  // Filled by `push_back` because an initializer list can only copy its elements, and a unique_ptr
  // can't be copied.
  std::vector<std::unique_ptr<AssetStore>> list;
  (list.push_back(std::move(layers)), ...);
  return OverlayAssetStore(std::move(list));
}

std::unique_ptr<MapStore> map_store(std::map<std::string, std::string> files) {
  auto store = std::make_unique<MapStore>();
  store->files = std::move(files);
  // Gives the table a version from the start; a test that needs a layer without one resets
  // `stamp`.
  store->stamp = ContentVersion::fresh();
  return store;
}

}  // namespace

TEST(OverlayAssetStore, FirstLayerWins) {
  TempFolder tmp;
  tmp.write("x.json", "from folder");
  tmp.write("only/folder.txt", "f");
  auto store = overlay(std::make_unique<FileAssetStore>(tmp.root()),
                       map_store({{"x.json", "built in"}, {"only/table.txt", "t"}, {"a.txt", "a"}}));

  EXPECT_EQ(store.read(path("x.json"))->chars(), "from folder");
  EXPECT_EQ(store.read(path("only/table.txt"))->chars(), "t");
  // Borrowed bytes show that the table itself answered, as a folder store hands out bytes of its
  // own.
  EXPECT_TRUE(store.read(path("only/table.txt"))->is_borrowed());
  EXPECT_TRUE(store.exists(path("only/folder.txt")));
  EXPECT_TRUE(store.exists(path("a.txt")));
  EXPECT_FALSE(store.exists(path("none")));
  // The folder layer fails with Io NotFound, the table with Missing: the overlay says Missing.
  EXPECT_EQ(store.read(path("none")).error(), (AssetError{AssetError::Missing{path("none")}}));

  // "x.json" is in both layers but is listed once, and the merged result is in path order rather
  // than layer order.
  EXPECT_EQ(texts(*store.list_all()), (std::vector<std::string>{"a.txt", "only/folder.txt", "only/table.txt", "x.json"}));
  EXPECT_EQ(texts(*store.list_prefix(path("only"))), (std::vector<std::string>{"only/folder.txt", "only/table.txt"}));
}

TEST(OverlayAssetStore, AnyLayerFailurePassesToTheNext) {
  auto first = map_store({});
  first->failures["locked.txt"] = IoErrorKind::PermissionDenied;
  first->failures["broken.txt"] = IoErrorKind::Other;
  auto store = overlay(std::move(first), map_store({{"locked.txt", "second"}, {"broken.txt", "second too"}}));
  EXPECT_EQ(store.read(path("locked.txt"))->chars(), "second");
  EXPECT_EQ(store.read(path("broken.txt"))->chars(), "second too");
}

TEST(OverlayAssetStore, UnreadableFolderLayer) {
  // A folder laid over the table that cannot be read: reads fall back to the
  // table, listings report the folder.
  TempFolder tmp;
  tmp.write("assets/x.json", "folder");
  fs::permissions(tmp / "assets", fs::perms::none);
  // Permission bits don't hold back root, so the check has to run without those rights. Failures
  // come back as text, and an empty string means success.
  const std::string failure = run_unprivileged([&]() -> std::string {
    // The folder is named relative to the working folder so that the error can carry "assets"; an
    // absolute folder would be reported as ".".
    InFolder here(tmp.root());
    auto store = overlay(std::make_unique<FileAssetStore>("assets"), map_store({{"x.json", "table"}}));
    auto bytes = store.read(path("x.json"));
    if (!bytes || bytes->chars() != "table") return "read did not fall back";
    auto listed = store.list_all();
    if (listed) return "listing hid the unreadable folder";
    if (listed.error() != AssetError{AssetError::Io{path("assets"), IoErrorKind::PermissionDenied}}) {
      return listed.error().debug();
    }
    return "";
  });
  EXPECT_EQ(failure, "");
}

TEST(OverlayAssetStore, ListingErrorsAreReturnedAsTheyAre) {
  TempFolder tmp;
  tmp.write("dir/a\\b", "x");
  auto store = overlay(map_store({{"a", "a"}}), std::make_unique<FileAssetStore>(tmp.root()));
  EXPECT_EQ(store.list_all().error(), (AssetError{AssetError::InvalidPath{"dir/a\\b"}}));
  EXPECT_EQ(store.list_prefix(path("dir")).error(), (AssetError{AssetError::InvalidPath{"dir/a\\b"}}));
  // The bad name lies under "dir", so a listing limited to "a" never meets it and succeeds.
  EXPECT_EQ(texts(*store.list_prefix(path("a"))), (std::vector<std::string>{"a"}));
}

TEST(OverlayAssetStore, NoLayers) {
  auto store = overlay();
  EXPECT_EQ(store.read(path("a")).error(), (AssetError{AssetError::Missing{path("a")}}));
  EXPECT_FALSE(store.exists(path("a")));
  EXPECT_EQ(store.list_all(), AssetList{});
  EXPECT_EQ(store.list_prefix(path("a")), AssetList{});
  const auto v = store.version();
  ASSERT_TRUE(v);
  // With no layers there is no stamp to differ from the recorded state, so the first look leaves
  // the revision at 0. With a layer, the first look raises it to 1.
  EXPECT_EQ(v->revision, 0u);
  EXPECT_EQ(store.version(), v);
}

TEST(OverlayAssetStore, VersionFollowsItsLayers) {
  TempFolder tmp;
  auto store = overlay(std::make_unique<FileAssetStore>(tmp.root()));
  const auto first = *store.version();
  EXPECT_EQ(first.revision, 1u);
  EXPECT_EQ(*store.version(), first);
  store.invalidate();
  // `invalidate` raised it once; the next look sees the folder's new stamp.
  EXPECT_EQ(*store.version(), (ContentVersion{first.identity, 3}));
  EXPECT_EQ(*store.version(), (ContentVersion{first.identity, 3}));
  // A layer changing on its own is noticed once.
  store.layers()[0]->invalidate();
  EXPECT_EQ(*store.version(), (ContentVersion{first.identity, 4}));
  EXPECT_EQ(*store.version(), (ContentVersion{first.identity, 4}));
}

TEST(OverlayAssetStore, NoVersionWhenALayerHasNone) {
  auto versioned = map_store({});
  auto unversioned = map_store({});
  unversioned->stamp.reset();
  auto later = map_store({});
  // A plain pointer kept for looking at the call count after ownership moves into the overlay; it
  // is valid only while `store` lives.
  const MapStore* later_view = later.get();
  auto store = overlay(std::move(unversioned), std::move(versioned), std::move(later));
  EXPECT_EQ(store.version(), std::nullopt);
  EXPECT_EQ(later_view->version_calls, 0);  // the look stops at the first layer without one

  auto with_empty = overlay(std::make_unique<EmptyAssetStore>());
  EXPECT_EQ(with_empty.version(), std::nullopt);
  // Nothing was recorded, so the first layer list that has versions still counts as a change.
  auto after_none = overlay(map_store({}));
  EXPECT_EQ(after_none.version()->revision, 1u);
}

TEST(EmptyAssetStore, HoldsNothing) {
  EmptyAssetStore store;
  EXPECT_EQ(store.read(path("a")).error(), (AssetError{AssetError::Missing{path("a")}}));
  EXPECT_FALSE(store.exists(path("a")));
  EXPECT_EQ(store.list_all(), AssetList{});
  EXPECT_EQ(store.list_prefix(path("a")), AssetList{});
  EXPECT_EQ(store.version(), std::nullopt);
  store.invalidate();
}
