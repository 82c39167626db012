/*
 * Passes the bytes on unchanged and flushes at once, even if stderr is buffered.
 */
#include <cstdio>

#include "qartore/core/diagnostics.hpp"

namespace qartore::core {

void write_diagnostics(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace qartore::core
