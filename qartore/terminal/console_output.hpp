// The terminal writer's output on a Windows console: on one without escape
// sequences the writer's bytes carried out through the console's own calls
// (the writer that feeds it moves the cursor by absolute position only,
// `TerminalRenderer::set_absolute_moves`, as the console is told no other
// way), on one with them the bytes as they are.
#pragma once

#include "qartore/console/console.hpp"
#include "qartore/render/terminal.hpp"

namespace qartore::terminal {

class ConsoleTerminalOutput final : public render::TerminalOutput {
 public:
  explicit ConsoleTerminalOutput(console::ConsoleApi& api) : writer_(api) {}
  std::error_code write(std::string_view bytes) override { return writer_.write(bytes); }
  std::error_code flush() override { return writer_.flush(); }

 private:
  console::ConsoleWriter writer_;
};

// The writer's bytes, escape sequences and all, as text to a console that
// understands them (virtual-terminal processing); the console takes the
// text wide, so its code page does not matter.
class ConsoleEscapeOutput final : public render::TerminalOutput {
 public:
  explicit ConsoleEscapeOutput(console::ConsoleApi& api) : api_(api) {}
  std::error_code write(std::string_view bytes) override { return api_.write_text(bytes); }
  std::error_code flush() override { return {}; }

 private:
  console::ConsoleApi& api_;
};

}  // namespace qartore::terminal
