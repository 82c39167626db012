/*
 * Checks how JSON documents are loaded, saved and recovered on real files in temporary folders.
 * Most tests plant a file, load or save through a store or a bare path, then compare three things:
 * the returned value, the exact text on stderr, and the names and contents left on disk. Stderr
 * has to be captured before the call under test and collected after it. The last test installs the
 * process-wide roots, which stay fixed for the rest of the program.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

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
using qarto::testing::TempDir;
using qarto::testing::write_file;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
namespace fs = std::filesystem;
namespace json = qartore::json;

using Names = std::vector<std::string>;

namespace {

// The text a reset writes for Doc{}, compared byte for byte: two-space indent and no newline after
// the closing brace.
constexpr std::string_view default_text = "{\n  \"count\": 0,\n  \"ratio\": 0.5\n}";

// Runs the reader directly on the text, so the expected report follows the reader's own wording
// instead of a copy of it. Text that parses yields "(no error)", which makes the caller's
// comparison fail visibly.
std::string reader_error(std::string_view text) {
  auto parsed = json::read_text<Doc>(text, &json::read<Doc>);
  return parsed ? std::string("(no error)") : parsed.error().message();
}

}  // namespace

TEST(LoadJson, MissingDocumentsGiveDefaultsSilently) {
  TempDir dir;
  FsStorage fs(dir / "cfg", dir / "data");
  FsStorage rootless;
  CaptureStderr();
  for (StorageKey key : all_storage_keys) {
    EXPECT_EQ(load_json<Doc>(fs, key), Doc{});
    EXPECT_EQ(load_json<Doc>(rootless, key), Doc{});
  }
  EXPECT_EQ(load_json_path<Doc>(dir / "nowhere/doc.json"), Doc{});
  EXPECT_EQ(GetCapturedStderr(), "");
  // Neither cfg nor data may appear: loading a missing document must not create its folder.
  EXPECT_TRUE(folder_names(dir.path()).empty());
}

TEST(LoadJson, ReadsAValidDocumentLeniently) {
  TempDir dir;
  FsStorage fs(dir.path(), dir.path());
  write_file(dir / "profile.json", "  {\"ratio\": 2, \"unknown\": [true]}\n");
  CaptureStderr();
  // The absent count keeps its default 0, the integer 2 is accepted for a float field, and the
  // unknown key is skipped.
  EXPECT_EQ(load_json<Doc>(fs, StorageKey::Profile), (Doc{0, 2.0f}));
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(folder_names(dir.path()), Names{"profile.json"});
}

TEST(LoadJson, DamagedDocumentIsKeptBesideAndReset) {
  const std::string damaged[] = {
      "{",                              // only an opening brace
      "",                               // empty file
      "{\"count\": -1}",                // wrong value
      "{\"count\": 1, \"count\": 2}",   // repeated key
      "{} {}",                          // trailing text
      "[1, 2.5, 3]",                    // too many fields
  };
  for (const auto& text : damaged) {
    SCOPED_TRACE(text);
    // A new folder for each text keeps the .damaged name free and stops one case's leftovers from
    // satisfying the next.
    TempDir dir;
    FsStorage fs(dir / "cfg", dir / "data");
    write_file(dir / "cfg/profile.json", text);
    CaptureStderr();
    EXPECT_EQ(load_json<Doc>(fs, StorageKey::Profile), Doc{});
    const std::string kept = (dir / "cfg/profile.json.damaged").string();
    // The whole output is compared, so the order counts too: first the reason and the reset, then
    // where the damaged copy went.
    EXPECT_EQ(GetCapturedStderr(), "qarto storage: invalid Profile: " + reader_error(text) +
                                       "; resetting to defaults\n"
                                       "qarto storage: kept damaged Profile as " + kept + "\n");
    EXPECT_EQ(file_text(kept), text);
    EXPECT_EQ(file_text(dir / "cfg/profile.json"), default_text);
    EXPECT_EQ(folder_names(dir / "cfg"), (Names{"profile.json", "profile.json.damaged"}));
  }
}

TEST(LoadJson, UnreadableDocumentIsMovedAsideAndNotOverwritten) {
  TempDir dir;
  FsStorage fs(dir.path(), dir.path());
  // The byte 0xff cannot occur in UTF-8. The escape ends at the following backslash, so the quote
  // after it is a separate character.
  write_file(dir / "settings.json", "{\"count\": \"\xff\"}");
  // A folder under the document's name cannot be read as a file. The file inside it shows later
  // that the move took the contents along.
  fs::create_directory(dir / "highscores.json");
  write_file(dir / "highscores.json/inside", "kept");

  CaptureStderr();
  EXPECT_EQ(load_json<Doc>(fs, StorageKey::Settings), Doc{});
  EXPECT_EQ(load_json<Doc>(fs, StorageKey::HighScores), Doc{});
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("qarto storage: cannot read Settings: file is not valid UTF-8; using defaults\n"
                     "qarto storage: kept unreadable Settings as " +
                     (dir / "settings.json.damaged").string() + "\n"),
            std::string::npos)
      << err;
  // Only the start of this report is checked, leaving the reason for the failed read open.
  EXPECT_NE(err.find("qarto storage: cannot read HighScores: "), std::string::npos) << err;
  EXPECT_NE(err.find("qarto storage: kept unreadable HighScores as " + (dir / "highscores.json.damaged").string()),
            std::string::npos)
      << err;
  // Loading wrote nothing; the next save finds the name free and the old data beside it.
  EXPECT_EQ(folder_names(dir.path()), (Names{"highscores.json.damaged", "settings.json.damaged"}));
  ASSERT_TRUE(save_json(fs, StorageKey::Settings, Doc{3, 1.0f}));
  EXPECT_EQ(file_text(dir / "settings.json.damaged"), "{\"count\": \"\xff\"}");
  EXPECT_EQ(file_text(dir / "highscores.json.damaged/inside"), "kept");
  EXPECT_EQ(load_json<Doc>(fs, StorageKey::Settings), (Doc{3, 1.0f}));
}

TEST(LoadJson, PermissionDeniedIsReportedWithItsOwnError) {
  run_as_ordinary_user([] {
    TempDir dir;
    FsStorage fs(dir / "cfg", dir / "data");
    // A file the player may not read is moved out of the way of the next save.
    write_file(dir / "cfg/settings.json", "{\"count\": 3}");
    ::chmod((dir / "cfg/settings.json").c_str(), 0);
    // Mode 0 blocks reading the file, but renaming it depends on the permissions of its folder, so
    // it can still be moved aside.
    CaptureStderr();
    EXPECT_EQ(load_json<Doc>(fs, StorageKey::Settings), Doc{});
    EXPECT_EQ(GetCapturedStderr(), "qarto storage: cannot read Settings: Permission denied; using defaults\n"
                                   "qarto storage: kept unreadable Settings as " +
                                       (dir / "cfg/settings.json.damaged").string() + "\n");

    // In a folder that cannot be searched nothing can be moved; the report
    // gives the real reason and the file stays where it is.
    write_file(dir / "data/highscores.json", "{\"count\": 4}");
    ::chmod((dir / "data").c_str(), 0600);
    CaptureStderr();
    EXPECT_EQ(load_json<Doc>(fs, StorageKey::HighScores), Doc{});
    // The report is collected first, then the folder's mode is restored, because the checks below
    // and the removal of the temporary folder need to get into it again.
    const std::string err = GetCapturedStderr();
    ::chmod((dir / "data").c_str(), 0755);
    EXPECT_EQ(err, "qarto storage: cannot read HighScores: Permission denied; using defaults\n"
                   "qarto storage: cannot keep unreadable HighScores aside: Permission denied\n");
    EXPECT_EQ(folder_names(dir / "data"), Names{"highscores.json"});
    EXPECT_EQ(file_text(dir / "data/highscores.json"), "{\"count\": 4}");
  });
}

TEST(LoadJson, FailedResetIsReportedAndTheDamagedCopyStays) {
  TempDir dir;
  FsStorage fs(dir.path(), dir.path());
  write_file(dir / "profile.json", "{");
  fs::create_directory(dir / "profile.json.tmp");
  CaptureStderr();
  EXPECT_EQ(load_json<Doc>(fs, StorageKey::Profile), Doc{});
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("qarto storage: cannot save reset Profile: "), std::string::npos) << err;
  EXPECT_EQ(file_text(dir / "profile.json.damaged"), "{");
}

TEST(SaveJsonPath, CreatesFoldersAndRoundTrips) {
  TempDir dir;
  const fs::path path = dir / "a/b/doc.json";
  ASSERT_TRUE(save_json_path(path, Doc{7, 0.1f}));
  // 0.1f is really about 0.100000001, yet 0.1 is written: the short text is enough to read the
  // same float back, as the load below confirms.
  EXPECT_EQ(file_text(path), "{\n  \"count\": 7,\n  \"ratio\": 0.1\n}");
  EXPECT_EQ(folder_names(dir / "a/b"), Names{"doc.json"});
  EXPECT_EQ(load_json_path<Doc>(path), (Doc{7, 0.1f}));

  // A damaged file named by a path is reported by its path and kept beside it.
  write_file(path, "[");
  CaptureStderr();
  EXPECT_EQ(load_json_path<Doc>(path), Doc{});
  const std::string err = GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(err.rfind("qarto storage: invalid " + path.string() + ": ", 0), 0u) << err;
  EXPECT_EQ(file_text(path.string() + ".damaged"), "[");
  EXPECT_EQ(file_text(path), default_text);
}

TEST(SaveJson, RefusesNumbersWithoutJsonText) {
  TempDir dir;
  FsStorage fs(dir.path(), dir.path());
  ASSERT_TRUE(save_json(fs, StorageKey::Profile, Doc{1, 1.0f}));
  // JSON has no notation for NaN or the infinities, so the save has to fail rather than write text
  // that no reader would accept.
  for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
    const auto saved = save_json(fs, StorageKey::Profile, Doc{2, bad});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, IoErrorKind::Other);
    EXPECT_FALSE(save_json_path(dir / "other.json", Doc{2, bad}));
  }
  // Count 1 rather than 2 shows that the refused saves left the earlier document untouched.
  EXPECT_EQ(load_json<Doc>(fs, StorageKey::Profile), (Doc{1, 1.0f}));
  EXPECT_FALSE(fs::exists(dir / "other.json"));
}

// A process killed at any moment of a save leaves a whole document behind:
// the old one or the new one, never a mix or an empty file.
TEST(SaveJsonPath, KilledWriterNeverLeavesAHalfWrittenDocument) {
  TempDir dir;
  const fs::path path = dir / "profile.json";
  // 0 and 0.0 already satisfy ratio == count / 3, so a writer killed before its first save
  // completes still leaves a document that passes.
  ASSERT_TRUE(save_json_path(path, Doc{0, 0.0f}));
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop by itself. It ends by the signal, or through _exit on a
      // failed save, which skips the destructors and so leaves the parent's temporary folder
      // alone.
      for (std::uint32_t n = 1;; ++n) {
        if (!save_json_path(path, Doc{n, static_cast<float>(n) / 3.0f})) ::_exit(1);
      }
    }
    // The delay grows from 300 microseconds in round 0 to 8000 in round 11, so the kills land at
    // different points of the writer's work.
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 700 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";

    // The raw text is read instead of calling load_json_path, which would replace a damaged file
    // with defaults and report it on stderr.
    const std::string text = file_text(path);
    auto doc = json::read_text<Doc>(text, &json::read<Doc>);
    ASSERT_TRUE(doc) << "round " << round << ": " << text;
    // Exact equality is intended: the same division is repeated on the count that was read. Count
    // 4 needs the float nearest 1.3333, and a ratio from another save would not match.
    EXPECT_EQ(doc->ratio, static_cast<float>(doc->count) / 3.0f) << text;
  }
}

// The only test in this program that uses the process-wide roots.
TEST(ProcessWideStorage, InstalledOnceThenFixed) {
  TempDir dir;
  install_fs_roots(dir / "cfg", dir / "data");
  CaptureStderr();
  // The second install must change nothing but print a notice; the two root checks below confirm
  // that the first folders stay in force.
  install_fs_roots(dir / "elsewhere", dir / "elsewhere");
  EXPECT_EQ(GetCapturedStderr(), "qarto storage: filesystem roots already initialized; ignoring install\n");
  EXPECT_EQ(fs_storage().config_root, dir / "cfg");
  EXPECT_EQ(fs_storage().data_root, dir / "data");

  ASSERT_TRUE(save_json(StorageKey::HighScores, Doc{4, 1.0f}));
  EXPECT_EQ(folder_names(dir / "data"), Names{"highscores.json"});
  // High scores belong under the data root, so saving them must not create the config folder. It
  // appears only once Profile is saved at the end.
  EXPECT_FALSE(fs::exists(dir / "cfg"));
  EXPECT_EQ(load_json<Doc>(StorageKey::HighScores), (Doc{4, 1.0f}));
  EXPECT_EQ(storage().read(StorageKey::HighScores), file_text(dir / "data/highscores.json"));

  BackgroundSaver saver;
  ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{5, 1.0f}));
  // Loading waits for a successful flush, so the check does not depend on when the saver gets
  // round to writing.
  ASSERT_TRUE(saver.flush());
  EXPECT_EQ(load_json<Doc>(StorageKey::Profile), (Doc{5, 1.0f}));
  EXPECT_EQ(folder_names(dir / "cfg"), Names{"profile.json"});
}
