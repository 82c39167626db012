/*
 * Picks the colour mode from the console's answer, or from the environment when there is none.
 */
#include "qartore/console/windows_console.hpp"
#include "qartore/render/output_color.hpp"

namespace qartore::render {

OutputColorMode detect_terminal_color_mode() {
  // Static, so later calls reuse the first answer.
  static const std::optional<bool> escapes = console::standard_output_draws_escape_sequences();
  if (!escapes) return color_mode_from_environment();
  return *escapes ? OutputColorMode::Truecolor : OutputColorMode::Ansi16;
}

}  // namespace qartore::render
