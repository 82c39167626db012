// The converter's two passes of one colour mode made into one sprite: cells
// over mostly opaque pixels take the full pass (glyph and background), cells
// over mostly transparent ones the foreground-only pass.
#pragma once

#include "qartore/render/sprite.hpp"
#include "qartore/sprite_import/image_prep.hpp"
#include "qartore/sprite_import/sprite_import.hpp"

namespace qartore::sprite_import {

// A sprite of the full pass's size. A cell takes the foreground pass when its
// row lies within that pass and its transparency (over the full pass's grid)
// is above the threshold; a solid block "█" gets its shown colour as both
// foreground and background. SpriteBuild when the full pass has no size or a
// cell cannot be written.
ImportResult<render::Sprite> merge_sprites(const render::Sprite& full, const render::Sprite& foreground,
                                           const AlphaMask& mask, float threshold);

}  // namespace qartore::sprite_import
