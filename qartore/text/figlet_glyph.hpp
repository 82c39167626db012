// The glyph art of a figlet or TOIlet font, as the reader leaves it: rows of
// characters with their endmarks removed and their hardblanks in place.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "qartore/core/debug.hpp"

namespace qartore::text {

struct FigletGlyph {
  // Exactly the font's height of rows; rows may differ in length.
  std::vector<std::u32string> rows;
  friend bool operator==(const FigletGlyph&, const FigletGlyph&) = default;
};

core::DebugRepr debug_repr(const FigletGlyph& glyph);

using FigletGlyphs = std::map<char32_t, FigletGlyph>;

}  // namespace qartore::text
