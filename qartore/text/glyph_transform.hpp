// How glyphs are mirrored: left-right, top-bottom, or both (a half turn). One
// byte; with a sprite path it keys the transformed sprites of the sprite cache.
#pragma once

#include <cstdint>

namespace qartore::text {

enum class GlyphTransform : std::uint8_t { None = 0, FlipX = 1, FlipY = 2, Both = 3 };

}  // namespace qartore::text
