// The terminal host's signals. Every sigaction the terminal host makes is made
// here, so there is one place to learn what a signal does to the game.
//
//   SIGWINCH                  marks a resize pending and wakes the reader
//   SIGINT, SIGTERM, SIGHUP   set the close flag the host hands in and wake the reader
//
// A handler does only async-signal-safe work: it stores to a lock-free atomic
// and writes one byte to the wake pipe, a non-blocking self-pipe the event
// reader polls beside the terminal. Handlers stay installed for the process.
#pragma once

#include <atomic>

#include "qartore/core/io_error.hpp"

namespace qartore::terminal::signals {

// The read end of the wake pipe, made on first use.
core::IoResult<int> wake_fd();

// Installs the SIGWINCH handler (once per process; later calls do nothing).
core::IoResult<void> install_resize_handler();
// Takes the pending-resize mark: true once per burst of SIGWINCH.
bool take_resize();

// Installs the SIGINT, SIGTERM and SIGHUP handlers, which set `flag` (once per
// process: the first flag stays the one that is set).
core::IoResult<void> install_close_handlers(std::atomic<bool>& flag);

// What woke the reader since the last drain.
struct Wakes {
  bool resize = false;
  bool close = false;
};
// Empties the wake pipe.
Wakes drain_wakes();

}  // namespace qartore::terminal::signals
