// Case mapping for searches that ignore letter case: the full Unicode
// lower-casing of the root locale (so "É" matches "é" and "İ" becomes "i̇"),
// from ICU. Matching stays byte-wise on the mapped texts.
#pragma once

#include <string>
#include <string_view>

namespace qartore::unicode {

// The text lower-cased. Bytes that are not UTF-8 come back as U+FFFD.
std::string to_lower(std::string_view text);

}  // namespace qartore::unicode
