// Diagnostics on standard error: one line per report, with the subsystem's
// prefix ("qarto storage: ", "qartore scene: ").
#pragma once

#include <string_view>

namespace qartore::core {

// Writes prefix and message as one line in a single write, so lines from other
// threads (the save thread, the audio stream) never interleave with it.
void report(std::string_view prefix, std::string_view message);

}  // namespace qartore::core
