// The terminal writer's output on a console without escape sequences: the
// writer's bytes carried out through the console's own calls. The writer
// that feeds it moves the cursor by absolute position only
// (`TerminalRenderer::set_absolute_moves`), as the console is told no other way.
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

}  // namespace qartore::terminal
