/*
 * Paints panels, their text lines and the selection frame into cell buffers. A panel is built in
 * layers on a builder the caller owns: fill, then border, then title, each later layer replacing
 * cells of the earlier one. Text lines go in after the panel, since the fill covers the whole
 * buffer and would wipe them.
 */
#include "qarto/editor/draw.hpp"

#include <algorithm>
#include <string>

#include "qartore/core/utf8.hpp"
#include "qartore/gui/common.hpp"

namespace qarto::editor {

using qartore::render::Cell;
using qartore::render::Modifier;
using qartore::render::TextStyle;

void draw_panel(qartore::render::BufferBuilder& builder, std::optional<std::string_view> title) {
  draw_panel_focused(builder, title, false);
}

void draw_panel_focused(qartore::render::BufferBuilder& builder, std::optional<std::string_view> title, bool focused) {
  builder.fill(Cell::narrow(" ", panel_white, panel_black, 0));
  if (builder.width() >= 2 && builder.height() >= 2) qartore::gui::draw_border(builder, panel_white, panel_black);
  if (title && builder.width() >= 5) {
    const TextStyle style{focused ? focus_cyan : panel_white, panel_black, 0, Modifier::BOLD};
    // The title overwrites part of the top border, so it has to come after it; column 2 leaves the
    // corner and one border cell showing.
    builder.write_text(2, 0, " " + std::string(*title) + " ", style);
  }
}

std::optional<qartore::render::Buffer> selection_overlay_buffer(std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1) return std::nullopt;
  auto buffer = qartore::render::Buffer::make(width, height);
  if (!buffer) return std::nullopt;
  const Cell edge = Cell::narrow(" ", panel_white, panel_white, 0);
  for (std::int32_t x = 0; x < width; ++x) {
    (void)buffer->write_cell(x, 0, edge);
    (void)buffer->write_cell(x, height - 1, edge);
  }
  for (std::int32_t y = 0; y < height; ++y) {
    (void)buffer->write_cell(0, y, edge);
    (void)buffer->write_cell(width - 1, y, edge);
  }
  return std::move(*buffer);
}

void write_panel_lines(qartore::render::BufferBuilder& builder, std::span<const std::string> lines) {
  // Clamped before the cast: a builder of height 1 gives -1, which as an unsigned count would let
  // every line through.
  const std::size_t rows = static_cast<std::size_t>(std::max(builder.height() - 2, 0));
  const std::size_t columns = static_cast<std::size_t>(std::max(builder.width() - 2, 0));
  const qartore::render::TextStyle style{panel_white, panel_black, 0, {}};
  for (std::size_t i = 0; i < std::min(rows, lines.size()); ++i) {
    // Cut at a character boundary, counting characters rather than columns.
    const std::string& line = lines[i];
    std::size_t end = 0;
    // `end` is a byte offset that moves past one whole character each turn. With 2 columns, "añb"
    // stops at byte 3, after the two-byte ñ.
    for (std::size_t count = 0; count < columns && end < line.size(); ++count) {
      qartore::core::next_code_point_lossy(line, end);
    }
    builder.write_text(1, static_cast<std::int32_t>(i) + 1, std::string_view(line).substr(0, end), style);
  }
}

}  // namespace qarto::editor
