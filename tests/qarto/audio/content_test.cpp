// The committed sounds are what the sound tool makes of their descriptions
// under art/audio: rendering them again changes no byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Runs the sound tool as a child process, passing it the source tree and a scratch directory named
// after the process id, and waits for it to exit with status 0. Each regular file it wrote is then
// compared byte for byte with the file at the same relative path in the source tree. The scratch
// directory is removed at the end.
extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SoundContent, RegeneratingChangesNothing) {
  const fs::path out = fs::temp_directory_path() / ("qarto_sound_synth_" + std::to_string(::getpid()));
  fs::remove_all(out);
  std::string tool = QARTO_SOUND_TOOL;
  const std::string root = QARTO_SOURCE_DIR;
  const std::string target = out.string();
  char* argv[] = {tool.data(), const_cast<char*>(root.c_str()), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::size_t compared = 0;
  bool saw_hiss = false;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), out);
    // Compared inside EXPECT_TRUE, not EXPECT_EQ, so that a mismatch prints the path and not two
    // binary files.
    EXPECT_TRUE(read_all(entry.path()) == read_all(fs::path(root) / relative))
        << relative.string() << " differs from what its description renders; run `make content`";
    saw_hiss |= relative == "assets/audio/sfx/hiss.ogg";
    ++compared;
  }
  // An empty output directory would pass the loop without one comparison; these two checks rule
  // that out.
  EXPECT_TRUE(saw_hiss);
  EXPECT_GE(compared, 3u);
  fs::remove_all(out);
}

}  // namespace
