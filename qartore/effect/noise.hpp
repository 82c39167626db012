// The integer mixing behind the static's snow and the tv distort's noise and
// roll jumps: fixed arithmetic on counters and ids, never a random generator,
// so that a node at a given time always draws the same picture.
#pragma once

#include <cmath>
#include <cstdint>

#include "qartore/core/numbers.hpp"

namespace qartore::effect {

// A 64-bit value mixed down to [0, 1] in steps of 1/65535.
constexpr float mix(std::uint64_t h) {
  auto v = static_cast<std::uint32_t>((h >> 16) ^ h);
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  return static_cast<float>(v & 0xFFFFu) / 65535.0f;
}

// trunc(t × per_second) as a counter: negative and NaN times give 0, times
// beyond the range the largest count.
inline std::uint64_t time_index(float seconds, float per_second) {
  return core::saturating_cast<std::uint64_t>(std::trunc(seconds * per_second));
}

// The per-frame part of the seeds: the frame index times the frame constant.
constexpr std::uint64_t frame_seed(std::uint64_t index) { return index * 0xC2B2AE3Du; }

// x and y constants of the per-cell hashes.
inline constexpr std::uint64_t column_factor = 0x9E3779B1u;
inline constexpr std::uint64_t row_factor = 0x85EBCA77u;
// The node id's constant in every seed.
inline constexpr std::uint64_t id_factor = 0x27D4EB2Fu;

// A level clamped to 0 ... 255 and truncated to an 8-bit channel; NaN gives 0.
inline std::uint8_t channel(float v) {
  return core::saturating_cast<std::uint8_t>(std::trunc(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v)));
}

}  // namespace qartore::effect
