// Snakes placed freely along a polyline, for portraits, mugshots and court
// cards: a head-first centreline and the grid cells it covers. The builders
// put the head at the path's end with the whole path as body.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qartore/core/polyline.hpp"
#include "qartore/core/vec.hpp"

namespace qarto::skins {

struct SnakePose {
  qartore::core::PolylinePath path;
  float head_at = 0.0f;  // arc length of the head along the path
  float length = 0.0f;   // body length behind the head

  // The stretch of the path from the tail to the head (both clamped to the
  // path), head first.
  std::vector<qartore::core::Vec2f> centerline_head_first() const;
  // The grid cells along that stretch, head first, each once in a row.
  std::vector<qartore::core::Vec2i> cell_trail() const;
};

// The cells as a path, reversed unless `keep_order`.
SnakePose fitted_jack(std::span<const qartore::core::Vec2i> cells, bool keep_order);
// A snake for a portrait of at least 4 × 6 cells: with `layout` set the body
// rises near the left side and the head points right along the top; clear,
// the same mirrored.
SnakePose fitted_portrait(std::int32_t width, std::int32_t height, bool layout);
// As `fitted_portrait`, with the top and bottom rows chosen by the caller.
SnakePose fitted_portrait_span(std::int32_t width, std::int32_t height, bool layout, std::int32_t top_row,
                               std::int32_t bottom_row);

}  // namespace qarto::skins
