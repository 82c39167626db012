// The world's random generator: one 64-bit linear congruential state (Knuth's
// MMIX multiplier and increment). Every draw advances the state first, and
// each rule draws in a fixed order, so a world follows from its seed.
#pragma once

#include <cstdint>

namespace qarto::simulation {

struct SimpleRng {
  std::uint64_t state = 0;

  static constexpr std::uint64_t multiplier = 0x5851f42d4c957f2dull;
  static constexpr std::uint64_t increment = 0x14057b7ef767814full;

  // Advances the state (wrapping) and returns it.
  constexpr std::uint64_t next() {
    state = state * multiplier + increment;
    return state;
  }
  // One draw as a float in [0, 1): its top 24 bits times 2^-24.
  constexpr float unit_float() { return static_cast<float>(next() >> 40) * 5.9604645e-8f; }
  // One draw in the inclusive range between a and b. The span is counted in
  // wrapping 32-bit arithmetic, so with a above b (or a span that overflows)
  // it is 1 and the answer is b (the smaller bound).
  constexpr std::int32_t range_i32_inclusive(std::int32_t a, std::int32_t b) {
    const std::uint64_t drawn = next();
    const std::int32_t lower = a < b ? a : b;
    std::int32_t span = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(lower) + 1u);
    if (span < 2) span = 1;
    const std::uint32_t offset = static_cast<std::uint32_t>(drawn >> 32) % static_cast<std::uint32_t>(span);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lower) + offset);
  }

  friend constexpr bool operator==(const SimpleRng&, const SimpleRng&) = default;
};

}  // namespace qarto::simulation
