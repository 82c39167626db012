#include "qartore/render/builder.hpp"

#include "qartore/core/numbers.hpp"
#include "qartore/unicode/graphemes.hpp"

namespace qartore::render {

std::expected<BufferBuilder, BufferError> BufferBuilder::make(std::int32_t width, std::int32_t height) {
  auto buffer = Buffer::make(width, height);
  if (!buffer) return std::unexpected(buffer.error());
  return BufferBuilder(std::move(*buffer));
}

std::expected<BufferBuilder, BufferError> BufferBuilder::filled(std::int32_t width, std::int32_t height,
                                                                Cell cell) {
  auto buffer = Buffer::make_filled(width, height, cell);
  if (!buffer) return std::unexpected(buffer.error());
  return BufferBuilder(std::move(*buffer));
}

core::Vec2i BufferBuilder::write_text(std::int32_t x, std::int32_t y, std::string_view text,
                                      const TextStyle& style) {
  const bool row_visible = y >= 0 && y < buffer_.height();
  const std::int64_t width = buffer_.width();
  std::int64_t column = x;
  unicode::Graphemes clusters(text);
  while (auto cluster = clusters.next()) {
    if (cluster->width == 0) continue;
    const std::int64_t end = column + std::max(cluster->width, std::int32_t{1});
    if (row_visible && column >= 0 && end <= width) {
      CellWrite write;
      write.glyph = cluster->width <= 1 ? Glyph::narrow(cluster->text) : Glyph::wide(cluster->text);
      write.fg = ColorWrite::set_or_keep(style.fg);
      write.bg = ColorWrite::set_or_keep(style.bg);
      write.depth = style.depth;
      write.modifier = style.modifier;
      // The bounds were tested, so the write cannot fail.
      (void)buffer_.apply_write(static_cast<std::int32_t>(column), y, std::move(write));
    }
    column = end;
  }
  return {core::clamp_cast<std::int32_t>(column), y};
}

}  // namespace qartore::render
