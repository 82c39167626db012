// Edit geometry for pointer editing on a cell canvas: which resize handle a
// cell lies on, how dragging a handle changes a rectangle, and the scaling of
// a pointer delta to whole cells. Pure functions over integers.
//
// Handles are coded as one byte: 0 top, 1 bottom, 2 left, 3 right edge;
// 4 top-left, 5 top-right, 6 bottom-left, 7 bottom-right corner; 255 none
// (the drag moves instead). A rectangle narrower than the minimum offers
// only its top and bottom edges, one lower than the minimum only its left
// and right edges, so that a thin node can still be grown in its long
// direction without its corners getting in the way.
#pragma once

#include <cstdint>

#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"

namespace qartore::authoring {

inline constexpr std::uint8_t handle_top = 0;
inline constexpr std::uint8_t handle_bottom = 1;
inline constexpr std::uint8_t handle_left = 2;
inline constexpr std::uint8_t handle_right = 3;
inline constexpr std::uint8_t handle_top_left = 4;
inline constexpr std::uint8_t handle_top_right = 5;
inline constexpr std::uint8_t handle_bottom_left = 6;
inline constexpr std::uint8_t handle_bottom_right = 7;
inline constexpr std::uint8_t handle_none = 255;

// The handle under the cell (px, py) on the rectangle's border; 255 inside,
// outside, on an empty rectangle, or on one below both minimum sides.
std::uint8_t resize_handle_at(core::Rect2i rect, std::int32_t px, std::int32_t py, std::int32_t min_width,
                              std::int32_t min_height);

// The rectangle after dragging `handle` (0 to 7) by the delta: only the edges
// the handle holds move, and never past the point where the rectangle would
// drop below the minimum size (each minimum raised to at least 1). Another
// code leaves the rectangle as it is.
core::Rect2i resize_rect(core::Rect2i rect, std::uint8_t handle, core::Vec2i delta, std::int32_t min_width,
                         std::int32_t min_height);

// The delta in whole cells of the given size, rounded towards minus
// infinity; a cell side below 1 counts as 1.
core::Vec2i scale_delta_to_cells(core::Vec2i delta, std::int32_t cell_width, std::int32_t cell_height);

}  // namespace qartore::authoring
