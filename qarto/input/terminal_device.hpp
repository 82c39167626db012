// The game's terminal input device: terminal events as input packets, and a
// close signal (SIGINT, SIGTERM, SIGHUP; on Windows the console's close
// events) as one `Close` packet, which routes
// to Quit, so the game saves and gives the terminal back before it ends.
//
// Raw mode turns the terminal's own suspend key off. The host chooses what
// Ctrl+Z is: the game suspends the program with it, as the terminal would
// (the terminal given back, the process stopped, everything repainted after
// `fg`); a host that binds Ctrl+Z itself (an editor's undo) gets it as a key.
#pragma once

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

// Installs the handlers that raise `CLOSE_SIGNAL` (once per process); the
// terminal device and the window start both take closes from it.
qartore::core::IoResult<void> install_close_signal_handlers();

class TerminalInputDevice final : public qartore::input::InputDevice {
 public:
  // What a Ctrl+Z press does instead of arriving as a key; none: a key.
  using Suspend = void (*)();

  // Reads the terminal at `fd` (0, standard input, for the game); installs
  // the close-signal handlers on the first call in the process.
  static qartore::core::IoResult<TerminalInputDevice> open(int fd = 0, Suspend suspend = nullptr);

  // Returns at the first event with everything already queued behind it, a
  // `Close` at once after a close signal, or empty at the timeout.
  qartore::core::IoResult<std::vector<qartore::input::InputPacket>> poll(std::chrono::nanoseconds timeout) override;

 private:
  TerminalInputDevice(qartore::terminal::EventReader reader, Suspend suspend)
      : reader_(std::move(reader)), suspend_(suspend) {}

  // Holds what the terminal sent that has not made a whole event yet.
  qartore::terminal::EventReader reader_;
  Suspend suspend_;
};

// Whether the event is a Ctrl+Z press (Shift and Alt not held).
bool is_suspend_key(const qartore::terminal::TerminalEvent& event);

}  // namespace qarto::input::terminal
