/*
 * Holds nothing here: construction, release and destruction leave standard error alone.
 */
#include "qarto/game_app/driver_lines.hpp"

namespace qarto::game_app {

HeldDriverLines::HeldDriverLines() = default;
HeldDriverLines::~HeldDriverLines() = default;
void HeldDriverLines::release(bool) {}

}  // namespace qarto::game_app
