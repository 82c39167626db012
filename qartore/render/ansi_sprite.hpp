// The ANSI-art form of sprites: lines of UTF-8 text, one cell per grapheme
// cluster, coloured by SGR sequences (ESC "[" numbers ";"-separated "m").
// `Sprite::from_ansi` reads it strictly; `Sprite::to_ansi` writes it (both
// declared in sprite.hpp). What the reader refuses, by message:
//
//   "unsupported ANSI escape sequence"       ESC last, or not followed by "["
//   "unterminated ANSI escape sequence"      no final letter after ESC "["
//   "unsupported ANSI CSI command X"         a final letter other than "m", or
//                                            "h"/"l" without a leading "?"
//   "invalid ANSI SGR parameter \"p\""       a part that is empty, not decimal
//                                            or above 65535 (a leading "+" is fine)
//   "unsupported ANSI SGR parameter N"       a number outside the code table
//   "missing extended color mode"            38 or 48 last
//   "unsupported extended color mode N"      38/48 followed by neither 5 nor 2
//   "missing indexed color"                  38;5 / 48;5 without a number
//   "missing RGB color"                      38;2 / 48;2 with fewer than three
//   "empty sprite"                           no cluster of non-zero width
//   "buffer size is too large: WxH (...)"    more than 65535 columns or rows,
//                                            or more cells than a buffer holds
//
// Private modes (ESC "[?25l" and the like) are read and ignored. The 16- and
// 256-colour codes take their colours from output_color.hpp's palettes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "qartore/render/cell.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/modifier.hpp"
#include "qartore/render/sprite.hpp"

namespace qartore::render {

// The reader's current style; every SGR sequence changes it.
struct SgrStyle {
  std::optional<Color> fg;
  std::optional<Color> bg;
  Modifier modifier;
  friend bool operator==(const SgrStyle&, const SgrStyle&) = default;
};

// Applies the parameter text of one SGR sequence (what stands between "["
// and "m") to the style; the empty text resets. Every part is checked to be a
// number before any is applied; a refused sequence may leave the style partly
// changed, which the reader never uses again.
std::expected<void, SpriteParseError> apply_sgr(std::string_view params, SgrStyle& style);

// One written cell before it is placed: a glyph of one cluster and the style
// in force when it was written.
struct ParsedCell {
  Glyph glyph;
  std::optional<Color> fg;
  std::optional<Color> bg;
  Modifier modifier;
};

// The rows under construction; the current row is the last one.
class SpriteBuilder {
 public:
  // The most columns and rows a sprite read from text may have.
  static constexpr std::uint32_t kMaxSide = 65535;

  // Places the run's clusters on the current row from the cursor on; zero-width
  // clusters are dropped, a space without background or reverse is transparent
  // (it never erases an earlier cell). Refuses, before anything grows, a
  // cluster that takes the sprite past kMaxSide columns or rows or past the
  // cells a buffer may hold.
  std::expected<void, SpriteParseError> write_text(std::string_view run, const SgrStyle& style);
  // A new row, the cursor at its first column.
  void line_feed();
  // The cursor back to the first column of the same row.
  void carriage_return() { column_ = 0; }

  // The sprite of the rows, trailing rows without entries dropped; "empty
  // sprite" without a column, the too-large text past the limits.
  std::expected<Sprite, SpriteParseError> build() &&;

 private:
  // One cluster of the given display width at the cursor.
  std::expected<void, SpriteParseError> write_cluster(std::string_view text, std::int32_t width, const SgrStyle& style);

  // The rows up to the last one written to; the rows that line feeds made
  // after it are only counted, so trailing empty rows cost nothing.
  std::vector<std::vector<std::optional<ParsedCell>>> rows_;
  std::uint64_t row_count_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t column_ = 0;
};

}  // namespace qartore::render
