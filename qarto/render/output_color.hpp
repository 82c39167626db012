// The colour mode the game starts from unless its settings fix one.
#pragma once

#include "qartore/render/output_color.hpp"

namespace qarto::render {

// "QARTO_COLOR_MODE" when it names a mode (any key the settings accept,
// "256", "ansi" and the like); otherwise, silently, what the terminal's
// "TERM" and "COLORTERM" suggest.
qartore::render::OutputColorMode detect_output_color_mode();

}  // namespace qarto::render
