// POSIX only (a Windows console's modes are `console::WindowsConsole`'s):
// raw mode for a terminal: no line editing, no echo, no signals from keys
// (Ctrl+C arrives as a key), bytes passed through unchanged, and a read
// that finds no byte returns at once with none. The original
// settings are kept and put back by `restore` or when the guard goes.
#pragma once

#include <termios.h>

#include "qartore/core/io_error.hpp"
#include "qartore/terminal/display.hpp"

namespace qartore::terminal {

class RawMode {
 public:
  // Fails when `fd` is no terminal (ENOTTY) or cannot be set.
  static core::IoResult<RawMode> enable(int fd);

  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&& other) noexcept;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode();

  // Puts the original settings back; a second call does nothing.
  core::IoResult<void> restore();

  int fd() const { return fd_; }
  bool active() const { return active_; }
  // The settings before raw mode, for a restore that cannot go through here.
  const termios& original() const { return original_; }

 private:
  RawMode(int fd, const termios& original) : fd_(fd), original_(original), active_(true) {}

  int fd_ = -1;
  termios original_{};
  bool active_ = false;
};

// The terminal's size in cells (TIOCGWINSZ).
core::IoResult<TerminalSize> terminal_size(int fd);

}  // namespace qartore::terminal
