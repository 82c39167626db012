// Names the calling thread for debuggers and process listings ("qarto-save",
// "qarto-audio"). Best effort: a name the system refuses (POSIX allows 15
// bytes) is cut or left out, and nothing is reported.
#pragma once

#include <string_view>

namespace qartore::core {

void set_thread_name(std::string_view name);

}  // namespace qartore::core
