/*
 * Turns the text of a font source into a FontSource, and that into the bytes of a figlet or TOIlet
 * font file. read_source first collects the lines, then lets read_header take the height,
 * hardblank and limits from the header and check_rows hold the glyphs to them; the encoding
 * functions rely on those checks. build_font walks the required characters in order, has
 * encode_glyph turn each into rows of characters and adds the endmarks. Pixel art passes through
 * glyph_pixels on the way, which the preview uses too, so both share one padding.
 */
#include "tools/font_build_source.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/unicode/width.hpp"

namespace font_build {

namespace {

using qartore::glyph::SubcellFamily;

// The 95 characters from U+0020 to U+007E and seven German letters make 102. One more would fail
// to compile, since a constant expression cannot write past the array; one fewer would leave a
// U+0000 at the end that build_font would ask for. The size has to change with the list.
constexpr std::array<char32_t, 102> kRequired = [] {
  std::array<char32_t, 102> out{};
  std::size_t n = 0;
  for (char32_t c = 0x20; c <= 0x7E; ++c) out[n++] = c;
  for (char32_t c : {U'Ä', U'Ö', U'Ü', U'ä', U'ö', U'ü', U'ß'}) out[n++] = c;
  return out;
}();

// The figlet endmark: one after every row, two after a glyph's last row.
constexpr char32_t kEndmark = U'@';

// The carriage return is dropped at the end only, which lets sources with CRLF line ends read like
// the others.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The whole word has to be a decimal number: "7x" and an empty word give nullopt, while "-1" reads
// as a number, so callers check the range themselves.
std::optional<std::int32_t> number(std::string_view word) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::optional<CellKind> cell_kind(std::string_view name) {
  if (name == "half-block") return CellKind::HalfBlock;
  if (name == "sextant") return CellKind::Sextant;
  if (name == "octant") return CellKind::Octant;
  if (name == "text") return CellKind::Text;
  return std::nullopt;
}

// "A" or "U+0041".
std::optional<char32_t> glyph_name(std::string_view name) {
  // A bare "U+" fails the size test and is then refused below as two characters, while a lone "U"
  // names the letter itself.
  if (name.starts_with("U+") && name.size() > 2) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(name.data() + 2, name.data() + name.size(), value, 16);
    if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return static_cast<char32_t>(value);
  }
  const std::vector<char32_t> cps = code_points(name);
  if (cps.size() != 1) return std::nullopt;
  return cps.front();
}

// Header words: signature and hardblank, height, baseline, max length, old
// layout, comment lines, and optional further numbers.
std::optional<std::string> read_header(FontSource& font) {
  // For "tlf2a$ 7 7 8 -1 6" the hardblank is "$", the height 7, the max length 8 and the comment
  // count 6. The third and fifth words are not looked at here, though they still reach the font
  // file with the rest of the header.
  std::istringstream words{font.header};
  std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  if (w.size() < 6) return "the header needs at least six words";
  if (!(w[0].starts_with("flf2a") || w[0].starts_with("tlf2a")) || w[0].size() <= 5) {
    return "the header starts with flf2a or tlf2a and the hardblank";
  }
  const std::vector<char32_t> blank = code_points(std::string_view(w[0]).substr(5));
  if (blank.size() != 1) return "the hardblank is one character";
  font.hardblank = w[0].substr(5);
  const auto height = number(w[1]);
  const auto max_length = number(w[3]);
  const auto comment_lines = number(w[5]);
  if (!height || *height <= 0 || !max_length || !comment_lines) return "the header's numbers do not read";
  font.height = *height;
  font.max_length = *max_length;
  // The count has to match exactly, because a figlet reader skips that many lines to find the
  // first glyph. A negative count turns into a huge number in the cast and so fails here too.
  if (static_cast<std::size_t>(*comment_lines) != font.comments.size()) {
    return fmt::format("the header promises {} comment lines, the source has {}", *comment_lines,
                       font.comments.size());
  }
  return std::nullopt;
}

// The header's height has to be read first. A sextant font of height 7 needs 7 * 3 = 21 rows. The
// height is above 0, so once the count matches there is a first row to take the width from.
std::optional<std::string> check_rows(const FontSource& font, const SourceGlyph& glyph) {
  const auto expected = static_cast<std::size_t>(font.height * cell_rows(font.cells));
  if (glyph.rows.size() != expected) {
    return fmt::format("{} rows, the font needs {}", glyph.rows.size(), expected);
  }
  std::size_t width = code_points(glyph.rows.front()).size();
  for (const std::string& row : glyph.rows) {
    const std::vector<char32_t> cps = code_points(row);
    if (cps.size() != width) return "rows of different widths";
    for (char32_t c : cps) {
      if (font.cells != CellKind::Text && c != U'#' && c != U'.') return "pixel rows hold only # and .";
      if (font.cells == CellKind::Text && qartore::unicode::code_point_width(c) != 1) {
        return fmt::format("U+{:04X} is not one column wide", static_cast<std::uint32_t>(c));
      }
    }
    // A figlet reader strips the run of endmarks at the end of a row, so a drawn "@" there would
    // vanish with them. The empty test covers a row that is only "|".
    if (font.cells == CellKind::Text && !cps.empty() && cps.back() == kEndmark) {
      return "a text row cannot end with the endmark";
    }
  }
  return std::nullopt;
}

SubcellFamily family(CellKind kind) {
  // Half blocks are quadrants whose two columns are alike.
  if (kind == CellKind::Sextant) return SubcellFamily::Sextant;
  if (kind == CellKind::Octant) return SubcellFamily::Octant;
  return SubcellFamily::Quadrant;
}

}  // namespace

std::int32_t cell_columns(CellKind kind) { return kind == CellKind::Sextant || kind == CellKind::Octant ? 2 : 1; }

std::int32_t cell_rows(CellKind kind) {
  switch (kind) {
    case CellKind::HalfBlock: return 2;
    case CellKind::Sextant: return 3;
    case CellKind::Octant: return 4;
    case CellKind::Text: return 1;
  }
  return 1;
}

std::span<const char32_t> required_characters() { return kRequired; }

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  // Each call moves pos past the bytes it has read, which is what ends the loop.
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(qartore::core::next_code_point_lossy(text, pos));
  return out;
}

std::expected<FontSource, std::string> read_source(std::string_view text) {
  FontSource font;
  // Set while a glyph's rows are being read, null between glyphs. It points into font.glyphs, and
  // adding to a std::map does not move its elements.
  SourceGlyph* glyph = nullptr;
  bool cells_given = false;  // rows are read by the kind of cell
  std::int32_t line_number = 0;
  auto fail = [&](std::string_view what) { return std::unexpected(fmt::format("line {}: {}", line_number, what)); };
  std::size_t start = 0;
  while (start < text.size()) {
    // The last line may lack its newline: it then ends at the text's end, and start lands past it,
    // which stops the loop.
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    const std::string_view line = trim(raw);
    // Remarks go before the glyph state is looked at, so one between two rows does not end the
    // glyph. They still count in line_number, which keeps messages true to the source.
    if (line.starts_with(';')) continue;
    if (line.empty()) {
      glyph = nullptr;
      continue;
    }
    if (glyph) {
      if (font.cells == CellKind::Text) {
        // Leading spaces are part of a text row; the "|" keeps trailing ones.
        std::string_view row = raw.ends_with('\r') ? raw.substr(0, raw.size() - 1) : raw;
        if (!row.ends_with('|')) return fail("a text row ends with |");
        glyph->rows.emplace_back(row.substr(0, row.size() - 1));
      } else {
        // Pixel rows are taken trimmed, so they may be indented; a text row is cut from the raw
        // line instead.
        glyph->rows.emplace_back(line);
      }
      continue;
    }
    // Only the first colon splits the line: "comment: kern: fixed" has the key "comment" and the
    // value "kern: fixed", which is the form the preview's directives are looked up in. The glyph
    // test comes first so that "glyph :" can name the colon itself.
    const std::size_t colon = line.find(':');
    const std::string_view key = line.starts_with("glyph ") ? "glyph" : line.substr(0, colon);
    const std::string_view value =
        key == "glyph" ? trim(line.substr(6)) : colon == std::string_view::npos ? "" : trim(line.substr(colon + 1));
    if (key == "glyph") {
      if (!cells_given) return fail("the cells line comes before the glyphs");
      const auto c = glyph_name(value);
      if (!c) return fail("a glyph is named by its character or as U+XXXX");
      if (font.glyphs.contains(*c)) return fail("this glyph is drawn twice");
      // The subscript inserts the entry, so the test for a glyph drawn twice has to come before
      // it.
      glyph = &font.glyphs[*c];
      glyph->line = line_number;
    } else if (key == "file") {
      font.file = value;
    } else if (key == "header") {
      font.header = value;
    } else if (key == "comment") {
      font.comments.emplace_back(value);
    } else if (key == "cells") {
      const auto kind = cell_kind(value);
      if (!kind) return fail("cells are half-block, sextant, octant or text");
      font.cells = *kind;
      cells_given = true;
    } else if (key == "pad") {
      const auto n = number(value);
      if (!n || *n < 0) return fail("pad is a number of pixel columns");
      font.pad = *n;
    } else if (key == "spacing" && value == "hardblank") {
      // The value is part of the condition, so any other word after "spacing" falls through to the
      // error at the end; "undrawn" works the same way.
      font.spacing = true;
    } else if (key == "undrawn" && value == "blank") {
      font.undrawn_blank = true;
    } else {
      return fail("not a line a font source knows");
    }
  }
  if (font.file.empty() || font.header.empty()) return std::unexpected("a source names its file and header");
  // Runs after the loop because the header may stand above the comments it counts, and before
  // check_rows, which needs the height and works on the finished glyphs.
  if (const auto error = read_header(font)) return std::unexpected(*error);
  for (const auto& [c, g] : font.glyphs) {
    if (const auto error = check_rows(font, g)) return std::unexpected(fmt::format("line {}: {}", g.line, *error));
  }
  return font;
}

// The order of the steps matters: a sextant row of 4 pixels with a pad of 1 grows to 5, is rounded
// up to 6, and the spacing makes it 8. encode_glyph takes the last whole cell for the spacing
// column, so that has to be added after the rounding.
Pixels glyph_pixels(const FontSource& font, char32_t c) {
  const auto it = font.glyphs.find(c);
  if (font.cells == CellKind::Text || it == font.glyphs.end()) return {};
  const std::size_t columns = static_cast<std::size_t>(cell_columns(font.cells));
  Pixels pixels;
  for (const std::string& row : it->second.rows) {
    std::vector<bool>& out = pixels.emplace_back();
    for (char ch : row) out.push_back(ch == '#');
    out.resize(out.size() + static_cast<std::size_t>(font.pad), false);
    out.resize((out.size() + columns - 1) / columns * columns, false);
    if (font.spacing) out.resize(out.size() + columns, false);
  }
  return pixels;
}

std::vector<std::string> encode_glyph(const FontSource& font, char32_t c) {
  const auto it = font.glyphs.find(c);
  std::vector<std::string> rows(static_cast<std::size_t>(font.height));
  // A glyph that is not drawn becomes one hardblank column over the full height. build_font gets
  // here only when the source says "undrawn: blank".
  if (it == font.glyphs.end()) {
    for (std::string& row : rows) row = font.hardblank;
    return rows;
  }
  if (font.cells == CellKind::Text) {
    rows = it->second.rows;
    if (font.spacing) {
      for (std::string& row : rows) row += font.hardblank;
    }
  } else {
    const Pixels pixels = glyph_pixels(font, c);
    const std::int32_t columns = cell_columns(font.cells);
    const std::int32_t per_cell = cell_rows(font.cells);
    // Asked of the whole glyph, not cell by cell: a blank cell inside an inked glyph still goes
    // through from_mask, and only a glyph without any ink turns entirely into hardblanks.
    const bool inked = std::ranges::any_of(pixels, [](const auto& row) { return std::ranges::find(row, true) != row.end(); });
    const std::size_t width = pixels.front().size();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t x = 0; x < width; x += static_cast<std::size_t>(columns)) {
        // Bit j * 2 + k stands for pixel row j and column k. In a sextant the top right pixel
        // gives 2 and the bottom left 16, together 18. A half block's upper pixel gives 3 and its
        // lower one 12. An octant's last bit is 7, so the mask fits in eight bits.
        std::uint8_t mask = 0;
        for (std::int32_t j = 0; j < per_cell; ++j) {
          const auto& pixel_row = pixels[r * static_cast<std::size_t>(per_cell) + static_cast<std::size_t>(j)];
          for (std::int32_t k = 0; k < 2; ++k) {
            // A half block's one pixel column fills both quadrant columns.
            const std::size_t px = x + static_cast<std::size_t>(columns == 1 ? 0 : k);
            if (pixel_row[px]) mask = static_cast<std::uint8_t>(mask | (1u << (j * 2 + k)));
          }
        }
        // The spacing column too is a hardblank.
        if (!inked || (font.spacing && x + static_cast<std::size_t>(columns) == width)) {
          rows[r] += font.hardblank;
        } else {
          qartore::core::append_utf8(rows[r], qartore::glyph::from_mask(family(font.cells), mask));
        }
      }
    }
  }
  return rows;
}

std::expected<std::string, std::string> build_font(const FontSource& font) {
  std::string out = font.header + "\n";
  for (const std::string& comment : font.comments) out += comment + "\n";
  // Figlet readers tell these glyphs apart by position alone, so the order must stay and none may
  // be skipped. Glyphs the source draws beyond this list are read and checked but not written.
  for (char32_t c : kRequired) {
    if (!font.glyphs.contains(c) && !font.undrawn_blank) {
      return std::unexpected(fmt::format("{}: the glyph U+{:04X} is not drawn", font.file, static_cast<std::uint32_t>(c)));
    }
    const std::vector<std::string> rows = encode_glyph(font, c);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const bool last = r + 1 == rows.size();
      // The endmarks count towards the limit. With a max length of 8, a row of 6 characters fits
      // everywhere, while one of 7 makes 8 on the upper rows but 9 on the last, which is refused.
      const std::size_t length = code_points(rows[r]).size() + (last ? 2 : 1);
      if (length > static_cast<std::size_t>(font.max_length)) {
        return std::unexpected(fmt::format("{}: the glyph U+{:04X} is {} characters wide with its endmarks, the header allows {}",
                                           font.file, static_cast<std::uint32_t>(c), length, font.max_length));
      }
      out += rows[r];
      qartore::core::append_utf8(out, kEndmark);
      if (last) qartore::core::append_utf8(out, kEndmark);
      out += "\n";
    }
  }
  return out;
}

}  // namespace font_build
