// Unicode white space (the White_Space property): what names, ids and the
// words of text formats are trimmed and split at.
#pragma once

#include <string_view>
#include <vector>

namespace qartore::core {

// Tabs, line breaks, spaces of every width, U+0085, U+3000, ...
bool is_white_space(char32_t c);

// The text without leading and trailing white space. Text that is not valid
// UTF-8 is trimmed up to its first bad byte only (a bad byte is no space).
std::string_view trim_white_space(std::string_view text);

// The words between runs of white space, in order; none for blank text.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace qartore::core
