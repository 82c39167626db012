// Figlet text drawn into a fresh cell buffer: opaque exactly where the glyph
// art has visible characters, and with a background also on its spaces.
#pragma once

#include <optional>
#include <string_view>

#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/text/figlet_font.hpp"

namespace qartore::text {

// A buffer as wide as the layout and as high as its rows (at least 1 × 1).
// Characters of width 0 are skipped; a space is painted only when there is a
// background (a space cell without foreground); every other character is
// written with both colours, a wide one over two cells. None when the layout
// is too large for a buffer.
std::optional<render::Buffer> figlet_render_to_buffer(const FigletRender& layout, render::Color foreground,
                                                      std::optional<render::Color> background);

// The text laid out with the font's own fitting, then drawn.
std::optional<render::Buffer> render_figlet_buffer(const FigletFont& font, std::string_view text,
                                                   render::Color foreground, std::optional<render::Color> background);

}  // namespace qartore::text
