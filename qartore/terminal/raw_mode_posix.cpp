#include "qartore/terminal/raw_mode.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qartore::terminal {
namespace {

core::IoResult<void> set_attributes(int fd, const termios& settings) {
  while (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    if (errno != EINTR) return std::unexpected(core::IoError::from_errno(errno));
  }
  return {};
}

}  // namespace

core::IoResult<RawMode> RawMode::enable(int fd) {
  termios original{};
  if (::tcgetattr(fd, &original) != 0) return std::unexpected(core::IoError::from_errno(errno));
  termios raw = original;
  ::cfmakeraw(&raw);
  // A read never waits: when what woke the poll was taken by another reader
  // (the shell, while this process ran in the background), the read finds
  // nothing and the loop goes on, instead of sleeping until the next key.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  auto set = set_attributes(fd, raw);
  if (!set) return std::unexpected(set.error());
  return RawMode(fd, original);
}

RawMode::RawMode(RawMode&& other) noexcept
    : fd_(other.fd_), original_(other.original_), active_(std::exchange(other.active_, false)) {}

RawMode& RawMode::operator=(RawMode&& other) noexcept {
  if (this != &other) {
    (void)restore();
    fd_ = other.fd_;
    original_ = other.original_;
    active_ = std::exchange(other.active_, false);
  }
  return *this;
}

RawMode::~RawMode() { (void)restore(); }

core::IoResult<void> RawMode::restore() {
  if (!active_) return {};
  active_ = false;
  return set_attributes(fd_, original_);
}

core::IoResult<TerminalSize> terminal_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::unexpected(core::IoError::from_errno(errno));
  return TerminalSize{size.ws_col, size.ws_row};
}

}  // namespace qartore::terminal
