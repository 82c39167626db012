// The player's documents on Windows: saves into the folders, a damaged
// document kept beside, the temporaries of dead games cleared, what is
// refused as a document.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qarto/persist/persist.hpp"
#include "tests/qarto/persist/test_document.hpp"
#include "tests/qartore/core/test_folder.hpp"

namespace qarto::persist {
namespace {

namespace fs = std::filesystem;
using testing::Doc;

class WindowsSaves : public test_support::TestFolder {
 protected:
  static std::string contents(const fs::path& file) { return file_text(file); }
};

TEST_F(WindowsSaves, ADocumentGoesIntoItsFolderAndComesBack) {
  FsStorage store(folder_ / "config", folder_ / "data");
  ASSERT_TRUE(save_json(store, StorageKey::Profile, Doc{7, 0.25f}));
  ASSERT_TRUE(save_json(store, StorageKey::HighScores, Doc{9, 1.0f}));
  EXPECT_EQ(load_json<Doc>(store, StorageKey::Profile), (Doc{7, 0.25f}));
  EXPECT_EQ(load_json<Doc>(store, StorageKey::HighScores), (Doc{9, 1.0f}));
  EXPECT_EQ(contents(folder_ / "config" / "profile.json"), "{\n  \"count\": 7,\n  \"ratio\": 0.25\n}");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 4u);  // two folders, two documents: no temporary left
}

TEST_F(WindowsSaves, ADamagedDocumentIsKeptBesideAndTheDefaultsSaved) {
  fs::create_directories(folder_ / "config");
  { std::ofstream(folder_ / "config" / "profile.json", std::ios::binary) << "{"; }
  FsStorage store(folder_ / "config", folder_ / "data");
  EXPECT_EQ(load_json<Doc>(store, StorageKey::Profile), Doc{});
  EXPECT_EQ(contents(folder_ / "config" / "profile.json.damaged"), "{");
  ASSERT_TRUE(save_json(store, StorageKey::Profile, Doc{3, 0.5f}));
  EXPECT_EQ(load_json<Doc>(store, StorageKey::Profile), (Doc{3, 0.5f}));
  EXPECT_EQ(contents(folder_ / "config" / "profile.json.damaged"), "{");
}

TEST_F(WindowsSaves, TemporariesOfGamesThatAreGoneAreClearedOnceOld) {
  fs::create_directories(folder_);
  const fs::path file = folder_ / "settings.json";
  // No process has a number that is not a multiple of four on Windows.
  const fs::path dead_old = fs::path(file) += ".tmp-4294967001-0";
  const fs::path dead_new = fs::path(file) += ".tmp-4294967001-1";
  const fs::path mine = fs::path(file) += ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-7";
  for (const fs::path& p : {dead_old, dead_new, mine}) std::ofstream(p) << "x";
  fs::last_write_time(dead_old, fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::last_write_time(mine, fs::file_time_type::clock::now() - std::chrono::hours(2));
  ASSERT_TRUE(write_file_atomically(file, "{}"));
  EXPECT_FALSE(fs::exists(dead_old));
  EXPECT_TRUE(fs::exists(dead_new));  // touched within the hour: a save may still be running elsewhere
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_EQ(contents(file), "{}");
}

TEST_F(WindowsSaves, WhatIsNoDocumentIsRefused) {
  fs::create_directories(folder_ / "folder.json");
  auto folder = read_document(folder_ / "folder.json");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text, "not a regular file");
  auto missing = read_document(folder_ / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, qartore::core::IoErrorKind::NotFound);
  {
    std::ofstream big(folder_ / "big.json", std::ios::binary);
    big.seekp(static_cast<std::streamoff>(max_document_size));
    big << 'x';
  }
  auto too_big = read_document(folder_ / "big.json");
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().text, "larger than 16 MiB");
}

// The player is told what Windows looks the folders up by, not POSIX's
// variables.
TEST(WindowsStorage, SaysWhyTheDocumentsHaveNoFolder) {
  EXPECT_EQ(FsStorage().missing_roots_message(),
            "settings.json, profile.json and highscores.json will not be saved in this run: Windows names no roaming "
            "application data folder and HOME is not set");
}

}  // namespace
}  // namespace qarto::persist
