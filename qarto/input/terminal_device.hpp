// The game's terminal input device: terminal events as input packets, and a
// close signal (SIGINT, SIGTERM, SIGHUP) as one `Close` packet, which routes
// to Quit, so the game saves and gives the terminal back before it ends.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "qartore/core/io_error.hpp"
#include "qartore/input/device.hpp"
#include "qartore/terminal/reader.hpp"

namespace qarto::input::terminal {

// Raised only by the close-signal handlers; taken by exchange, so a signal
// that arrives between polls is reported exactly once.
inline std::atomic<bool> CLOSE_SIGNAL{false};
// The close-signal handlers are installed at most once per process.
inline std::once_flag INSTALL_CLOSE_SIGNAL_HANDLERS;

class TerminalInputDevice final : public qartore::input::InputDevice {
 public:
  // Reads the terminal at `fd` (standard input for the game); installs the
  // close-signal handlers on the first call in the process.
  static qartore::core::IoResult<TerminalInputDevice> open(int fd = STDIN_FILENO);

  // Returns at the first event with everything already queued behind it, a
  // `Close` at once after a close signal, or empty at the timeout.
  qartore::core::IoResult<std::vector<qartore::input::InputPacket>> poll(std::chrono::nanoseconds timeout) override;

 private:
  explicit TerminalInputDevice(qartore::terminal::EventReader reader) : reader_(std::move(reader)) {}

  // Holds what the terminal sent that has not made a whole event yet.
  qartore::terminal::EventReader reader_;
};

}  // namespace qarto::input::terminal
