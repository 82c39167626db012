// Axis-aligned rectangles and boxes: an origin and a size, far edge exclusive.
// Sums wrap in 32 bits; callers keep coordinates far from the limits.
#pragma once

#include <optional>

#include "qartore/core/vec.hpp"

namespace qartore::core {

struct Rect2i {
  Vec2i origin;
  Size2i size;
  friend constexpr bool operator==(const Rect2i&, const Rect2i&) = default;

  constexpr std::int32_t right() const { return wrapping_add(origin.x, size.width); }
  constexpr std::int32_t bottom() const { return wrapping_add(origin.y, size.height); }
  constexpr bool contains(Vec2i p) const {
    return p.x >= origin.x && p.y >= origin.y && p.x < right() && p.y < bottom();
  }
  constexpr bool is_empty() const { return size.width <= 0 || size.height <= 0; }

  // The overlap of two rectangles; none when it has no area (touching edges,
  // zero or negative sizes).
  std::optional<Rect2i> intersection(const Rect2i& other) const;
  // The smallest rectangle covering both; no operand counts as empty.
  Rect2i union_with(const Rect2i& other) const;
};

struct Box3i {
  Vec3i origin;
  Size3i size;
  friend constexpr bool operator==(const Box3i&, const Box3i&) = default;

  std::optional<Box3i> intersection(const Box3i& other) const;
  Box3i union_with(const Box3i& other) const;
};

DebugRepr debug_repr(const Rect2i& r);
DebugRepr debug_repr(const Box3i& b);

}  // namespace qartore::core
