/*
 * Answers from the environment variables alone, without asking the terminal itself.
 */
#include "qartore/render/output_color.hpp"

namespace qartore::render {

OutputColorMode detect_terminal_color_mode() { return color_mode_from_environment(); }

}  // namespace qartore::render
