// The console-API path of the terminal: for a console that does not
// understand escape sequences (a Windows console without virtual-terminal
// processing), what the terminal writer sends is carried out through the
// console's own calls instead.
//
//   ConsoleColors   a colour pair as the console takes it: one of its sixteen
//                   colours, or the colour it had before the game started
//   ConsoleCell, ConsoleBlock   cells as the console's own cell write takes
//                   them, and a rectangle of them
//   ConsoleApi      the console calls: clear, cursor, colours, text, cells,
//                   the alternate screen and the cursor's visibility; the
//                   Windows console and the tests' recording fake implement it
//   ConsoleWriter   reads the writer's escape-sequence stream and makes the
//                   calls, the pending text written before each of them
//
// This module uses nothing above the engine's core, so that it is built and
// tested on both sides.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qartore::console {

// Colours are numbered as terminals number their sixteen (0 black, 1 red,
// 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, 8-15 the bright
// ones); none is the console's colour from before the start.
struct ConsoleColors {
  std::optional<std::uint8_t> fg;
  std::optional<std::uint8_t> bg;
  friend bool operator==(const ConsoleColors&, const ConsoleColors&) = default;
};

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The sixteen colours of a Windows 10 console with its default scheme.
inline constexpr std::array<Rgb, 16> console_palette{{
    {12, 12, 12}, {197, 15, 31}, {19, 161, 14}, {193, 156, 0},
    {0, 55, 218}, {136, 23, 152}, {58, 150, 221}, {204, 204, 204},
    {118, 118, 118}, {231, 72, 86}, {22, 198, 12}, {249, 241, 165},
    {59, 120, 255}, {180, 0, 158}, {97, 214, 214}, {242, 242, 242},
}};

// The nearest of the console's sixteen (squared distance; the lower number
// on a tie).
std::uint8_t nearest_console_color(Rgb color);
// A colour of the 256-colour palette as one of the sixteen: the first
// sixteen are themselves, the cube and the grey ramp go to the nearest.
std::uint8_t console_color_of_index(std::uint8_t index);

// One cell as the console keeps it: one UTF-16 unit, its colours, and which
// column of a two-column character it is (a character outside the basic
// plane is its two surrogates, one a column, as the console keeps them).
struct ConsoleCell {
  enum class Half : std::uint8_t { Whole, Left, Right };
  char16_t text = u' ';
  ConsoleColors colors;
  Half half = Half::Whole;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// A rectangle of cells at a column and row of the window, row by row.
struct ConsoleBlock {
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::span<const ConsoleCell> cells;  // width × height
};

// The console's own calls. Each either succeeds or returns the console's error.
class ConsoleApi {
 public:
  virtual ~ConsoleApi() = default;
  // Every cell blank in the current colours; the cursor does not move.
  virtual std::error_code clear() = 0;
  virtual std::error_code move_cursor(std::uint16_t column, std::uint16_t row) = 0;
  virtual std::error_code set_colors(ConsoleColors colors) = 0;
  // UTF-8 text at the cursor, which moves on.
  virtual std::error_code write_text(std::string_view text) = 0;
  // Each block's cells in place, one console call a block; the cursor stays.
  virtual std::error_code write_cells(std::span<const ConsoleBlock> blocks) = 0;
  // A screen of its own for the game, the size of the window with nothing
  // to scroll back to; off: the screen from before, as it was.
  virtual std::error_code use_alternate_screen(bool on) = 0;
  virtual std::error_code show_cursor(bool visible) = 0;
};

// Carries out a terminal writer's output on a console. It understands what
// the writer and the terminal display send on this path: the clear,
// absolute cursor moves, colours and attributes (SGR), the alternate screen
// and the cursor's visibility (modes 1049 and 25), and text. Text waits until a call or `flush` needs
// it out; an attribute setting only flushes (bold, dim and reverse do
// nothing on such a console). Other sequences are dropped whole, so none
// reaches the console as text.
class ConsoleWriter {
 public:
  explicit ConsoleWriter(ConsoleApi& api) : api_(api) {}

  std::error_code write(std::string_view bytes);
  // The pending text to the console.
  std::error_code flush();
  // The colours in use, as the last call set them.
  const ConsoleColors& colors() const { return colors_; }

 private:
  std::error_code consume(std::string_view bytes);
  std::error_code sequence(std::string_view parameters, char final_byte);
  std::error_code select_graphics(std::string_view parameters);
  std::error_code private_mode(std::string_view parameters, bool set);

  ConsoleApi& api_;
  ConsoleColors colors_;
  std::string text_;     // printed text not yet handed to the console
  std::string partial_;  // an escape sequence cut by the end of a write
};

}  // namespace qartore::console
