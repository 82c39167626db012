// The escape sequences that take a terminal over and give it back: the
// alternate screen, the cursor, mouse capture (presses, drags and motion,
// reported in SGR form), bracketed paste, focus reports and Alt as ESC.
#pragma once

#include <string_view>

namespace qartore::terminal::modes {

inline constexpr std::string_view enter_alternate_screen = "\x1b[?1049h";
inline constexpr std::string_view leave_alternate_screen = "\x1b[?1049l";
inline constexpr std::string_view hide_cursor = "\x1b[?25l";
inline constexpr std::string_view show_cursor = "\x1b[?25h";
inline constexpr std::string_view clear_screen = "\x1b[2J";

// The input model reads pastes and focus changes: both stay on while the
// display holds the terminal.
inline constexpr std::string_view paste_and_focus_on = "\x1b[?2004h\x1b[?1004h";
inline constexpr std::string_view paste_and_focus_off = "\x1b[?1004l\x1b[?2004l";

// xterm with its default resources sends Alt+letter as an 8-bit character
// ("á" for Alt+a): mode 1036 (meta sends escape) makes it ESC and the letter,
// which the decoder reads as Alt. Its setting is saved first and put back
// after (XTSAVE, XTRESTORE); where the terminal cannot put it back, the
// reset before leaves it at xterm's default.
inline constexpr std::string_view meta_escape_on = "\x1b[?1036s\x1b[?1036h";
inline constexpr std::string_view meta_escape_off = "\x1b[?1036l\x1b[?1036r";

// Modes 1000, 1002 and 1003 with SGR 1006; released in the reverse order.
inline constexpr std::string_view mouse_capture_on = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
inline constexpr std::string_view mouse_capture_off = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// What a signal handler sends before the screen sequences, since it may cut
// into a frame half written: CAN ends an escape sequence in progress, the
// attributes go back to the terminal's defaults, and the scroll region a
// frame may have set for a moment is the whole screen again (xterm keeps
// one region for both screens).
inline constexpr std::string_view interrupt_output = "\x18\x1b[0m\x1b[r";

}  // namespace qartore::terminal::modes
