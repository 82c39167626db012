// The writer through which render hooks, widgets and the game draw a fresh
// picture: it owns one Buffer, adds cluster-wise text writing and forwards the
// buffer's cell, fill and blit operations; into_buffer hands the buffer over.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/cell.hpp"

namespace qartore::render {

// How write_text draws each cluster. A colour that is none keeps the colour
// already in the buffer; depth and modifier are always written.
struct TextStyle {
  std::optional<Color> fg;
  std::optional<Color> bg;
  std::int32_t depth = 0;
  Modifier modifier;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

class BufferBuilder {
 public:
  // Over a new buffer of blank cells; the errors of Buffer::make.
  static std::expected<BufferBuilder, BufferError> make(std::int32_t width, std::int32_t height);
  // Over a new buffer filled with the cell.
  static std::expected<BufferBuilder, BufferError> filled(std::int32_t width, std::int32_t height, Cell cell);

  // Writes one line from column x on row y, cluster by cluster: zero-width
  // clusters are skipped, a cluster is drawn only when it fits whole, and
  // every cluster moves the column by its width (at least 1). Control
  // characters are one-column glyphs, not line breaks. Returns the column
  // after the last cluster, drawn or not, on row y.
  core::Vec2i write_text(std::int32_t x, std::int32_t y, std::string_view text, const TextStyle& style);

  BufferResult write_cell(std::int32_t x, std::int32_t y, Cell cell) {
    return buffer_.write_cell(x, y, std::move(cell));
  }
  void fill(const Cell& cell) { buffer_.fill(cell); }
  void fill_rect(const core::Rect2i& rect, const Cell& cell) { buffer_.fill_rect(rect, cell); }
  void blit(const Buffer& source, core::Vec2i dest) { buffer_.blit(source, dest); }
  void blit_modified(const Buffer& source, core::Vec2i dest, Modifier modifier) {
    buffer_.blit_modified(source, dest, modifier);
  }
  void blit_rect(const Buffer& source, const core::Rect2i& source_rect, core::Vec2i dest,
                 const std::optional<core::Rect2i>& clip, std::optional<Modifier> modifier) {
    buffer_.blit_rect(source, source_rect, dest, clip, modifier);
  }

  // Read access while drawing.
  const Buffer& buffer() const { return buffer_; }
  std::int32_t width() const { return buffer_.width(); }
  std::int32_t height() const { return buffer_.height(); }

  // The buffer, unchanged: same identity and revision.
  Buffer into_buffer() && { return std::move(buffer_); }

 private:
  explicit BufferBuilder(Buffer buffer) : buffer_(std::move(buffer)) {}
  Buffer buffer_;
};

}  // namespace qartore::render
