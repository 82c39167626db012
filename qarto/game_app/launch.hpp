// The program's start: the command line, the display it chooses, and the
// terminal loop, which runs a frame at the first input or at the deadline.
//
//   open_standard_streams /dev/null on whichever of 0, 1 and 2 is closed
//   parse_display_flags   "--terminal" and "--windowed", nothing else
//   choose_display        the flags and whether standard output is a console
//   refuse_dumb_terminal  TERM=dumb cannot show the game
//   DiagnosticsLog        where standard error goes while the game holds the screen
//   frame_time            one frame's period at a rate, as the loop counts it
//   FrameSchedule         the loop's deadline: no catch-up, a new rate restarts it
//   run_terminal_loop     poll, frame, repeat until a frame quits or fails
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

// Puts /dev/null on any of descriptors 0, 1 and 2 that is closed (`>&-`),
// before anything else is opened: otherwise the next file opened takes its
// number, and frames or messages would be written into it.
void open_standard_streams();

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

// A terminal without cursor movement or colours (TERM "dumb", as in an
// editor's shell buffer) cannot show the game: "the terminal cannot show the
// game: TERM is dumb". `term` is TERM's value, null when unset.
IoResult<void> refuse_dumb_terminal(const char* term);

// Standard error while the terminal display holds the screen: a line written
// there would be drawn into the frame and stay until a full repaint, so it
// goes to "qarto.log" in the data folder instead (appended to; begun afresh
// once it passes `max_bytes`). Without a folder, or when the log cannot be
// opened there, it goes to an unnamed temporary file, which is copied to
// standard error on the way out.
class DiagnosticsLog {
 public:
  static constexpr std::int64_t max_bytes = 1 << 20;
  static constexpr std::string_view file_name = "qarto.log";

  static DiagnosticsLog open(const std::optional<std::filesystem::path>& folder);

  DiagnosticsLog(DiagnosticsLog&& other) noexcept;
  DiagnosticsLog& operator=(DiagnosticsLog&&) = delete;
  ~DiagnosticsLog();

  // Where the lines go; -1 when neither file could be opened.
  int fd() const { return fd_; }
  // The log file; none for the unnamed one.
  const std::optional<std::filesystem::path>& path() const { return path_; }
  // Once standard error is back: when this run wrote anything, says once
  // where ("qarto: messages of this run are in {path}"), or copies the
  // unnamed file's lines; nothing otherwise.
  void report_on_exit();

 private:
  DiagnosticsLog(int fd, std::optional<std::filesystem::path> path, std::int64_t start)
      : fd_(fd), path_(std::move(path)), start_(start) {}

  int fd_ = -1;
  std::optional<std::filesystem::path> path_;
  std::int64_t start_ = 0;  // the log's size when this run began
  bool reported_ = false;
};

// The period both loops count with.
using qartore::host::frame_time;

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
