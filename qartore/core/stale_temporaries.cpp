/*
 * Clears away temporary files that processes no longer running left beside a target file. The
 * target's directory is walked, each entry name is split into a target name and a process id, and
 * an entry is removed when its target matches and left_by_gone_process agrees. An error ends the
 * walk or is dropped, so the caller hears nothing of it.
 */
#include <charconv>
#include <system_error>

#include "qartore/core/atomic_write.hpp"

namespace qartore::core {

namespace fs = std::filesystem;

std::optional<TemporaryName> parse_temporary_name(std::string_view name) {
  constexpr std::string_view marker = ".tmp-";
  // The last marker counts, so a target may itself hold ".tmp-": "a.tmp-b.tmp-12-0" gives
  // "a.tmp-b" and 12.
  const std::size_t at = name.rfind(marker);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const char* end = name.data() + name.size();
  const char* digits = name.data() + at + marker.size();
  std::int64_t pid = 0;
  auto [after_pid, pid_error] = std::from_chars(digits, end, pid);
  // from_chars reads a leading minus for a signed type, hence the test for pid <= 0.
  if (pid_error != std::errc() || after_pid == digits || pid <= 0 || after_pid == end || *after_pid != '-') {
    return std::nullopt;
  }
  unsigned attempt = 0;
  auto [after_attempt, attempt_error] = std::from_chars(after_pid + 1, end, attempt);
  if (attempt_error != std::errc() || after_attempt != end) return std::nullopt;
  return TemporaryName{name.substr(0, at), pid};
}

void remove_stale_temporaries(const fs::path& path) {
  const std::u8string file_name = path.filename().u8string();
  const std::string_view file(reinterpret_cast<const char*>(file_name.data()), file_name.size());
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::u8string name = it->path().filename().u8string();
    const auto temporary = parse_temporary_name(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    if (temporary && temporary->file == file &&
        detail::left_by_gone_process(it->path(), temporary->owner, stale_temporary_age)) {
      std::error_code removed;
      fs::remove(it->path(), removed);
    }
  }
}

}  // namespace qartore::core
