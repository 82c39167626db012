// The number words of font files: decimal (or, for code tags, hexadecimal
// after "0x") digits taken as a whole word, one leading "+" allowed, a "-"
// only where the number is signed, no overflow. Anything else is no number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qartore::text {

// An unsigned number up to `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view word, std::uint64_t max);
// A signed 32-bit number.
std::optional<std::int32_t> parse_signed32(std::string_view word);
// Hexadecimal digits (0-9, a-f, A-F) after an optional "+", up to 32 bits.
std::optional<std::uint32_t> parse_hex32(std::string_view digits);

}  // namespace qartore::text
