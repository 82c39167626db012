/*
 * Grants or refuses a folder for each capture asked for, by time since the last one and by bytes
 * already stored. The cheap checks come first, so the folder is walked only for a request that
 * passes them.
 */
#include "qarto/game_app/capture.hpp"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "qarto/persist/storage.hpp"

namespace qarto::game_app {

namespace fs = std::filesystem;

fs::path captures_folder(const fs::path& data_root) { return data_root / "captures"; }

std::uintmax_t folder_size(const fs::path& folder, std::uintmax_t limit) {
  std::uintmax_t total = 0;
  std::error_code ec;
  // A folder that cannot be opened, such as one not yet made, sets `ec` and counts as 0.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code status_error;
    // `is_regular_file` follows links, so links need their own test.
    if (!it->is_regular_file(status_error) || it->is_symlink(status_error)) continue;
    const std::uintmax_t size = it->file_size(status_error);
    if (status_error) continue;
    // Subtracting keeps the sum from overflowing: with limit 100 and total 90, a file of 10
    // returns 100.
    if (size >= limit - total) return limit;
    total += size;
  }
  return total;
}

std::optional<fs::path> CaptureLimit::next(const std::optional<fs::path>& data_root,
                                           std::chrono::steady_clock::time_point now, std::int64_t unix_millis) {
  if (stopped_) return std::nullopt;
  if (last_ && now - *last_ < capture_interval) return std::nullopt;
  if (!data_root) {
    stopped_ = true;
    persist::log_storage("captures are not saved in this run: there is no data folder");
    return std::nullopt;
  }
  const fs::path folder = captures_folder(*data_root);
  if (folder_size(folder, capture_budget) >= capture_budget) {
    stopped_ = true;
    persist::log_storage(fmt::format("no more captures in this run: {} holds {} MB; remove old ones to take new ones",
                                     folder.string(), capture_budget / 1'000'000));
    return std::nullopt;
  }
  // Only a granted capture starts a new interval; refused requests do not prolong the wait.
  last_ = now;
  return folder / fmt::format("{}", unix_millis);
}

}  // namespace qarto::game_app
