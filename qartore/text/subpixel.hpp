// Sub-cell ("subpixel") fonts: figlet or TOIlet fonts whose glyph art is drawn
// with block characters that each stand for a small grid of pixels. When a
// font's comment lines carry the rendering directives, every glyph is decoded
// into a pixel bitmap and text is rendered at pixel level: fixed or automatic
// kerning, a line gap, a vertical brightness gradient, a one-pixel drop
// shadow, and the finished picture encoded back into block characters.
//
//   Kern, SubpixelDirectives, parse_directives   the directives of a font
//   SubpixelCellKind                             half blocks (1 × 2), sextants (2 × 3)
//   Bitmap, Px                                   a glyph's pixels; a pixel of the picture
//   SubpixelFont::build / render                 decoding a font; drawing a text
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/text/figlet_glyph.hpp"

namespace qartore::text {

// How sub-cell fonts space their glyphs.
enum class Kern : std::uint8_t { Auto, Fixed };

core::DebugRepr debug_repr(Kern kern);

// The engine's rendering directives, read from a font's comment lines.
struct SubpixelDirectives {
  Kern kern = Kern::Fixed;
  // Auto kerning: empty pixel columns kept between glyphs.
  std::uint32_t gap = 1;
  bool shade_gradient = false;
  // Empty pixel rows between text lines.
  std::uint32_t linegap = 0;
  friend bool operator==(const SubpixelDirectives&, const SubpixelDirectives&) = default;
};

core::DebugRepr debug_repr(const SubpixelDirectives& d);

// The directives of a font's comment lines; none without a valid "kern:"
// line. For each key the first line that, trimmed, begins with it (exact
// case) holds its value, trimmed again:
//   "kern:"     "auto" or "fixed"; anything else gives no directives at all
//   "gap:"      an unsigned 32-bit decimal ("+" allowed); else 1
//   "shade:"    "gradient" turns the gradient on
//   "linegap:"  as "gap:", else 0
std::optional<SubpixelDirectives> parse_directives(std::span<const std::string_view> comment_lines);

// The pixel grid of one cell, in the order a font tries them.
enum class SubpixelCellKind : std::uint8_t {
  HalfBlock,  // 1 column, 2 rows: space ▀ ▄ █
  Sextant,    // 2 columns, 3 rows: space ▌ ▐ █ and the legacy sextants
};

core::DebugRepr debug_repr(SubpixelCellKind kind);

std::int32_t pixel_columns(SubpixelCellKind kind);
std::int32_t pixel_rows(SubpixelCellKind kind);

// One glyph's pixels: `rows` of `width` pixels each, set or not.
struct Bitmap {
  std::vector<std::vector<bool>> rows;
  std::int32_t width = 0;

  // Per row: none when no pixel is set, else its first and last set column.
  std::vector<std::optional<std::pair<std::int32_t, std::int32_t>>> edges() const;
  friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

// One pixel of a composed text picture.
struct Px {
  enum class Kind : std::uint8_t { Glyph, Shadow };
  Kind kind = Kind::Glyph;
  render::Color color;
  friend bool operator==(const Px&, const Px&) = default;
};

class SubpixelFont {
 public:
  // The glyph art decoded by the first cell kind that knows every character
  // of every row (the hardblank reads as a space); none when neither does.
  static std::optional<SubpixelFont> build(const FigletGlyphs& glyphs, char32_t hardblank, std::uint64_t height,
                                           const SubpixelDirectives& directives);

  // The text drawn in `foreground`, with a drop shadow when `shadow` is given;
  // `kern` overrides the font's own kerning. Lines break at "\n"; U+FE0F is
  // skipped; a character without a bitmap draws as "?", else as the space,
  // else not at all. None when the picture is too large for a buffer.
  std::optional<render::Buffer> render(std::string_view text, render::Color foreground,
                                       std::optional<render::Color> shadow, std::optional<Kern> kern) const;

  const std::map<char32_t, Bitmap>& bitmaps() const { return bitmaps_; }
  // The bitmap of a character, or nullptr.
  const Bitmap* bitmap(char32_t c) const;
  std::uint64_t pixel_height() const { return pixel_height_; }
  const SubpixelDirectives& directives() const { return directives_; }
  SubpixelCellKind cell_kind() const { return cell_kind_; }

 private:
  SubpixelFont(std::map<char32_t, Bitmap> bitmaps, std::uint64_t pixel_height, SubpixelDirectives directives,
               SubpixelCellKind cell_kind)
      : bitmaps_(std::move(bitmaps)),
        pixel_height_(pixel_height),
        directives_(directives),
        cell_kind_(cell_kind) {}

  std::map<char32_t, Bitmap> bitmaps_;
  std::uint64_t pixel_height_ = 0;
  SubpixelDirectives directives_;
  SubpixelCellKind cell_kind_ = SubpixelCellKind::HalfBlock;
};

}  // namespace qartore::text
