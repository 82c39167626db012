// The indented JSON writer: two spaces per level, ": " after keys, `{}` and
// `[]` for empty containers, 32-bit floats as the shortest text that reads back
// as the same value (whole numbers with ".0"). A non-finite float has no JSON
// text and is written as null; writers that must read back refuse or replace
// such values before they get here.
#pragma once

#include <string>
#include <string_view>

#include "qartore/json/value.hpp"

namespace qartore::json {

// A text as a JSON string, quotes included, escaped as every writer here
// escapes it (bytes that are not UTF-8 become U+FFFD).
void write_string(std::string_view text, std::string& out);

std::string write_pretty(const Value& value);
void write_pretty(const Value& value, std::string& out, int indent = 0);
// One line, no spaces: for logs and keys.
std::string write_compact(const Value& value);

}  // namespace qartore::json
