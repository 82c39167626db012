// The terminal event reader: waits on the terminal and on the signal wake
// pipe at once (poll(2)), decodes what the terminal sends, and turns SIGWINCH
// into resize events.
//
// Bytes that may start a longer sequence wait `sequence_wait` for the rest
// (a pasted text `paste_wait`) and then count as they stand.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "qartore/core/io_error.hpp"
#include "qartore/terminal/decoder.hpp"
#include "qartore/terminal/event.hpp"

namespace qartore::terminal {

class EventReader {
 public:
  static constexpr std::chrono::milliseconds sequence_wait{25};
  static constexpr std::chrono::milliseconds paste_wait{1000};

  // Reads from `fd` (not owned); installs the resize handler.
  static core::IoResult<EventReader> open(int fd);

  // Waits up to `timeout` until an event is ready: true then; false at the
  // timeout, or at once when a close signal woke the reader. A zero timeout
  // still takes in what the terminal has already sent.
  core::IoResult<bool> poll(std::chrono::nanoseconds timeout);
  // The oldest ready event; only after `poll` gave true.
  TerminalEvent read();

 private:
  using Clock = std::chrono::steady_clock;
  EventReader(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {}

  core::IoResult<void> read_terminal(Clock::time_point now);
  core::IoResult<void> push_resize();

  int fd_;
  int wake_fd_;
  InputDecoder decoder_;
  std::vector<TerminalEvent> ready_;
  std::size_t next_ = 0;  // the first unread event in `ready_`
  Clock::time_point last_bytes_{};
};

}  // namespace qartore::terminal
