/*
 * Turns the command line into a choice of display, and keeps the log that takes messages while the
 * terminal shows the game. Parsing accepts both display flags, and `choose_display` refuses the
 * pair. A `DiagnosticsLog` owns one descriptor from `open` to its destructor, so `report_on_exit`
 * has to run before the object dies.
 */
#include "qarto/game_app/launch.hpp"

#include <fmt/format.h>

#include <cstring>
#include <utility>

#include "qartore/core/diagnostics.hpp"
#include "qartore/core/utf8.hpp"
#include "qarto/game_app/log_file.hpp"
#include "qarto/render/output_color.hpp"

namespace qarto::game_app {

using qartore::core::IoError;

IoResult<DisplayFlags> parse_display_flags(std::span<const std::string> arguments) {
  DisplayFlags flags;
  for (const std::string& argument : arguments) {
    if (argument == "--terminal") {
      flags.terminal = true;
    } else if (argument == "--windowed") {
      flags.windowed = true;
    } else if (argument == "--help") {
      flags.help = true;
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
    // The size is read after `open_named` may have emptied the file: a log of 1048577 bytes starts
    // at 0, one of exactly 1048576 keeps its lines and starts there.
    if (const int fd = log_file::open_named(path, max_bytes); fd >= 0) {
      return DiagnosticsLog(fd, std::move(path), log_file::size(fd));
    }
  }
  return DiagnosticsLog(log_file::open_unnamed(), std::nullopt, 0);
}

// The source is left with -1, so its destructor closes nothing and the descriptor is closed once.
DiagnosticsLog::DiagnosticsLog(DiagnosticsLog&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      start_(other.start_),
      reported_(other.reported_) {}

DiagnosticsLog::~DiagnosticsLog() {
  if (fd_ >= 0) log_file::close(fd_);
}

void DiagnosticsLog::report_on_exit() {
  // The exchange marks the report done even when nothing was written, so a second call stays
  // silent.
  if (fd_ < 0 || std::exchange(reported_, true)) return;
  // With a start of 500, a size still 500 says nothing, while 620 means this run added lines.
  if (log_file::size(fd_) <= start_) return;
  if (path_) {
    qartore::core::report("qarto: ", fmt::format("messages of this run are in {}", path_->string()));
    return;
  }
  // The unnamed file is gone once closed, so its lines are copied now.
  log_file::copy_to_stderr(fd_);
}

qartore::terminal::TerminalOptions terminal_options() {
  const auto detected = render::detect_output_color_mode();
  return qartore::terminal::TerminalOptions{.capture_mouse = true, .color_mode = detected, .color_capability = detected};
}

}  // namespace qarto::game_app
