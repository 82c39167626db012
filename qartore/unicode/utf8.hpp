// Small UTF-8 helpers on top of ICU's decoding rules (an ill-formed sequence
// reads as U+FFFD, one maximal subpart at a time).
#pragma once

#include <optional>
#include <string_view>

namespace qartore::unicode {

// The scalar value of a text that is exactly one well-formed UTF-8 sequence;
// none for the empty text, for two or more characters and for ill-formed bytes.
std::optional<char32_t> single_code_point(std::string_view text);

}  // namespace qartore::unicode
