/*
 * Accepts a text only if ICU decodes one sequence that spans all its bytes.
 */
#include "qartore/unicode/utf8.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace qartore::unicode {

std::optional<char32_t> single_code_point(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  UChar32 c;
  U8_NEXT(bytes, i, length, c);
  // ICU makes c negative for ill-formed bytes; "ab" leaves i at 1 of 2.
  if (c < 0 || i != length) return std::nullopt;
  return static_cast<char32_t>(c);
}

}  // namespace qartore::unicode
