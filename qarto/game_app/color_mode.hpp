// The colour mode the game draws in: the player's preference held to what
// the display can show.
#pragma once

#include "qarto/settings/settings.hpp"
#include "qartore/render/output_color.hpp"

namespace qarto::game_app {

// "auto" gives the capability; a fixed mode gives the poorer of it and the
// capability (truecolor richest, then indexed256, then ansi16).
qartore::render::OutputColorMode effective_color_mode(const settings::OutputColorPreference& preference,
                                                      qartore::render::OutputColorMode capability);

}  // namespace qarto::game_app
