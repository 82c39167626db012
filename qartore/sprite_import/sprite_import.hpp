// Turning pictures into sprites. The pieces the import shares with the glyph
// conversion (the error, the alpha mask, the transparency of a cell, the
// threshold) stand in qartore/sprite_convert, which both use; they are named
// here in the import's namespace as well. The rest of the import:
//   image_prep.hpp   decoding, the colour key, downscaling, the PNG for the converter
//   merge.hpp        the converter's two passes merged by transparency
//   chafa.hpp        running the external converter
//   temp_dir.hpp     the folder one conversion works in
//   files.hpp        writing sprites and sprite sets, flattening a texture
//   import.hpp       the whole import and its preview (the glyph conversion among its converters)
#pragma once

#include "qartore/sprite_convert/sprite_convert.hpp"

namespace qartore::sprite_import {

using sprite_convert::AlphaMask;
using sprite_convert::alpha_mask_from;
using sprite_convert::cell_transparency_ratio;
using sprite_convert::normalize_threshold;
using sprite_convert::SpriteImportError;

}  // namespace qartore::sprite_import
