// A filled disc on a pixel grid: heads, eyes, holes.
#pragma once

#include "qartore/render/color.hpp"
#include "qartore/render/pixel.hpp"

namespace qartore::render {

// Sets every pixel whose centre lies within `radius` units of the centre (the
// rim counts as inside), at `scale` pixels per unit. Nothing unless radius and
// scale are positive; pixels off the grid are clipped.
void rasterize_disc(PixelGrid& grid, float centre_x, float centre_y, float radius, float scale, Color color);

}  // namespace qartore::render
