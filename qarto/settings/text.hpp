// Unicode white-space trimming for the names and ids the player types.
#pragma once

#include <string_view>

namespace qarto::settings {

// The text without leading and trailing white space (the Unicode White_Space
// characters: tabs, line breaks, spaces of every width, U+0085, U+3000, ...).
// Text that is not valid UTF-8 is trimmed up to its first bad byte only.
std::string_view trim_white_space(std::string_view text);

bool is_white_space(char32_t c);

}  // namespace qarto::settings
