#include "qarto/persist/files.hpp"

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
  return qartore::core::write_file_atomically(path, text, qartore::core::owner_only_mode);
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
