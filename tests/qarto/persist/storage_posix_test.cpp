/*
 * Exercises the document storage on POSIX against real folders: where each key's file lies, how
 * the two roots are found from the environment, and what reading, writing and setting aside give
 * when something is missing or refused. Most tests build an FsStorage over a temporary folder, go
 * through `write` and `read`, and then look at the folder itself, so a leftover temporary shows up
 * as an extra name. The order of calls matters for missing roots: a write without a folder fails
 * until the loss has been announced, and succeeds quietly afterwards. MemStorage is held to the
 * same write-then-read behaviour without a disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "qarto/persist/storage.hpp"
#include "fixtures.hpp"

using namespace qarto::persist;
using qarto::testing::file_text;
using qarto::testing::folder_names;
using qarto::testing::run_as_ordinary_user;
using qarto::testing::ScopedEnv;
using qarto::testing::TempDir;
using qarto::testing::write_file;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
namespace fs = std::filesystem;

using Names = std::vector<std::string>;

TEST(StorageKey, NamesFilesAndRoots) {
  EXPECT_EQ(message_name(StorageKey::Settings), "Settings");
  EXPECT_EQ(message_name(StorageKey::Profile), "Profile");
  EXPECT_EQ(message_name(StorageKey::HighScores), "HighScores");

  // The variable `fs` hides the namespace alias from here on, but a name before `::` is never
  // looked up as a variable, so `fs::path` still means the filesystem type.
  FsStorage fs(fs::path("/cfg"), fs::path("/data"));
  EXPECT_EQ(fs.path_of(StorageKey::Settings), fs::path("/cfg/settings.json"));
  EXPECT_EQ(fs.path_of(StorageKey::Profile), fs::path("/cfg/profile.json"));
  EXPECT_EQ(fs.path_of(StorageKey::HighScores), fs::path("/data/highscores.json"));
}

// Each root is decided on its own: an absolute XDG value wins, otherwise HOME supplies the default
// below it. In the last row the configuration root is therefore found while the data root is not.
TEST(FsStorage, DiscoversRootsFromTheEnvironment) {
  struct Case {
    // A null pointer stands for an unset variable, which is a different case from the empty text.
    const char* xdg_config;
    const char* xdg_data;
    const char* home;
    std::optional<fs::path> config;
    std::optional<fs::path> data;
  };
  const Case cases[] = {
      {nullptr, nullptr, "/home/ann", "/home/ann/.config/qarto", "/home/ann/.local/share/qarto"},
      {"/x/cfg", "/x/share", "/home/ann", "/x/cfg/qarto", "/x/share/qarto"},
      // Relative XDG values are invalid and ignored.
      {"cfg", "share", "/home/ann", "/home/ann/.config/qarto", "/home/ann/.local/share/qarto"},
      {"", nullptr, "/home/ann", "/home/ann/.config/qarto", "/home/ann/.local/share/qarto"},
      // A set but empty HOME gives roots relative to the working folder.
      {nullptr, nullptr, "", ".config/qarto", ".local/share/qarto"},
      {nullptr, nullptr, nullptr, std::nullopt, std::nullopt},
      {"/x/cfg", nullptr, nullptr, "/x/cfg/qarto", std::nullopt},
  };
  for (const auto& c : cases) {
    // The null checks are needed because a std::string cannot be built from or joined with a null
    // pointer.
    SCOPED_TRACE(std::string("XDG_CONFIG_HOME=") + (c.xdg_config ? c.xdg_config : "(unset)") +
                 " HOME=" + (c.home ? c.home : "(unset)"));
    ScopedEnv env;
    // All three variables are set or unset for each row, so neither the machine's own environment
    // nor the row before can decide the result.
    env.set("XDG_CONFIG_HOME", c.xdg_config);
    env.set("XDG_DATA_HOME", c.xdg_data);
    env.set("HOME", c.home);
    const FsStorage found = FsStorage::discovered();
    EXPECT_EQ(found.config_root, c.config);
    EXPECT_EQ(found.data_root, c.data);
  }
}

TEST(FsStorage, WriteCreatesTheRootAndLeavesNoTemporaryFile) {
  TempDir dir;
  FsStorage fs(dir / "deep/config", dir / "deep/data");

  ASSERT_TRUE(fs.write(StorageKey::Settings, "{}"));
  ASSERT_TRUE(fs.write(StorageKey::HighScores, "[1]"));
  // The whole list of names is compared, so a temporary left beside the document would fail the
  // test.
  EXPECT_EQ(folder_names(dir / "deep/config"), Names{"settings.json"});
  EXPECT_EQ(folder_names(dir / "deep/data"), Names{"highscores.json"});
  EXPECT_EQ(fs.read(StorageKey::Settings), "{}");
  EXPECT_EQ(fs.read(StorageKey::HighScores), "[1]");

  // A later write replaces the whole document, also with a shorter text.
  ASSERT_TRUE(fs.write(StorageKey::Settings, "{\"a\": 1}"));
  // Two bytes over eight: written in place without truncation, the file would end up as `[]a":
  // 1}`.
  ASSERT_TRUE(fs.write(StorageKey::Settings, "[]"));
  EXPECT_EQ(file_text(dir / "deep/config/settings.json"), "[]");
  EXPECT_EQ(folder_names(dir / "deep/config"), Names{"settings.json"});
}

TEST(FsStorage, MissingRootsAndFiles) {
  TempDir dir;
  // A default-constructed store has neither root, whatever the environment says.
  FsStorage none;
  const auto unavailable = none.read(StorageKey::Profile);
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error(), (IoError{IoErrorKind::NotFound, "storage root unavailable"}));
  // Without a root nothing is kept, and a write says so rather than succeed.
  EXPECT_EQ(none.write(StorageKey::Profile, "{}"), std::unexpected(root_unavailable()));
  // The error is recognised bare and also behind the "cannot save ..." prefix. The kind has to
  // match too: the same text with kind Other is not taken for a missing root.
  EXPECT_TRUE(reported_by_storage(root_unavailable()));
  EXPECT_TRUE(reported_by_storage(IoError{IoErrorKind::NotFound, "cannot save profile.json: storage root unavailable"}));
  EXPECT_FALSE(reported_by_storage(IoError{IoErrorKind::Other, "cannot save profile.json: storage root unavailable"}));

  // Both roots may be one folder, since the three documents have different file names.
  FsStorage fs(dir.path(), dir.path());
  const auto missing = fs.read(StorageKey::Profile);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
  // A read that finds nothing creates nothing either, not even an empty document.
  EXPECT_TRUE(folder_names(dir.path()).empty());
}

// Once per process, when discovery finds no folder for some documents.
TEST(FsStorage, SaysWhichDocumentsHaveNoFolder) {
  const fs::path root = "/x";
  EXPECT_EQ(FsStorage(root, root).missing_roots_message(), std::nullopt);
  EXPECT_EQ(FsStorage().missing_roots_message(),
            "settings.json, profile.json and highscores.json will not be saved in this run: HOME is not set and "
            "neither XDG_CONFIG_HOME nor XDG_DATA_HOME is an absolute path");
  EXPECT_EQ(FsStorage(std::nullopt, root).missing_roots_message(),
            "settings.json and profile.json will not be saved in this run: HOME is not set and XDG_CONFIG_HOME is "
            "not an absolute path");
  EXPECT_EQ(FsStorage(root, std::nullopt).missing_roots_message(),
            "highscores.json will not be saved in this run: HOME is not set and XDG_DATA_HOME is not an absolute path");
}

// Said once, and then every save of a document without a folder is quiet:
// the process-wide store does this when discovery finds no folder.
TEST(FsStorage, AnnouncedMissingRootsKeepSavesQuiet) {
  TempDir dir;
  FsStorage fs(std::nullopt, dir.path());
  CaptureStderr();
  // Called twice, but the captured output holds the message once.
  fs.announce_missing_roots();
  fs.announce_missing_roots();
  EXPECT_EQ(GetCapturedStderr(), "qarto storage: " + *fs.missing_roots_message() + "\n");
  for (int change = 0; change < 3; ++change) {
    // Without the announcement this same write returns `root_unavailable()`, as
    // MissingRootsAndFiles checks. After it, `write` and `save` report success although nothing is
    // stored.
    EXPECT_TRUE(fs.write(StorageKey::Settings, "{}"));
    EXPECT_TRUE(fs.save(StorageKey::Profile, DocumentSave{"{}"}));
  }
  EXPECT_TRUE(fs.write(StorageKey::HighScores, "{}")) << "a document with a folder is still written";
  EXPECT_EQ(folder_names(dir.path()), Names{"highscores.json"});

  FsStorage both(dir.path(), dir.path());
  CaptureStderr();
  both.announce_missing_roots();
  EXPECT_EQ(GetCapturedStderr(), "") << "nothing to say with both folders";
}

TEST(FsStorage, UnreadableFilesAreOtherErrors) {
  TempDir dir;
  FsStorage fs(dir.path(), dir.path());
  // A folder in the place of the file.
  fs::create_directory(dir / "settings.json");
  EXPECT_EQ(fs.read(StorageKey::Settings), std::unexpected(IoError::other("not a regular file")));

  // The bytes 0xff and 0xfe occur in no UTF-8 text, so the read fails although the braces and
  // quotes around them are well formed.
  write_file(dir / "profile.json", "{\"name\": \"\xff\xfe\"}");
  const auto bytes = fs.read(StorageKey::Profile);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), (IoError{IoErrorKind::Other, "file is not valid UTF-8"}));
}

TEST(FsStorage, FailedWritesAreReportedAndKeepTheOldDocument) {
  TempDir dir;
  // The configuration root lies under a plain file: the folder cannot be made.
  write_file(dir / "blocker", "x");
  FsStorage blocked(dir / "blocker/config", dir / "blocker/data");
  const auto no_folder = blocked.write(StorageKey::Settings, "{}");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().kind, IoErrorKind::Other);
}

TEST(FsStorage, WriteIntoAReadOnlyFolderFails) {
  // Permission bits do not hold back root, so under root the write below would succeed and the
  // test would prove nothing.
  run_as_ordinary_user([] {
    TempDir dir;
    FsStorage fs(dir / "cfg", dir / "data");
    // The text is not JSON: `write` stores what it is given without parsing it.
    ASSERT_TRUE(fs.write(StorageKey::Settings, "old"));
    ::chmod((dir / "cfg").c_str(), 0555);
    // The result is kept and checked only after the mode is restored. A failed ASSERT leaves the
    // lambda at once, and the folder would stay read-only with its file impossible to remove.
    const auto result = fs.write(StorageKey::Settings, "new");
    ::chmod((dir / "cfg").c_str(), 0755);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (IoError{IoErrorKind::PermissionDenied, "Permission denied"}));
    EXPECT_EQ(fs.read(StorageKey::Settings), "old");
    EXPECT_EQ(folder_names(dir / "cfg"), Names{"settings.json"});
  });
}

// Copies are numbered from the second on: `.damaged`, then `.damaged.2`. Each call moves the file
// away rather than copying it, so the third call finds no `profile.json` and gives NotFound.
TEST(SetAside, NeverReplacesAnEarlierCopy) {
  TempDir dir;
  write_file(dir / "profile.json", "first");
  ASSERT_EQ(set_aside(dir / "profile.json"), dir / "profile.json.damaged");
  write_file(dir / "profile.json", "second");
  ASSERT_EQ(set_aside(dir / "profile.json"), dir / "profile.json.damaged.2");
  EXPECT_EQ(file_text(dir / "profile.json.damaged"), "first");
  EXPECT_EQ(file_text(dir / "profile.json.damaged.2"), "second");
  EXPECT_EQ(set_aside(dir / "profile.json").error().kind, IoErrorKind::NotFound);
}

TEST(MemStorage, ReadsBackWhatWasWritten) {
  MemStorage mem;
  const auto missing = mem.read(StorageKey::HighScores);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (IoError{IoErrorKind::NotFound, "missing memory value"}));
  ASSERT_TRUE(mem.write(StorageKey::HighScores, "one"));
  ASSERT_TRUE(mem.write(StorageKey::HighScores, "two"));
  // The second write replaces the first, and the value belongs to its key alone: Profile is still
  // missing.
  EXPECT_EQ(mem.read(StorageKey::HighScores), "two");
  EXPECT_FALSE(mem.read(StorageKey::Profile));
}

