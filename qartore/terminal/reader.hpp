// The terminal event reader: waits on the terminal and on close signals at
// once, and turns what arrives into terminal events. On POSIX it polls the
// terminal beside the signal wake pipe, decodes the bytes and turns SIGWINCH
// into resize events (reader_posix.cpp); on Windows it waits on the console's
// input beside the close event and reads the console's input records
// (reader_windows.cpp), which give the same events.
//
// Bytes that may start a longer sequence wait `sequence_wait` for the rest
// (a pasted text `paste_wait`) and then count as they stand.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qartore/core/io_error.hpp"
#include "qartore/terminal/event.hpp"

namespace qartore::terminal {

class EventReader {
 public:
  static constexpr std::chrono::milliseconds sequence_wait{25};
  static constexpr std::chrono::milliseconds paste_wait{1000};

  // Reads from `fd` (not owned; on Windows the C runtime's number of a
  // console input handle); installs the resize handler.
  static core::IoResult<EventReader> open(int fd);

  EventReader(EventReader&&) noexcept;
  EventReader& operator=(EventReader&&) noexcept;
  ~EventReader();

  // Waits up to `timeout` until an event is ready: true then; false at the
  // timeout, or at once when a close signal woke the reader or the terminal
  // was taken again after a stop. A zero timeout still takes in what the
  // terminal has already sent.
  core::IoResult<bool> poll(std::chrono::nanoseconds timeout);
  // The oldest ready event; only after `poll` gave true.
  TerminalEvent read();

  // The system's side: what waits for input and decodes it.
  class Source {
   public:
    // Resumed: the terminal was taken again after a stop, and the screen
    // wants its repaint now rather than at the timeout.
    enum class Turn : std::uint8_t { Again, TimedOut, Closed, Resumed };
    virtual ~Source() = default;
    // One turn of a poll: waits until `deadline` at most, appending the
    // events that arrived to `ready`. The first turn of a poll looks even
    // when the deadline has passed, so a zero timeout takes in what is there.
    virtual core::IoResult<Turn> turn(std::chrono::steady_clock::time_point deadline, bool first,
                                      std::vector<TerminalEvent>& ready) = 0;
  };

 private:
  explicit EventReader(std::unique_ptr<Source> source);

  std::unique_ptr<Source> source_;
  std::vector<TerminalEvent> ready_;
  std::size_t next_ = 0;  // the first unread event in `ready_`
};

}  // namespace qartore::terminal
