#include "qarto/persist/files.hpp"

#include <charconv>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "qarto/persist/system.hpp"
#include "qartore/core/utf8.hpp"

namespace qarto::persist {

namespace fs = std::filesystem;

namespace {

// A temporary file is only removed once its process is gone and it has not
// been touched for this long, so a save still running somewhere (another
// machine or container sharing the folder, where the process number means
// nothing) is never disturbed.
constexpr auto stale_age = std::chrono::hours(1);

// The process number in "<document>.tmp-<pid>-<n>", when `name` has that form.
std::optional<std::int64_t> temporary_owner(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const char* end = name.data() + name.size();
  std::int64_t pid = 0;
  auto [after_pid, pid_error] = std::from_chars(name.data(), end, pid);
  if (pid_error != std::errc() || pid <= 0 || after_pid == end || *after_pid != '-') return std::nullopt;
  unsigned attempt = 0;
  auto [after_attempt, attempt_error] = std::from_chars(after_pid + 1, end, attempt);
  if (attempt_error != std::errc() || after_attempt != end) return std::nullopt;
  return pid;
}

// Removes temporaries of this document that a crashed or killed save left
// behind; nothing else in the folder is touched.
void remove_stale_temporaries(const fs::path& path) {
  const std::u8string file_name = path.filename().u8string();
  const std::string prefix = std::string(reinterpret_cast<const char*>(file_name.data()), file_name.size()) + ".tmp-";
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::u8string name = it->path().filename().u8string();
    const auto owner =
        temporary_owner(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), prefix);
    if (owner && detail::left_by_gone_process(it->path(), *owner, stale_age)) fs::remove(it->path(), ec);
  }
}

// Documents that a load left where they were; compared as absolute paths.
std::mutex left_mutex;
std::set<fs::path> left_paths;

fs::path comparable(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

bool is_left_in_place(const fs::path& path) {
  std::lock_guard lock(left_mutex);
  return !left_paths.empty() && left_paths.contains(comparable(path));
}

}  // namespace

IoError detail::document_too_large() { return IoError::other("larger than 16 MiB"); }

// ---- reading ------------------------------------------------------------------------

IoResult<std::string> read_text_file(const fs::path& path) {
  auto text = read_document(path);
  if (text && !qartore::core::is_valid_utf8(*text)) return std::unexpected(IoError::other("file is not valid UTF-8"));
  return text;
}

// ---- writing ------------------------------------------------------------------------

IoResult<> write_file_atomically(const fs::path& path, std::string_view text) {
  if (is_left_in_place(path)) return std::unexpected(left_in_place_error());
  auto written = qartore::core::write_file_atomically(path, text, qartore::core::owner_only_mode);
  if (written) remove_stale_temporaries(path);
  return written;
}

// ---- damaged and unreadable documents -------------------------------------------------

IoResult<fs::path> set_aside(const fs::path& path) {
  constexpr int attempts = 1000;
  for (int n = 1; n <= attempts; ++n) {
    fs::path target = path;
    target += n == 1 ? std::string(".damaged") : ".damaged." + std::to_string(n);
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(target, ec).type();
    // The folder cannot be looked into (no search permission, say): no name
    // beside the file will do better, so give the real reason.
    if (type == fs::file_type::none) return std::unexpected(IoError::from_code(ec));
    // Never replace an earlier damaged copy: it may be the only one left.
    if (type != fs::file_type::not_found) continue;
    fs::rename(path, target, ec);
    if (ec) return std::unexpected(IoError::from_code(ec));
    return target;
  }
  return std::unexpected(IoError::other("too many damaged copies beside it"));
}

void leave_in_place(const fs::path& path) {
  std::lock_guard lock(left_mutex);
  left_paths.insert(comparable(path));
}

IoError left_in_place_error() {
  return IoError::other("it could not be loaded and is left as it is; it is not saved over in this run");
}

}  // namespace qarto::persist
