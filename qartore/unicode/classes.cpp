/*
 * Reads the alphanumeric flag from a character's `properties` record, refusing values past
 * U+10FFFF first.
 */
#include "qartore/unicode/classes.hpp"

#include "qartore/unicode/properties.hpp"

namespace qartore::unicode {

bool is_alphanumeric(char32_t c) {
  if (c > 0x10FFFF) return false;
  return properties(c).alphanumeric;
}

}  // namespace qartore::unicode
