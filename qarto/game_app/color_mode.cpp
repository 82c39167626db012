#include "qarto/game_app/color_mode.hpp"

#include <algorithm>

namespace qarto::game_app {

using qartore::render::OutputColorMode;

OutputColorMode effective_color_mode(const settings::OutputColorPreference& preference, OutputColorMode capability) {
  if (!preference.fixed) return capability;
  // The enum runs from the richest mode to the poorest.
  return std::max(*preference.fixed, capability);
}

}  // namespace qarto::game_app
