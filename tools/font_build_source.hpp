// The sources of the built-in fonts (art/fonts/*.txt) and their encoding into
// figlet and TOIlet font files. A source is read line by line:
//
//   ; a remark                    ignored, anywhere
//   file: rozuzozar.tlf           the font file it builds
//   header: tlf2a$ 7 7 8 -1 6     the font file's header line, as it is written
//   comment: kern: fixed          one comment line of the font file, in order
//   cells: half-block             how rows are drawn: half-block, sextant or
//                                 octant pixel art, or text
//   pad: 1                        empty pixel columns added right of each glyph
//   spacing: hardblank            a hardblank column added right of each glyph
//   undrawn: blank                a required glyph the source leaves out is
//                                 one blank column (else it is an error)
//   glyph A                       a glyph (the character itself, or U+0041),
//                                 then its rows, then a blank line:
//   .##.                            pixel art: "#" inked, "." not, one width
//   ╔═╗|                            text: the characters, ended by one "|"
//
// Pixel art is encoded with the engine's own sub-cell tables, so what a font
// file holds is exactly what the font reader decodes. A glyph without ink is
// written in hardblanks, so fitting cannot take it away.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace font_build {

enum class CellKind : std::uint8_t { HalfBlock, Sextant, Octant, Text };

// Pixel columns and rows of one cell; a text cell is its own single pixel.
std::int32_t cell_columns(CellKind kind);
std::int32_t cell_rows(CellKind kind);

struct SourceGlyph {
  std::vector<std::string> rows;  // as drawn: "#"/"." rows, or text rows without their "|"
  std::int32_t line = 0;          // where its "glyph" line is, for messages
};

struct FontSource {
  std::string file;
  std::string header;
  std::vector<std::string> comments;
  CellKind cells = CellKind::Text;
  std::int32_t pad = 0;
  bool spacing = false;
  bool undrawn_blank = false;
  std::map<char32_t, SourceGlyph> glyphs;

  // Taken from the header.
  std::string hardblank;
  std::int32_t height = 0;  // in cells
  std::int32_t max_length = 0;
};

// The glyphs every figlet font has, in file order: U+0020 to U+007E, then
// Ä Ö Ü ä ö ü ß.
std::span<const char32_t> required_characters();

// The characters of a UTF-8 text; ill-formed bytes read as U+FFFD.
std::vector<char32_t> code_points(std::string_view text);

// Reads a source; an error names the line ("line 12: ...").
std::expected<FontSource, std::string> read_source(std::string_view text);

using Pixels = std::vector<std::vector<bool>>;

// A pixel-art glyph as the font reader decodes it: as drawn, padded on the
// right by `pad`, then to whole cells, then by the spacing column. Empty for
// a text font.
Pixels glyph_pixels(const FontSource& font, char32_t c);

// A glyph as the font file holds it: one text per cell row, hardblanks in
// place, no endmarks.
std::vector<std::string> encode_glyph(const FontSource& font, char32_t c);

// The whole font file: header, comments, then every required glyph with its
// endmarks. An error when a required glyph is missing or a row is too long
// for the header's max length.
std::expected<std::string, std::string> build_font(const FontSource& font);

}  // namespace font_build
