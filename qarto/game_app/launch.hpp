// The program's start: the command line, the display it chooses, and the
// terminal loop, which runs a frame at the first input or at the deadline.
//
//   parse_display_flags   "--terminal" and "--windowed", nothing else
//   choose_display        the flags and whether standard output is a console
//   frame_time            one frame's period at a rate, as the loop counts it
//   FrameSchedule         the loop's deadline: no catch-up, a new rate restarts it
//   run_terminal_loop     poll, frame, repeat until a frame quits or fails
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "qartore/core/io_error.hpp"
#include "qartore/host/frame.hpp"
#include "qartore/input/device.hpp"
#include "qartore/presentation/display.hpp"
#include "qartore/terminal/display.hpp"

namespace qarto::game_app {

using qartore::core::IoResult;
using Clock = qartore::host::Clock;

struct DisplayFlags {
  bool terminal = false;
  bool windowed = false;
  friend bool operator==(const DisplayFlags&, const DisplayFlags&) = default;
};

// The arguments after the program name, as the system gave them. A flag may
// repeat; the first other argument stops with "unknown option: {}" (bytes
// that are not UTF-8 shown as replacement characters).
IoResult<DisplayFlags> parse_display_flags(std::span<const std::string> arguments);

enum class DisplayChoice : std::uint8_t { Terminal, Window };

// Both flags refuse with "--terminal and --windowed cannot be used together";
// no flag picks the terminal only when standard output is a console.
IoResult<DisplayChoice> choose_display(const DisplayFlags& flags, bool stdout_is_console);

// The window display is not built yet: what the window path answers.
inline constexpr std::string_view window_unavailable =
    "the window display is not built yet; run qarto in a terminal or pass --terminal";

// 1 / max(rate, 1) seconds, worked out in 32-bit float and rounded to the
// nearest nanosecond (60 gives 16 666 668 ns).
std::chrono::nanoseconds frame_time(std::uint32_t rate);

// The terminal display's options: mouse captured, colour mode and capability
// both the game's detected mode ("QARTO_COLOR_MODE" when it names one, else
// TERM and COLORTERM).
qartore::terminal::TerminalOptions terminal_options();

// When the next frame is due.
class FrameSchedule {
 public:
  FrameSchedule(Clock::time_point start, std::uint32_t rate) : deadline_(start), rate_(rate) {}

  Clock::time_point deadline() const { return deadline_; }
  std::uint32_t rate() const { return rate_; }
  // How long the poll may wait at `now`: zero once the deadline has passed.
  std::chrono::nanoseconds wait(Clock::time_point now) const;
  // A frame runs at `now`: a passed deadline moves one period on, or to one
  // period after `now` when that is still not later than `now`.
  void frame_ran(Clock::time_point now);
  // The frame asked for `rate`: a different one restarts the deadline from `now`.
  void rate_asked(Clock::time_point now, std::uint32_t rate);

 private:
  Clock::time_point deadline_;
  std::uint32_t rate_;
};

// What the terminal loop reads: the clock and the input; tests give their own.
struct LoopServices {
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  qartore::input::InputDevice& input;
};

// Frames until one answers `quit` (success) or a poll or frame fails (that
// error). `rate` is the starting target frame rate.
IoResult<void> run_terminal_loop(qartore::host::FrameHandler& handler, qartore::presentation::Display& display,
                                 LoopServices services, std::uint32_t rate);

}  // namespace qarto::game_app
