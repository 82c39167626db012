// The display's POSIX side: a terminal in raw mode (termios), the bytes to a
// file descriptor, the signal handlers' restore duty, and standard error
// moved with dup2 while the display holds the screen.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "qartore/terminal/display.hpp"
#include "qartore/terminal/raw_mode.hpp"
#include "qartore/terminal/signals.hpp"

namespace qartore::terminal {
namespace {

core::IoResult<void> refuse_unless_terminal(int fd, std::string_view name) {
  if (::isatty(fd) == 1) return {};
  return std::unexpected(core::IoError::other(std::string(name) + " is not a terminal"));
}

class PosixHold final : public TerminalHold {
 public:
  PosixHold(RawMode raw, int out_fd)
      : raw_(std::move(raw)), out_(out_fd), out_fd_(out_fd), foreground_(::tcgetpgrp(raw_.fd()) == ::getpgrp()) {}
  ~PosixHold() override { return_diagnostics(); }

  render::TerminalOutput& output() override { return out_; }
  bool absolute_moves() const override { return false; }
  bool input_modes_by_sequence() const override { return true; }
  core::IoResult<TerminalSize> size() override { return terminal_size(raw_.fd()); }
  // SIGWINCH goes to the foreground process group of the terminal that
  // changed: only the process's own terminal, held from the foreground, tells
  // it of every change (back in the foreground after a stop, the continue
  // counts as one).
  std::optional<std::uint64_t> resize_count() override {
    if (!foreground_) return std::nullopt;
    return signals::resize_count();
  }

  core::IoResult<void> arm(int diagnostics_fd, std::string_view leave, std::string_view enter) override {
    termios raw{};
    if (::tcgetattr(raw_.fd(), &raw) != 0) return std::unexpected(core::IoError::from_errno(errno));
    if (diagnostics_fd >= 0) {
      if (auto diverted = divert_stderr(diagnostics_fd); !diverted) return diverted;
    }
    return signals::arm_restore(signals::RestoreDuty{raw_.fd(), raw_.original(), raw, out_fd_, leave, enter,
                                                     stderr_own_, stderr_own_ >= 0 ? diagnostics_fd : -1});
  }
  void disarm() override { signals::disarm_restore(); }
  // Mouse reports are switched by escape sequences here.
  core::IoResult<void> capture_mouse(bool) override { return {}; }
  core::IoResult<void> leave_raw() override { return raw_.restore(); }
  void return_diagnostics() override {
    if (stderr_own_ < 0) return;
    ::dup2(stderr_own_, STDERR_FILENO);
    ::close(std::exchange(stderr_own_, -1));
  }
  bool suspended() const override { return signals::suspended(); }
  bool take_repaint() override { return signals::take_repaint(); }

 private:
  core::IoResult<void> divert_stderr(int to) {
    const int own = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return std::unexpected(core::IoError::from_errno(errno));
    if (::dup2(to, STDERR_FILENO) < 0) {
      const int error = errno;
      ::close(own);
      return std::unexpected(core::IoError::from_errno(error));
    }
    stderr_own_ = own;
    return {};
  }

  RawMode raw_;
  render::FdTerminalOutput out_;
  int out_fd_;
  int stderr_own_ = -1;  // standard error as it was, while diverted
  // The terminal is the process's own and the process held it from the foreground at the start.
  bool foreground_;
};

}  // namespace

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

core::IoResult<void> check_standard_streams() {
  if (auto output = refuse_unless_terminal(STDOUT_FILENO, "standard output"); !output) return output;
  return refuse_unless_terminal(STDIN_FILENO, "standard input");
}

core::IoResult<TerminalDisplay> TerminalDisplay::start(const TerminalOptions& options) {
  if (auto streams = check_standard_streams(); !streams) return std::unexpected(streams.error());
  return start(options, STDIN_FILENO, STDOUT_FILENO);
}

core::IoResult<TerminalDisplay> TerminalDisplay::start(const TerminalOptions& options, int terminal_fd, int out_fd) {
  auto raw = RawMode::enable(terminal_fd);
  if (!raw) return std::unexpected(raw.error());
  return start(options, std::make_unique<PosixHold>(std::move(*raw), out_fd));
}

}  // namespace qartore::terminal
