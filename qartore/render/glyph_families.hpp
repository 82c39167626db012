// Which block-mosaic characters a terminal can show, and the output stage
// that brings a frame down to them. Octants and separated sextants
// (Unicode 16) and the legacy sextants and diagonal mosaics (Unicode 13) are
// missing from most terminals and fonts: one draws blanks, another boxes, and
// tmux 3.3 drops octants and separated sextants altogether without moving, so
// the cell keeps what was there before. Quadrants and half blocks
// (U+2580–U+259F) show everywhere, so they are the floor every picture can
// fall back to.
//   GlyphFamilies              what stays: octants, sextants, or neither
//   glyph_families_for         the choice from the terminal's identity
//   replacement_glyph          one character brought down to the families
//   reduce_glyph_families      a frame brought down, cell by cell
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qartore/render/buffer.hpp"

namespace qartore::render {

// The families a terminal shows beside quadrants and half blocks. Octants
// imply sextants: a terminal new enough for the one has the other.
enum class GlyphFamilies : std::uint8_t {
  Blocks = 0,    // quadrants and half blocks only
  Sextants = 1,  // and the Symbols for Legacy Computing (sextants, quarter blocks)
  Octants = 2,   // and the octants and separated sextants: every mosaic character the engine draws
};

// "blocks", "sextants", "octants".
std::string_view key(GlyphFamilies families);
// The exact key (lower case), else none.
std::optional<GlyphFamilies> glyph_families_from_key(std::string_view text);

// The environment values a terminal is known by; unset variables are empty.
struct TerminalIdentity {
  std::string term{};
  std::string term_program{};
  std::string vte_version{};
  std::string kitty_window_id{};
  std::string tmux{};
  std::string wt_session{};
};

// This process's "TERM", "TERM_PROGRAM", "VTE_VERSION", "KITTY_WINDOW_ID",
// "TMUX" and "WT_SESSION".
TerminalIdentity read_terminal_identity();

// Sextants for the terminals known to draw them themselves (kitty, WezTerm,
// foot, VTE 0.60 on, Windows Terminal), blocks for everything else; octants
// are never assumed. Inside tmux the outer terminal's choice holds, since
// tmux passes sextants through (tmux 3.3 drops octants, which are not chosen
// anyway).
GlyphFamilies glyph_families_for(const TerminalIdentity& identity);

// The character to show for `c` where only `families` are shown: `c` itself
// when it is not a mosaic character or its family stays, else the shown
// mosaic character that covers the most nearly the same parts of the cell
// (the least area that differs, diagonal mosaics measured by the area their
// cut leaves on each side; on a tie the one keeping more ink, then
// a quadrant before a sextant, then the lower code point). A character that
// shows both colours is never replaced by a blank or a full block.
char32_t replacement_glyph(char32_t c, GlyphFamilies families);

// None when every cell already shows (the frame can go out as it is), else a
// copy with every mosaic character the families lack replaced; colours stay.
std::optional<Buffer> reduce_glyph_families(const Buffer& frame, GlyphFamilies families);

}  // namespace qartore::render
