// A look at a font source before its file is read by the game: a text set in
// it, straight from the pixel art. Sub-cell fonts are placed with the font's
// kerning, gap and shading; figlet fonts are set glyph after glyph. Not the
// engine's renderer: a drawing aid for whoever draws the glyphs.
#pragma once

#include <string_view>

#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "tools/font_build_source.hpp"

namespace font_build {

// In one colour, or shaded as the font's directives ask.
qartore::render::Buffer preview(const FontSource& font, std::string_view text, qartore::render::Color fg,
                                bool shaded);

}  // namespace font_build
