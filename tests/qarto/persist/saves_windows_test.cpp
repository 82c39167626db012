// The player's documents on Windows: saves into the folders, a damaged
// document kept beside, the temporaries of dead games cleared, what is
// refused as a document.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qarto/persist/persist.hpp"
#include "tests/qarto/persist/test_document.hpp"

namespace qarto::persist {
namespace {

namespace fs = std::filesystem;
using testing::Doc;

class WindowsSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qarto-saves-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
};

TEST_F(WindowsSaves, ADocumentGoesIntoItsFolderAndComesBack) {
  FsStorage store(root_ / "config", root_ / "data");
  ASSERT_TRUE(save_json(store, StorageKey::Profile, Doc{7, 0.25f}));
  ASSERT_TRUE(save_json(store, StorageKey::HighScores, Doc{9, 1.0f}));
  EXPECT_EQ(load_json<Doc>(store, StorageKey::Profile), (Doc{7, 0.25f}));
  EXPECT_EQ(load_json<Doc>(store, StorageKey::HighScores), (Doc{9, 1.0f}));
  EXPECT_EQ(contents(root_ / "config" / "profile.json"), "{\n  \"count\": 7,\n  \"ratio\": 0.25\n}");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(root_)) ++files;
  EXPECT_EQ(files, 4u);  // two folders, two documents: no temporary left
}

TEST_F(WindowsSaves, ADamagedDocumentIsKeptBesideAndTheDefaultsSaved) {
  fs::create_directories(root_ / "config");
  { std::ofstream(root_ / "config" / "profile.json", std::ios::binary) << "{"; }
  FsStorage store(root_ / "config", root_ / "data");
  EXPECT_EQ(load_json<Doc>(store, StorageKey::Profile), Doc{});
  EXPECT_EQ(contents(root_ / "config" / "profile.json.damaged"), "{");
  ASSERT_TRUE(save_json(store, StorageKey::Profile, Doc{3, 0.5f}));
  EXPECT_EQ(load_json<Doc>(store, StorageKey::Profile), (Doc{3, 0.5f}));
  EXPECT_EQ(contents(root_ / "config" / "profile.json.damaged"), "{");
}

TEST_F(WindowsSaves, TemporariesOfGamesThatAreGoneAreClearedOnceOld) {
  fs::create_directories(root_);
  const fs::path file = root_ / "settings.json";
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
  fs::create_directories(root_ / "folder.json");
  auto folder = read_document(root_ / "folder.json");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text, "not a regular file");
  auto missing = read_document(root_ / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, qartore::core::IoErrorKind::NotFound);
  {
    std::ofstream big(root_ / "big.json", std::ios::binary);
    big.seekp(static_cast<std::streamoff>(max_document_size));
    big << 'x';
  }
  auto too_big = read_document(root_ / "big.json");
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().text, "larger than 16 MiB");
}

}  // namespace
}  // namespace qarto::persist
