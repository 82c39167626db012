// Mirroring characters: the glyph transforms and the character mirror of
// texts. Mirroring a picture of cells moves the cells (the callers' job) and
// replaces every character by the one that looks like its mirror image: a
// bracket opens the other way, a box corner turns, a block quadrant moves to
// the other side. Text operations work on code points, not grapheme clusters;
// ill-formed UTF-8 reads as U+FFFD.
//
// Why a module of its own: the sprite transforms of `render` need these
// tables, and `text` (where fonts and buffer mirroring live) already depends
// on `render`. The character level therefore sits below both, on `core` only;
// `qartore/text/glyph_transform.hpp` keeps the name qartore::text::GlyphTransform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qartore::glyph {

// One byte: 0 unchanged, 1 left-right, 2 top-bottom, 3 both (a half turn).
enum class GlyphTransform : std::uint8_t { None = 0, FlipX = 1, FlipY = 2, Both = 3 };

inline constexpr GlyphTransform all_glyph_transforms[] = {GlyphTransform::None, GlyphTransform::FlipX,
                                                          GlyphTransform::FlipY, GlyphTransform::Both};

// The character that shows `c` mirrored; `c` itself when it has no mirror and
// always under None. The first group that holds the character decides:
//   1. box drawing, by the two pair tables (mirror_tables.hpp);
//   2. sub-cell glyphs (the octant family, legacy sextants, braille), by
//      mirroring their masks: a sextant stays a sextant;
//   3. the transform's own table of other characters.
// Every character this can return other than `c` is one column wide.
char32_t transform_char(char32_t c, GlyphTransform transform);

// Every character of the text through transform_char, in the given order.
std::string transform_str(std::string_view text, GlyphTransform transform);

// A line mirrored as a whole: under FlipX and Both the characters are also
// taken from last to first (so a combining mark moves before its base);
// under None and FlipY as transform_str.
std::string transform_line(std::string_view text, GlyphTransform transform);

}  // namespace qartore::glyph
