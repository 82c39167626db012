// The one way a broken internal invariant stops the program: the fixed message
// goes to standard error and the process aborts. Bad data never comes here.
#pragma once

#include <string_view>

namespace qartore::core {

[[noreturn]] void fatal(std::string_view message);

// Runs before `fatal` writes its message, so that a host holding the screen
// (the terminal display, on the alternate screen) gives it back first and the
// message stays readable. One prelude for the process; nullptr removes it.
void set_fatal_prelude(void (*prelude)());

}  // namespace qartore::core
