/*
 * Tests the atomic file write in a real POSIX folder: which permission bits the written file ends
 * up with, and what is left behind after success or failure. A test makes its own temporary
 * folder, writes into it, then reads back the text, the bits or the number of entries, where a
 * leftover temporary file would show as one too many.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qartore/core/atomic_write.hpp"

using qartore::core::FileMode;
using qartore::core::write_file_atomically;
namespace fs = std::filesystem;

namespace {

class AtomicWriteFolder {
 public:
  AtomicWriteFolder() {
    // mkdtemp writes the unique name over the X's in place, so it gets the string's own buffer and
    // the path is taken afterwards.
    std::string pattern = (fs::path(::testing::TempDir()) / "qartore-write-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path = pattern;
  }
  ~AtomicWriteFolder() {
    // With an error code, a file system error does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

std::string contents_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The mask keeps the set-id and sticky bits too, so a set-id bit that survived a write would show.
// A failed stat gives 0.
unsigned mode_bits(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

// The mode decides the file's permission bits: fixed, or those of the file replaced.
TEST(AtomicWrite, TheModeChoosesThePermissions) {
  AtomicWriteFolder folder;
  // A fixed umask makes the results independent of the caller's: 0666 less 022 gives 0644.
  const mode_t mask = ::umask(022);
  struct Case {
    const char* what;
    FileMode mode;
    unsigned before;  // 0: no file before
    unsigned after;
  };
  const Case cases[] = {
      {"owner-only, new", qartore::core::owner_only_mode, 0, 0600},
      {"owner-only over a shared file", qartore::core::owner_only_mode, 0644, 0600},
      {"document, new: 0644 less the umask", qartore::core::document_mode, 0, 0644},
      {"document over a private file", qartore::core::document_mode, 0600, 0600},
      {"document over a group file", qartore::core::document_mode, 0664, 0664},
      {"document over a set-id file drops the set-id bit", qartore::core::document_mode, 04755, 0755},
      {"fresh bits go through the umask", FileMode{0666, false}, 0, 0644},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = folder.path / ("file" + std::to_string(++n));
    if (c.before != 0) {
      // The stream makes the file 0644 under this umask; chmod ignores the umask, so it can then
      // set 0664.
      std::ofstream(file) << "old";
      ::chmod(file.c_str(), c.before);
    }
    ASSERT_TRUE(write_file_atomically(file, "new text", c.mode));
    EXPECT_EQ(contents_of(file), "new text");
    EXPECT_EQ(mode_bits(file), c.after);
  }
  ::umask(mask);
  EXPECT_EQ(entries_in(folder.path), std::size(cases)) << "no temporary file is left";
}

TEST(AtomicWrite, AFailedWriteLeavesNoTemporaryFile) {
  AtomicWriteFolder folder;
  // A folder at the name: the rename fails, the folder stays as it was.
  fs::create_directories(folder.path / "taken" / "inside");
  const auto result = write_file_atomically(folder.path / "taken", "text", qartore::core::document_mode);
  ASSERT_FALSE(result);
  EXPECT_TRUE(fs::is_directory(folder.path / "taken" / "inside"));
  // Only direct children are counted: the folder "taken", not the one inside it.
  EXPECT_EQ(entries_in(folder.path), 1u);
  // No folder to write in.
  EXPECT_EQ(write_file_atomically(folder.path / "none" / "file", "text", qartore::core::document_mode).error().kind,
            qartore::core::IoErrorKind::NotFound);
}
