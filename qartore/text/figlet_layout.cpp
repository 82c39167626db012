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

constexpr char32_t kVariationSelector16 = 0xFE0F;

// Whether `right` laid `k` characters over the end of `left` meets a space
// in every pair.
bool fits_at(std::u32string_view left, std::u32string_view right, std::size_t k) {
  const std::u32string_view end = left.substr(left.size() - k);
  for (std::size_t i = 0; i < k; ++i) {
    if (end[i] != U' ' && right[i] != U' ') return false;
  }
  return true;
}

// The largest overlap at which every row of the glyph fits its row of the
// line. Not the smallest of the rows' own largest overlaps: where characters
// interleave, a row that fits at 3 need not fit at 2, and laying it over at
// 2 would drop a visible character.
std::size_t glyph_overlap(const std::vector<std::u32string>& rows, const std::vector<std::u32string>& glyph) {
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  for (std::size_t r = 0; r < rows.size(); ++r) limit = std::min({limit, rows[r].size(), glyph[r].size()});
  for (std::size_t k = limit; k > 0; --k) {
    bool fits = true;
    for (std::size_t r = 0; r < rows.size() && fits; ++r) fits = fits_at(rows[r], glyph[r], k);
    if (fits) return k;
  }
  return 0;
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
  for (std::size_t k = std::min(left.size(), right.size()); k > 0; --k) {
    if (fits_at(left, right, k)) return k;
  }
  return 0;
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
    if (c == kVariationSelector16) continue;
    const FigletGlyph* art = glyph(c);
    if (!art) {
      out.missing.push_back(c);
      if (!fallback) core::fatal("required FIGlet glyphs are loaded");
      art = fallback;
    }
    const std::size_t overlap = fitting ? glyph_overlap(line_rows, art->rows) : 0;
    for (std::size_t k = 0; k < height; ++k) {
      std::u32string& row = line_rows[k];
      const std::u32string& add = art->rows[k];
      // By the fit, at most one of each pair of overlapping characters is
      // visible, and it stays.
      for (std::size_t i = 0; i < overlap; ++i) {
        char32_t& under = row[row.size() - overlap + i];
        if (under == U' ') under = add[i];
      }
      row.append(add, overlap);
    }
  }
  finish_line();
  return out;
}

}  // namespace qartore::text
