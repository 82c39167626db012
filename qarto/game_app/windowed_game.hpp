// The game in a window of its own: the window path of the program, beside
// the terminal start in launch.hpp. The game is built for a truecolor
// display and handed to the window host with the game's window options.
//
//   run                    the program's: the game, then SDL's video, then the host
//   run_with_event_loop    the same over an event loop the caller made
//   run_with_input_method  and with a text-input bridge for the host
//
// A close signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) reaches the game as a
// press of the window's close button, also while the window is hidden, so
// the game saves and quits; a second one before the first was taken ends
// the process at once. Progress is flushed on every way out, a failed start
// and a lost X connection (status 0) included.
#pragma once

#include <memory>

#include "qartore/core/io_error.hpp"
#include "qartore/host/window/event_loop.hpp"
#include "qartore/host/window/options.hpp"

namespace qarto::game_app::windowed_game {

using qartore::core::IoResult;

// No display, or a window, surface or font that cannot be made: the error
// carries SDL's or the font stack's text.
IoResult<void> run();
IoResult<void> run_with_event_loop(qartore::host::window::EventLoop& loop);
// When the game cannot be built the bridge is released before the error returns.
IoResult<void> run_with_input_method(qartore::host::window::EventLoop& loop,
                                     std::unique_ptr<qartore::host::window::InputMethodBridge> input_method);

}  // namespace qarto::game_app::windowed_game
