/*
 * Reads a whole word as a number or gives none: the sign is taken off first, then one shared digit
 * loop holds the value to a limit, which keeps the later narrowing casts lossless.
 */
#include "qartore/text/decimal.hpp"

#include <limits>

namespace qartore::text {
namespace {

std::optional<std::uint64_t> parse_digits(std::string_view digits, std::uint64_t base, std::uint64_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char ch : digits) {
    std::uint64_t digit = 0;
    if (ch >= '0' && ch <= '9') digit = static_cast<std::uint64_t>(ch - '0');
    else if (base == 16 && ch >= 'a' && ch <= 'f') digit = static_cast<std::uint64_t>(ch - 'a' + 10);
    else if (base == 16 && ch >= 'A' && ch <= 'F') digit = static_cast<std::uint64_t>(ch - 'A' + 10);
    else return std::nullopt;
    // Checked before multiplying, so nothing wraps; `max` must be at least `base - 1`. With max
    // 2147483647, value 214748364 takes a 7 but not an 8, as (max - 8) / 10 is 214748363.
    if (value > (max - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

// Takes one sign only: "++5" leaves "+5" and "+" leaves nothing, both refused by parse_digits.
std::string_view without_plus(std::string_view word) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  return word;
}

}  // namespace

std::optional<std::uint64_t> parse_unsigned(std::string_view word, std::uint64_t max) {
  return parse_digits(without_plus(word), 10, max);
}

std::optional<std::int32_t> parse_signed32(std::string_view word) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (!word.empty() && word.front() == '-') {
    // One above kMax admits "-2147483648"; skipping without_plus refuses "-+5".
    const auto magnitude = parse_digits(word.substr(1), 10, kMax + 1);
    if (!magnitude) return std::nullopt;
    // Negated in 64 bits, since 2147483648 does not fit 32 signed ones.
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude));
  }
  const auto value = parse_unsigned(word, kMax);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<std::uint32_t> parse_hex32(std::string_view digits) {
  const auto value = parse_digits(without_plus(digits), 16, std::numeric_limits<std::uint32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace qartore::text
