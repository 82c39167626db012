// The directives and the decoding of a font's glyph art into bitmaps; the
// drawing of text is in subpixel_render.cpp.
#include "qartore/text/subpixel.hpp"

#include <limits>

#include "qartore/core/white_space.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/text/decimal.hpp"

namespace qartore::text {
namespace {

// The value of the first line that, trimmed, begins with `key`.
std::optional<std::string_view> directive(std::span<const std::string_view> lines, std::string_view key) {
  // The first match ends the search even when its value turns out to be unusable; a later line
  // with the same key is not tried.
  for (const std::string_view line : lines) {
    const std::string_view trimmed = core::trim_white_space(line);
    // The key must open the trimmed line, so "linegap: 2" does not answer for "gap:". The value is
    // trimmed too: " gap:  3 " gives "3".
    if (trimmed.starts_with(key)) return core::trim_white_space(trimmed.substr(key.size()));
  }
  return std::nullopt;
}

// A missing key and a value that does not parse both end in the fallback. The limit given to the
// parser keeps the cast from losing bits.
std::uint32_t directive_number(std::span<const std::string_view> lines, std::string_view key,
                               std::uint32_t fallback) {
  const auto value = directive(lines, key);
  if (!value) return fallback;
  const auto number = parse_unsigned(*value, std::numeric_limits<std::uint32_t>::max());
  return number ? static_cast<std::uint32_t>(*number) : fallback;
}

// A half-block cell is a quadrant cell whose two columns agree: bit 0 of the
// half-block mask is the top row, bit 1 the bottom one.
std::optional<std::uint8_t> half_block_mask(char32_t c) {
  const auto quadrants = glyph::mask(glyph::SubcellFamily::Quadrant, c);
  if (!quadrants) return std::nullopt;
  // Quadrant bits run left to right, then down, so bits 0 and 2 are the left column and bits 1 and
  // 3, shifted down by one, the right. For ▄, 0b1100, both sides give 0b0100 and the result is
  // 0b10; ▌, 0b0101, gives 0b0101 against 0 and is refused.
  const std::uint8_t left = *quadrants & 0b0101;
  const std::uint8_t right = (*quadrants >> 1) & 0b0101;
  if (left != right) return std::nullopt;
  return static_cast<std::uint8_t>((left & 1) | ((left >> 2) << 1));
}

std::optional<std::uint8_t> cell_mask(SubpixelCellKind kind, char32_t c) {
  if (kind == SubpixelCellKind::HalfBlock) return half_block_mask(c);
  return glyph::mask(glyph::SubcellFamily::Sextant, c);
}

// The bitmap of one glyph, or none when a character is not of this kind.
std::optional<Bitmap> decode(const FigletGlyph& glyph, char32_t hardblank, std::uint64_t height,
                             SubpixelCellKind kind) {
  const std::int32_t columns = pixel_columns(kind);
  const std::int32_t rows = pixel_rows(kind);
  // The longest row sets the width of the whole bitmap; shorter rows leave their remaining pixels
  // unset.
  std::size_t longest = 0;
  for (const std::u32string& row : glyph.rows) longest = std::max(longest, row.size());
  // Glyph rows come from the file's lines, so these sizes are held already.
  Bitmap bitmap;
  bitmap.width = static_cast<std::int32_t>(std::min<std::uint64_t>(
      std::uint64_t{longest} * static_cast<std::uint64_t>(columns), std::numeric_limits<std::int32_t>::max()));
  // The bitmap is sized by the font's height, not by the glyph's row count, so the glyph must not
  // have more rows than `height`, or the writes below would run past the end.
  bitmap.rows.assign(static_cast<std::size_t>(height) * static_cast<std::size_t>(rows),
                     std::vector<bool>(static_cast<std::size_t>(bitmap.width), false));
  for (std::size_t r = 0; r < glyph.rows.size(); ++r) {
    const std::u32string& row = glyph.rows[r];
    for (std::size_t u = 0; u < row.size(); ++u) {
      // The hardblank is a character of the font's choosing that neither cell kind need know; read
      // as itself it could make the whole glyph fail.
      const auto mask = cell_mask(kind, row[u] == hardblank ? U' ' : row[u]);
      if (!mask) return std::nullopt;
      for (std::int32_t bit_row = 0; bit_row < rows; ++bit_row) {
        for (std::int32_t bit_column = 0; bit_column < columns; ++bit_column) {
          // Mask bits count along each pixel row, then down: in a sextant, row 2 and column 1 is
          // bit 5. For the character at r = 1, u = 3 that pixel lands in bitmap row 5, column 7.
          if (!(*mask & (1u << (bit_row * columns + bit_column)))) continue;
          bitmap.rows[r * static_cast<std::size_t>(rows) + static_cast<std::size_t>(bit_row)]
                     [u * static_cast<std::size_t>(columns) + static_cast<std::size_t>(bit_column)] = true;
        }
      }
    }
  }
  return bitmap;
}

}  // namespace

core::DebugRepr debug_repr(Kern kern) { return core::DebugRepr::leaf(kern == Kern::Auto ? "Auto" : "Fixed"); }

core::DebugRepr debug_repr(const SubpixelDirectives& d) {
  return core::DebugRepr::record(
      "SubpixelDirectives", {core::debug_field("kern", d.kern), core::debug_field("gap", d.gap),
                             core::debug_field("shade_gradient", d.shade_gradient),
                             core::debug_field("linegap", d.linegap)});
}

std::optional<SubpixelDirectives> parse_directives(std::span<const std::string_view> comment_lines) {
  const auto kern = directive(comment_lines, "kern:");
  // Only the "kern:" line decides whether there are directives at all; faults in the other values
  // fall back to defaults.
  if (!kern || (*kern != "auto" && *kern != "fixed")) return std::nullopt;
  SubpixelDirectives out;
  out.kern = *kern == "auto" ? Kern::Auto : Kern::Fixed;
  out.gap = directive_number(comment_lines, "gap:", 1);
  // A missing "shade:" line is an empty optional, which never equals "gradient", so it leaves the
  // gradient off.
  out.shade_gradient = directive(comment_lines, "shade:") == std::optional<std::string_view>("gradient");
  out.linegap = directive_number(comment_lines, "linegap:", 0);
  return out;
}

core::DebugRepr debug_repr(SubpixelCellKind kind) {
  return core::DebugRepr::leaf(kind == SubpixelCellKind::HalfBlock ? "HalfBlock" : "Sextant");
}

std::int32_t pixel_columns(SubpixelCellKind kind) { return kind == SubpixelCellKind::HalfBlock ? 1 : 2; }
std::int32_t pixel_rows(SubpixelCellKind kind) { return kind == SubpixelCellKind::HalfBlock ? 2 : 3; }

std::vector<std::optional<std::pair<std::int32_t, std::int32_t>>> Bitmap::edges() const {
  std::vector<std::optional<std::pair<std::int32_t, std::int32_t>>> out;
  out.reserve(rows.size());
  for (const std::vector<bool>& row : rows) {
    std::optional<std::pair<std::int32_t, std::int32_t>> edge;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (!row[c]) continue;
      const auto column = static_cast<std::int32_t>(c);
      // The first set column opens the pair and each later one moves only its end: pixels 0, 1, 0,
      // 1 give (1, 3), gaps inside included.
      if (!edge) edge.emplace(column, column);
      edge->second = column;
    }
    out.push_back(edge);
  }
  return out;
}

std::optional<SubpixelFont> SubpixelFont::build(const FigletGlyphs& glyphs, char32_t hardblank,
                                                std::uint64_t height, const SubpixelDirectives& directives) {
  // One kind has to fit the whole font, so a single unknown character in any glyph discards the
  // bitmaps made so far and starts over with the next kind. Half blocks come first, so art of only
  // spaces and █, which both kinds know, is read as half blocks.
  for (const SubpixelCellKind kind : {SubpixelCellKind::HalfBlock, SubpixelCellKind::Sextant}) {
    std::map<char32_t, Bitmap> bitmaps;
    bool decoded = true;
    for (const auto& [c, glyph] : glyphs) {
      auto bitmap = decode(glyph, hardblank, height, kind);
      if (!bitmap) {
        decoded = false;
        break;
      }
      // The glyphs come in ascending key order, so the end is always the right place to insert.
      bitmaps.emplace_hint(bitmaps.end(), c, std::move(*bitmap));
    }
    // The height is kept in pixels from here on: 4 character rows become 8 as half blocks and 12
    // as sextants.
    if (decoded) return SubpixelFont(std::move(bitmaps), height * static_cast<std::uint64_t>(pixel_rows(kind)),
                                     directives, kind);
  }
  return std::nullopt;
}

// The pointer refers into this font's own map, so it must not outlive the font.
const Bitmap* SubpixelFont::bitmap(char32_t c) const {
  const auto it = bitmaps_.find(c);
  return it == bitmaps_.end() ? nullptr : &it->second;
}

}  // namespace qartore::text
