// What the atomic write promises on both sides; the POSIX side's permission
// bits are tested beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qartore/core/atomic_write.hpp"

namespace {

namespace fs = std::filesystem;

class AtomicWriteBothSides : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qarto-atomic-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  fs::path folder_;
};

TEST_F(AtomicWriteBothSides, ReplacesTheFileWholeAndLeavesNothingBeside) {
  const fs::path file = folder_ / "settings.json";
  ASSERT_TRUE(qartore::core::write_file_atomically(file, "{\n  \"a\": 1\n}", qartore::core::owner_only_mode));
  ASSERT_TRUE(qartore::core::write_file_atomically(file, "{}", qartore::core::owner_only_mode));
  EXPECT_EQ(contents(file), "{}");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWriteBothSides, TakenTemporaryNamesAreLeftAloneAndTheNextOneIsUsed) {
  const fs::path file = folder_ / "profile.json";
  { std::ofstream(qartore::core::temporary_path(file, 0)) << "left over"; }
  fs::create_directory(qartore::core::temporary_path(file, 1));
  ASSERT_TRUE(qartore::core::write_file_atomically(file, "new", qartore::core::owner_only_mode));
  EXPECT_EQ(contents(file), "new");
  EXPECT_EQ(contents(qartore::core::temporary_path(file, 0)), "left over");
  EXPECT_TRUE(fs::is_directory(qartore::core::temporary_path(file, 1)));
  EXPECT_EQ(entries(), 3u);
}

TEST_F(AtomicWriteBothSides, AFolderThatIsMissingFailsAndWritesNothing) {
  const fs::path file = folder_ / "missing" / "highscores.json";
  auto written = qartore::core::write_file_atomically(file, "x", qartore::core::owner_only_mode);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, qartore::core::IoErrorKind::NotFound);
  EXPECT_EQ(entries(), 0u);
}

TEST_F(AtomicWriteBothSides, AFolderInTheFilesPlaceIsNotReplaced) {
  const fs::path file = folder_ / "scores.json";
  fs::create_directory(file);
  EXPECT_FALSE(qartore::core::write_file_atomically(file, "x", qartore::core::owner_only_mode));
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
