// Saves as changes: two games of one player over the same folders, each
// store remembering what its own game loaded and saved.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "qarto/persist/background.hpp"
#include "qarto/persist/persist.hpp"
#include "fixtures.hpp"
#include "test_document.hpp"

using namespace qarto::persist;
using qarto::testing::Doc;
using qarto::testing::file_text;
using qarto::testing::folder_names;
using qarto::testing::Pair;
using qarto::testing::PlayerFolders;
using qarto::testing::run_as_ordinary_user;
using qarto::testing::write_file;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
namespace fs = std::filesystem;

namespace {

Pair stored_pair(const PlayerFolders& folders) {
  auto stored = detail::parse_document<Pair>(file_text(folders / "cfg/settings.json"));
  EXPECT_TRUE(stored) << stored.error();
  return stored.value_or(Pair{999, 999});
}

}  // namespace

TEST(SavesAsChanges, TwoGamesOverOneFolderKeepEachOthersChanges) {
  PlayerFolders folders;
  FsStorage first = folders.store();
  auto second = folders.shared_store();
  Pair mine = load_json<Pair>(first, StorageKey::Settings);
  Pair theirs = load_json<Pair>(*second, StorageKey::Settings);
  auto saver = BackgroundSaver::with_storage(second);

  theirs.right = 55;
  ASSERT_TRUE(saver.save(StorageKey::Settings, theirs));
  ASSERT_TRUE(saver.flush());
  EXPECT_EQ(stored_pair(folders), (Pair{0, 55}));

  mine.left = 3;  // a stale copy: it still holds right 0
  ASSERT_TRUE(save_json(first, StorageKey::Settings, mine));
  EXPECT_EQ(stored_pair(folders), (Pair{3, 55}));

  theirs.right = 56;
  ASSERT_TRUE(saver.save(StorageKey::Settings, theirs));
  mine.left = 4;
  ASSERT_TRUE(save_json(first, StorageKey::Settings, mine));
  ASSERT_TRUE(saver.flush());
  EXPECT_EQ(stored_pair(folders), (Pair{4, 56}));

  // Saving again without a change changes nothing.
  ASSERT_TRUE(save_json(first, StorageKey::Settings, mine));
  EXPECT_EQ(stored_pair(folders), (Pair{4, 56}));
  EXPECT_EQ(folder_names(folders.config()), std::vector<std::string>{"settings.json"});
}

// A store that has not loaded the document knows no change to apply: its
// copy is the document. A type without `apply_changes` is always saved whole.
TEST(SavesAsChanges, WithoutALoadOrAMergeTheCopyIsWrittenWhole) {
  PlayerFolders folders;
  write_file(folders / "cfg/settings.json", "{\"left\": 7, \"right\": 7}");
  FsStorage fresh = folders.store();
  ASSERT_TRUE(save_json(fresh, StorageKey::Settings, Pair{1, 0}));
  EXPECT_EQ(stored_pair(folders), (Pair{1, 0}));

  FsStorage other = folders.store();
  write_file(folders / "cfg/profile.json", "{\"count\": 1, \"ratio\": 2.0}");
  EXPECT_EQ(load_json<Doc>(other, StorageKey::Profile), (Doc{1, 2.0f}));
  write_file(folders / "cfg/profile.json", "{\"count\": 5, \"ratio\": 3.0}");
  ASSERT_TRUE(save_json(other, StorageKey::Profile, Doc{1, 0.5f}));
  EXPECT_EQ(file_text(folders / "cfg/profile.json"), serialize_json(Doc{1, 0.5f}).value());
}

// The document on disk is read at the moment of the save: damaged since the
// load, it is kept aside as a damaged load keeps it; unreadable, it is left
// alone and the save fails, naming the document.
TEST(SavesAsChanges, TheDocumentOnDiskIsNeverLost) {
  PlayerFolders folders;
  FsStorage store = folders.store();
  (void)load_json<Pair>(store, StorageKey::Settings);
  write_file(folders / "cfg/settings.json", "{\"left\": ");
  CaptureStderr();
  ASSERT_TRUE(save_json(store, StorageKey::Settings, Pair{0, 2}));
  const std::string kept = (folders / "cfg/settings.json.damaged").string();
  EXPECT_EQ(GetCapturedStderr(), "qarto storage: invalid Settings: " +
                                     detail::parse_document<Pair>("{\"left\": ").error() +
                                     "; saving this game's copy in its place\n"
                                     "qarto storage: kept damaged Settings as " + kept + "\n");
  EXPECT_EQ(file_text(kept), "{\"left\": ");
  EXPECT_EQ(stored_pair(folders), (Pair{0, 2}));

  fs::remove(folders / "cfg/settings.json");
  ASSERT_EQ(::mkfifo((folders / "cfg/settings.json").c_str(), 0600), 0);
  EXPECT_EQ(save_json(store, StorageKey::Settings, Pair{1, 2}),
            std::unexpected(IoError::other("cannot save settings.json: not a regular file")));
  EXPECT_EQ(fs::symlink_status(folders / "cfg/settings.json").type(), fs::file_type::fifo);
}

// A save that failed leaves its change to the next save: what the store has
// seen moves only with a save that reached the disk.
TEST(SavesAsChanges, AFailedSaveKeepsItsChangeForTheNext) {
  run_as_ordinary_user([] {
    PlayerFolders folders;
    FsStorage mine = folders.store();
    FsStorage theirs = folders.store();
    ASSERT_TRUE(save_json(mine, StorageKey::Settings, Pair{}));
    (void)load_json<Pair>(theirs, StorageKey::Settings);

    ::chmod(folders.config().c_str(), 0555);
    const auto refused = save_json(mine, StorageKey::Settings, Pair{1, 0});
    ::chmod(folders.config().c_str(), 0755);
    EXPECT_EQ(refused, std::unexpected(IoError{IoErrorKind::PermissionDenied, "cannot save settings.json: Permission denied"}));

    ASSERT_TRUE(save_json(theirs, StorageKey::Settings, Pair{0, 2}));
    ASSERT_TRUE(save_json(mine, StorageKey::Settings, Pair{1, 0}));
    EXPECT_EQ(stored_pair(folders), (Pair{1, 2}));
  });
}

TEST(LogFailedSave, NamesTheDocumentOnceAndRepeatsNothingTheStorageSaid) {
  struct Case {
    IoError error;
    std::string logged;
  };
  const Case cases[] = {
      {IoError{IoErrorKind::PermissionDenied, "Permission denied"},
       "qarto storage: cannot save settings.json: Permission denied\n"},
      {failed_save(StorageKey::Settings, IoError::other("disk full")), "qarto storage: cannot save settings.json: disk full\n"},
      {root_unavailable(), ""},
      {failed_save(StorageKey::Settings, root_unavailable()), ""},
  };
  for (const auto& c : cases) {
    CaptureStderr();
    log_failed_save("settings.json", c.error);
    EXPECT_EQ(GetCapturedStderr(), c.logged) << c.error.text;
  }
}

// A document that could not be loaded refuses every save of the run: the
// first refusal is logged and counted towards the player's notice, once for
// each document, and later ones add nothing.
TEST(LogFailedSave, ADocumentLeftInPlaceIsToldOnceForEachDocument) {
  qarto::testing::run_in_child([] {
    const std::uint64_t before = failed_save_count();
    const std::string said = "qarto storage: cannot save settings.json: " + left_in_place_error().text + "\n";
    for (const std::string& expected : {said, std::string()}) {
      CaptureStderr();
      log_failed_save("settings.json", failed_save(StorageKey::Settings, left_in_place_error()));
      EXPECT_EQ(GetCapturedStderr(), expected);
    }
    EXPECT_EQ(failed_save_count(), before + 1);
    CaptureStderr();
    log_failed_save("profile.json", left_in_place_error());
    EXPECT_EQ(GetCapturedStderr(), "qarto storage: cannot save profile.json: " + left_in_place_error().text + "\n");
    EXPECT_EQ(failed_save_count(), before + 2);
  });
}
