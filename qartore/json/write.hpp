// The indented JSON writer: two spaces per level, ": " after keys, `{}` and
// `[]` for empty containers, 32-bit floats as the shortest text that reads back
// as the same value (whole numbers with ".0"). A non-finite float has no JSON
// text and is written as null; writers that must read back refuse or replace
// such values before they get here.
#pragma once

#include <string>

#include "qartore/json/value.hpp"

namespace qartore::json {

std::string write_pretty(const Value& value);
void write_pretty(const Value& value, std::string& out, int indent = 0);
// One line, no spaces: for logs and keys.
std::string write_compact(const Value& value);

}  // namespace qartore::json
