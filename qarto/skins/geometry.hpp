// The band skins, flat and scales: a band along the left-hand side of travel,
// one quadrant wide on left turns and three on right turns. The glyph comes
// from a table of 25 entries over the sides of the head-side and tail-side
// neighbours (each up, down, left, right or none); where an entry depends on
// the heading it holds one glyph per heading. Scales draw braille dots in the
// same layout, denser on every third cell.
#pragma once

#include <string_view>

#include "qarto/skins/skin.hpp"

namespace qarto::skins {

std::string_view flat_glyph(const SnakeCellContext& context);
std::string_view scales_glyph(const SnakeCellContext& context);

}  // namespace qarto::skins
