// The terminal-control layer: what the terminal host needs of a POSIX
// terminal, on termios and escape sequences of our own.
//
//   raw_mode.hpp  RawMode (on, off, the original settings kept), terminal_size
//   event.hpp     TerminalEvent: keys, mouse, pastes, focus, resizes
//   decoder.hpp   InputDecoder: bytes to events, a pure function
//   reader.hpp    EventReader: waits on the terminal and the wake pipe, decodes
//   signals.hpp   every sigaction of the terminal host: resize, close, stop,
//                 continue and fatal signals, and the restore duty
//   modes.hpp     the escape sequences that take the terminal over and give it back
//   display.hpp   TerminalDisplay, the terminal host's Display, and TerminalOptions
#pragma once

#include "qartore/terminal/decoder.hpp"
#include "qartore/terminal/display.hpp"
#include "qartore/terminal/event.hpp"
#include "qartore/terminal/modes.hpp"
#include "qartore/terminal/raw_mode.hpp"
#include "qartore/terminal/reader.hpp"
#include "qartore/terminal/signals.hpp"
