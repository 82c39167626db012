// Character classes from Unicode's properties, for code that must treat the
// letters and digits of every script alike (file labels made from names).
#pragma once

namespace qartore::unicode {

// A letter or digit: the Alphabetic property, or a numeric general category
// (decimal digits, letter numbers such as Roman numerals, other numbers such
// as superscripts). Accented and non-Latin letters count; values outside
// Unicode do not.
bool is_alphanumeric(char32_t c);

}  // namespace qartore::unicode
