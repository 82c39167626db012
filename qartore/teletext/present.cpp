/*
 * Turns decoded teletext cells into two-column terminal text, with no state kept between calls. A
 * mosaic is stretched when it is half of a double-height pair, then split into its left and right
 * columns, and each column is widened and looked up as a character of its own. Any other cell
 * becomes a full-width form or the character and a space.
 */
#include "qartore/teletext/present.hpp"

#include "qartore/core/utf8.hpp"

namespace qartore::teletext {

namespace {

constexpr std::uint8_t kLeftColumn = 0x15;   // sextants 1, 3, 5
constexpr std::uint8_t kRightColumn = 0x2A;  // sextants 2, 4, 6

// Rows of a mosaic as two-bit pairs, top first.
std::uint8_t mosaic_row(std::uint8_t sextants, int row) { return static_cast<std::uint8_t>((sextants >> (2 * row)) & 3); }

std::uint8_t from_rows(std::uint8_t top, std::uint8_t middle, std::uint8_t bottom) {
  return static_cast<std::uint8_t>(top | middle << 2 | bottom << 4);
}

// The half of a double-height mosaic: its three rows stretched over six.
std::uint8_t stretched(std::uint8_t sextants, CharSize size) {
  // The six stretched rows are r0 r0 r1 above and r1 r2 r2 below. Sextants 0x07 have rows 3, 1, 0,
  // so the upper half is 0x1F and the lower half 0x01.
  const auto r0 = mosaic_row(sextants, 0), r1 = mosaic_row(sextants, 1), r2 = mosaic_row(sextants, 2);
  switch (size) {
    case CharSize::UpperHalf: return from_rows(r0, r0, r1);
    case CharSize::LowerHalf: return from_rows(r1, r2, r2);
    case CharSize::Normal: break;
  }
  return sextants;
}

// One column of the mosaic spread over both columns of a sextant character.
std::uint8_t column_wide(std::uint8_t sextants, bool right) {
  // The right column is shifted down one bit so that both sides can be doubled alike. For 0x06 the
  // left side gives 0x04 and then 0x0C, the right side 0x01 and then 0x03.
  std::uint8_t column = right ? static_cast<std::uint8_t>((sextants & kRightColumn) >> 1) : (sextants & kLeftColumn);
  return static_cast<std::uint8_t>(column | column << 1);
}

// Zero means there is no full-width form; the space and control codes take that path.
char32_t full_width(char32_t c) {
  if (c > U' ' && c < 0x7F) return c - 0x21 + 0xFF01;
  if (c == U'£') return 0xFFE1;
  return 0;
}

}  // namespace

char32_t sextant_character(std::uint8_t sextants, bool separated) {
  sextants &= 0x3F;
  if (sextants == 0) return U' ';
  if (separated) return 0x1CE51 + sextants - 1;
  if (sextants == 0x3F) return 0x2588;          // full block
  if (sextants == kLeftColumn) return 0x258C;   // left half block
  if (sextants == kRightColumn) return 0x2590;  // right half block
  // The sextant block has no code points for the two half patterns, so each one passed lowers the
  // offset by one: 0x16 gives U+1FB14 and 0x3E gives U+1FB3B.
  char32_t offset = sextants - 1;
  if (sextants > kLeftColumn) --offset;
  if (sextants > kRightColumn) --offset;
  return 0x1FB00 + offset;
}

PresentedCell present_cell(const DecodedCell& cell) {
  PresentedCell out;
  out.foreground = cell.foreground;
  out.background = cell.background;
  out.flash = cell.flash;
  if (cell.mosaic) {
    const auto sextants = stretched(cell.sextants, cell.size);
    core::append_utf8(out.text, sextant_character(column_wide(sextants, false), cell.separated));
    core::append_utf8(out.text, sextant_character(column_wide(sextants, true), cell.separated));
  } else if (const auto wide = full_width(cell.character)) {
    core::append_utf8(out.text, wide);
  } else {
    core::append_utf8(out.text, cell.character);
    out.text.push_back(' ');
  }
  return out;
}

PresentedPage present_page(const DecodedPage& page) {
  PresentedPage out;
  for (std::size_t r = 0; r < page.size(); ++r) {
    for (std::size_t c = 0; c < page[r].size(); ++c) out[r][c] = present_cell(page[r][c]);
  }
  return out;
}

}  // namespace qartore::teletext
