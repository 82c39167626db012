#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "qarto/persist/persist.hpp"
#include "qartore/json/reader.hpp"
#include "fixtures.hpp"
#include "test_document.hpp"

using namespace qarto::persist;
using qarto::testing::Doc;
using qarto::testing::file_text;
using qarto::testing::folder_names;
using qarto::testing::TempDir;
using qarto::testing::write_file;
namespace fs = std::filesystem;
namespace json = qartore::json;

using Names = std::vector<std::string>;

namespace {

// A process number that belonged to a process which has ended.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

void make_old(const fs::path& path) {
  const timespec two_hours_ago[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), two_hours_ago, AT_SYMLINK_NOFOLLOW);
}

// A document whose two fields agree, so that a mix of two saves, or the
// defaults given for a document that could not be read, shows.
Doc consistent(std::uint32_t n) { return Doc{n, static_cast<float>(n) / 3.0f}; }
bool is_consistent(const Doc& doc) { return doc.ratio == static_cast<float>(doc.count) / 3.0f; }

}  // namespace

// Whatever is found at a temporary name (left there by a crash, by another
// program, or planted) never blocks, redirects or hangs a save.
TEST(TemporaryFiles, WhatIsAtATemporaryNameNeverBlocksOrRedirectsASave) {
  struct Case {
    const char* what;
    void (*place)(const fs::path& at, const fs::path& outside);
  };
  const Case cases[] = {
      {"left-over file", [](const fs::path& at, const fs::path&) { write_file(at, "half a docu"); }},
      {"FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"link to a file", [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside, at); }},
      {"dangling link",
       [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside.string() + ".new", at); }},
      {"folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path path = dir / "cfg/profile.json";
    const fs::path outside = dir / "outside";
    write_file(outside, "not the player's");
    ASSERT_TRUE(save_json_path(path, consistent(1)));
    // The first two names this process tries.
    c.place(temporary_path(path, 0), outside);
    c.place(temporary_path(path, 1), outside);
    const auto names = folder_names(dir / "cfg");

    ASSERT_TRUE(save_json_path(path, consistent(2)));
    EXPECT_EQ(load_json_path<Doc>(path), consistent(2));
    EXPECT_EQ(folder_names(dir / "cfg"), names) << "no new temporary stays; nothing of others is removed";
    EXPECT_EQ(file_text(outside), "not the player's");
    EXPECT_FALSE(fs::exists(outside.string() + ".new"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// Only temporaries of this document, of a process that has ended, that are
// plain files of this user and have not changed for an hour are removed.
TEST(TemporaryFiles, StaleOnesOfEndedProcessesAreRemovedAfterASave) {
  TempDir dir;
  const fs::path path = dir / "profile.json";
  const std::string gone = std::to_string(ended_process());
  const std::string alive = std::to_string(::getppid());
  const Names planted = {
      "profile.json.tmp-" + gone + "-0",   // stale: removed
      "profile.json.tmp-" + gone + "-1",   // recent: kept
      "profile.json.tmp-" + gone + "-2",   // a link: kept
      "profile.json.tmp-" + alive + "-0",  // its process runs: kept
      "profile.json.tmp",                  // not our form: kept
      "profile.json.tmp-" + gone + "-0x",  // not our form: kept
      "settings.json.tmp-" + gone + "-0",  // another document: kept
  };
  for (const auto& name : planted) {
    if (name.ends_with("-2")) {
      fs::create_symlink(dir / "outside", dir / name);
    } else {
      write_file(dir / name, "x");
    }
    if (!name.ends_with("-1")) make_old(dir / name);
  }
  ASSERT_TRUE(save_json_path(path, consistent(1)));

  Names expected(planted.begin() + 1, planted.end());
  expected.push_back("profile.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_names(dir.path()), expected);
}

// Several game instances saving and loading one document at once: every
// save succeeds, every read sees one whole document, and nothing is ever
// taken for damaged and moved aside.
TEST(SaveJson, ConcurrentInstancesNeverSeeAPartialDocument) {
  TempDir dir;
  const fs::path root = dir / "cfg";
  FsStorage first(root, root);
  ASSERT_TRUE(save_json(first, StorageKey::Profile, consistent(0)));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);

  enum Role { Writer, Reader };
  std::vector<pid_t> children;
  for (Role role : {Writer, Writer, Writer, Reader, Reader, Reader}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FsStorage fs(root, root);
      for (std::uint32_t n = 1; std::chrono::steady_clock::now() < until; ++n) {
        if (role == Writer) {
          if (!save_json(fs, StorageKey::Profile, consistent(n))) ::_exit(1);
          continue;
        }
        // What a starting instance does, and the bare text it reads.
        if (!is_consistent(load_json<Doc>(fs, StorageKey::Profile))) ::_exit(2);
        const auto text = fs.read(StorageKey::Profile);
        if (!text) ::_exit(3);
        const auto doc = json::read_text<Doc>(*text, &json::read<Doc>);
        if (!doc || !is_consistent(*doc)) ::_exit(4);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << WEXITSTATUS(status) << " (1: failed save, 2: load gave defaults, 3: failed read, 4: partial)";
  }
  EXPECT_EQ(folder_names(root), Names{"profile.json"});
  EXPECT_TRUE(is_consistent(load_json_path<Doc>(root / "profile.json")));
}
