// The engine's and the game's error values as the general I/O error, where a
// result must be one (the shell, the session factory). The conversion is the
// engine's; the game names it here so its modules say `core::to_io`.
#pragma once

#include "qartore/core/io_error.hpp"

namespace qarto::core {

using qartore::core::DiagnosticError;
using qartore::core::to_io;

}  // namespace qarto::core
