// Environment variables as text. On Windows the wide environment is read, so
// a value is the text it is whatever the console's code page (the narrow one
// gives code-page bytes, which are no UTF-8 once a character is not ASCII).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qartore::core {

// The variable's value as UTF-8; none when it is unset, when its value is not
// text (not UTF-8 on POSIX, a lone surrogate on Windows), and for a name
// that is empty or holds "=" or NUL.
std::optional<std::string> environment_value(std::string_view name);

}  // namespace qartore::core
