// Seeds for hosted games that are the same on every run, so a soak or a
// benchmark plays the same games each time: getrandom's contract over a
// fixed sequence, for `Surroundings::session_random`.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qarto::game_app::testing {

// A sequence of its own for each `Sequence`: apps of one process that must
// each play the same games as the others.
template <int Sequence>
ssize_t fixed_seeds_of(void* buffer, std::size_t length, unsigned int) {
  static std::uint64_t state = 0x5eed;
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t at = 0; at < length; at += sizeof state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    std::memcpy(bytes + at, &state, std::min(sizeof state, length - at));
  }
  return static_cast<ssize_t>(length);
}

inline ssize_t fixed_seeds(void* buffer, std::size_t length, unsigned int flags) {
  return fixed_seeds_of<0>(buffer, length, flags);
}

}  // namespace qarto::game_app::testing
