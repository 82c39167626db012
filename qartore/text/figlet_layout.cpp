// Laying a text out in a figlet font: full width or fitting. The figlet
// smushing rules are not built; a font that asks for smushing is fitted.
#include <algorithm>
#include <limits>

#include "qartore/core/fatal.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/text/figlet_font.hpp"
#include "qartore/unicode/width.hpp"

namespace qartore::text {
namespace {

constexpr char32_t kEmojiPresentationSelector = 0xFE0F;

// The blanks (U+0020) at the start of a row, its whole length when it has
// nothing else.
std::size_t leading_blanks(std::u32string_view row) {
  const std::size_t visible = row.find_first_not_of(U' ');
  return visible == std::u32string_view::npos ? row.size() : visible;
}

std::size_t trailing_blanks(std::u32string_view row) {
  const std::size_t visible = row.find_last_not_of(U' ');
  return visible == std::u32string_view::npos ? row.size() : row.size() - 1 - visible;
}

std::string encode(std::u32string_view row) {
  std::string out;
  out.reserve(row.size());
  for (const char32_t c : row) core::append_utf8(out, c);
  return out;
}

std::uint64_t row_width(std::u32string_view row) {
  std::uint64_t width = 0;
  for (const char32_t c : row) width += static_cast<std::uint64_t>(figlet_char_width(c));
  return width;
}

}  // namespace

std::int32_t figlet_char_width(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
  return unicode::code_point_width(c);
}

std::size_t row_fit_overlap(std::u32string_view left, std::u32string_view right) {
  return std::min(trailing_blanks(left) + leading_blanks(right), right.size());
}

FigletRender FigletFont::render_with_layout(std::string_view text, bool fitting) const {
  FigletRender out;
  const FigletGlyph* fallback = glyph(U'?');
  if (!fallback) fallback = glyph(U' ');
  const auto height = static_cast<std::size_t>(height_);
  std::vector<std::u32string> line_rows(height);
  const auto finish_line = [&] {
    for (std::u32string& row : line_rows) {
      std::replace(row.begin(), row.end(), hardblank_, U' ');
      out.width = std::max(out.width, row_width(row));
      out.rows.push_back(encode(row));
      row.clear();
    }
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      ++pos;
      finish_line();
      continue;
    }
    const char32_t c = core::next_code_point_lossy(text, pos);
    if (c == kEmojiPresentationSelector) continue;
    const FigletGlyph* art = glyph(c);
    if (!art) {
      out.missing.push_back(c);
      if (!fallback) core::fatal("required FIGlet glyphs are loaded");
      art = fallback;
    }
    // The glyph moves left until a visible character of it would touch one of
    // the line in some row; up to there every overlapping pair holds a blank.
    std::size_t overlap = 0;
    if (fitting) {
      overlap = std::numeric_limits<std::size_t>::max();
      for (std::size_t k = 0; k < height; ++k) overlap = std::min(overlap, row_fit_overlap(line_rows[k], art->rows[k]));
    }
    for (std::size_t k = 0; k < height; ++k) {
      std::u32string& row = line_rows[k];
      const std::u32string& add = art->rows[k];
      // Where the glyph reaches past the start of a row (the line's first
      // glyph loses its blank columns), it has only blanks.
      const std::size_t past_start = overlap > row.size() ? overlap - row.size() : 0;
      for (std::size_t i = past_start; i < overlap; ++i) {
        char32_t& under = row[row.size() + i - overlap];
        if (under == U' ') under = add[i];
      }
      row.append(add, overlap);
    }
  }
  finish_line();
  return out;
}

}  // namespace qartore::text
