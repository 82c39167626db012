// The thin-line skins, skinny and noodle: one glyph per cell from a table of
// ten, chosen by where the neighbours lie.
//   0 horizontal, 1 vertical;
//   2 to 5 head side vertical, tail side horizontal: (up, left) (up, right)
//     (down, left) (down, right);
//   6 to 9 head side horizontal, tail side vertical: (right, up) (left, up)
//     (left, down) (right, down).
// Both neighbours on one axis give that axis; a single neighbour gives its
// axis; none gives the axis of the heading.
#pragma once

#include <array>
#include <string_view>

#include "qarto/skins/skin.hpp"

namespace qarto::skins {

using ThinGlyphTable = std::array<std::string_view, 10>;

inline constexpr ThinGlyphTable noodle_glyphs{"──", "│ ", "╯ ", "╰─", "╮ ", "╭─", "╰─", "╯ ", "╮ ", "╭─"};
// Entries 1 and 2 are the one-column "█".
inline constexpr ThinGlyphTable skinny_glyphs{"▄▄", "█", "█", "█▄", "▄ ", "▄▄", "█▄", "█ ", "▄ ", "▄▄"};

std::string_view thin_glyph(const SnakeCellContext& context, const ThinGlyphTable& table);
std::string_view noodle_glyph(const SnakeCellContext& context);
std::string_view skinny_glyph(const SnakeCellContext& context);

}  // namespace qarto::skins
