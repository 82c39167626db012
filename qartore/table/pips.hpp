// Pip layouts shared by the die and the domino: the centres of n pips on a
// face spanning −0.5…0.5 on both axes, x to the right and y downward.
#pragma once

#include <cstdint>
#include <span>

#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"

namespace qartore::table::pips {

// The default colours of the pieces with pips: ivory with black pips.
inline constexpr render::Color ivory{244, 235, 210};
inline constexpr render::Color black{0, 0, 0};

// The static layout of `count` pips: none below 1, six above 6.
std::span<const core::Vec2f> pip_positions(std::int32_t count);

}  // namespace qartore::table::pips
