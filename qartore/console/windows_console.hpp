// Windows only: the process's console as the terminal host uses it. It takes
// the console's modes over and gives them back, tells whether the console
// understands escape sequences (virtual-terminal processing), makes the
// console calls of the console-API path, reads input records, and turns the
// console's close events into the host's close flag.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "qartore/console/console.hpp"
#include "qartore/console/input_record.hpp"
#include "qartore/core/io_error.hpp"

namespace qartore::console {

struct ConsoleSize {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  friend bool operator==(const ConsoleSize&, const ConsoleSize&) = default;
};

class WindowsConsole final : public ConsoleApi {
 public:
  // Over the given handles (HANDLE values; not owned): the standard input
  // and output for the game. Refuses handles that are no console.
  static core::IoResult<WindowsConsole> open(void* input, void* output);
  static core::IoResult<WindowsConsole> standard();

  WindowsConsole(WindowsConsole&& other) noexcept;
  WindowsConsole& operator=(WindowsConsole&&) = delete;
  // Gives the modes back when `restore_modes` has not.
  ~WindowsConsole() override;

  // Input as raw as a terminal's: no line editing, echo or Ctrl+C handling
  // by the console; window size and focus reported, the mouse when asked.
  // Output with virtual-terminal processing when the console takes it and
  // draws the sequences (tried on a hidden screen buffer first).
  core::IoResult<void> take_modes(bool mouse);
  // Mouse records on or off, once the modes are taken.
  core::IoResult<void> capture_mouse(bool on);
  // The input mode from before `take_modes` (raw mode off); the output's
  // modes stay, so escape sequences are still understood.
  core::IoResult<void> restore_input_mode();
  // The modes from before `take_modes`, the colours and the cursor from
  // before, and the screen from before when the alternate one is still in use.
  core::IoResult<void> restore_modes();
  // Whether escape sequences reach the screen as such: true after
  // `take_modes` turned virtual-terminal processing on and found it drawn.
  bool escape_sequences() const { return escape_sequences_; }

  std::error_code clear() override;
  std::error_code move_cursor(std::uint16_t column, std::uint16_t row) override;
  std::error_code set_colors(ConsoleColors colors) override;
  std::error_code write_text(std::string_view text) override;
  std::error_code write_cells(std::span<const ConsoleBlock> blocks) override;
  std::error_code use_alternate_screen(bool on) override;
  std::error_code show_cursor(bool visible) override;

  // The visible window, in cells.
  core::IoResult<ConsoleSize> size() const;
  // Waits up to `timeout` for input: true when records wait to be read.
  core::IoResult<bool> wait(std::chrono::milliseconds timeout) const;
  // Appends the waiting records; returns at once when there are none.
  core::IoResult<void> read(std::vector<ConsoleInputRecord>& out) const { return read_console_input(input_, out); }

 private:
  WindowsConsole(void* input, void* output, std::uint32_t input_mode, std::uint32_t output_mode,
                 std::uint16_t attributes)
      : input_(input), output_(output), screen_(output), input_mode_(input_mode), output_mode_(output_mode),
        attributes_(attributes) {}

  void* input_;
  void* output_;               // the screen buffer found at the start
  void* screen_;               // the one in use: `output_` or the alternate one
  std::uint32_t input_mode_;   // as found
  std::uint32_t output_mode_;  // as found
  std::uint16_t attributes_;   // the colours as found: what "no colour" means
  bool taken_ = false;
  bool escape_sequences_ = false;
  bool mouse_ = false;
  bool cursor_hidden_ = false;

 public:
  // Appends the records waiting on `input` (a console input handle).
  static core::IoResult<void> read_console_input(void* input, std::vector<ConsoleInputRecord>& out);
};

// Lets go of the process's console when it is this process's alone (no
// other process is attached: Windows opened it for the program, started from
// Explorer or a shortcut) and shows a window, which would otherwise stay open
// beside the game's; the C runtime's descriptors 0, 1 and 2 then go to NUL.
// A console whose window is hidden (Wine's on a terminal, a pseudo-console)
// stands for a terminal the player already had, and is kept.
// A console other processes share (a shell's) is kept. True when let go.
bool release_own_console();

// Whether the console on standard output takes virtual-terminal processing
// and draws the sequences (tried as `take_modes` tries it; the mode is given
// back); none when standard output is no console.
std::optional<bool> standard_output_draws_escape_sequences();

// The console's attribute word for a colour pair, the console's own colours
// `original` standing in for the colours a pair leaves unset.
std::uint16_t console_attributes(ConsoleColors colors, std::uint16_t original);

// Ctrl+C, Ctrl+Break, the console window closing, logging off and shutting
// down all set `flag` (once per process: the first flag stays), then `wake`
// (an event handle, when not null) for whoever waits. For the last three
// Windows ends the process when the handler returns: it waits up to
// `close_grace` for the game to take the flag and save, first.
core::IoResult<void> install_close_handler(std::atomic<bool>& flag, void* wake = nullptr);
inline constexpr std::chrono::milliseconds close_grace{4500};

// What the installed handler does with a console event (a CTRL_..._EVENT
// number), with `grace` for its wait: Ctrl+C and Ctrl+Break set `flag` and
// wake whoever waits; the window closing, logging off and shutting down do
// the same and then hold the process up for `grace`. True when the event
// was taken; other events are left to the next handler.
bool handle_console_event(std::uint32_t event, std::atomic<bool>& flag, std::chrono::milliseconds grace);

}  // namespace qartore::console
