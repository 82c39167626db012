// Block-mosaic characters as small pictures: a cell split into 2 × 2
// quadrants, 2 × 3 sextants, 2 × 4 octants or the 2 × 4 dots of braille.
// A sub-cell mask is one byte whose bit (row × 2 + column) is set when that
// sub-cell is inked, row 0 at the top, column 0 at the left; so bit 0 is the
// top left, bit 1 the top right, bit 2 the left of the second row.
//
// All tables are constant data, both directions included; nothing is built at
// run time. (Why this module sits below `render`: see transform.hpp.)
#pragma once

#include <cstdint>
#include <optional>

namespace qartore::glyph {

enum class SubcellFamily : std::uint8_t {
  Quadrant = 0,  // space, U+2580–U+259F quadrants, halves and full block
  Sextant = 1,   // space, ▌ ▐ █ and the legacy sextants U+1FB00–U+1FB3B
  Octant = 2,    // the octants U+1CD00–U+1CDE5 and 26 older block characters
  Braille = 3,   // the braille patterns U+2800–U+28FF
};

inline constexpr SubcellFamily all_subcell_families[] = {SubcellFamily::Quadrant, SubcellFamily::Sextant,
                                                         SubcellFamily::Octant, SubcellFamily::Braille};

// Every family is two sub-cells wide.
inline constexpr std::int32_t kSubcellColumns = 2;

// Sub-cell rows: 2, 3, 4, 4.
constexpr std::int32_t rows(SubcellFamily family) {
  switch (family) {
    case SubcellFamily::Quadrant: return 2;
    case SubcellFamily::Sextant: return 3;
    case SubcellFamily::Octant: return 4;
    case SubcellFamily::Braille: return 4;
  }
  return 4;
}

// The family's character for a mask. Bits beyond the family's sub-cells are
// ignored (a quadrant reads mask % 16, a sextant mask % 64).
char32_t from_mask(SubcellFamily family, std::uint8_t mask);

// The inverse of from_mask: the mask of a character of the family, else none.
// The octant family answers for all its 256 characters, the older block
// characters included ("▌" is 85).
std::optional<std::uint8_t> mask(SubcellFamily family, char32_t c);

// Every inked sub-cell moved by (dx, dy); negative moves left or up. Sub-cells
// that leave the family's 2 × rows grid are dropped, and so are bits of rows
// the family does not have.
std::uint8_t shift_mask(SubcellFamily family, std::uint8_t mask, std::int32_t dx, std::int32_t dy);

// The octant mask of an octant proper (U+1CD00–U+1CDE5) or one of the four
// quarter blocks U+1CEA0, U+1CEA3, U+1CEA8, U+1CEAB; none for everything else,
// the space and the older block elements included.
std::optional<std::uint8_t> octant_mask(char32_t c);

// The mask of a legacy sextant U+1FB00–U+1FB3B, else none.
std::optional<std::uint8_t> legacy_sextant_mask(char32_t c);

// The legacy sextant of a mask from 1 to 62; none for 0, 21, 42, 63 (space,
// ▌, ▐, █, which are older characters) and anything above 63.
std::optional<char32_t> legacy_sextant_from_mask(std::uint8_t mask);

}  // namespace qartore::glyph
