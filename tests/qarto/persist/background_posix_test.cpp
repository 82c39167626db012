#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qarto/persist/background.hpp"
#include "fixtures.hpp"
#include "test_document.hpp"

using namespace qarto::persist;
using qarto::testing::Doc;
using qarto::testing::file_text;
using qarto::testing::run_as_ordinary_user;
using qarto::testing::PlayerFolders;
using qarto::testing::TempDir;
using qarto::testing::write_file;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

using Write = std::pair<StorageKey, std::string>;

// Records every write, can hold the save thread inside a write until the
// test opens the gate, and can fail on a chosen text or throw.
class ProbeStorage final : public Storage {
 public:
  IoResult<std::string> read(StorageKey) const override {
    return std::unexpected(IoError{IoErrorKind::NotFound, "probe"});
  }

  IoResult<> write(StorageKey key, std::string_view text) override {
    std::unique_lock lock(mutex_);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name_ = name;
    inside_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !gate_closed_; });
    inside_ = false;
    if (throw_on_write_) throw std::runtime_error("probe broke");
    writes_.emplace_back(key, std::string(text));
    if (failing_text_ == text) return std::unexpected(IoError{IoErrorKind::Other, "disk full"});
    return {};
  }

  void close_gate() {
    std::lock_guard lock(mutex_);
    gate_closed_ = true;
  }
  void open_gate() {
    {
      std::lock_guard lock(mutex_);
      gate_closed_ = false;
    }
    changed_.notify_all();
  }
  void wait_inside_write() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return inside_; });
  }
  void fail_on(std::string text) {
    std::lock_guard lock(mutex_);
    failing_text_ = std::move(text);
  }
  void throw_on_write() {
    std::lock_guard lock(mutex_);
    throw_on_write_ = true;
  }
  std::vector<Write> writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  std::string thread_name() {
    std::lock_guard lock(mutex_);
    return thread_name_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool gate_closed_ = false;
  bool inside_ = false;
  bool throw_on_write_ = false;
  std::optional<std::string> failing_text_;
  std::vector<Write> writes_;
  std::string thread_name_;
};

std::string text_of(const Doc& doc) { return serialize_json(doc).value(); }

}  // namespace

TEST(BackgroundSaver, BurstOfSavesBecomesOneWriteOfTheNewestText) {
  auto probe = std::make_shared<ProbeStorage>();
  auto saver = BackgroundSaver::with_storage(probe);
  // Hold the thread in a write so that the burst queues up behind it.
  probe->close_gate();
  ASSERT_TRUE(saver.save(StorageKey::HighScores, Doc{100}));
  probe->wait_inside_write();
  for (std::uint32_t n = 1; n <= 3; ++n) ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{n}));
  probe->open_gate();
  ASSERT_TRUE(saver.flush());
  EXPECT_EQ(probe->writes(), (std::vector<Write>{{StorageKey::HighScores, text_of(Doc{100})},
                                                 {StorageKey::Profile, text_of(Doc{3})}}));
  EXPECT_EQ(probe->thread_name(), "qarto-save");
}

TEST(BackgroundSaver, KeysAreWrittenSeparatelyAndFlushWaitsForThem) {
  auto probe = std::make_shared<ProbeStorage>();
  auto saver = BackgroundSaver::with_storage(probe);
  ASSERT_TRUE(saver.flush());  // nothing queued
  EXPECT_TRUE(probe->writes().empty());

  ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{1}));
  ASSERT_TRUE(saver.save(StorageKey::HighScores, Doc{2}));
  ASSERT_TRUE(saver.flush());
  auto writes = probe->writes();
  std::sort(writes.begin(), writes.end());
  EXPECT_EQ(writes, (std::vector<Write>{{StorageKey::Profile, text_of(Doc{1})},
                                        {StorageKey::HighScores, text_of(Doc{2})}}));
}

TEST(BackgroundSaver, DroppingTheSaverWritesWhatIsQueued) {
  PlayerFolders dir;
  {
    auto saver = BackgroundSaver::with_storage(dir.shared_store());
    ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{1}));
    ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{2}));
    ASSERT_TRUE(saver.save(StorageKey::HighScores, Doc{3}));
  }
  EXPECT_EQ(file_text(dir / "cfg/profile.json"), text_of(Doc{2}));
  EXPECT_EQ(file_text(dir / "data/highscores.json"), text_of(Doc{3}));
}

TEST(BackgroundSaver, FailedDiskWriteIsLoggedAndReportedByFlush) {
  TempDir dir;
  // The data root lies under a plain file, so the high scores cannot be written.
  write_file(dir / "blocker", "x");
  auto saver = BackgroundSaver::with_storage(std::make_shared<FsStorage>(dir / "cfg", dir / "blocker/data"));
  CaptureStderr();
  ASSERT_TRUE(saver.save(StorageKey::HighScores, Doc{1}));
  ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{2}));
  const auto flushed = saver.flush();
  const std::string err = GetCapturedStderr();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error().kind, IoErrorKind::Other);
  EXPECT_EQ(flushed.error().message().rfind("cannot save highscores.json: ", 0), 0u) << flushed.error().message();
  EXPECT_EQ(err.rfind("qarto storage: cannot save highscores.json: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The profile beside it was written; the failure is reported once.
  EXPECT_EQ(file_text(dir / "cfg/profile.json"), text_of(Doc{2}));
  EXPECT_TRUE(saver.flush());
}

TEST(BackgroundSaver, WriteIntoAReadOnlyFolderIsReportedByFlush) {
  run_as_ordinary_user([] {
    PlayerFolders dir;
    auto saver = BackgroundSaver::with_storage(dir.shared_store());
    ASSERT_TRUE(saver.save(StorageKey::HighScores, Doc{1}));
    ASSERT_TRUE(saver.flush());
    ::chmod((dir / "data").c_str(), 0555);
    CaptureStderr();
    ASSERT_TRUE(saver.save(StorageKey::HighScores, Doc{2}));
    const auto flushed = saver.flush();
    const std::string err = GetCapturedStderr();
    ::chmod((dir / "data").c_str(), 0755);
    EXPECT_EQ(flushed, std::unexpected(IoError{IoErrorKind::PermissionDenied, "cannot save highscores.json: Permission denied"}));
    EXPECT_EQ(err, "qarto storage: cannot save highscores.json: Permission denied\n");
    EXPECT_EQ(file_text(dir / "data/highscores.json"), text_of(Doc{1})) << "the old document stays whole";
  });
}

// Where the storage has said why a document is not saved (no folder, a
// document left in place by its load), the saver does not say it again on
// every save; its flush still reports the failure.
// No folder to save into was told at start and is not told again; a file
// left in place after a failed load is told at its first refused save only.
// That "first" is the process's: the test runs in a child of its own, so it
// neither depends on nor spoils what other tests in the program refused.
TEST(BackgroundSaver, FailuresTheStorageExplainedAreNotLoggedAgain) {
  qarto::testing::run_in_child([] {
    TempDir dir;
    std::filesystem::create_directories(dir / "cfg");
    ASSERT_EQ(::mkfifo((dir / "cfg/profile.json").c_str(), 0600), 0);
    auto fs = std::make_shared<FsStorage>(dir / "cfg", std::nullopt);
    CaptureStderr();
    (void)load_json<Doc>(*fs, StorageKey::Profile);
    GetCapturedStderr();

    auto saver = BackgroundSaver::with_storage(fs);
    CaptureStderr();
    ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{2}));
    ASSERT_TRUE(saver.save(StorageKey::HighScores, Doc{3}));
    const auto flushed = saver.flush();
    ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{4}));
    (void)saver.flush();
    EXPECT_EQ(GetCapturedStderr(), "qarto storage: cannot save profile.json: " + left_in_place_error().message() + "\n");
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error().message(), "cannot save profile.json: " + left_in_place_error().message() +
                                             "; cannot save highscores.json: " + root_unavailable().message());
  });
}

TEST(BackgroundSaver, FailureIsReportedOnceAndClearedByALaterWrite) {
  auto probe = std::make_shared<ProbeStorage>();
  auto saver = BackgroundSaver::with_storage(probe);
  probe->fail_on(text_of(Doc{2}));
  CaptureStderr();
  ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{2}));
  ASSERT_TRUE(saver.save(StorageKey::HighScores, Doc{5}));
  EXPECT_EQ(saver.flush(), std::unexpected(IoError{IoErrorKind::Other, "cannot save profile.json: disk full"}));
  EXPECT_TRUE(saver.flush());

  // The failing text is written, then a newer one succeeds before the flush:
  // the newest profile is on disk, so the flush succeeds.
  probe->close_gate();
  ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{2}));
  probe->wait_inside_write();
  ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{3}));
  probe->open_gate();
  EXPECT_TRUE(saver.flush());
  const auto writes = probe->writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2], (Write{StorageKey::Profile, text_of(Doc{2})}));
  EXPECT_EQ(writes.back(), (Write{StorageKey::Profile, text_of(Doc{3})}));
  EXPECT_EQ(GetCapturedStderr(), "qarto storage: cannot save profile.json: disk full\n"
                                 "qarto storage: cannot save profile.json: disk full\n");
}

TEST(BackgroundSaver, EndedThreadGivesBrokenPipe) {
  auto probe = std::make_shared<ProbeStorage>();
  auto saver = BackgroundSaver::with_storage(probe);
  probe->throw_on_write();
  CaptureStderr();
  ASSERT_TRUE(saver.save(StorageKey::Profile, Doc{1}));
  const IoError stopped{IoErrorKind::BrokenPipe, "save writer stopped"};
  EXPECT_EQ(saver.flush(), std::unexpected(stopped));
  EXPECT_EQ(saver.save(StorageKey::Profile, Doc{2}), std::unexpected(stopped));
  EXPECT_EQ(GetCapturedStderr(), "qarto storage: save writer failed: probe broke\n");
}
