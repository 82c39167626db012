/*
 * Turns a snake cell's neighbours into an index and returns that entry of a ten-glyph table.
 * `noodle_glyph` and `skinny_glyph` differ only in the table they pass, so a change of order in
 * `thin_index` must be matched in both tables.
 */
#include "qarto/skins/thin.hpp"

#include <cstddef>

namespace qarto::skins {

namespace {

using qartore::core::is_vertical;

std::size_t thin_index(const SnakeCellContext& c) {
  constexpr std::size_t horizontal_entry = 0;
  constexpr std::size_t vertical_entry = 1;
  const auto axis = [](Direction2 d) { return is_vertical(d) ? vertical_entry : horizontal_entry; };
  // The cases with a missing neighbour come first because the code after them dereferences both
  // optionals.
  if (!c.toward_head && !c.toward_tail) return axis(c.heading);
  if (!c.toward_head) return axis(*c.toward_tail);
  if (!c.toward_tail) return axis(*c.toward_head);
  const Direction2 head = *c.toward_head;
  const Direction2 tail = *c.toward_tail;
  if (is_vertical(head) == is_vertical(tail)) return axis(head);
  if (is_vertical(head)) {
    const bool up = head == Direction2::Up;
    const bool left = tail == Direction2::Left;
    return up ? (left ? 2 : 3) : (left ? 4 : 5);
  }
  const bool right = head == Direction2::Right;
  const bool up = tail == Direction2::Up;
  // The lower pair runs left then right, unlike the upper one: left and down is 8, right and down
  // 9.
  return up ? (right ? 6 : 7) : (right ? 9 : 8);
}

}  // namespace

std::string_view thin_glyph(const SnakeCellContext& context, const ThinGlyphTable& table) {
  return table[thin_index(context)];
}

std::string_view noodle_glyph(const SnakeCellContext& context) { return thin_glyph(context, noodle_glyphs); }

std::string_view skinny_glyph(const SnakeCellContext& context) { return thin_glyph(context, skinny_glyphs); }

}  // namespace qarto::skins
