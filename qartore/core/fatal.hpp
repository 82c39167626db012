// The one way a broken internal invariant stops the program: the fixed message
// goes to standard error and the process aborts. Bad data never comes here.
#pragma once

#include <string_view>

namespace qartore::core {

[[noreturn]] void fatal(std::string_view message);

}  // namespace qartore::core
