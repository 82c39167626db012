// Files opened by path on both sides: names outside ASCII reach the system as
// they are (on Windows not through the ANSI code page), and a failure is a
// null file with errno, not a crash.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "qartore/core/file_open.hpp"
#include "tests/qartore/core/test_folder.hpp"

namespace {

using FileOpen = test_support::TestFolder;

TEST_F(FileOpen, WritesAndReadsNamesOutsideAscii) {
  for (const std::string name : {"plain.txt", "caf\u00e9 \u65e5\u672c.txt", "\U0001F40D snake.txt"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = folder_ / qartore::core::path_from_utf8(name);
    std::FILE* out = qartore::core::open_file(file, "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_GE(std::fputs("hiss", out), 0);
    std::fclose(out);
    EXPECT_EQ(qartore::core::path_to_utf8(file.filename()), name);
    EXPECT_EQ(file_text(file), "hiss");
  }
}

TEST_F(FileOpen, AMissingFolderIsANullFileWithErrno) {
  errno = 0;
  EXPECT_EQ(qartore::core::open_file(folder_ / "absent" / "x.txt", "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
