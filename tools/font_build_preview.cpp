/*
 * Sets a text in a font source and returns it as a render buffer. Half-block and sextant fonts go
 * through compose, which places the glyphs' pixels on one image, and then encode, which folds that
 * image into coloured cells. Octant and text fonts go through lay_out, which joins the rows that
 * encode_glyph gives. Both paths index glyph rows by the font's height, so they need a source that
 * read_source has accepted.
 */
#include "tools/font_build_preview.hpp"

#include <algorithm>
#include <optional>

#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/render/builder.hpp"

namespace font_build {

namespace {

using qartore::render::Buffer;
using qartore::render::BufferBuilder;
using qartore::render::Cell;
using qartore::render::Color;

struct Px {
  bool set = false;
  Color color;
};
using Image = std::vector<std::vector<Px>>;

// The first comment line that starts with the key wins, and the spaces after the key are dropped:
// "gap:" on the line "gap: 2" gives "2". Without such a line the result is nullopt, which leaves
// the default to compose.
std::optional<std::string> directive(const FontSource& font, std::string_view key) {
  for (const std::string& line : font.comments) {
    if (line.starts_with(key)) {
      std::string value = line.substr(key.size());
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  }
  return std::nullopt;
}

char32_t known(const FontSource& font, char32_t c) { return font.glyphs.contains(c) ? c : U'?'; }

// Glyphs placed as the sub-cell renderer places them: side by side, or
// pushed right until `gap` empty columns part them from earlier ink.
Image compose(const FontSource& font, std::string_view text, Color fg, bool shaded) {
  // Anything but "auto", or no kern line at all, sets the glyphs at their full widths, and the gap
  // then plays no part.
  const bool fixed = directive(font, "kern:") != "auto";
  const std::int32_t gap = std::stoi(directive(font, "gap:").value_or("1"));
  const bool shade = shaded && directive(font, "shade:") == "gradient";
  const std::size_t height = static_cast<std::size_t>(font.height * cell_rows(font.cells));
  Image image(height);
  std::int32_t pen = 0;
  for (char32_t c : code_points(text)) {
    const Pixels pixels = glyph_pixels(font, known(font, c));
    // Holds each pixel row's leftmost inked column, -1 where the row is blank. top and bottom
    // frame the glyph's ink for the shading.
    std::vector<std::int32_t> first(height, -1);
    std::int32_t top = -1, bottom = -1;
    for (std::size_t r = 0; r < height; ++r) {
      const auto it = std::ranges::find(pixels[r], true);
      if (it == pixels[r].end()) continue;
      first[r] = static_cast<std::int32_t>(it - pixels[r].begin());
      if (top < 0) top = static_cast<std::int32_t>(r);
      bottom = static_cast<std::int32_t>(r);
    }
    // Starting at the pen means kerning can push a glyph right but never pull it left. Each row
    // with ink on both sides sets a minimum, and the largest wins: earlier ink ending in column 4,
    // a gap of 1 and a first inked column of 0 give 4 + 1 + 1 - 0 = 6, which leaves column 5
    // empty.
    std::int32_t x = pen;
    for (std::size_t r = 0; r < height && !fixed; ++r) {
      std::int32_t right = -1;
      for (std::size_t i = 0; i < image[r].size(); ++i) {
        if (image[r][i].set) right = static_cast<std::int32_t>(i);
      }
      if (first[r] >= 0 && right >= 0) x = std::max(x, right + 1 + gap - first[r]);
    }
    // A glyph inked in a single row has bottom equal to top; 1 replaces that 0 so the division
    // below stays defined.
    const float span = static_cast<float>(bottom - top == 0 ? 1 : bottom - top);
    for (std::size_t r = 0; r < height; ++r) {
      // The factor runs from 1.22 on the first inked row down to 0.67 on the last, measured on the
      // glyph's own ink and not on the font's height.
      const float t = 1.22f - 0.55f * static_cast<float>(std::max<std::int32_t>(static_cast<std::int32_t>(r) - top, 0)) / span;
      const Color color = shade && top >= 0 ? fg.scaled(t) : fg;
      for (std::size_t i = 0; i < pixels[r].size(); ++i) {
        if (!pixels[r][i]) continue;
        const std::size_t at = static_cast<std::size_t>(x) + i;
        // Rows grow only as far as their ink, so they differ in length and encode has to check a
        // row's size before it reads a pixel.
        if (image[r].size() <= at) image[r].resize(at + 1);
        image[r][at] = {true, color};
      }
    }
    // The pen moves by the full width, pad and spacing columns included, not by the ink.
    pen = x + static_cast<std::int32_t>(pixels.front().size());
  }
  return image;
}

Buffer encode(const FontSource& font, const Image& image) {
  const std::size_t columns = static_cast<std::size_t>(cell_columns(font.cells));
  const std::size_t per_cell = static_cast<std::size_t>(cell_rows(font.cells));
  std::size_t width = 1;
  // Rounds up so the last ink column keeps its cell: 5 pixels in sextants need (5 + 1) / 2 = 3
  // cells.
  for (const auto& row : image) width = std::max(width, (row.size() + columns - 1) / columns);
  auto out = BufferBuilder::make(static_cast<std::int32_t>(width), font.height);
  const auto family = font.cells == CellKind::Sextant ? qartore::glyph::SubcellFamily::Sextant
                                                      : qartore::glyph::SubcellFamily::Quadrant;
  for (std::size_t cy = 0; cy < static_cast<std::size_t>(font.height); ++cy) {
    for (std::size_t cx = 0; cx < width; ++cx) {
      // Filled from the top row down and left to right, so the topmost inked pixel decides the
      // foreground.
      std::vector<std::pair<Color, std::uint8_t>> filled;
      for (std::size_t j = 0; j < per_cell; ++j) {
        for (std::size_t k = 0; k < columns; ++k) {
          const auto& row = image[cy * per_cell + j];
          const std::size_t x = cx * columns + k;
          // A half block's pixel takes both quadrant columns.
          const std::uint8_t bits = columns == 1 ? 3u << (j * 2) : 1u << (j * 2 + k);
          if (x < row.size() && row[x].set) filled.emplace_back(row[x].color, bits);
        }
      }
      if (filled.empty()) continue;
      // One colour: the inked pixels. Two colours in a full cell: the first
      // colour's pixels, the other behind them. Else every pixel in the first.
      const Color fg = filled.front().first;
      std::uint8_t mask = 0, all = 0;
      std::vector<Color> others;
      for (const auto& [color, bits] : filled) {
        all |= bits;
        if (color == fg) mask |= bits;
        else if (std::ranges::find(others, color) == others.end()) others.push_back(color);
      }
      // A half-block cell with colour A above colour B gets mask 3, the upper half, in A with B
      // behind it. The background needs a full cell because it would also paint pixels that carry
      // no ink.
      std::optional<Color> bg;
      if (others.size() == 1 && filled.size() == columns * per_cell) bg = others.front();
      else mask = all;
      std::string text;
      qartore::core::append_utf8(text, qartore::glyph::from_mask(family, mask));
      (void)out->write_cell(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy), Cell::narrow(text, fg, bg, 0));
    }
  }
  return std::move(*out).into_buffer();
}

// Figlet fonts: glyph rows side by side (every built-in glyph ends in its
// own spacing, so fitting moves nothing), hardblanks shown as spaces.
Buffer lay_out(const FontSource& font, std::string_view text, Color fg) {
  std::vector<std::string> rows(static_cast<std::size_t>(font.height));
  for (char32_t c : code_points(text)) {
    const std::vector<std::string> glyph = encode_glyph(font, known(font, c));
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r] += glyph[r];
  }
  std::int32_t width = 1;
  for (const std::string& row : rows) width = std::max(width, static_cast<std::int32_t>(code_points(row).size()));
  auto out = BufferBuilder::make(width, font.height);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::int32_t x = 0;
    for (char32_t c : code_points(rows[r])) {
      std::string text;
      qartore::core::append_utf8(text, c);
      // Blanks stay unwritten, but x still moves past them. Each character counts as one column,
      // which check_rows ensures for text rows.
      if (text != " " && text != font.hardblank) {
        (void)out->write_cell(x, static_cast<std::int32_t>(r), Cell::narrow(text, fg, std::nullopt, 0));
      }
      ++x;
    }
  }
  return std::move(*out).into_buffer();
}

}  // namespace

Buffer preview(const FontSource& font, std::string_view text, Color fg, bool shaded) {
  if (font.cells == CellKind::HalfBlock || font.cells == CellKind::Sextant) {
    return encode(font, compose(font, text, fg, shaded));
  }
  return lay_out(font, text, fg);
}

}  // namespace font_build
