// Repeating a buffer across another: tiles `period` columns apart, shifted by
// a phase, in bands of rows. What tiled viewports and marquee-style effects
// draw with.
#pragma once

#include <cstdint>

#include "qartore/render/buffer.hpp"

namespace qartore::text {

// Blits the whole source (Buffer::blit: what falls outside is skipped) at
// columns ≡ −phase (mod period), from the first such column at which a copy
// still reaches column 0, up to the destination's right edge; a period below 2
// counts as 1. Rows repeat every source height when `rows_from_source` is set,
// else every destination height (so once); a row step below 2 counts as 1.
// Phases and periods from data cannot overflow the positions.
void tile_buffer(render::Buffer& destination, const render::Buffer& source, std::int32_t phase, std::int32_t period,
                 bool rows_from_source);

}  // namespace qartore::text
