#include "qartore/text/transform_buffer.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include "qartore/core/fatal.hpp"
#include "qartore/core/utf8.hpp"

namespace qartore::text {

namespace {

// The glyph of the mirrored text, measured anew. A single character (nearly
// every cell) is mirrored without building a string, and a character the
// mirror tables gave needs no measuring: they give one-column characters only.
render::Glyph transform_glyph(const render::Glyph& glyph, GlyphTransform transform) {
  const std::string_view text = *glyph.text();
  std::size_t end = 0;
  if (const auto c = core::next_code_point(text, end); c && end == text.size()) {
    const char32_t turned = glyph::transform_char(*c, transform);
    if (turned != *c) return render::Glyph::narrow(core::encode_utf8(turned).view());
    return render::Glyph::from_char(turned);
  }
  return render::Glyph::from_text(glyph::transform_str(text, transform));
}

}  // namespace

render::Buffer transform_buffer(const render::Buffer& buffer, GlyphTransform transform) {
  if (transform == GlyphTransform::None) return render::Buffer(buffer);
  auto made = render::Buffer::make(buffer.width(), buffer.height());
  if (!made) core::fatal("existing buffer size remains valid");
  render::Buffer mirrored = std::move(*made);

  const bool flip_x = transform != GlyphTransform::FlipY;
  const bool flip_y = transform != GlyphTransform::FlipX;
  const std::int32_t width = buffer.width();
  const std::int32_t height = buffer.height();
  for (std::int32_t y = 0; y < height; ++y) {
    const auto row = buffer.row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      const render::Cell& cell = row[static_cast<std::size_t>(x)];
      if (cell.glyph.is_continuation()) continue;
      render::Cell turned{cell.glyph.has_text() ? transform_glyph(cell.glyph, transform) : cell.glyph, cell.fg,
                          cell.bg, cell.depth, cell.modifier};
      const std::int32_t to_x = !flip_x ? x : cell.glyph.is_wide() ? width - 2 - x : width - 1 - x;
      const std::int32_t to_y = flip_y ? height - 1 - y : y;
      const std::int32_t depth = turned.depth;
      // Refused only for a narrow glyph that turned wide in the last column: that cell is left out.
      (void)mirrored.apply_write(to_x, to_y, render::CellWrite::from_cell(std::move(turned), depth));
    }
  }
  return mirrored;
}

}  // namespace qartore::text
