// Windows only: a system error code (GetLastError) as the engine's I/O
// error, with the kinds callers act on and the system's own message.
#pragma once

#include "qartore/core/io_error.hpp"

namespace qartore::core {

IoError from_windows_error(unsigned long code);

}  // namespace qartore::core
