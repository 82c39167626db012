// A console that records its calls as short lines, for tables of expected calls:
//   clear | move 3,1 | colors 9/- | text "ab" | alternate on | cursor off
//   cells 2,1 3x2 "abc|def"
// ("-" is the console's colour from before; a block's rows are joined by
// "|", each unit as UTF-8, a lone surrogate as "?"). The cells written are
// kept in `screen` too, by (column, row). `fail_at` makes the n-th call (from
// 0) fail, once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qartore/console/console.hpp"
#include "qartore/core/utf8.hpp"

namespace qartore::console::testing {

class RecordingConsole final : public ConsoleApi {
 public:
  std::vector<std::string> calls;
  std::optional<std::size_t> fail_at;
  std::map<std::pair<int, int>, ConsoleCell> screen;

  std::error_code clear() override { return record("clear"); }
  std::error_code move_cursor(std::uint16_t column, std::uint16_t row) override {
    return record("move " + std::to_string(column) + "," + std::to_string(row));
  }
  std::error_code set_colors(ConsoleColors colors) override {
    return record("colors " + side(colors.fg) + "/" + side(colors.bg));
  }
  std::error_code write_text(std::string_view text) override { return record("text \"" + std::string(text) + "\""); }
  std::error_code write_cells(std::span<const ConsoleBlock> blocks) override {
    for (const ConsoleBlock& b : blocks) {
      std::string text;
      for (std::size_t i = 0; i < b.cells.size(); ++i) {
        if (i > 0 && i % b.width == 0) text += '|';
        text += utf8(b.cells[i].text);
        screen[{b.column + static_cast<int>(i % b.width), b.row + static_cast<int>(i / b.width)}] = b.cells[i];
      }
      if (auto error = record("cells " + std::to_string(b.column) + "," + std::to_string(b.row) + " " +
                              std::to_string(b.width) + "x" + std::to_string(b.height) + " \"" + text + "\"")) {
        return error;
      }
    }
    return {};
  }
  std::error_code use_alternate_screen(bool on) override { return record(on ? "alternate on" : "alternate off"); }
  std::error_code show_cursor(bool visible) override { return record(visible ? "cursor on" : "cursor off"); }

 private:
  static std::string side(std::optional<std::uint8_t> c) { return c ? std::to_string(*c) : "-"; }
  static std::string utf8(char16_t u) {
    if (u >= 0xD800 && u <= 0xDFFF) return "?";
    return std::string(core::encode_utf8(u).view());
  }
  std::error_code record(std::string call) {
    if (fail_at && calls.size() == *fail_at) {
      fail_at.reset();
      return std::make_error_code(std::errc::io_error);
    }
    calls.push_back(std::move(call));
    return {};
  }
};

}  // namespace qartore::console::testing
