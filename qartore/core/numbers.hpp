// Numeric helpers shared by the engine and the game: saturating conversions,
// rounding, wrapping and saturating integer arithmetic, NaN-ignoring min/max,
// and the two float text forms (JSON and debug).
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace qartore::core {

// Float to integer that saturates at the integer's range; NaN gives 0.
template <std::integral Int, std::floating_point F>
constexpr Int saturating_cast(F value) {
  if (std::isnan(value)) return 0;
  constexpr auto lo = std::numeric_limits<Int>::min();
  constexpr auto hi = std::numeric_limits<Int>::max();
  if (value <= static_cast<F>(lo)) return lo;
  // static_cast<F>(hi) may round up past hi (e.g. 2^31 for int32 in float), so >= is right.
  if (value >= static_cast<F>(hi)) return hi;
  return static_cast<Int>(value);
}

// Integer to narrower integer, clamped to the target's range.
template <std::integral To, std::integral From>
constexpr To clamp_cast(From value) {
  if (std::cmp_less(value, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(value);
}

// Round half away from zero (2.5 -> 3, -2.5 -> -3).
template <std::floating_point F>
inline F round_half_away(F value) { return std::round(value); }

// Two's-complement wrapping arithmetic on signed 32-bit values; done in unsigned
// because signed overflow is undefined behaviour in C++.
constexpr std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Saturating integer arithmetic for any integer type.
template <std::integral T>
constexpr T saturating_add(T a, T b) {
  T out{};
  if (!__builtin_add_overflow(a, b, &out)) return out;
  if constexpr (std::is_signed_v<T>) return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  else return std::numeric_limits<T>::max();
}
template <std::integral T>
constexpr T saturating_sub(T a, T b) {
  T out{};
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  if constexpr (std::is_signed_v<T>) return b > 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  else return 0;
}
template <std::integral T>
constexpr T saturating_mul(T a, T b) {
  T out{};
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  if constexpr (std::is_signed_v<T>) return ((a < 0) != (b < 0)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  else return std::numeric_limits<T>::max();
}

// Minimum and maximum that ignore a NaN operand (NaN only when both are NaN).
template <std::floating_point F>
inline F min_f(F a, F b) { return std::fmin(a, b); }
template <std::floating_point F>
inline F max_f(F a, F b) { return std::fmax(a, b); }
template <std::floating_point F>
inline F clamp_f(F v, F lo, F hi) { return max_f(lo, min_f(v, hi)); }

// The shortest text that reads back as the same 32-bit float, in the JSON
// writer's layout: whole numbers keep ".0" (12.0), exponents for very large or
// small magnitudes (1e20, 1.5e-7). Non-finite values have no JSON text and
// give "null", as the JSON writer writes them; writers that must read back
// refuse or replace such values first.
std::string json_float_text(float value);
// The same for 64-bit floats.
std::string json_float_text(double value);

// The debug form of a float: shortest round-trip digits, ".0" on whole values,
// exponent form below 1e-4 and from 1e16 up, "NaN", "inf", "-inf".
std::string debug_float_text(float value);
std::string debug_float_text(double value);

}  // namespace qartore::core
