// The JSON text reader: any valid JSON text (RFC 8259) up to 127 nested levels
// becomes a `Value`; anything else is refused with a position. Texts after the
// document other than white space give "trailing characters".
#pragma once

#include <string_view>

#include "qartore/json/error.hpp"
#include "qartore/json/value.hpp"

namespace qartore::json {

inline constexpr int max_nesting = 127;

Result<Value> parse(std::string_view text);

}  // namespace qartore::json
