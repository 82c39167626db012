// A console that records its calls as short lines, for tables of expected calls:
//   clear | move 3,1 | colors 9/- | text "ab" | alternate on | cursor off
// ("-" is the console's colour from before). `fail_at` makes the n-th call
// (from 0) fail, once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qartore/console/console.hpp"

namespace qartore::console::testing {

class RecordingConsole final : public ConsoleApi {
 public:
  std::vector<std::string> calls;
  std::optional<std::size_t> fail_at;

  std::error_code clear() override { return record("clear"); }
  std::error_code move_cursor(std::uint16_t column, std::uint16_t row) override {
    return record("move " + std::to_string(column) + "," + std::to_string(row));
  }
  std::error_code set_colors(ConsoleColors colors) override {
    return record("colors " + side(colors.fg) + "/" + side(colors.bg));
  }
  std::error_code write_text(std::string_view text) override { return record("text \"" + std::string(text) + "\""); }
  std::error_code use_alternate_screen(bool on) override { return record(on ? "alternate on" : "alternate off"); }
  std::error_code show_cursor(bool visible) override { return record(visible ? "cursor on" : "cursor off"); }

 private:
  static std::string side(std::optional<std::uint8_t> c) { return c ? std::to_string(*c) : "-"; }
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
