// The tapered speech pointer: a small triangle from a bubble's edge towards
// its target, rasterised in octant characters (2 × 4 sub-cells a cell).
// Cells over the bubble come out solid in the fill colour, covering the frame
// where the pointer joins it; outside only the octant shapes are drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "qartore/core/vec.hpp"
#include "qartore/gui/bubble_tail.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"

namespace qartore::gui {

struct SpeechTail {
  std::shared_ptr<const render::Buffer> buffer;
  // The bubble cell under the buffer's top-left cell.
  core::Vec2i origin;
};

// The octant character showing exactly the mask's sub-cells (bit 2·row + column).
char32_t octant_glyph(std::uint8_t mask);

// None when the target's centre lies within one sub-cell of the base.
std::optional<SpeechTail> speech_tail(std::int32_t width, std::int32_t height, std::int32_t target_x,
                                      std::int32_t target_y, const TailAttachment& attachment, render::Color colour);

}  // namespace qartore::gui
