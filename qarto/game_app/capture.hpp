// Where the capture key's render captures go, and how many there may be. A
// capture is a folder of plain-text dumps of the next frame
// (qartore/scene/capture.hpp), about a megabyte, named by the wall clock in
// milliseconds, in "captures" under the player's data folder. They are for
// looking into a picture, not for keeping: at most one a second, and none
// once the captures folder holds `capture_budget` bytes, which is said once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qarto::game_app {

inline constexpr std::uintmax_t capture_budget = 100'000'000;  // 100 MB
inline constexpr std::chrono::seconds capture_interval{1};

// The folder all captures go into, under a data folder.
std::filesystem::path captures_folder(const std::filesystem::path& data_root);

// Bytes in the regular files below `folder`, counted up to `limit` (a larger
// total gives `limit`); links are not followed, and what cannot be read
// counts nothing.
std::uintmax_t folder_size(const std::filesystem::path& folder, std::uintmax_t limit);

// Decides, press by press, whether the capture key captures.
class CaptureLimit {
 public:
  // The folder for a capture asked for at `now`, named `unix_millis`, or
  // none: within `capture_interval` of the last capture, without a data
  // folder, or once the captures folder is full. The last two stop captures
  // for the run and say so once ("qarto storage: ...").
  std::optional<std::filesystem::path> next(const std::optional<std::filesystem::path>& data_root,
                                            std::chrono::steady_clock::time_point now, std::int64_t unix_millis);

 private:
  std::optional<std::chrono::steady_clock::time_point> last_;
  bool stopped_ = false;
};

}  // namespace qarto::game_app
