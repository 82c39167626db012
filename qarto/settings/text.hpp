// Unicode white-space trimming for the names and ids the player types: the
// engine's White_Space helpers under the settings' names.
#pragma once

#include "qartore/core/white_space.hpp"

namespace qarto::settings {

using qartore::core::is_white_space;
using qartore::core::trim_white_space;

}  // namespace qarto::settings
