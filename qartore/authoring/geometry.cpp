/*
 * Finds which part of a rectangle's border a pointer cell lies on, and moves the matching edges by
 * a drag. The two steps are joined only by the handle code: the hit test returns it, and the
 * resize turns it back into the edges to move. A delta in units finer than cells can be scaled to
 * whole cells beforehand. Nothing is kept between calls.
 */
#include "qartore/authoring/geometry.hpp"

#include <algorithm>

#include "qartore/core/numbers.hpp"

namespace qartore::authoring {

namespace {

// Which edges a handle holds.
constexpr bool moves_top(std::uint8_t h) { return h == handle_top || h == handle_top_left || h == handle_top_right; }
constexpr bool moves_bottom(std::uint8_t h) {
  return h == handle_bottom || h == handle_bottom_left || h == handle_bottom_right;
}
constexpr bool moves_left(std::uint8_t h) { return h == handle_left || h == handle_top_left || h == handle_bottom_left; }
constexpr bool moves_right(std::uint8_t h) {
  return h == handle_right || h == handle_top_right || h == handle_bottom_right;
}

// Rectangles come from documents: their edges are worked out in 64 bits so
// that a box at the end of the range cannot wrap round.
std::int32_t to_i32(std::int64_t value) { return core::clamp_cast<std::int32_t>(value); }

}  // namespace

std::uint8_t resize_handle_at(core::Rect2i rect, std::int32_t px, std::int32_t py, std::int32_t min_width,
                              std::int32_t min_height) {
  const std::int64_t w = rect.size.width;
  const std::int64_t h = rect.size.height;
  if (w <= 0 || h <= 0) return handle_none;
  const bool narrow = w < min_width;
  const bool short_ = h < min_height;
  if (narrow && short_) return handle_none;

  const std::int64_t x = px;
  const std::int64_t y = py;
  const std::int64_t left = rect.origin.x;
  const std::int64_t top = rect.origin.y;
  // Inclusive last column: origin 10 with width 5 ends at 14. The resize below works with the
  // exclusive edge, 15, instead.
  const std::int64_t right = left + w - 1;
  const std::int64_t bottom = top + h - 1;

  // A thin rectangle's corner cells act as the edges it still offers.
  if (x == left && y == top) return short_ ? handle_left : narrow ? handle_top : handle_top_left;
  if (x == right && y == top) return short_ ? handle_right : narrow ? handle_top : handle_top_right;
  if (x == left && y == bottom) return short_ ? handle_left : narrow ? handle_bottom : handle_bottom_left;
  if (x == right && y == bottom) return short_ ? handle_right : narrow ? handle_bottom : handle_bottom_right;
  const bool within_columns = x >= left && x <= right;
  const bool within_rows = y >= top && y <= bottom;
  // The corners have returned by now. On a one-row rectangle that is not short, top and bottom
  // coincide and the top, tested first, wins.
  if (y == top && within_columns) return short_ ? handle_none : handle_top;
  if (y == bottom && within_columns) return short_ ? handle_none : handle_bottom;
  if (x == left && within_rows) return narrow ? handle_none : handle_left;
  if (x == right && within_rows) return narrow ? handle_none : handle_right;
  return handle_none;
}

core::Rect2i resize_rect(core::Rect2i rect, std::uint8_t handle, core::Vec2i delta, std::int32_t min_width,
                         std::int32_t min_height) {
  // At least one cell has to remain, so a dragged edge cannot meet or cross the opposite one even
  // for a minimum of zero or less.
  const std::int64_t mw = std::max(min_width, 1);
  const std::int64_t mh = std::max(min_height, 1);
  std::int64_t left = rect.origin.x;
  std::int64_t top = rect.origin.y;
  std::int64_t right = left + rect.size.width;
  std::int64_t bottom = top + rect.size.height;
  // With top 10, bottom 15 and a minimum of 3, a drag of 9 stops at 12. A rectangle already below
  // the minimum grows to it even on a drag of zero.
  if (moves_top(handle)) top = std::min(top + delta.y, bottom - mh);
  if (moves_bottom(handle)) bottom = std::max(bottom + delta.y, top + mh);
  if (moves_left(handle)) left = std::min(left + delta.x, right - mw);
  if (moves_right(handle)) right = std::max(right + delta.x, left + mw);
  return core::Rect2i{{to_i32(left), to_i32(top)}, {to_i32(right - left), to_i32(bottom - top)}};
}

core::Vec2i scale_delta_to_cells(core::Vec2i delta, std::int32_t cell_width, std::int32_t cell_height) {
  // Division truncates towards zero, so an inexact negative quotient is lowered by one: with cells
  // of 8, -1 gives -1 rather than 0, while -8 stays at -1.
  const auto floor_div = [](std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
  };
  return core::Vec2i{to_i32(floor_div(delta.x, std::max(cell_width, 1))),
                     to_i32(floor_div(delta.y, std::max(cell_height, 1)))};
}

}  // namespace qartore::authoring
