/*
 * Repeats one buffer over another by blitting it at a grid of positions, left to right within each
 * band, so where copies overlap the later blit lands on the earlier.
 */
#include "qartore/text/tile_buffer.hpp"

#include <cstdint>

namespace qartore::text {

void tile_buffer(render::Buffer& destination, const render::Buffer& source, std::int32_t phase, std::int32_t period,
                 bool rows_from_source) {
  // Positions are worked out in 64 bits: phase and period come from attributes.
  const std::int64_t step = period < 2 ? 1 : period;
  const std::int64_t rows = rows_from_source ? source.height() : destination.height();
  const std::int64_t row_step = rows < 2 ? 1 : rows;
  if (destination.height() <= 0) return;

  std::int64_t offset = std::int64_t{phase} % step;
  if (offset < 0) offset += step;
  const std::int64_t source_width = source.width();
  // A copy at -offset shows only if it is wider than offset. With phase 7, period 10 and width 3
  // it would cover columns -7 to -5, so tiling starts at 3.
  const std::int64_t first_x = source_width >= offset + 1 ? -offset : ((offset - source_width) / step + 1) * step - offset;

  for (std::int64_t y = 0; y < destination.height(); y += row_step) {
    for (std::int64_t x = first_x; x < destination.width(); x += step) {
      destination.blit(source, {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
  }
}

}  // namespace qartore::text
