/*
 * Turns laid-out figlet rows into a new cell buffer, one cell row per layout row.
 * render_figlet_buffer has the font lay the text out and passes the result to
 * figlet_render_to_buffer, which settles the buffer's size before it draws. Each UTF-8 row is then
 * decoded again and stepped through by figlet_char_width.
 */
#include "qartore/text/figlet_render.hpp"

#include <algorithm>

#include "qartore/core/utf8.hpp"
#include "qartore/text/buffer_size.hpp"

namespace qartore::text {

std::optional<render::Buffer> figlet_render_to_buffer(const FigletRender& layout, render::Color foreground,
                                                      std::optional<render::Color> background) {
  // Capped one past the cell limit, so the cast to a signed type cannot go negative while an
  // oversized layout still exceeds the limit.
  const auto width = static_cast<std::int64_t>(std::min<std::uint64_t>(layout.width, render::Buffer::kMaxCells + 1));
  const auto size = buffer_size(std::max<std::int64_t>(width, 1),
                                std::max<std::int64_t>(static_cast<std::int64_t>(layout.rows.size()), 1));
  if (!size) return std::nullopt;
  auto buffer = render::Buffer::make(size->width, size->height);
  if (!buffer) return std::nullopt;
  for (std::size_t y = 0; y < layout.rows.size(); ++y) {
    const std::string_view row = layout.rows[y];
    const auto cell_row = static_cast<std::int32_t>(y);
    std::int32_t x = 0;
    std::size_t pos = 0;
    while (pos < row.size()) {
      const char32_t c = core::next_code_point_lossy(row, pos);
      const std::int32_t w = figlet_char_width(c);
      if (w == 0) continue;
      if (c == U' ') {
        if (background) (void)buffer->write_cell(x, cell_row, render::Cell::narrow(" ", std::nullopt, background, 0));
      } else {
        // A wide character that does not fit is refused and skipped.
        (void)buffer->write_cell(x, cell_row,
                                 render::Cell{render::Glyph::from_char(c), foreground, background, 0, {}});
      }
      // The column advances even when nothing was written, for an unpainted space or a refused
      // character, so later characters keep their places.
      x += w;
    }
  }
  return std::move(*buffer);
}

std::optional<render::Buffer> render_figlet_buffer(const FigletFont& font, std::string_view text,
                                                   render::Color foreground, std::optional<render::Color> background) {
  return figlet_render_to_buffer(font.render(text), foreground, background);
}

}  // namespace qartore::text
