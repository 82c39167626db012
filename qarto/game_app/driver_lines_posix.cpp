/*
 * Swaps standard error for an unnamed file on construction, then on release restores it and
 * replays the held text line by line. `saved_` at 0 or above means that lines are being held.
 */
#include "qarto/game_app/driver_lines.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "qarto/game_app/log_file.hpp"

namespace qarto::game_app {
namespace {

std::string whole_file(int fd) {
  std::string text;
  char chunk[4096];
  for (off_t at = 0;;) {
    // Reading by offset starts at the beginning, wherever the writes left the file's own position.
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

}  // namespace

HeldDriverLines::HeldDriverLines() {
  std::fflush(stderr);
  held_ = log_file::open_unnamed();
  if (held_ < 0) return;
  // The copy is numbered 3 or higher, clear of the standard descriptors, and closes on exec.
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ >= 0 && ::dup2(held_, STDERR_FILENO) >= 0) return;
  // Nothing held: the lines go where they always went.
  if (saved_ >= 0) ::close(saved_);
  log_file::close(held_);
  saved_ = held_ = -1;
}

HeldDriverLines::~HeldDriverLines() { release(true); }

void HeldDriverLines::release(bool drivers_too) {
  if (saved_ < 0) return;
  // Text still buffered must reach the held file before standard error is switched back.
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  saved_ = -1;
  const std::string text = whole_file(held_);
  log_file::close(held_);
  held_ = -1;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // The newline stays with its line; a last line without one is still written.
    const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    if (drivers_too || line.starts_with("qarto")) std::fwrite(line.data(), 1, line.size(), stderr);
  }
  std::fflush(stderr);
}

}  // namespace qarto::game_app
