// The escape-sequence path as a Windows console that draws the sequences
// gets it (Windows 10's console, Windows Terminal): the display's steps and
// a run of frames, through the console's text output, must be byte for byte
// what the terminal writer writes for them on Linux. The bytes are kept in a
// golden file written by the Linux build (QARTO_UPDATE_GOLDEN=1), which the
// Windows build's test reads under Wine: the Windows side's Unicode tables,
// compiler and library must agree with Linux's on every byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qartore/terminal/console_output.hpp"
#include "qartore/terminal/display.hpp"
#include "tests/qartore/render/golden_frames.hpp"
#include "tests/qartore/terminal/frame_cells.hpp"

namespace qartore::terminal {
namespace {

using render::Buffer;
using render::Cell;
using render::Color;
using render::Modifier;

// A console that keeps the text it is given; the escape path makes no other call.
class TextConsole final : public console::ConsoleApi {
 public:
  std::string text;
  int other_calls = 0;
  std::error_code clear() override { return other(); }
  std::error_code move_cursor(std::uint16_t, std::uint16_t) override { return other(); }
  std::error_code set_colors(console::ConsoleColors) override { return other(); }
  std::error_code write_text(std::string_view t) override {
    text += t;
    return {};
  }
  std::error_code write_cells(std::span<const console::ConsoleBlock>) override { return other(); }
  std::error_code use_alternate_screen(bool) override { return other(); }
  std::error_code show_cursor(bool) override { return other(); }

 private:
  std::error_code other() {
    ++other_calls;
    return {};
  }
};

// The Windows hold on a console with escape sequences, as display_windows.cpp
// makes it: the console's own text output, no absolute moves, input modes by
// the console, frames as bytes.
class EscapeConsoleHold final : public TerminalHold {
 public:
  explicit EscapeConsoleHold(TextConsole& console) : out_(console) {}
  render::TerminalOutput& output() override { return out_; }
  bool absolute_moves() const override { return false; }
  bool input_modes_by_sequence() const override { return false; }
  core::IoResult<TerminalSize> size() override { return TerminalSize{24, 6}; }
  core::IoResult<void> arm(int, std::string_view, std::string_view) override { return {}; }
  void disarm() override {}
  core::IoResult<void> capture_mouse(bool) override { return {}; }
  core::IoResult<void> leave_raw() override { return {}; }
  void return_diagnostics() override {}

 private:
  ConsoleEscapeOutput out_;
};

using frame_cells::console_cell;
using frame_cells::console_frame;
using frame_cells::PlacedCells;

// Rows of text in colours, wide characters (CJK, an emoji, one with U+FE0F),
// a combining mark, control characters, mosaics the terminal lacks, and
// attributes; then a few cells changed, the same frame again, rows moved up,
// and a new size.
std::vector<Buffer> frames() {
  const Color lawn{34, 120, 30}, sky{90, 160, 230}, sun{255, 220, 0}, red{200, 20, 20};
  PlacedCells first;
  const std::string_view words[] = {"qarto", "snake", "apple", "chick", "crown", "score"};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 24; ++x) {
      const Color bg{static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 40), 60};
      first.push_back({{x, y}, console_cell(" ", std::nullopt, bg)});
    }
    for (int k = 0; k < 5; ++k) first.push_back({{1 + k, y}, console_cell(words[y].substr(static_cast<std::size_t>(k), 1), sun)});
  }
  first.push_back({{8, 0}, Cell::wide("\u4e2d", red, sky, 0)});
  first.push_back({{11, 0}, Cell::wide("\U0001F34E", std::nullopt, lawn, 0)});
  first.push_back({{14, 0}, Cell::wide("\u2764\ufe0f", red, std::nullopt, 0)});
  first.push_back({{8, 1}, console_cell("e\u0301", sky)});
  first.push_back({{9, 1}, console_cell("\x1b[2J", sky)});
  first.push_back({{10, 1}, console_cell("\x7f")});
  first.push_back({{8, 2}, console_cell("\U0001CD00", lawn)});
  first.push_back({{9, 2}, console_cell("\U0001FB00", lawn)});
  first.push_back({{10, 2}, console_cell("\u2580", lawn, sky)});
  first.push_back({{8, 3}, console_cell("B", sun, std::nullopt, Modifier::BOLD)});
  first.push_back({{9, 3}, console_cell("D", sun, std::nullopt, Modifier::DIM)});
  first.push_back({{10, 3}, console_cell("R", sun, std::nullopt, Modifier::REVERSE)});
  first.push_back({{16, 4}, console_cell("\u2500", Color{128, 128, 128})});
  first.push_back({{17, 4}, console_cell("\u2588", Color{0, 0, 0})});

  auto changed = first;
  changed.push_back({{3, 1}, console_cell("N", red)});
  changed.push_back({{20, 2}, console_cell("o", sun, lawn)});
  changed.push_back({{8, 3}, console_cell("b", sun)});
  changed.push_back({{12, 5}, Cell::wide("\u6587", std::nullopt, std::nullopt, 0)});

  // Rows 1 to 5 moved up a row, a new one at the bottom.
  PlacedCells moved;
  for (const auto& [at, cell] : changed) {
    if (at.second == 0) continue;
    moved.push_back({{at.first, at.second - 1}, cell});
  }
  for (int x = 0; x < 24; ++x) moved.push_back({{x, 5}, console_cell(x % 2 == 0 ? "~" : " ", sky)});

  PlacedCells smaller;
  for (const auto& [at, cell] : first) {
    if (at.first < 20 && at.second < 5) smaller.push_back({at, cell});
  }
  return {console_frame(24, 6, first), console_frame(24, 6, changed), console_frame(24, 6, changed), console_frame(24, 6, moved),
          console_frame(20, 5, smaller)};
}

// Bytes that print as they are, the rest as \xNN.
std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f && c != '\\') {
      out += c;
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

TEST(EscapePath, TheConsoleGetsTheBytesTheLinuxWriterWrites) {
  for (const render::OutputColorMode mode : render::all_output_color_modes) {
    SCOPED_TRACE(std::string(render::key(mode)));
    TextConsole console;
    TerminalOptions options;
    options.capture_mouse = true;
    options.color_mode = mode;
    options.color_capability = mode;
    options.glyph_families = render::GlyphFamilies::Sextants;
    {
      auto display = TerminalDisplay::start(options, std::make_unique<EscapeConsoleHold>(console));
      ASSERT_TRUE(display);
      for (const Buffer& frame : frames()) ASSERT_TRUE(display->present(frame));
      ASSERT_TRUE(display->restore());
    }
    EXPECT_EQ(console.other_calls, 0);
    const std::filesystem::path golden = std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qartore/terminal/escape_path" /
                                         (std::string(render::key(mode)) + ".bytes");
    if (render::updating_golden()) {
      render::expect_golden_text(golden, console.text);
      continue;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden << " is missing; QARTO_UPDATE_GOLDEN=1 on Linux writes it";
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto [differs, _] = std::ranges::mismatch(console.text, expected);
    const auto at = static_cast<std::size_t>(differs - console.text.begin());
    EXPECT_TRUE(console.text == expected) << "written " << console.text.size() << " bytes, golden " << expected.size()
                                          << "; they part at byte " << at << ": written \""
                                          << escaped(std::string_view(console.text).substr(at, 40)) << "\", golden \""
                                          << escaped(std::string_view(expected).substr(std::min(at, expected.size()), 40))
                                          << "\"";
  }
}

}  // namespace
}  // namespace qartore::terminal
