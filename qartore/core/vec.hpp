// Points, sizes and the layer depth: the engine's small value types in
// character-cell units (x right, y down). Plain data, freely copied.
#pragma once

#include <compare>
#include <cstdint>

#include "qartore/core/debug.hpp"
#include "qartore/core/numbers.hpp"

namespace qartore::core {

// Ordering compares x first and y only on a tie, so {1, 9} sorts before {2, 0}. That suits sorted
// containers but says nothing about distance or whether one point lies inside an area.
struct Vec2i {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend constexpr bool operator==(Vec2i, Vec2i) = default;
  friend constexpr auto operator<=>(Vec2i, Vec2i) = default;
  // Sums go through wrapping_add because overflow in plain signed addition is undefined behaviour
  // in C++.
  friend constexpr Vec2i operator+(Vec2i a, Vec2i b) { return {wrapping_add(a.x, b.x), wrapping_add(a.y, b.y)}; }
  friend constexpr Vec2i operator-(Vec2i a, Vec2i b) { return {wrapping_sub(a.x, b.x), wrapping_sub(a.y, b.y)}; }
  // Built on the plain operator, so both forms treat overflow alike.
  constexpr Vec2i& operator+=(Vec2i o) { return *this = *this + o; }
  constexpr Vec2i& operator-=(Vec2i o) { return *this = *this - o; }
};

// Ordered by x, then y, then z; sorting by layer first needs a comparison of its own.
struct Vec3i {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  friend constexpr bool operator==(Vec3i, Vec3i) = default;
  friend constexpr auto operator<=>(Vec3i, Vec3i) = default;
  friend constexpr Vec3i operator+(Vec3i a, Vec3i b) {
    return {wrapping_add(a.x, b.x), wrapping_add(a.y, b.y), wrapping_add(a.z, b.z)};
  }
  friend constexpr Vec3i operator-(Vec3i a, Vec3i b) {
    return {wrapping_sub(a.x, b.x), wrapping_sub(a.y, b.y), wrapping_sub(a.z, b.z)};
  }
  constexpr Vec3i& operator+=(Vec3i o) { return *this = *this + o; }
  constexpr Vec3i& operator-=(Vec3i o) { return *this = *this - o; }
};

// Has equality but no ordering, so it cannot be a std::map key as it stands. Equality is exact:
// results that differ by rounding are unequal, and a NaN component makes a value unequal even to
// itself.
struct Vec2f {
  float x = 0.0f;
  float y = 0.0f;
  friend constexpr bool operator==(Vec2f, Vec2f) = default;
  friend constexpr Vec2f operator+(Vec2f a, Vec2f b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2f operator-(Vec2f a, Vec2f b) { return {a.x - b.x, a.y - b.y}; }
  // The factor goes on the right: v * 2.0f compiles, 2.0f * v does not.
  friend constexpr Vec2f operator*(Vec2f a, float s) { return {a.x * s, a.y * s}; }
  constexpr Vec2f& operator+=(Vec2f o) { return *this = *this + o; }
  constexpr Vec2f& operator-=(Vec2f o) { return *this = *this - o; }
};

// A cell's position as a point: cells sit on whole coordinates.
constexpr Vec2f to_vec2f(Vec2i v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }

// Follows the same rules as Vec2f, exact equality included.
struct Vec3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  friend constexpr bool operator==(Vec3f, Vec3f) = default;
  friend constexpr Vec3f operator+(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vec3f operator-(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vec3f operator*(Vec3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  constexpr Vec3f& operator+=(Vec3f o) { return *this = *this + o; }
  constexpr Vec3f& operator-=(Vec3f o) { return *this = *this - o; }
};

// Nothing keeps the sides from being negative: {2, 2} - {3, 1} is {-1, 1}. Rect2i::intersection
// uses this, building the size first and testing its sign afterwards.
struct Size2i {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend constexpr bool operator==(Size2i, Size2i) = default;
  // Compares width before height and not by area, so {1, 100} is less than {2, 1}.
  friend constexpr auto operator<=>(Size2i, Size2i) = default;
  friend constexpr Size2i operator+(Size2i a, Size2i b) {
    return {wrapping_add(a.width, b.width), wrapping_add(a.height, b.height)};
  }
  friend constexpr Size2i operator-(Size2i a, Size2i b) {
    return {wrapping_sub(a.width, b.width), wrapping_sub(a.height, b.height)};
  }
};

// Sides may go negative here too; Box3i::intersection tests all three before it returns a box.
struct Size3i {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t depth = 0;
  friend constexpr bool operator==(Size3i, Size3i) = default;
  friend constexpr auto operator<=>(Size3i, Size3i) = default;
  friend constexpr Size3i operator+(Size3i a, Size3i b) {
    return {wrapping_add(a.width, b.width), wrapping_add(a.height, b.height), wrapping_add(a.depth, b.depth)};
  }
  friend constexpr Size3i operator-(Size3i a, Size3i b) {
    return {wrapping_sub(a.width, b.width), wrapping_sub(a.height, b.height), wrapping_sub(a.depth, b.depth)};
  }
};

// The depth that orders render layers; compared and sorted as its number.
struct Depth {
  // Depth defines no arithmetic, so a shifted depth is made by changing this number.
  std::int32_t value = 0;
  friend constexpr bool operator==(Depth, Depth) = default;
  friend constexpr auto operator<=>(Depth, Depth) = default;
};

// Declared here and defined in types.cpp, so a new field must be added to the debug form there by
// hand.
DebugRepr debug_repr(Vec2i v);
DebugRepr debug_repr(Vec3i v);
DebugRepr debug_repr(Vec2f v);
DebugRepr debug_repr(Vec3f v);
DebugRepr debug_repr(Size2i v);
DebugRepr debug_repr(Size3i v);
DebugRepr debug_repr(Depth v);

}  // namespace qartore::core
