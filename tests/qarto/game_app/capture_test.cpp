// The capture key's limits: the data folder, one a second, 100 MB in all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "qarto/game_app/capture.hpp"
#include "tests/qarto/persist/fixtures.hpp"

namespace {

using namespace std::chrono_literals;
using qarto::game_app::capture_budget;
using qarto::game_app::CaptureLimit;
using qarto::game_app::folder_size;
using qarto::testing::TempDir;
using qarto::testing::write_file;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
namespace fs = std::filesystem;

// The tests ask CaptureLimit for the next capture's folder and get a path or nothing. Each call
// passes the moment, which sets the pace, and a separate number, which names the folder. Moments
// are counted from this fixed point, so no test has to sleep. The limit remembers its last grant
// and whether it has stopped, so the order of calls within a test matters.
const std::chrono::steady_clock::time_point capture_start{};

TEST(CaptureLimit, AtMostOneCaptureASecondUnderTheDataFolder) {
  TempDir data;
  CaptureLimit limit;
  EXPECT_EQ(limit.next(data.path(), capture_start, 1000), data / "captures/1000");
  EXPECT_EQ(limit.next(data.path(), capture_start + 999ms, 1999), std::nullopt);
  // Exactly a second after the last grant is enough, and the refusal at 999 ms did not restart the
  // wait.
  EXPECT_EQ(limit.next(data.path(), capture_start + 1000ms, 2000), data / "captures/2000");
  EXPECT_EQ(limit.next(data.path(), capture_start + 1500ms, 2500), std::nullopt);
  EXPECT_EQ(limit.next(data.path(), capture_start + 5s, 6000), data / "captures/6000");
}

TEST(CaptureLimit, AFullCapturesFolderStopsCapturesWithOneMessage) {
  TempDir data;
  write_file(data / "captures/1/shell-pass-00/composed.cells", "x");
  // Sparse: the size counts, the disk is spared.
  fs::resize_file(data / "captures/1/shell-pass-00/composed.cells", capture_budget - 1);
  CaptureLimit limit;
  EXPECT_EQ(limit.next(data.path(), capture_start, 2), data / "captures/2") << "just under the budget";

  // One byte more brings the folder to exactly the budget, which already counts as full.
  write_file(data / "captures/2/shell-pass-00/composed.cells", "x");
  CaptureStderr();
  // These calls are a second apart, so the pace cannot be what refuses them.
  EXPECT_EQ(limit.next(data.path(), capture_start + 1s, 3), std::nullopt);
  EXPECT_EQ(limit.next(data.path(), capture_start + 2s, 4), std::nullopt);
  fs::remove_all(data / "captures/1");
  EXPECT_EQ(limit.next(data.path(), capture_start + 3s, 5), std::nullopt) << "stopped for the run";
  EXPECT_EQ(GetCapturedStderr(), "qarto storage: no more captures in this run: " + (data / "captures").string() +
                                     " holds 100 MB; remove old ones to take new ones\n");
}

TEST(CaptureLimit, WithoutADataFolderNothingIsCapturedAndThatIsSaidOnce) {
  CaptureLimit limit;
  CaptureStderr();
  EXPECT_EQ(limit.next(std::nullopt, capture_start, 1), std::nullopt);
  EXPECT_EQ(limit.next(std::nullopt, capture_start + 2s, 2), std::nullopt);
  // The whole text is compared, so a second message would fail the test.
  EXPECT_EQ(GetCapturedStderr(), "qarto storage: captures are not saved in this run: there is no data folder\n");
}

TEST(CaptureFolderSize, CountsRegularFilesOnlyUpToTheLimit) {
  TempDir dir;
  write_file(dir / "a/one", "12345");
  write_file(dir / "a/b/two", "123");
  fs::create_symlink(dir / "a/one", dir / "a/link");
  fs::create_directory_symlink(dir / "a", dir / "loop");
  // 5 + 3 bytes: neither the file link nor the folder link, which leads back to the same files,
  // adds to it.
  EXPECT_EQ(folder_size(dir.path(), 1000), 8u);
  // The sum is cut to the limit, 6 rather than 8.
  EXPECT_EQ(folder_size(dir.path(), 6), 6u);
  EXPECT_EQ(folder_size(dir / "missing", 1000), 0u);
}

}  // namespace
