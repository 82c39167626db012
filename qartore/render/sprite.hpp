// A sprite: a finished rectangular picture of cells, held as exactly one
// `Buffer`. Sprites are read from ANSI-art text (`from_ansi`, written back by
// `to_ansi`; both in ansi_sprite.hpp), cached per path, transform and colour
// mode (sprite_cache.hpp), layered into textures (texture.hpp) and stamped
// into frame buffers. Blank cells are the transparent parts.
//
//   SpriteParseError     why an ANSI-art text is not a sprite
//   Sprite               making, cell access, composition into a buffer
//   transform_cells ...  mirrored copies (left-right, top-bottom, both)
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/version.hpp"
#include "qartore/glyph/transform.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/cell.hpp"

namespace qartore::render {

// The display text is the message and nothing else.
struct SpriteParseError {
  std::string text;
  const std::string& message() const { return text; }
  friend bool operator==(const SpriteParseError&, const SpriteParseError&) = default;
};

// One cell of a sprite with its place.
struct PlacedCell {
  std::int32_t x = 0;
  std::int32_t y = 0;
  const Cell& cell;
};

// All cells in row-major order, each with its column and row.
class SpriteCells {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = PlacedCell;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(const Cell* cell, std::int32_t width, std::int32_t x, std::int32_t y)
        : cell_(cell), width_(width), x_(x), y_(y) {}
    PlacedCell operator*() const { return {x_, y_, *cell_}; }
    Iterator& operator++() {
      ++cell_;
      if (++x_ == width_) {
        x_ = 0;
        ++y_;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.cell_ == b.cell_; }

   private:
    const Cell* cell_ = nullptr;
    std::int32_t width_ = 1;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
  };

  explicit SpriteCells(const Buffer& buffer) : buffer_(&buffer) {}
  Iterator begin() const { return {buffer_->cells().data(), buffer_->width(), 0, 0}; }
  Iterator end() const {
    return {buffer_->cells().data() + buffer_->cells().size(), buffer_->width(), 0, buffer_->height()};
  }

 private:
  const Buffer* buffer_;
};

class Sprite {
 public:
  // width × height blank cells with a fresh identity; EmptySize when a side is
  // below 1, TooLarge past the buffer's limit.
  static std::expected<Sprite, BufferError> make(std::int32_t width, std::int32_t height);
  // Takes the buffer over as it is (identity and revision kept).
  explicit Sprite(Buffer buffer) : buffer_(std::move(buffer)) {}

  // The sprite that ANSI-art text describes, or the first fault found
  // (ansi_sprite.hpp lists the messages). No partial sprite is returned.
  static std::expected<Sprite, SpriteParseError> from_ansi(std::string_view text);
  // The text of the sprite: 24-bit colours, one complete SGR sequence per
  // change of style, rows joined by "\n". Reads back with the same grid.
  std::string to_ansi() const;

  // A copy is a clone with a fresh identity (the buffer's rule).
  Sprite(const Sprite&) = default;
  Sprite& operator=(const Sprite&) = default;
  Sprite(Sprite&&) noexcept = default;
  Sprite& operator=(Sprite&&) noexcept = default;

  std::int32_t width() const { return buffer_.width(); }
  std::int32_t height() const { return buffer_.height(); }
  core::Size2i size() const { return buffer_.size(); }
  const core::ContentVersion& version() const { return buffer_.version(); }
  const Buffer& buffer() const { return buffer_; }
  // For the buffer operations (fills, blits) of editors and image conversion.
  Buffer& buffer() { return buffer_; }

  // The cell at (x, y), or null outside the sprite.
  const Cell* cell(std::int32_t x, std::int32_t y) const { return buffer_.get(x, y); }
  SpriteCells cells() const { return SpriteCells(buffer_); }

  // Buffer::write_cell: OutOfBounds outside and for a wide glyph that does not
  // fit, the sprite then unchanged.
  BufferResult write_cell(std::int32_t x, std::int32_t y, Cell cell) { return buffer_.write_cell(x, y, std::move(cell)); }
  // The cell, and the other half of a wide pair, becomes blank; nothing outside.
  void clear_cell(std::int32_t x, std::int32_t y) { buffer_.clear_cell(x, y); }

  // The whole sprite into `target` with its top-left corner at `at`; every
  // cell keeps its own flags.
  void compose_into(Buffer& target, core::Vec2i at) const;
  // The same, writing only target cells inside `clip`.
  void compose_clipped(Buffer& target, core::Vec2i at, const core::Rect2i& clip) const;

  // Same size and cells (depths included); not the version.
  friend bool operator==(const Sprite& a, const Sprite& b) { return a.buffer_ == b.buffer_; }

 private:
  Buffer buffer_;
};

// A blank sprite of a size its caller has already made sure of; any other
// size stops the program with `invariant`.
Sprite blank_sprite(std::int32_t width, std::int32_t height, std::string_view invariant);

// A new sprite with a fresh identity: a copy under None; otherwise the cells
// moved to their mirrored places (a wide glyph stays one pair, its glyph in
// the left column) and, when `mirror_glyphs` is set, the text of every narrow
// glyph mirrored through the glyph tables. Wide glyphs keep their text. Cells
// without a glyph or a colour are dropped with their depth and modifier.
Sprite transform_cells(const Sprite& source, glyph::GlyphTransform transform, bool mirror_glyphs);
// A picture mirrored: glyphs mirrored too.
Sprite transform_sprite(const Sprite& source, glyph::GlyphTransform transform);
// Cells that carry data rather than a picture: glyphs kept as they are.
Sprite transform_sprite_data(const Sprite& source, glyph::GlyphTransform transform);
// transform_sprite with FlipX.
Sprite flip_sprite_x(const Sprite& source);

}  // namespace qartore::render
