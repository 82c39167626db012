// Fixtures for the player-data tests, which use real files in temporary
// folders and never the real home: temporary folders, a player's folders
// with the stores of one or more games over them, the process-wide store's
// roots, environment changes, runs in a child or under an unprivileged user,
// and the check of a damaged-file reset.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/persist/storage.hpp"

namespace qarto::testing {

// A fresh folder under the test temporary directory, removed with everything
// in it when the test ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "qarto-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A player's two folders, "cfg" and "data" in a fresh temporary folder, and
// the stores of the games that run over them: each `store()` is another
// game's (stores remember what their own game loaded and saved).
class PlayerFolders {
 public:
  std::filesystem::path config() const { return dir_ / "cfg"; }
  std::filesystem::path data() const { return dir_ / "data"; }
  std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
  const std::filesystem::path& path() const { return dir_.path(); }

  qarto::persist::FsStorage store() const { return qarto::persist::FsStorage(config(), data()); }
  std::shared_ptr<qarto::persist::FsStorage> shared_store() const {
    return std::make_shared<qarto::persist::FsStorage>(config(), data());
  }

 private:
  TempDir dir_;
};

// For tests of what goes through the process-wide store: its roots are fixed
// once per test program, in a temporary folder, and every test starts and
// ends with them empty and the store fresh, as a new game's.
class ProcessRoots : public ::testing::Test {
 public:
  static std::filesystem::path config() { return base() / "config"; }
  static std::filesystem::path data() { return base() / "data"; }

 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }

 private:
  static const TempDir& base() {
    static const TempDir dir;
    static const bool installed = [] {
      qarto::persist::install_fs_roots(dir / "config", dir / "data");
      return true;
    }();
    (void)installed;
    return dir;
  }
  static void clear() {
    std::error_code ec;
    std::filesystem::remove_all(config(), ec);
    std::filesystem::remove_all(data(), ec);
    qarto::persist::fs_storage() = qarto::persist::FsStorage(config(), data());
  }
};

// Sets or unsets environment variables for one test and restores them after.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  // A null value unsets the variable.
  void set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs `body` in a child process, for changes that must not outlive it
// (limits, the user). Failures in the child fail the calling test; a child
// that exits with status 3 could not set itself up.
template <typename Body>
void run_in_child(Body body) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    body();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child failed (status 3: it could not set itself up)";
}

// Runs `body` where file permissions bind: as this user, or, for the
// superuser (whom permissions do not stop), in a child process switched to
// the unprivileged user 65534.
template <typename Body>
void run_as_ordinary_user(Body body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  run_in_child([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    body();
  });
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in a folder, sorted, for comparing what an operation left behind.
inline std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Writes a damaged document to `path`, loads it with `load` and checks the
// reset: the default value, the report naming the path and starting with
// the reader's `error`, the damaged text kept in "<path>.damaged" and the
// default text written in its place.
template <typename Load>
void expect_damaged_reset(const std::filesystem::path& path, std::string_view text, std::string_view error,
                          Load load, std::string_view default_text) {
  SCOPED_TRACE(std::string(text));
  write_file(path, text);
  ::testing::internal::CaptureStderr();
  const auto loaded = load(path);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(loaded == decltype(loaded){}) << "the defaults";
  const std::string shown = path.string();
  EXPECT_EQ(err.rfind("qarto storage: invalid " + shown + ": " + std::string(error), 0), 0u) << err;
  EXPECT_NE(err.find("; resetting to defaults\nqarto storage: kept damaged " + shown + " as " + shown + ".damaged\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(file_text(shown + ".damaged"), text);
  EXPECT_EQ(file_text(path), default_text);
}

}  // namespace qarto::testing
