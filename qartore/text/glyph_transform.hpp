// The glyph transform under the name text code has always used; it lives in
// the glyph module, below `render`, so that sprites can mirror characters.
#pragma once

#include "qartore/glyph/transform.hpp"

namespace qartore::text {

using glyph::GlyphTransform;

}  // namespace qartore::text
