// The terminal host's signals. Every sigaction the terminal host makes is made
// here, so there is one place to learn what a signal does to the game.
//
// On Windows the console's close events stand for the close signals:
// Ctrl+C, Ctrl+Break, the console window closing, logging off and shutting
// down set the same close flag and wake the reader (signals_windows.cpp).
// There is no stop and continue there, and the restore duty below is POSIX
// only.
//
//   SIGWINCH                  marks a resize pending, counts it and wakes the reader
//   SIGINT, SIGTERM, SIGHUP   set the close flag the host hands in and wake the
//                             reader; a second one before the loop took the
//                             first (or one with no loop listening) gives the
//                             terminal back and ends the process by that signal
//   SIGTSTP                   gives the terminal back, then stops the process
//                             (`suspend` sends it, for a host whose Ctrl+Z
//                             suspends as the terminal's own key would)
//   SIGCONT                   in the foreground, takes the terminal again,
//                             asks the display to repaint everything and wakes
//                             the reader; counts as a resize
//   SIGSEGV, SIGBUS, SIGFPE,  give the terminal back, then the default action
//   SIGILL, SIGABRT, SIGQUIT  (so `std::terminate` is covered; `core::fatal`
//                             gives it back before it writes its message);
//                             in a host with no terminal SIGQUIT is a close
//                             signal instead (`close_on_quit`)
//   SIGPIPE                   nothing: a write to a closed pipe fails with
//                             EPIPE, and the display reports it as an error,
//                             so the terminal is given back on the way out
//
// A handler does only async-signal-safe work: it stores to lock-free atomics,
// writes one byte to the wake pipe (a non-blocking self-pipe the event reader
// polls beside the terminal), and gives the terminal back with nothing but
// `tcsetattr` and `write` of bytes the display prepared in advance (the
// restore duty), and `dup2` to move standard error. Handlers stay installed
// for the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "qartore/core/io_error.hpp"

#ifndef _WIN32
#include <termios.h>
#endif

namespace qartore::terminal::signals {

// Installs the SIGINT, SIGTERM and SIGHUP handlers (on Windows the console's
// close-event handler), which set `flag` (once per process: the first flag
// stays the one that is set). The loop takes a close by exchanging the flag
// back to false.
core::IoResult<void> install_close_handlers(std::atomic<bool>& flag);

// Makes SIGQUIT a close signal as well (nothing on Windows), for a host
// with no terminal to give back, where the quit signal's default end would
// only lose the player's progress. After `install_close_handlers`.
core::IoResult<void> close_on_quit();

// Calls `on_close` on a thread of its own whenever a close signal may have
// arrived (it looks at the flag itself), until dropped: for a loop that
// sleeps where no signal reaches it (SDL's wait). The handlers must be
// installed first.
class CloseWatcher {
 public:
  static core::IoResult<std::unique_ptr<CloseWatcher>> start(std::function<void()> on_close);
  virtual ~CloseWatcher() = default;
};

// Whether a stop gave the terminal back and it has not been taken again (the
// process runs in the background): a display shows nothing meanwhile.
bool suspended();
// Takes the repaint mark a continue left: true once after the terminal was
// taken again.
bool take_repaint();

// Stops the process group as the terminal's suspend key does when the
// terminal sends signals: SIGTSTP, so the handler gives the terminal back
// first and takes it again on a continue. Returns once continued (or at
// once, when no job control can stop an orphaned group, and on Windows).
void suspend();
// What a host that suspends on Ctrl+Z hands its input device: `suspend`
// where the system stops processes; none on Windows, where Ctrl+Z stays a key.
void (*suspend_handler())();

#ifndef _WIN32
// ---- POSIX only -------------------------------------------------------------------

// The read end of the wake pipe, made on first use.
core::IoResult<int> wake_fd();

// Installs the SIGWINCH handler (once per process; later calls do nothing).
core::IoResult<void> install_resize_handler();
// Takes the pending-resize mark: true once per burst of SIGWINCH.
bool take_resize();
// How many times the size may have changed since the handler was installed:
// each SIGWINCH, and each continue (a resize while stopped told the shell,
// not this process). None while the handler is not installed.
std::optional<std::uint64_t> resize_count();

// Takes the terminal again, as a continue does, when a stop gave it back
// and the process is in the foreground now: a shell's fg continues a stopped
// job, but sends nothing to one that ran on in the background. The reader
// asks on each turn while the terminal is given back.
void resume_in_foreground();

// What woke the reader since the last drain.
struct Wakes {
  bool resize = false;
  bool close = false;
  bool resumed = false;  // the terminal was taken again after a stop
};
// Empties the wake pipe.
Wakes drain_wakes();

// How a handler gives the terminal back, and takes it again after a stop.
struct RestoreDuty {
  int terminal_fd = -1;     // the terminal in raw mode
  termios original{};       // its settings before raw mode
  termios raw{};            // its settings in raw mode
  int out_fd = -1;          // where the bytes go
  std::string_view leave;   // gives the screen back (mouse, paste, focus off; cursor; main screen)
  std::string_view enter;   // takes it again (alternate screen, hidden cursor, modes)
  // While the display holds the terminal, standard error may go elsewhere
  // (the display diverts it to a log): giving the terminal back puts
  // `stderr_own` on descriptor 2, taking it again puts `stderr_diverted`
  // there. -1: standard error stays where it is.
  int stderr_own = -1;
  int stderr_diverted = -1;
};
// The longest `leave` or `enter` a duty may carry.
inline constexpr std::size_t max_duty_bytes = 160;

// Copies the duty for the handlers and installs the close, stop, continue and
// fatal handlers (once per process). One duty is armed at a time: a new one
// replaces the last.
core::IoResult<void> arm_restore(const RestoreDuty& duty);
// The display gives the terminal back itself from now on.
void disarm_restore();
#else
// ---- Windows only -----------------------------------------------------------------

// An event (a HANDLE) set whenever a close event raised the flag, for a
// reader that waits on the console input and on closes at once.
core::IoResult<void*> close_event();
#endif

}  // namespace qartore::terminal::signals
