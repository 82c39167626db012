// The bold, dim and reverse flags of a cell: an 8-bit set held by value. No
// other bit is ever set; the empty set is the default.
#pragma once

#include <cstdint>

#include "qartore/core/debug.hpp"

namespace qartore::render {

class Modifier {
 public:
  static const Modifier BOLD;
  static const Modifier DIM;
  static const Modifier REVERSE;

  constexpr Modifier() = default;
  // Bits other than the three flags are dropped.
  static constexpr Modifier from_bits(std::uint8_t bits) { return Modifier(bits & kAll); }

  constexpr std::uint8_t bits() const { return bits_; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool contains(Modifier other) const { return (bits_ & other.bits_) == other.bits_; }

  constexpr Modifier operator|(Modifier o) const { return Modifier(bits_ | o.bits_); }
  constexpr Modifier operator&(Modifier o) const { return Modifier(bits_ & o.bits_); }
  constexpr Modifier without(Modifier o) const { return Modifier(bits_ & ~o.bits_ & kAll); }
  constexpr Modifier& operator|=(Modifier o) { return *this = *this | o; }
  friend constexpr bool operator==(Modifier, Modifier) = default;

 private:
  static constexpr std::uint8_t kAll = 7;
  constexpr explicit Modifier(unsigned bits) : bits_(static_cast<std::uint8_t>(bits)) {}
  std::uint8_t bits_ = 0;
};

inline constexpr Modifier Modifier::BOLD = Modifier::from_bits(1);
inline constexpr Modifier Modifier::DIM = Modifier::from_bits(2);
inline constexpr Modifier Modifier::REVERSE = Modifier::from_bits(4);

// Modifier(BOLD | REVERSE); the empty set prints as Modifier(0x0).
core::DebugRepr debug_repr(Modifier m);

}  // namespace qartore::render
