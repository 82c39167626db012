// The engine's hasher for small keys: 64-bit FNV-1a steps over a running
// value. It starts at zero unless given a start (the usual offset basis, or a
// value carried over from an earlier hash): cheap and unseeded, for the
// simulation's cell maps and the renderer's cache keys and surface versions.
//
// Two kinds of step: a word write mixes a whole integer in one step
// (`write_word`, `write_u32`), a byte write one step per byte, least
// significant first (`write_u64`, `write_bytes`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "qartore/core/vec.hpp"

namespace qartore::core {

class FnvHasher {
 public:
  static constexpr std::uint64_t prime = 0x100000001b3ull;
  static constexpr std::uint64_t offset_basis = 0xcbf29ce484222325ull;

  constexpr FnvHasher() = default;
  // Continues from `start`.
  constexpr explicit FnvHasher(std::uint64_t start) : state_(start) {}

  // One step over the whole 64-bit word.
  constexpr void write_word(std::uint64_t v) { state_ = (state_ ^ v) * prime; }

  // One step over the whole 32-bit pattern, zero-extended.
  constexpr void write_u32(std::uint32_t v) { state_ = (state_ ^ v) * prime; }
  constexpr void write_i32(std::int32_t v) { write_u32(static_cast<std::uint32_t>(v)); }
  // One step per byte, in order.
  constexpr void write_bytes(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) state_ = (state_ ^ b) * prime;
  }
  constexpr void write_u8(std::uint8_t v) { state_ = (state_ ^ v) * prime; }
  // Eight little-endian bytes.
  constexpr void write_u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) write_u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  constexpr std::uint64_t finish() const { return state_; }

 private:
  std::uint64_t state_ = 0;
};

constexpr std::uint64_t fnv_hash(Vec2i v) {
  FnvHasher h;
  h.write_i32(v.x);
  h.write_i32(v.y);
  return h.finish();
}

// Hash functor for unordered containers keyed by cells.
struct FnvVec2iHash {
  std::size_t operator()(Vec2i v) const noexcept { return static_cast<std::size_t>(fnv_hash(v)); }
};

}  // namespace qartore::core
