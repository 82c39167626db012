// Diagnostics on standard error: one line per report, with the subsystem's
// prefix ("qarto storage: ", "qartore scene: ").
#pragma once

#include <string_view>

namespace qartore::core {

// Writes prefix and message as one line in a single write, so lines from other
// threads (the save thread, the audio stream) never interleave with it.
void report(std::string_view prefix, std::string_view message);

// UTF-8 text to standard error in one write: as it is to a file or pipe, and
// to a Windows console as the console's own wide text (its bytes would be
// read in the console's code page: "ZoÃ«" for "Zoë").
void write_diagnostics(std::string_view text);

}  // namespace qartore::core
