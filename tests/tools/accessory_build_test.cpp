// The accessory objects: their sources rebuild the committed sprites and
// manifests byte for byte, exactly the files the game's asset list names, and
// every committed sprite reads back through the engine's sprite reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "qartore/render/sprite.hpp"
#include "tools/accessory_art.hpp"
#include "tools/bubble_art.hpp"

namespace {

namespace fs = std::filesystem;

// Built and committed paths are both relative to this folder, which lets the tests compare them as
// plain strings.
const fs::path kAssets = fs::path(QARTO_SOURCE_DIR) / "assets";

// Opened as binary so that the bytes arrive unchanged. A file that cannot be opened reads as an
// empty string, so a missing committed copy shows up as a difference from the built bytes.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every committed file under the two accessory folders, by asset path.
std::set<std::string> committed() {
  std::set<std::string> paths;
  for (const char* folder : {"accessories", "sprites/accessories"}) {
    // A missing folder makes the iterator throw, so the test fails instead of seeing an empty set.
    for (const auto& entry : fs::recursive_directory_iterator(kAssets / folder)) {
      // Directories are skipped, and the generic form keeps forward slashes on every platform, as
      // in the lists written out below.
      if (entry.is_regular_file()) paths.insert(fs::relative(entry.path(), kAssets).generic_string());
    }
  }
  return paths;
}

// Each built file equals its committed copy; the paths built.
std::set<std::string> expect_committed(const std::map<std::string, std::string>& built, std::string_view target) {
  std::set<std::string> paths;
  // The check does not stop at the first difference, so one run reports each stale file. It looks
  // only from built to committed; callers compare the returned paths with the folder to find
  // committed files that no source builds.
  for (const auto& [path, bytes] : built) {
    paths.insert(path);
    EXPECT_EQ(read(kAssets / path), bytes) << path << " differs from its source; run make " << target;
  }
  return paths;
}

TEST(AccessoryBuild, RegeneratingChangesNothing) {
  const auto built = accessory_art::build_accessories((fs::path(QARTO_SOURCE_DIR) / "art" / "accessories").string());
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(expect_committed(*built, "content-accessories"), committed());
}

TEST(BubbleBuild, RegeneratingChangesNothing) {
  const auto built = bubble_art::build_bubbles((fs::path(QARTO_SOURCE_DIR) / "art" / "bubbles").string());
  ASSERT_TRUE(built) << built.error();
  const std::set<std::string> paths = expect_committed(*built, "content-bubbles");
  std::set<std::string> committed_paths;
  // The bubbles lie outside the two folders that committed() walks, so their own folder is listed
  // here.
  for (const auto& entry : fs::recursive_directory_iterator(kAssets / "sprites/ui/text_bubble")) {
    if (entry.is_regular_file()) committed_paths.insert(fs::relative(entry.path(), kAssets).generic_string());
  }
  EXPECT_EQ(paths, committed_paths);
  // 44 stems in three modes, and the wooden sign's four overlay layers.
  EXPECT_EQ(paths.size(), 44u * 3u + 4u);
}

TEST(AccessoryBuild, TheFilesAreThoseTheGameLists) {
  // Written out by hand, apart from the art sources, so a sprite added to both the sources and the
  // assets still fails here until it is listed. The calls below bring the set to 60 paths: 3
  // manifests, 2 hat sprites, 42 for the king's crown and 13 for the queen's.
  std::set<std::string> expected{"accessories/hat-dot.json", "accessories/king-crown.json",
                                 "accessories/queen-crown.json"};
  const auto add = [&](const std::string& folder, std::initializer_list<const char*> files) {
    for (const char* file : files) expected.insert("sprites/accessories/" + folder + "/" + file);
  };
  for (const char* facing : {"right", "up"}) add(std::string("hat-dot/1/") + facing, {"0.ans"});
  for (const char* scale : {"1", "2", "4", "6", "7", "8"}) {
    add(std::string("king-crown/") + scale + "/right", {"0.16.ans", "0.256.ans", "0.ans"});
  }
  for (const char* scale : {"1", "6", "7", "8"}) {
    add(std::string("king-crown/") + scale + "/up", {"0.16.ans", "0.256.ans", "0.ans"});
  }
  // Only these two scales of the king's crown, facing up, have overlay layers, so they get six
  // files each instead of three.
  for (const char* scale : {"2", "4"}) {
    add(std::string("king-crown/") + scale + "/up",
        {"0.16.ans", "0.256.ans", "0.ans", "0.overlay.16.ans", "0.overlay.256.ans", "0.overlay.ans"});
  }
  // Scale 2 is left out of this row and the next because it has three files for each facing, added
  // further down.
  for (const char* scale : {"1", "4", "6", "8"}) add(std::string("queen-crown/") + scale + "/right", {"0.ans"});
  for (const char* scale : {"1", "4", "8"}) add(std::string("queen-crown/") + scale + "/up", {"0.ans"});
  for (const char* facing : {"right", "up"}) {
    add(std::string("queen-crown/2/") + facing, {"0.16.ans", "0.256.ans", "0.ans"});
  }
  EXPECT_EQ(committed(), expected);
}

TEST(AccessoryBuild, EverySpriteReadsBack) {
  for (const std::string& path : committed()) {
    // The set also holds the JSON manifests, which are not sprites.
    if (!path.ends_with(".ans")) continue;
    const auto sprite = qartore::render::Sprite::from_ansi(read(kAssets / path));
    // Must stop the test on failure, since the next line dereferences the sprite.
    ASSERT_TRUE(sprite) << path;
    EXPECT_GE(sprite->width(), 1) << path;
  }
}

TEST(AccessoryBuild, SourceFaultsAreNamed) {
  EXPECT_FALSE(accessory_art::read_variant_art("pixels\nGG\n"));              // odd number of rows
  EXPECT_FALSE(accessory_art::read_variant_art("pixels\nGG\nG\n"));           // ragged
  EXPECT_FALSE(accessory_art::read_variant_art("pixels\nGG\nGG\noverlay\n**\n**\n"));  // overlay too tall
  EXPECT_FALSE(accessory_art::read_object("variant 0 right 0 0 1 all\n"));   // scale below 1
  EXPECT_FALSE(accessory_art::read_object("variant 1 left 0 0 1 all\n"));    // only right and up
  EXPECT_FALSE(accessory_art::read_object("page 10 10\n"));                  // no variant
  EXPECT_FALSE(accessory_art::read_palette("colour G 256 0 0 1 1\n"));       // out of range
  // The five numbers all differ, so an indexed256 of 4 shows that it was taken from the fourth
  // place and not from a neighbour.
  const auto palette = accessory_art::read_palette("colour G 1 2 3 4 5\nglyph * x G .\n");
  ASSERT_TRUE(palette);
  EXPECT_EQ(palette->colors.at('G').indexed256, 4);
  EXPECT_EQ(palette->glyphs.at('*').text, "x");
}

}  // namespace
