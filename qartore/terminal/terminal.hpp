// The terminal-control layer: what the terminal host needs of a terminal:
// termios and escape sequences of our own on POSIX, the console's modes,
// input records and calls on Windows.
//
//   display.hpp   TerminalDisplay, the terminal host's Display, TerminalOptions,
//                 and TerminalHold, the system's side of it
//   raw_mode.hpp  (POSIX) RawMode (on, off, the original settings kept), terminal_size
//   event.hpp     TerminalEvent: keys, mouse, pastes, focus, resizes
//   decoder.hpp   InputDecoder: bytes to events, a pure function
//   console_input.hpp   ConsoleInputDecoder: console input records to the same events
//   console_output.hpp  the writer's bytes through a console's own calls
//   reader.hpp    EventReader: waits on the terminal and close signals, decodes
//   signals.hpp   every sigaction of the terminal host: resize, close, stop,
//                 continue and fatal signals, and the restore duty; on
//                 Windows the console's close events
//   modes.hpp     the escape sequences that take the terminal over and give it back
#pragma once

#include "qartore/terminal/decoder.hpp"
#include "qartore/terminal/display.hpp"
#include "qartore/terminal/event.hpp"
#include "qartore/terminal/modes.hpp"
#include "qartore/terminal/reader.hpp"
#include "qartore/terminal/signals.hpp"
#ifndef _WIN32
#include "qartore/terminal/raw_mode.hpp"
#endif
