// Scene geometry helpers that need no scene: combining clip rectangles and
// choosing the part of a source a centred view shows. Positions, boxes and
// picking of nodes are methods of `Scene` (graph.hpp).
#pragma once

#include <cstdint>
#include <optional>

#include "qartore/core/rect.hpp"

namespace qartore::scene {

// An absent clip limits nothing. Two present clips give their overlap; an
// overlap without area is the empty rectangle at `a`'s origin (never none),
// so a clipped-away subtree stays clipped away.
std::optional<core::Rect2i> intersect_clip(const std::optional<core::Rect2i>& a,
                                           const std::optional<core::Rect2i>& b);

// The part of a source_w x source_h source that a view_w x view_h view shows
// when centred on the focus (offset by the origin), kept inside the source.
core::Rect2i viewport_source_rect(std::int32_t source_w, std::int32_t source_h, std::int32_t view_w,
                                  std::int32_t view_h, float focus_x, float focus_y, std::int32_t origin_x,
                                  std::int32_t origin_y);

}  // namespace qartore::scene
