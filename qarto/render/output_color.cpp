/*
 * Picks the starting colour mode, with the environment ahead of terminal detection.
 */
#include "qarto/render/output_color.hpp"

namespace qarto::render {

qartore::render::OutputColorMode detect_output_color_mode() {
  if (auto text = qartore::render::environment_text("QARTO_COLOR_MODE")) {
    // An unrecognised key falls through to the terminal.
    if (auto mode = qartore::render::output_color_mode_from_key(*text)) return *mode;
  }
  return qartore::render::detect_terminal_color_mode();
}

}  // namespace qarto::render
