// The four-way direction. Up is the step towards smaller y.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/vec.hpp"

namespace qartore::core {

enum class Direction2 : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3 };

inline constexpr Direction2 all_directions[] = {Direction2::Up, Direction2::Down, Direction2::Left,
                                                Direction2::Right};

constexpr Direction2 opposite(Direction2 d) {
  switch (d) {
    case Direction2::Up: return Direction2::Down;
    case Direction2::Down: return Direction2::Up;
    case Direction2::Left: return Direction2::Right;
    case Direction2::Right: return Direction2::Left;
  }
  return d;
}

// Up and Down: travel along the y axis.
constexpr bool is_vertical(Direction2 d) { return d == Direction2::Up || d == Direction2::Down; }

// The one-cell step: Up is (0, -1).
constexpr Vec2i step(Direction2 d) {
  switch (d) {
    case Direction2::Up: return {0, -1};
    case Direction2::Down: return {0, 1};
    case Direction2::Left: return {-1, 0};
    case Direction2::Right: return {1, 0};
  }
  return {};
}

// "up", "down", "left", "right": the text attributes carry.
std::string_view direction_text(Direction2 d);
// Exact, case-sensitive match of the whole text; anything else is none.
std::optional<Direction2> parse_direction(std::string_view text);
// A comma-separated list: entries are trimmed of white space, non-directions dropped.
std::vector<Direction2> parse_direction_list(std::string_view text);

// Up, Down, Left, Right
DebugRepr debug_repr(Direction2 d);

}  // namespace qartore::core
