#include "qarto/game_app/launch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "qartore/core/diagnostics.hpp"
#include "qartore/core/utf8.hpp"
#include "qarto/render/output_color.hpp"

namespace qarto::game_app {

using qartore::core::IoError;

namespace {

std::int64_t size_of(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
}

int open_named_log(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0 && size_of(fd) > DiagnosticsLog::max_bytes) (void)::ftruncate(fd, 0);
  return fd;
}

// A file that no folder names: made, then unlinked at once.
int open_unnamed_log() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  std::string name = (error ? std::filesystem::path("/tmp") : folder) / "qarto-log-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

void open_standard_streams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, since the lower ones are open now.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

IoResult<DisplayFlags> parse_display_flags(std::span<const std::string> arguments) {
  DisplayFlags flags;
  for (const std::string& argument : arguments) {
    if (argument == "--terminal") {
      flags.terminal = true;
    } else if (argument == "--windowed") {
      flags.windowed = true;
    } else {
      return std::unexpected(IoError::other(fmt::format("unknown option: {}", qartore::core::lossy_utf8(argument))));
    }
  }
  return flags;
}

IoResult<DisplayChoice> choose_display(const DisplayFlags& flags, bool stdout_is_console) {
  if (flags.terminal && flags.windowed) {
    return std::unexpected(IoError::other("--terminal and --windowed cannot be used together"));
  }
  if (flags.terminal) return DisplayChoice::Terminal;
  if (flags.windowed) return DisplayChoice::Window;
  return stdout_is_console ? DisplayChoice::Terminal : DisplayChoice::Window;
}

IoResult<void> refuse_dumb_terminal(const char* term) {
  if (term != nullptr && std::strcmp(term, "dumb") == 0) {
    return std::unexpected(IoError::other("the terminal cannot show the game: TERM is dumb"));
  }
  return {};
}

DiagnosticsLog DiagnosticsLog::open(const std::optional<std::filesystem::path>& folder) {
  if (folder) {
    std::filesystem::path path = *folder / file_name;
    if (const int fd = open_named_log(path); fd >= 0) return DiagnosticsLog(fd, std::move(path), size_of(fd));
  }
  return DiagnosticsLog(open_unnamed_log(), std::nullopt, 0);
}

DiagnosticsLog::DiagnosticsLog(DiagnosticsLog&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      start_(other.start_),
      reported_(other.reported_) {}

DiagnosticsLog::~DiagnosticsLog() {
  if (fd_ >= 0) ::close(fd_);
}

void DiagnosticsLog::report_on_exit() {
  if (fd_ < 0 || std::exchange(reported_, true)) return;
  const std::int64_t size = size_of(fd_);
  if (size <= start_) return;
  if (path_) {
    qartore::core::report("qarto: ", fmt::format("messages of this run are in {}", path_->string()));
    return;
  }
  char chunk[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd_, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::fwrite(chunk, 1, static_cast<std::size_t>(n), stderr);
    at += n;
  }
  std::fflush(stderr);
}

qartore::terminal::TerminalOptions terminal_options() {
  const auto detected = render::detect_output_color_mode();
  return qartore::terminal::TerminalOptions{.capture_mouse = true, .color_mode = detected, .color_capability = detected};
}

}  // namespace qarto::game_app
