/*
 * Closes through the C runtime, which also closes the system handle beneath the descriptor.
 */
#include <io.h>

#include "qartore/core/file_descriptor.hpp"

namespace qartore::core {

int close_descriptor(int fd) { return ::_close(fd); }

}  // namespace qartore::core
