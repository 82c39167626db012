/*
 * Checks how JSON documents are loaded and saved in real temporary folders, comparing returned
 * values, the exact lines on standard error and the files left behind. Loads fall into three
 * groups: a missing document gives silent defaults, a damaged one is moved to a ".damaged" name
 * and reset, and one that cannot be read stays in place and blocks later saves. Cases that depend
 * on file modes run as an ordinary user, since root passes such checks, and the file size limit is
 * set in a child process. The last test installs the process-wide roots, which can be done once
 * per process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "qarto/persist/background.hpp"
#include "qarto/persist/persist.hpp"
#include "qartore/json/reader.hpp"
#include "fixtures.hpp"
#include "test_document.hpp"

using namespace qarto::persist;
using qarto::testing::Doc;
using qarto::testing::file_text;
using qarto::testing::folder_names;
using qarto::testing::run_as_ordinary_user;
using qarto::testing::PlayerFolders;
using qarto::testing::TempDir;
using qarto::testing::write_file;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
namespace fs = std::filesystem;
namespace json = qartore::json;

using Names = std::vector<std::string>;

namespace {

// The exact text a reset writes for Doc{}: two-space indent and no newline at the end, 32 bytes in
// all.
constexpr std::string_view default_text = "{\n  \"count\": 0,\n  \"ratio\": 0.5\n}";

// Gets the expected message from the reader itself, so the tests pin how a load reports an error
// and not the reader's wording. A text that parses gives "(no error)", which then fails the
// comparison.
std::string reader_error(std::string_view text) {
  auto parsed = json::read_text<Doc>(text, &json::read<Doc>);
  return parsed ? std::string("(no error)") : parsed.error().message();
}

}  // namespace

// Three ways of having no document: a store with empty folders, a store without roots, and a path
// in a folder that does not exist.
TEST(LoadJson, MissingDocumentsGiveDefaultsSilently) {
  PlayerFolders dir;
  FsStorage fs = dir.store();
  FsStorage rootless;
  CaptureStderr();
  for (StorageKey key : all_storage_keys) {
    EXPECT_EQ(load_json<Doc>(fs, key), Doc{});
    EXPECT_EQ(load_json<Doc>(rootless, key), Doc{});
  }
  EXPECT_EQ(load_json_path<Doc>(dir / "nowhere/doc.json"), Doc{});
  EXPECT_EQ(GetCapturedStderr(), "");
  // A load of a missing document writes no defaults and creates no folders.
  EXPECT_TRUE(folder_names(dir.path()).empty());
}

TEST(LoadJson, ReadsAValidDocumentLeniently) {
  TempDir dir;
  FsStorage fs(dir.path(), dir.path());
  // The missing count keeps its default 0, the integer 2 is accepted for a float, the unknown
  // field is skipped, and the white space around the object is allowed.
  write_file(dir / "profile.json", "  {\"ratio\": 2, \"unknown\": [true]}\n");
  CaptureStderr();
  EXPECT_EQ(load_json<Doc>(fs, StorageKey::Profile), (Doc{0, 2.0f}));
  EXPECT_EQ(GetCapturedStderr(), "");
  // No ".damaged" file appears beside it: a lenient read does not count as damage.
  EXPECT_EQ(folder_names(dir.path()), Names{"profile.json"});
}

// Content read whole that does not parse or map is damaged, and only that.
TEST(LoadJson, DamagedDocumentIsKeptBesideAndReset) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The last case states its message outright instead of asking the reader for it.
  const Case damaged[] = {
      {"{", reader_error("{")},                         // only an opening brace
      {"", reader_error("")},                           // empty file
      {"{\"count\": -1}", reader_error("{\"count\": -1}")},  // wrong value
      {"{\"count\": 1, \"count\": 2}", reader_error("{\"count\": 1, \"count\": 2}")},
      {"{} {}", reader_error("{} {}")},                 // trailing text
      {"[1, 2.5, 3]", reader_error("[1, 2.5, 3]")},     // too many fields
      {"{\"count\": \"\xff\"}", "file is not valid UTF-8"},
  };
  for (const auto& [text, error] : damaged) {
    SCOPED_TRACE(text);
    // Fresh folders for each case, so that a ".damaged" file from the case before cannot satisfy
    // the checks.
    PlayerFolders dir;
    FsStorage fs = dir.store();
    write_file(dir / "cfg/profile.json", text);
    CaptureStderr();
    EXPECT_EQ(load_json<Doc>(fs, StorageKey::Profile), Doc{});
    const std::string kept = (dir / "cfg/profile.json.damaged").string();
    EXPECT_EQ(GetCapturedStderr(), "qarto storage: invalid Profile: " + error +
                                       "; resetting to defaults\n"
                                       "qarto storage: kept damaged Profile as " + kept + "\n");
    // The copy set aside keeps the original bytes, and the old name then holds the defaults. The
    // folder listing below also shows that no temporary file stays.
    EXPECT_EQ(file_text(kept), text);
    EXPECT_EQ(file_text(dir / "cfg/profile.json"), default_text);
    EXPECT_EQ(folder_names(dir / "cfg"), (Names{"profile.json", "profile.json.damaged"}));
  }
}

namespace {

// The two lines of a load that could not read its document.
std::string left_in_place_report(std::string_view name, std::string_view error) {
  // {0} is the document's name, used in both lines; {1} is the cause, such as "Permission denied".
  return fmt::format("qarto storage: cannot read {0}: {1}; using defaults\n"
                     "qarto storage: {0} is left as it is and not saved over in this run\n",
                     name, error);
}

// Lowers the limit on open files so that the next open fails with EMFILE.
class NoFreeDescriptors {
 public:
  // Starts from the saved limits and lowers just the soft one. The hard limit stays as it was, so
  // the destructor may raise the soft limit again without privileges. Descriptors that are already
  // open go on working, which keeps the captured standard error usable.
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  // One object owns the restore; a copy would put the limit back a second time, at its own end.
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

}  // namespace

// A read that fails, or finds no document at the name, says nothing about the
// player's data: the file is neither set aside nor reset, no save of this run
// replaces it, and nothing hangs on a FIFO or reads a device forever.
TEST(LoadJson, FailedReadLeavesTheFileInPlace) {
  // place creates the obstacle at the path it is given, and error is the cause expected in the
  // report. no_descriptors makes the load itself run under NoFreeDescriptors.
  struct Case {
    const char* what;
    void (*place)(const fs::path& path);
    std::string error;
    bool no_descriptors = false;
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
      {"link to a FIFO",
       [](const fs::path& path) {
         ASSERT_EQ(::mkfifo((path.string() + ".fifo").c_str(), 0600), 0);
         fs::create_symlink(path.string() + ".fifo", path);
       },
       "not a regular file"},
      {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }, "not a regular file"},
      {"folder", [](const fs::path& path) { fs::create_directory(path); }, "not a regular file"},
      {"over 16 MiB",
       [](const fs::path& path) {
         write_file(path, "{\"count\": 1}");
         // One byte over the limit. The file begins with a valid document, so it is the size that
         // gets it refused.
         fs::resize_file(path, max_document_size + 1);
       },
       "larger than 16 MiB"},
      {"too many open files", [](const fs::path& path) { write_file(path, "{\"count\": 7}"); },
       "Too many open files", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path path = dir / "profile.json";
    c.place(path);
    // Name list and type are taken before the load for comparison afterwards. symlink_status does
    // not follow links, so a link replaced by a regular file would show.
    const auto names = folder_names(dir.path());
    const auto type = fs::symlink_status(path).type();
    FsStorage fs(dir.path(), dir.path());

    CaptureStderr();
    Doc loaded;
    {
      // The limit covers the load alone: the capture around it and the folder checks below need
      // descriptors of their own.
      std::optional<NoFreeDescriptors> limit;
      if (c.no_descriptors) limit.emplace();
      loaded = load_json<Doc>(fs, StorageKey::Profile);
    }
    EXPECT_EQ(GetCapturedStderr(), left_in_place_report("Profile", c.error));
    EXPECT_EQ(loaded, Doc{});
    // Descriptors are available again by now, yet the save is refused: the failed load decides,
    // not the present state of the file.
    EXPECT_EQ(save_json(fs, StorageKey::Profile, Doc{2, 1.0f}),
              std::unexpected(failed_save(StorageKey::Profile, left_in_place_error())));
    EXPECT_EQ(folder_names(dir.path()), names);
    // The local store named fs does not get in the way here: a name before :: is looked up among
    // namespaces and types only.
    EXPECT_EQ(fs::symlink_status(path).type(), type);
  }
}

TEST(LoadJson, PermissionDeniedLeavesTheFileInPlace) {
  run_as_ordinary_user([] {
    PlayerFolders dir;
    FsStorage fs = dir.store();
    write_file(dir / "cfg/settings.json", "{\"count\": 3}");
    ::chmod((dir / "cfg/settings.json").c_str(), 0);
    CaptureStderr();
    EXPECT_EQ(load_json<Doc>(fs, StorageKey::Settings), Doc{});
    EXPECT_EQ(GetCapturedStderr(), left_in_place_report("Settings", "Permission denied"));
    ::chmod((dir / "cfg/settings.json").c_str(), 0600);
    // The file is readable again, but the refusal from the earlier load still holds.
    EXPECT_EQ(save_json(fs, StorageKey::Settings, Doc{1, 1.0f}),
              std::unexpected(failed_save(StorageKey::Settings, left_in_place_error())));
    EXPECT_EQ(file_text(dir / "cfg/settings.json"), "{\"count\": 3}");

    // In a folder that cannot be searched nothing can be read either.
    write_file(dir / "data/highscores.json", "{\"count\": 4}");
    ::chmod((dir / "data").c_str(), 0600);
    CaptureStderr();
    EXPECT_EQ(load_json<Doc>(fs, StorageKey::HighScores), Doc{});
    // Taken before the folder's mode is restored; the listing and the file check below need a
    // folder that can be searched.
    const std::string err = GetCapturedStderr();
    ::chmod((dir / "data").c_str(), 0755);
    EXPECT_EQ(err, left_in_place_report("HighScores", "Permission denied"));
    EXPECT_EQ(folder_names(dir / "data"), Names{"highscores.json"});
    EXPECT_EQ(file_text(dir / "data/highscores.json"), "{\"count\": 4}");
  });
}

// A damaged document that cannot be set aside is not reset either: it stays,
// and no later save of this run replaces the only copy.
TEST(LoadJson, DamagedDocumentThatCannotBeSetAsideStays) {
  run_as_ordinary_user([] {
    PlayerFolders dir;
    FsStorage fs = dir.store();
    // The closing brace is missing, so the text counts as damaged. The folder then loses its write
    // permission, which is what renaming the file needs.
    write_file(dir / "cfg/profile.json", "{\"count\": 3");
    ::chmod((dir / "cfg").c_str(), 0555);
    CaptureStderr();
    EXPECT_EQ(load_json<Doc>(fs, StorageKey::Profile), Doc{});
    const std::string err = GetCapturedStderr();
    ::chmod((dir / "cfg").c_str(), 0755);
    EXPECT_EQ(err, "qarto storage: invalid Profile: " + reader_error("{\"count\": 3") +
                       "; using defaults\n"
                       "qarto storage: cannot keep damaged Profile aside: Permission denied\n"
                       "qarto storage: Profile is left as it is and not saved over in this run\n");
    // The folder is writable again, yet the damaged copy is still the only one.
    EXPECT_EQ(save_json(fs, StorageKey::Profile, Doc{1, 1.0f}),
              std::unexpected(failed_save(StorageKey::Profile, left_in_place_error())));
    // Neither a ".damaged" copy nor a reset document was made.
    EXPECT_EQ(folder_names(dir / "cfg"), Names{"profile.json"});
    EXPECT_EQ(file_text(dir / "cfg/profile.json"), "{\"count\": 3");
  });
}

TEST(LoadJson, FailedResetIsReportedAndTheDamagedCopyStays) {
  TempDir dir;
  FsStorage fs(dir.path(), dir.path());
  write_file(dir / "profile.json", "{");
  // Files may grow to 8 bytes only: the defaults cannot be written. The
  // report goes through a pipe, to which the limit does not apply.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // The limit applies to a whole process and, with the hard value lowered too, cannot be raised
  // again without privileges, so it is set in a child. With SIGXFSZ ignored, a write past the
  // limit fails with "File too large" instead of ending the child.
  qarto::testing::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit, both 8 bytes; the 32 bytes of default_text do not fit.
    const rlimit small{8, 8};
    if (::dup2(report[1], STDERR_FILENO) < 0 || ::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(3);
    EXPECT_EQ(load_json<Doc>(fs, StorageKey::Profile), Doc{});
  });
  ::close(report[1]);
  char text[1024];
  // One read takes what the pipe holds at that moment, up to 1024 bytes, so the whole report has
  // to be there and be shorter than that.
  const ssize_t got = ::read(report[0], text, sizeof text);
  ::close(report[0]);
  // A failed read returns -1, which must not become a huge length; it gives an empty string here.
  EXPECT_EQ(std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0u),
            "qarto storage: invalid Profile: " + reader_error("{") +
                "; resetting to defaults\n"
                "qarto storage: kept damaged Profile as " +
                (dir / "profile.json.damaged").string() +
                "\n"
                "qarto storage: cannot save reset Profile: File too large\n");
  // The damaged file had already been moved when the reset failed, so no profile.json exists.
  EXPECT_EQ(folder_names(dir.path()), Names{"profile.json.damaged"}) << "no partial temporary file stays";
  EXPECT_EQ(file_text(dir / "profile.json.damaged"), "{");
}

TEST(SaveJsonPath, CreatesFoldersAndRoundTrips) {
  TempDir dir;
  const fs::path path = dir / "a/b/doc.json";
  ASSERT_TRUE(save_json_path(path, Doc{7, 0.1f}));
  // The float 0.1f is written as the short 0.1, without the digits of its inexact binary value,
  // and still reads back as the same float.
  EXPECT_EQ(file_text(path), "{\n  \"count\": 7,\n  \"ratio\": 0.1\n}");
  EXPECT_EQ(folder_names(dir / "a/b"), Names{"doc.json"});
  EXPECT_EQ(load_json_path<Doc>(path), (Doc{7, 0.1f}));

  // A damaged file named by a path is reported by its path and kept beside it.
  write_file(path, "[");
  CaptureStderr();
  EXPECT_EQ(load_json_path<Doc>(path), Doc{});
  const std::string err = GetCapturedStderr();
  // rfind with position 0 tests for a prefix; the reader's own message after it is left open.
  EXPECT_EQ(err.rfind("qarto storage: invalid " + path.string() + ": ", 0), 0u) << err;
  EXPECT_EQ(file_text(path.string() + ".damaged"), "[");
  EXPECT_EQ(file_text(path), default_text);
}

TEST(SaveJson, RefusesNumbersWithoutJsonText) {
  TempDir dir;
  FsStorage fs(dir.path(), dir.path());
  // A good document comes first, so that the load at the end can show that the refused saves left
  // it alone.
  ASSERT_TRUE(save_json(fs, StorageKey::Profile, Doc{1, 1.0f}));
  // JSON has no notation for NaN or the infinities.
  for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
    const auto saved = save_json(fs, StorageKey::Profile, Doc{2, bad});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, IoErrorKind::Other);
    EXPECT_FALSE(save_json_path(dir / "other.json", Doc{2, bad}));
  }
  EXPECT_EQ(load_json<Doc>(fs, StorageKey::Profile), (Doc{1, 1.0f}));
  EXPECT_FALSE(fs::exists(dir / "other.json"));
}

// A process killed at any moment of a save leaves a whole document behind:
// the old one or the new one, never a mix or an empty file.
TEST(SaveJsonPath, KilledWriterNeverLeavesAHalfWrittenDocument) {
  TempDir dir;
  const fs::path path = dir / "profile.json";
  // Count 0 with ratio 0 already fits the rule checked below, so a kill before the child's first
  // save passes as well.
  ASSERT_TRUE(save_json_path(path, Doc{0, 0.0f}));
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child must not leave this loop except by _exit, or it would run the rest of the test
      // as a second parent. Each document ties its ratio to its count, for example 3 with 1.0, so
      // that parts of two documents would not match.
      for (std::uint32_t n = 1;; ++n) {
        if (!save_json_path(path, Doc{n, static_cast<float>(n) / 3.0f})) ::_exit(1);
      }
    }
    // The wait grows from 300 to 8000 microseconds over the 12 rounds, so that the kill lands at
    // different points of the saves.
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 700 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Ending by a signal shows that the kill stopped the writer; a failed save would have made it
    // exit with 1.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";

    const std::string text = file_text(path);
    auto doc = json::read_text<Doc>(text, &json::read<Doc>);
    ASSERT_TRUE(doc) << "round " << round << ": " << text;
    // An exact comparison works because the ratio's text reads back as the same float.
    EXPECT_EQ(doc->ratio, static_cast<float>(doc->count) / 3.0f) << text;
  }
}

// The only test in this program that uses the process-wide roots.
TEST(ProcessWideStorage, InstalledOnceThenFixed) {
  TempDir dir;
  install_fs_roots(dir / "cfg", dir / "data");
  CaptureStderr();
  // The second install changes nothing: it warns, and both roots stay those of the first call.
  install_fs_roots(dir / "elsewhere", dir / "elsewhere");
  EXPECT_EQ(GetCapturedStderr(), "qarto storage: filesystem roots already initialized; ignoring install\n");
  EXPECT_EQ(fs_storage().config_root, dir / "cfg");
  EXPECT_EQ(fs_storage().data_root, dir / "data");

  // Saves without a store argument go to the installed roots. High scores belong to the data root,
  // so the config folder does not exist until the profile is saved below.
  ASSERT_TRUE(save_json(StorageKey::HighScores, Doc{4, 1.0f}));
  EXPECT_EQ(folder_names(dir / "data"), Names{"highscores.json"});
  EXPECT_FALSE(fs::exists(dir / "cfg"));
  EXPECT_EQ(load_json<Doc>(StorageKey::HighScores), (Doc{4, 1.0f}));
  // The storage hands back the file's text unchanged, before any parsing.
  EXPECT_EQ(storage().read(StorageKey::HighScores), file_text(dir / "data/highscores.json"));

  // A saver made without a storage uses the process-wide one. The flush has to come before the
  // load, as the write happens in the background.
  BackgroundSaver saver;
  ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{5, 1.0f}));
  ASSERT_TRUE(saver.flush());
  EXPECT_EQ(load_json<Doc>(StorageKey::Profile), (Doc{5, 1.0f}));
  EXPECT_EQ(folder_names(dir / "cfg"), Names{"profile.json"});
}
