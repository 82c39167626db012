// Presenting decoded teletext cells for a terminal, two columns per teletext
// cell: a character as its full-width form where Unicode has one (A becomes
// U+FF21), else the character and a space; a mosaic as one sextant per column,
// each column's half of the mosaic drawn across the whole column (separated
// mosaics from the separated sextants at U+1CE51). Double-height halves
// stretch a mosaic over two rows and repeat a character on both.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "qartore/teletext/decode.hpp"

namespace qartore::teletext {

struct PresentedCell {
  // One character that fills both columns, or two characters, one per column.
  std::string text;
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool flash = false;
  friend bool operator==(const PresentedCell&, const PresentedCell&) = default;
};

using PresentedRow = std::array<PresentedCell, kColumns>;
using PresentedPage = std::array<PresentedRow, kRows>;

PresentedCell present_cell(const DecodedCell& cell);
PresentedPage present_page(const DecodedPage& page);

// The sextant character of six mosaic cells (bit 0 top left to bit 5 bottom
// right): a space for none, the block elements for a full cell and the halves,
// else U+1FB00 onwards; separated ones from U+1CE51.
char32_t sextant_character(std::uint8_t sextants, bool separated);

}  // namespace qartore::teletext
