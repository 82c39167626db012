// Decoding a page's bytes into what a level-1 teletext decoder shows: 25 rows
// of 40 cells, each a character of the English G0 set or a mosaic, with its
// colours and flags. Control codes are spacing attributes: the cell shows a
// space (or the held mosaic) and the change takes effect at that cell
// ("set-at": steady, normal size, conceal, contiguous, separated, black and
// new background, hold) or at the next ("set-after": alpha and mosaic
// colours, flash, double height, release). Every row starts in white alpha on
// black, steady, normal size, contiguous, released, not concealed.
//
// A row with double-height characters (rows 1 to 22) makes the row below it
// show their lower halves; that row's own bytes are not shown. Header columns
// 0 to 7 are the receiver's own: they show plain ASCII in white on black,
// a control code there as a space, and the header's decoding starts afresh
// at column 8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qartore/teletext/service.hpp"

namespace qartore::teletext {

enum class CharSize : std::uint8_t { Normal, UpperHalf, LowerHalf };

struct DecodedCell {
  // The character of an alpha cell (a space for spacing attributes).
  char32_t character = U' ';
  // The six cells of a mosaic, bit 0 top left to bit 5 bottom right.
  std::uint8_t sextants = 0;
  bool mosaic = false;
  bool separated = false;
  // Colour indices 0 to 7.
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool flash = false;
  // Concealed cells show a space unless the page is revealed; the flag stays.
  bool concealed = false;
  CharSize size = CharSize::Normal;

  friend bool operator==(const DecodedCell&, const DecodedCell&) = default;
};

using DecodedRow = std::array<DecodedCell, kColumns>;
using DecodedPage = std::array<DecodedRow, kRows>;

DecodedPage decode_page(const PageRows& rows, bool reveal);

// The English G0 character of a byte 0x20 to 0x7F ("£" at 0x23, "#" at 0x5F,
// arrows, fractions and the others of the national subset); other bytes read
// as a space.
char32_t english_g0(std::uint8_t byte);
// The byte 0x20 to 0x7F that the English G0 set shows as `c`, if any.
std::optional<std::uint8_t> english_g0_code(char32_t c);

}  // namespace qartore::teletext
