#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qartore/assets/file_store.hpp"
#include "test_support.hpp"

using namespace asset_test;

namespace {

std::string read_string(const AssetStore& store, std::string_view p) {
  auto bytes = store.read(path(p));
  if (!bytes) return "error: " + bytes.error().debug();
  return std::string(bytes->chars());
}

AssetError io(std::string_view p, IoErrorKind kind) { return AssetError{AssetError::Io{path(p), kind}}; }

}  // namespace

TEST(FileAssetStore, MissingFolderIsEmptyButUnreadable) {
  TempFolder tmp;
  FileAssetStore store(tmp / "nowhere");
  EXPECT_EQ(store.list_all(), AssetList{});
  EXPECT_EQ(store.list_prefix(path("sprites")), AssetList{});
  // A missing file is an I/O failure of the folder, never `Missing`.
  EXPECT_EQ(store.read(path("a.txt")).error(), io("a.txt", IoErrorKind::NotFound));
  EXPECT_FALSE(store.exists(path("a.txt")));
}

TEST(FileAssetStore, ReadsAndListsInPathOrder) {
  TempFolder tmp;
  tmp.write("b.txt", "bee");
  tmp.write("a/z.txt", "zed");
  tmp.write("a/b.txt", "");
  tmp.write("a0", "x");
  tmp.write(".hidden", "h");
  tmp.write("a/sub/deep.ans", "deep");
  // Temporaries of writes under way or killed are never assets.
  tmp.write("a/sub/deep.ans.tmp-4242-0", "de");
  tmp.write("b.txt.tmp-1-3", "b");
  tmp.write("b.txt.tmp-x", "kept: not a temporary's name");
  FileAssetStore store(tmp.root());

  EXPECT_EQ(texts(*store.list_all()),
            (std::vector<std::string>{".hidden", "a/b.txt", "a/sub/deep.ans", "a/z.txt", "a0", "b.txt", "b.txt.tmp-x"}));
  EXPECT_EQ(texts(*store.list_prefix(path("a"))), (std::vector<std::string>{"a/b.txt", "a/sub/deep.ans", "a/z.txt"}));
  EXPECT_EQ(texts(*store.list_prefix(path("a/sub"))), (std::vector<std::string>{"a/sub/deep.ans"}));
  EXPECT_EQ(store.list_prefix(path("nothing/here")), AssetList{});

  EXPECT_EQ(read_string(store, "b.txt"), "bee");
  EXPECT_EQ(read_string(store, "a/b.txt"), "");
  EXPECT_FALSE(store.read(path("b.txt"))->is_borrowed());
  EXPECT_TRUE(store.exists(path("a/z.txt")));
  EXPECT_TRUE(store.exists(path("a/b.txt")));  // empty files exist
  // Folders are not assets.
  EXPECT_FALSE(store.exists(path("a")));
  EXPECT_EQ(store.read(path("a")).error(), io("a", IoErrorKind::Other));
  EXPECT_EQ(store.read(path("a/nope")).error(), io("a/nope", IoErrorKind::NotFound));
}

TEST(FileAssetStore, PrefixNamingAFileFailsToList) {
  TempFolder tmp;
  // The folder is named relative to the working folder, so the error can name it.
  InFolder here(tmp.root());
  FileAssetStore store("store");
  tmp.write("store/b.txt", "bee");
  auto listed = store.list_prefix(path("b.txt"));
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), io("store/b.txt", IoErrorKind::Other));
}

TEST(FileAssetStore, EmptyFolderPathIsTheWorkingFolder) {
  TempFolder tmp;
  tmp.write("game/main.json", "{}");
  InFolder here(tmp.root());
  FileAssetStore store("");
  EXPECT_EQ(read_string(store, "game/main.json"), "{}");
  EXPECT_EQ(texts(*store.list_all()), (std::vector<std::string>{"game/main.json"}));
  EXPECT_EQ(texts(*store.list_prefix(path("game"))), (std::vector<std::string>{"game/main.json"}));
}

TEST(FileAssetStore, VersionRisesOnlyOnInvalidate) {
  TempFolder tmp;
  FileAssetStore a(tmp.root());
  FileAssetStore b(tmp.root());
  const auto first = *a.version();
  EXPECT_EQ(first.revision, 0u);
  EXPECT_NE(first.identity, 0u);
  EXPECT_GT(b.version()->identity, first.identity);
  tmp.write("new.txt", "x");  // changes on disk are not noticed by themselves
  EXPECT_EQ(*a.version(), first);
  a.invalidate();
  a.invalidate();
  EXPECT_EQ(*a.version(), (qartore::core::ContentVersion{first.identity, 2}));
}

TEST(FileAssetStore, NamesThatAreNotAssetPaths) {
  {
    TempFolder tmp;
    tmp.write("dir/a\\b.txt", "x");
    FileAssetStore store(tmp.root());
    auto listed = store.list_all();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), (AssetError{AssetError::InvalidPath{"dir/a\\b.txt"}}));
  }
  {
    TempFolder tmp;
    tmp.write("bad\xff.txt", "x");
    FileAssetStore store(tmp.root());
    EXPECT_EQ(texts(*store.list_all()), (std::vector<std::string>{"bad\xef\xbf\xbd.txt"}));
  }
  {
    // A path read from a document is not validated on the way in; the store
    // refuses it rather than joining it onto the folder.
    TempFolder tmp;
    tmp.write("inside/x.txt", "in");
    tmp.write("secret.txt", "secret");
    FileAssetStore store(tmp / "inside");
    for (std::string text : {"../secret.txt", "/etc/passwd", "x.txt/../../secret.txt"}) {
      const auto p = AssetPath::unchecked(text);
      EXPECT_EQ(store.read(p).error(), (AssetError{AssetError::InvalidPath{text}}));
      EXPECT_FALSE(store.exists(p));
      EXPECT_EQ(store.list_prefix(p).error(), (AssetError{AssetError::InvalidPath{text}}));
    }
  }
}

TEST(FileAssetStore, NamesWithANulByteAreMissing) {
  // The file system would stop reading the name at the NUL and open "a.txt".
  TempFolder tmp;
  tmp.write("a.txt", "a");
  FileAssetStore store(tmp.root());
  const auto p = AssetPath::unchecked(std::string("a.txt\0junk", 10));
  EXPECT_EQ(store.read(p).error(), (AssetError{AssetError::Missing{p}}));
  EXPECT_FALSE(store.exists(p));
  EXPECT_TRUE(store.exists(AssetPath::unchecked("a.txt")));
}

TEST(FileAssetStore, LinksNeverLeadOutOfTheFolder) {
  TempFolder tmp;
  tmp.write("outside/secret.txt", "secret");
  tmp.write("assets/real/a.txt", "inner");
  fs::create_directory_symlink(tmp / "outside", tmp / "assets/escape_dir");
  fs::create_symlink(tmp / "outside/secret.txt", tmp / "assets/escape.txt");
  fs::create_symlink("real/a.txt", tmp / "assets/alias.txt");
  fs::create_directory_symlink("real", tmp / "assets/alias_dir");
  FileAssetStore store(tmp / "assets");

  // Links that leave the folder are refused for reading.
  EXPECT_EQ(store.read(path("escape.txt")).error(), io("escape.txt", IoErrorKind::PermissionDenied));
  EXPECT_EQ(store.read(path("escape_dir/secret.txt")).error(),
            io("escape_dir/secret.txt", IoErrorKind::PermissionDenied));
  EXPECT_FALSE(store.exists(path("escape.txt")));
  EXPECT_FALSE(store.exists(path("escape_dir/secret.txt")));
  // Links that stay inside are followed.
  EXPECT_EQ(read_string(store, "alias.txt"), "inner");
  EXPECT_EQ(read_string(store, "alias_dir/a.txt"), "inner");
  EXPECT_TRUE(store.exists(path("alias.txt")));
  // Listings skip links, wherever they point, also as a prefix.
  EXPECT_EQ(texts(*store.list_all()), (std::vector<std::string>{"real/a.txt"}));
  EXPECT_EQ(store.list_prefix(path("escape_dir")), AssetList{});
  EXPECT_EQ(store.list_prefix(path("alias_dir")), AssetList{});
  EXPECT_EQ(texts(*store.list_prefix(path("real"))), (std::vector<std::string>{"real/a.txt"}));

  // The store folder itself may be a link.
  fs::create_directory_symlink(tmp / "assets", tmp / "linked");
  FileAssetStore through(tmp / "linked");
  EXPECT_EQ(read_string(through, "real/a.txt"), "inner");
  EXPECT_EQ(read_string(through, "alias.txt"), "inner");
  EXPECT_EQ(through.read(path("escape.txt")).error(), io("escape.txt", IoErrorKind::PermissionDenied));
}

TEST(FileAssetStore, FifosAreNotRead) {
  TempFolder tmp;
  tmp.write("a.txt", "a");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0644), 0);
  FileAssetStore store(tmp.root());
  EXPECT_EQ(store.read(path("pipe")).error(), io("pipe", IoErrorKind::Other));
  EXPECT_FALSE(store.exists(path("pipe")));
  EXPECT_EQ(texts(*store.list_all()), (std::vector<std::string>{"a.txt"}));
}

TEST(FileAssetStore, UnreadableFoldersAreReportedNotEmpty) {
  TempFolder tmp;
  tmp.write("locked/inner/a.txt", "a");
  tmp.write("closed/b.txt", "b");
  tmp.write("open/c.txt", "c");
  fs::permissions(tmp / "locked", fs::perms::none);
  fs::permissions(tmp / "closed", fs::perms::owner_write | fs::perms::owner_exec);
  const std::string failure = run_unprivileged([&]() -> std::string {
    // The listing of a folder without read rights fails for that folder.
    InFolder here(tmp.root());
    FileAssetStore closed("closed");
    auto listed = closed.list_all();
    if (listed) return "closed: listed";
    if (listed.error() != io("closed", IoErrorKind::PermissionDenied)) return "closed: " + listed.error().debug();
    // A folder that cannot even be reached is reported too, not taken as empty.
    FileAssetStore locked_inner("locked/inner");
    listed = locked_inner.list_all();
    if (listed) return "locked/inner: listed " + std::to_string(listed->size());
    if (listed.error() != io("locked/inner", IoErrorKind::PermissionDenied)) {
      return "locked/inner: " + listed.error().debug();
    }
    // Inside a store, a sub-folder that cannot be read fails the whole listing.
    FileAssetStore whole("");
    listed = whole.list_all();
    if (listed) return "whole: listed";
    if (!listed.error().is<AssetError::Io>()) return "whole: " + listed.error().debug();
    // A file that cannot be read is a permission failure, not a missing file.
    auto bytes = locked_inner.read(path("a.txt"));
    if (bytes || bytes.error() != io("a.txt", IoErrorKind::PermissionDenied)) return "read: not refused";
    FileAssetStore open("open");
    if (!open.list_all() || !open.read(path("c.txt"))) return "open folder failed";
    return "";
  });
  EXPECT_EQ(failure, "");
}
