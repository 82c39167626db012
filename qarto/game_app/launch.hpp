// The program's start: the command line, the display it chooses, and what
// the terminal start needs before the engine's loop (qartore/host/terminal_loop)
// takes over.
//
//   open_standard_streams /dev/null on whichever of 0, 1 and 2 is closed
//   release_own_console   a console Windows opened for a windowed game let go
//   program_arguments     the arguments after the program name, as UTF-8
//   parse_display_flags   "--terminal", "--windowed" and "--help", nothing else
//   choose_display        the flags and whether standard output is a console
//   refuse_dumb_terminal  TERM=dumb cannot show the game
//   DiagnosticsLog        where standard error goes while the game holds the screen
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/core/io_error.hpp"
#include "qartore/terminal/display.hpp"

namespace qarto::game_app {

using qartore::core::IoResult;

// Puts /dev/null on any of descriptors 0, 1 and 2 that is closed (`>&-`),
// before anything else is opened: otherwise the next file opened takes its
// number, and frames or messages would be written into it.
void open_standard_streams();

// Before the window opens: lets go of a console that is this process's
// alone and has a window (the one Windows opened for the program started
// from Explorer or a shortcut), so that it does not stay open beside the
// game's window; the standard streams then go to NUL. A console the player
// already had (a shell's, which other processes share) is kept for the
// program's messages. Nothing on POSIX.
void release_own_console();

// The arguments after the program name: on POSIX the bytes as given, on
// Windows the wide command line as UTF-8 (a lone surrogate becomes U+FFFD,
// which no option matches).
std::vector<std::string> program_arguments(int argc, char** argv);

struct DisplayFlags {
  bool terminal = false;
  bool windowed = false;
  bool help = false;  // "--help": the usage is printed and nothing else is done
  friend bool operator==(const DisplayFlags&, const DisplayFlags&) = default;
};

// What `--help` prints on standard output, and an unknown option on
// standard error after its error.
inline constexpr std::string_view usage =
    "usage: qarto [--terminal | --windowed | --help]\n"
    "  --terminal  play in this terminal\n"
    "  --windowed  play in a window of its own\n"
    "  --help      show this and end\n"
    "Without an option the game plays in the terminal when its output is one, else in a window.";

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

// The terminal display's options: mouse captured, colour mode and capability
// both the game's detected mode ("QARTO_COLOR_MODE" when it names one, else
// TERM and COLORTERM).
qartore::terminal::TerminalOptions terminal_options();

}  // namespace qarto::game_app
