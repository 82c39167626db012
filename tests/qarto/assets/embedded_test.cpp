/*
 * Tests asset tables linked into the program and the store that serves files from them. An entry
 * gives the offset and length of a path text and of a run of bytes, each within one shared block.
 * Two helpers check a table's layout and compare its contents with a folder, reading one side
 * through the embedded store and the other from disk. Since the folders are read from the source
 * tree at run time, an asset changed without rebuilding the table makes the comparison fail.
 */
#include <gtest/gtest.h>

#include "qarto/assets/embedded.hpp"
#include "qartore/assets/file_store.hpp"
#include "tests/qartore/assets/test_support.hpp"

using namespace asset_test;
using qarto::assets::EmbeddedAssetEntry;
using qarto::assets::EmbeddedAssetStore;
using qarto::assets::EmbeddedAssetTable;

// The table the build makes from tests/qarto/assets/fixture.
extern "C" {
// Declared as arrays so that each name stands for an address. The _end symbols mark the position
// just past the last element and are used only as bounds. C linkage keeps the names unmangled, to
// match the symbols in the assembler file.
extern const EmbeddedAssetEntry qarto_fixture_asset_entries[], qarto_fixture_asset_entries_end[];
extern const char qarto_fixture_asset_paths[], qarto_fixture_asset_paths_end[];
extern const std::uint8_t qarto_fixture_asset_bytes[], qarto_fixture_asset_bytes_end[];
}

namespace {

const fs::path source_dir = QARTO_SOURCE_DIR;

EmbeddedAssetTable fixture_table() {
  // Each pair is a begin and an end pointer, so the sizes come from the distance between the
  // symbols.
  return {{qarto_fixture_asset_entries, qarto_fixture_asset_entries_end},
          {qarto_fixture_asset_paths, qarto_fixture_asset_paths_end},
          {qarto_fixture_asset_bytes, qarto_fixture_asset_bytes_end}};
}

// The layout every table keeps: paths ascending and distinct, path texts and
// bytes back to back with nothing between them and nothing left over.
void expect_well_formed(const EmbeddedAssetTable& table) {
  // Where the next entry has to start. For the entries {0, 1, 0, 2} and {1, 5, 2, 1} of
  // HandMadeTables, the ends go from 0 and 0 to 1 and 2, then to 6 and 3, which are the sizes of
  // its two blocks.
  std::uint64_t path_end = 0, byte_end = 0;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const EmbeddedAssetEntry& e = table.entries[i];
    SCOPED_TRACE(table.path(e));
    EXPECT_EQ(e.path_offset, path_end);
    EXPECT_EQ(e.offset, byte_end);
    path_end = e.path_offset + e.path_length;
    byte_end = e.offset + e.length;
    if (i > 0) {
      EXPECT_LT(table.path(table.entries[i - 1]), table.path(e));
    }
  }
  // An empty table passes too, with both ends and both sizes at zero.
  EXPECT_EQ(path_end, table.paths.size());
  EXPECT_EQ(byte_end, table.data.size());
}

// The table holds exactly the folder's files, byte for byte.
void expect_mirrors_folder(const EmbeddedAssetTable& table, const fs::path& folder) {
  EmbeddedAssetStore embedded(table);
  FileAssetStore disk(folder);
  const auto listed = embedded.list_all();
  // A failed ASSERT leaves only this helper; the calling test carries on. It is needed here
  // because the list is dereferenced below.
  ASSERT_TRUE(listed);
  // Compares the order as well as the paths, and also fails if the folder cannot be listed.
  EXPECT_EQ(listed, disk.list_all());
  for (const AssetPath& p : *listed) {
    SCOPED_TRACE(p.str());
    const auto from_table = embedded.read(p);
    const auto from_disk = disk.read(p);
    ASSERT_TRUE(from_table && from_disk);
    EXPECT_EQ(from_table->chars(), from_disk->chars());
  }
}

}  // namespace

TEST(EmbeddedAssetTable, FixtureTableIsTheFolder) {
  const auto table = fixture_table();
  expect_well_formed(table);
  expect_mirrors_folder(table, source_dir / "tests/qarto/assets/fixture");
  EmbeddedAssetStore store(table);
  // Byte-wise order: "." before letters, "/" before digits, capitals before small letters.
  EXPECT_EQ(texts(*store.list_all()),
            (std::vector<std::string>{".hidden", "a.txt", "b/Z.txt", "b/empty", "b0.txt", "bin/bytes.bin",
                                      "sprites/grass/0.16.ans", "sprites/grass/0.256.ans", "sprites/grass/0.ans",
                                      "with space/\xc3\xa9 \xc3\xbc.txt"}));
  // The length is given because the text starts with a null byte; without it the view would end
  // there and be empty.
  EXPECT_EQ(store.read(path("bin/bytes.bin"))->chars(), std::string_view("\0\xff\n\"\\", 5));
  // An empty file still has an entry, so it reads as zero bytes and not as missing.
  EXPECT_EQ(store.read(path("b/empty"))->size(), 0u);
}

TEST(EmbeddedAssetStore, LooksUpExactPaths) {
  EmbeddedAssetStore store(fixture_table());
  const auto bytes = store.read(path("a.txt"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->chars(), "alpha\n");
  // A view into the static blob, not a copy.
  EXPECT_TRUE(bytes->is_borrowed());
  EXPECT_GE(bytes->bytes().data(), qarto_fixture_asset_bytes);
  // Equality is allowed because the end symbol lies one past the last byte.
  EXPECT_LE(bytes->bytes().data() + bytes->size(), qarto_fixture_asset_bytes_end);

  // Near misses: wrong case, a cut-off name, a file used as a folder, and two folders. "zzz" sorts
  // after the last path and "!" before the first, which covers both ends of the table.
  for (std::string_view absent : {"A.txt", "a.tx", "a.txt/x", "b", "sprites", "zzz", "!"}) {
    SCOPED_TRACE(std::string(absent));
    EXPECT_FALSE(store.exists(path(absent)));
    EXPECT_EQ(store.read(path(absent)).error(), (AssetError{AssetError::Missing{path(absent)}}));
  }
  EXPECT_TRUE(store.exists(path(".hidden")));
  EXPECT_TRUE(store.exists(path("with space/\xc3\xa9 \xc3\xbc.txt")));
}

TEST(EmbeddedAssetStore, ListsByPrefix) {
  EmbeddedAssetStore store(fixture_table());
  struct Case {
    std::string_view prefix;
    std::vector<std::string> paths;
  };
  // A prefix matches whole path components: "b" leaves out "b0.txt", and "sprites/gras" finds
  // nothing. A full file path matches itself, and case counts.
  const Case cases[] = {
      {"b", {"b/Z.txt", "b/empty"}},
      {"sprites/grass", {"sprites/grass/0.16.ans", "sprites/grass/0.256.ans", "sprites/grass/0.ans"}},
      {"sprites", {"sprites/grass/0.16.ans", "sprites/grass/0.256.ans", "sprites/grass/0.ans"}},
      {"a.txt", {"a.txt"}},
      {"sprites/gras", {}},
      {"B", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.prefix));
    EXPECT_EQ(texts(*store.list_prefix(path(c.prefix))), c.paths);
  }
}

TEST(EmbeddedAssetStore, VersionIsFixed) {
  EmbeddedAssetStore a(fixture_table());
  EmbeddedAssetStore b(fixture_table());
  const auto v = *a.version();
  EXPECT_EQ(v.revision, 0u);
  // Each store gets its own identity, even over the same table, and the later one gets the larger.
  EXPECT_GT(b.version()->identity, v.identity);
  // Has no effect on the version, since a linked table cannot change while the program runs.
  a.invalidate();
  EXPECT_EQ(a.version(), v);
}

TEST(EmbeddedAssetStore, HandMadeTables) {
  EmbeddedAssetStore empty(EmbeddedAssetTable{});
  EXPECT_FALSE(empty.exists(path("a")));
  EXPECT_TRUE(empty.read(path("a")).error().is<AssetError::Missing>());
  EXPECT_EQ(empty.list_all(), AssetList{});

  // A table with a path that breaks the rule still serves the valid ones,
  // but cannot be listed.
  static const EmbeddedAssetEntry entries[] = {{0, 1, 0, 2}, {1, 5, 2, 1}};
  static const std::uint8_t data[] = {'x', 'y', 'z'};
  EmbeddedAssetStore odd(EmbeddedAssetTable{entries, "ab/./c", data});
  EXPECT_EQ(odd.read(path("a"))->chars(), "xy");
  // One invalid path fails the whole listing, and the error names it.
  EXPECT_EQ(odd.list_all().error(), (AssetError{AssetError::InvalidPath{"b/./c"}}));
  // The invalid path lies outside this prefix, so the listing succeeds.
  EXPECT_EQ(texts(*odd.list_prefix(path("a"))), (std::vector<std::string>{"a"}));
}

TEST(EmbeddedAssetTable, BuiltInTablesAreTheAssetFolders) {
  const auto main = qarto::assets::embedded_asset_table();
  expect_well_formed(main);
  expect_mirrors_folder(main, source_dir / "assets");
  const auto development = qarto::assets::development_asset_table();
  expect_well_formed(development);
  expect_mirrors_folder(development, source_dir / "assets-dev");
}

TEST(EmbeddedAssetTable, MainTableHoldsTheFonts) {
  EmbeddedAssetStore store(qarto::assets::embedded_asset_table());
  // Folders have no entries of their own; they exist only as prefixes of file paths.
  EXPECT_FALSE(store.exists(path("fonts")));
  EXPECT_EQ(texts(*store.list_prefix(path("fonts"))),
            (std::vector<std::string>{"fonts/README.md", "fonts/doviduz.tlf", "fonts/emboss2.tlf", "fonts/future.tlf",
                                      "fonts/letter.tlf", "fonts/qart5050.tlf", "fonts/rozuzozar.tlf",
                                      "fonts/smblock.tlf", "fonts/smbraille.tlf", "fonts/vevidur.flf",
                                      "fonts/vorla.tlf", "fonts/wideterm.tlf"}));
  EXPECT_EQ(texts(*store.list_prefix(path("fonts/README.md"))), (std::vector<std::string>{"fonts/README.md"}));
  const auto font = store.read(path("fonts/wideterm.tlf"));
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->chars().starts_with("tlf2a"));
  EXPECT_TRUE(store.read(path("Fonts/wideterm.tlf")).error().is<AssetError::Missing>());
}
