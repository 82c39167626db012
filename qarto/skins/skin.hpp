// How a snake looks: its skin (one of ten named looks), its colour scheme,
// and the two-column glyph of every body cell with its colours. Thin snakes
// are drawn cell by cell from `SnakeAppearance::cell`; the wide snake
// renderer, accessories and the snake wipe use the same skins and colours.
//   SnakeSkin, skin names     the ten skins, numbered 0 to 9
//   SkinScheme                primary or inverted
//   SnakeCellContext          what the caller knows about one body cell
//   SnakeCellLook             its glyph text and colours
//   SnakeAppearance           scheme variant, skin, inversion; colours, cells
//   trail_cell_context        the context of one cell of a head-first trail
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "qartore/core/direction.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/json/error.hpp"
#include "qartore/json/value.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/output_color.hpp"

namespace qartore::json {
class Node;
}

namespace qarto::skins {

using qartore::core::Direction2;
using qartore::render::Color;

enum class SnakeSkin : std::uint8_t {
  Stripes = 0,
  Triangle = 1,
  Blocks = 2,
  Flat = 3,
  Solid = 4,
  Scales = 5,
  Skinny = 6,
  Noodle = 7,
  Classic = 8,
  Sausage = 9,
};

struct SkinName {
  SnakeSkin skin;
  std::string_view name;
};

// Every skin with its name, in number order.
inline constexpr std::array<SkinName, 10> skin_names{{
    {SnakeSkin::Stripes, "stripes"},
    {SnakeSkin::Triangle, "triangle"},
    {SnakeSkin::Blocks, "blocks"},
    {SnakeSkin::Flat, "flat"},
    {SnakeSkin::Solid, "solid"},
    {SnakeSkin::Scales, "scales"},
    {SnakeSkin::Skinny, "skinny"},
    {SnakeSkin::Noodle, "noodle"},
    {SnakeSkin::Classic, "classic"},
    {SnakeSkin::Sausage, "sausage"},
}};

// Exact, case-sensitive match of one of the ten names; anything else is none.
std::optional<SnakeSkin> snake_skin_from_name(std::string_view name);
std::string_view skin_name(SnakeSkin skin);
// A skin number from data: none outside 0 to 9, so no table is ever indexed
// past its end.
std::optional<SnakeSkin> snake_skin_from_number(std::uint64_t number);
// The skin's number as a table index. A value outside 0 to 9 can only come
// from a cast that skipped `snake_skin_from_number`: the program stops.
std::size_t skin_index(SnakeSkin skin);

enum class SkinScheme : std::uint8_t { Primary, Inverted };

// JSON: the skin's name ("stripes" …) and "primary" or "inverted", as a
// string or as an object whose one member is the name holding null; any other
// name is refused with the reader's "unknown variant" error.
qartore::json::Result<SnakeSkin> read_snake_skin(const qartore::json::Node& node);
qartore::json::Value write_snake_skin(SnakeSkin skin);
qartore::json::Result<SkinScheme> read_skin_scheme(const qartore::json::Node& node);
qartore::json::Value write_skin_scheme(SkinScheme scheme);

// One body cell as the caller sees it.
struct SnakeCellContext {
  std::uint64_t index = 0;  // 0 for the head cell
  std::uint64_t tick = 0;   // the frame's animation counter
  std::uint64_t phase = 0;  // the snake's blink offset, added to `tick`
  // The sides on which the neighbours nearer the head and nearer the tail lie.
  std::optional<Direction2> toward_head;
  std::optional<Direction2> toward_tail;
  Direction2 heading = Direction2::Right;  // where this cell travels
  bool eyes = false;                       // draw the eyes in this cell
  friend constexpr bool operator==(const SnakeCellContext&, const SnakeCellContext&) = default;
};

// Whether a snake's eyes are shut at `tick`: two beats in every 53, when
// depends on the snake's `phase`. The only way a cell's look depends on the
// beat, which lets a drawn snake be kept while the beat moves.
// The eyes shut for the first `blink_ticks` of every `blink_cycle` ticks,
// the cycle shifted by the snake's phase.
inline constexpr std::uint64_t blink_cycle = 53;
inline constexpr std::uint64_t blink_ticks = 2;
constexpr bool eyes_shut(std::uint64_t tick, std::uint64_t phase) { return (tick + phase) % blink_cycle < blink_ticks; }
// The first tick after `tick` at which `eyes_shut` turns: read off where
// the tick lies in the cycle, or tick by tick where the sum it is taken of
// wraps before then.
constexpr std::uint64_t eyes_turn_after(std::uint64_t tick, std::uint64_t phase) {
  const bool shut = eyes_shut(tick, phase);
  constexpr std::uint64_t most = ~std::uint64_t{0};
  if (tick <= most - blink_cycle && phase <= most - blink_cycle - tick) {
    const std::uint64_t at = (tick + phase) % blink_cycle;
    return tick + (shut ? blink_ticks - at : blink_cycle - at);
  }
  std::uint64_t next = tick + 1;
  while (eyes_shut(next, phase) == shut && next - tick < blink_cycle) ++next;
  return next;
}

// A cell's glyph text (one or two terminal columns, constant data) and colours.
struct SnakeCellLook {
  std::string_view text;
  Color fg;
  Color bg;
  friend constexpr bool operator==(const SnakeCellLook&, const SnakeCellLook&) = default;
};

// The body colour and the shade colour of a snake.
struct BodyColors {
  Color body;
  Color shade;
  friend constexpr bool operator==(const BodyColors&, const BodyColors&) = default;
};

inline constexpr Color classic_green{28, 36, 28};
inline constexpr Color sausage_brown{196, 105, 72};

// Value type, copied freely.
struct SnakeAppearance {
  std::uint64_t variant = 0;  // colour scheme; only the low three bits count
  SnakeSkin skin = SnakeSkin::Stripes;
  bool inverted = false;
  // The colours the snake is drawn for. Sixteen colours take the schemes'
  // own choices among the standard colours: reduced one by one, orange fell
  // on yellow and classic on black.
  qartore::render::OutputColorMode color_mode = qartore::render::OutputColorMode::Truecolor;

  // The scheme's base colour and its shade (classic and sausage have one
  // colour of their own), swapped when inverted.
  BodyColors body_colors() const;
  // The look of one body cell.
  SnakeCellLook cell(const SnakeCellContext& context) const;

  friend constexpr bool operator==(const SnakeAppearance&, const SnakeAppearance&) = default;
};

// The side on which `to` lies next to `from`; none unless the two cells are
// grid-adjacent.
std::optional<Direction2> neighbour_side(qartore::core::Vec2i from, qartore::core::Vec2i to);

// The context of cell `index` among the first `count` cells of a head-first
// trail: its neighbours' sides where they are adjacent and among those
// cells, travelling toward the head-side neighbour (else along `heading`),
// with the eyes on the head cell, at tick and phase 0.
SnakeCellContext trail_cell_context(std::span<const qartore::core::Vec2i> trail, std::size_t index,
                                    std::size_t count, Direction2 heading);

}  // namespace qarto::skins
