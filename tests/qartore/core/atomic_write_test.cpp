// What the atomic write promises on both sides; the POSIX side's permission
// bits are tested beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "qartore/core/atomic_write.hpp"
#include "tests/qartore/core/killed_child.hpp"
#include "tests/qartore/core/test_folder.hpp"

namespace {

namespace fs = std::filesystem;

class AtomicWriteBothSides : public test_support::TestFolder {
 protected:
  static std::string contents(const fs::path& file) { return file_text(file); }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }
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

namespace {

// Version n of the document: a header line, then a long run of one digit, so
// that a torn file (a mix, or a cut) is easy to tell from a whole one.
constexpr std::size_t killed_document_size = 256 * 1024;
std::string killed_document(unsigned n) {
  std::string text = "version " + std::to_string(n) + "\n";
  text.append(killed_document_size, static_cast<char>('0' + n % 10));
  return text;
}
// The version a whole document holds; none for a torn one.
std::optional<unsigned> whole_version(const std::string& text) {
  const std::size_t line = text.find('\n');
  if (line == std::string::npos || line > 20 || !text.starts_with("version ")) return std::nullopt;
  const unsigned n = static_cast<unsigned>(std::stoul(text.substr(8, line - 8)));
  if (text != killed_document(n)) return std::nullopt;
  return n;
}

// Runs only in the child that KillsTheWriterMidway starts: writes versions
// until it is killed.
TEST(AtomicWriteChild, WritesUntilKilled) {
  const char* path = std::getenv("QARTO_ATOMIC_CHILD");
  if (path == nullptr) GTEST_SKIP() << "only in the killed child";
  // Each child goes on from the version it finds, so that every write
  // changes the file. A write may fail while the test reads the file
  // (Windows refuses to replace a file that is open); the next one goes on.
  std::ifstream in(path, std::ios::binary);
  const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  for (unsigned n = whole_version(found).value_or(0) + 1;; ++n) (void)qartore::core::write_file_atomically(path, killed_document(n), qartore::core::owner_only_mode);
}

TEST_F(AtomicWriteBothSides, AKilledWriterNeverLeavesATornDocument) {
  const fs::path file = folder_ / "profile.json";
  ASSERT_TRUE(qartore::core::write_file_atomically(file, killed_document(0), qartore::core::owner_only_mode));
  for (int round = 0; round < 4; ++round) {
    test_support::KilledChild child("AtomicWriteChild.WritesUntilKilled", "QARTO_ATOMIC_CHILD", file.string());
    ASSERT_TRUE(child.started());
    // Until the child has replaced the file a few times, then some more.
    const std::string before = contents(file);
    for (int wait = 0; wait < 2000 && contents(file) == before; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(7 * round));
    child.kill();
    const std::string after = contents(file);
    EXPECT_TRUE(after != before) << "round " << round << ": the child never wrote";
    EXPECT_TRUE(whole_version(after)) << "round " << round << ": " << after.size() << " bytes";
  }
}

}  // namespace

// What a killed write leaves is known by its name alone, so listings can
// leave it out and the next write can find it.
TEST(TemporaryName, TheFileAndTheWriterAreReadFromTheName) {
  struct Case {
    std::string_view name;
    std::optional<std::pair<std::string_view, std::int64_t>> read;
  };
  const Case cases[] = {
      {"main.json.tmp-4242-0", std::pair{"main.json", 4242}},
      {"main.json.tmp-1-17", std::pair{"main.json", 1}},
      {"a.tmp-1-2.tmp-3-4", std::pair{"a.tmp-1-2", 3}},
      {".tmp-1-2", std::nullopt},
      {"main.json.tmp", std::nullopt},
      {"main.json.tmp-", std::nullopt},
      {"main.json.tmp-12", std::nullopt},
      {"main.json.tmp-12-", std::nullopt},
      {"main.json.tmp-12-0x", std::nullopt},
      {"main.json.tmp--1-0", std::nullopt},
      {"main.json.tmp-0-0", std::nullopt},
      {"main.json.tmp-a-0", std::nullopt},
      {"main.json", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = qartore::core::parse_temporary_name(c.name);
    ASSERT_EQ(read.has_value(), c.read.has_value()) << c.name;
    if (read) {
      EXPECT_EQ(read->file, c.read->first) << c.name;
      EXPECT_EQ(read->owner, c.read->second) << c.name;
    }
  }
}
