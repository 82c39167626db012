// The rectangular grid of cells that everything draws into. Row-major, at
// least one column and one row; its version's identity comes from the one
// process-wide counter and its revision grows by one for every cell accessed
// for writing. The write rules keep every Wide cell followed by its
// Continuation: a wide glyph is written whole or not at all.
//
//   BufferError                the errors of buffer operations
//   Buffer::make, remake       creation (bounded size), in place; make_filled
//   get / index                reading
//   apply_write / write_cell   single-cell writes (may fail)
//   clear_cell                 whole-cell reset of a cell and its wide partner
//   fill / fill_rect / blit*   many-cell drawing (skips what cannot be written)
//   stamp_row_depths           per-row depths
//   clear_rect                 a rectangle back to blank cells
//   write_row / copy_row       a row written whole, left to right
//   span_marks                 what tells row spans apart between pictures
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/version.hpp"
#include "qartore/render/cell.hpp"

namespace qartore::render {

class BufferError {
 public:
  enum class Kind : std::uint8_t { EmptySize, OutOfBounds, TooLarge };

  static BufferError empty_size() { return BufferError(Kind::EmptySize); }
  static BufferError out_of_bounds() { return BufferError(Kind::OutOfBounds); }
  // A size whose cell count passes Buffer::kMaxCells: sizes come from data.
  static BufferError too_large(std::int32_t width, std::int32_t height) {
    return BufferError(Kind::TooLarge, width, height);
  }

  Kind kind() const { return kind_; }
  // The refused size of TooLarge; zero for the other kinds.
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  // "buffer size must be positive", "cell lies outside the buffer", or for a
  // refused size "buffer size is too large: {w}x{h} (at most 16777216 cells)".
  std::string message() const;
  // The variant name; TooLarge { width, height }.
  std::string debug() const;

  friend bool operator==(const BufferError&, const BufferError&) = default;

 private:
  explicit BufferError(Kind kind, std::int32_t width = 0, std::int32_t height = 0)
      : width_(width), height_(height), kind_(kind) {}
  std::int32_t width_;
  std::int32_t height_;
  Kind kind_;
};

core::DebugRepr debug_repr(const BufferError& e);

using BufferResult = std::expected<void, BufferError>;

class Buffer {
 public:
  // The most cells one buffer may hold (4096 × 4096): a larger size is refused
  // with TooLarge instead of attempting the allocation.
  static constexpr std::int64_t kMaxCells = std::int64_t{4096} * 4096;

  // A buffer of blank cells with a fresh identity and revision 0; EmptySize
  // when a side is 0 or negative (no identity is drawn then).
  static std::expected<Buffer, BufferError> make(std::int32_t width, std::int32_t height);
  // What make and then fill(cell) give, cells and revision, made in one pass.
  static std::expected<Buffer, BufferError> make_filled(std::int32_t width, std::int32_t height, const Cell& cell);

  // This buffer made what `make(width, height)` would give (blank cells, a
  // fresh identity, revision 0), reusing its cell storage where it is large
  // enough; on an error it is left as it was.
  BufferResult remake(std::int32_t width, std::int32_t height);

  // A copy is a clone: same cells, fresh identity, revision 0.
  Buffer(const Buffer& other);
  Buffer& operator=(const Buffer& other);
  // A move hands the same buffer over (identity and revision kept); the
  // moved-from buffer is left without cells.
  Buffer(Buffer&& other) noexcept;
  Buffer& operator=(Buffer&& other) noexcept;
  ~Buffer() = default;

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  core::Size2i size() const { return {width_, height_}; }
  const core::ContentVersion& version() const { return version_; }
  std::span<const Cell> cells() const { return cells_; }
  // One row, left to right.
  std::span<const Cell> row(std::int32_t y) const;

  bool contains(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // The cell at a position; outside the buffer the program stops.
  const Cell& index(core::Vec2i p) const;
  // The cell at (x, y), or null outside. Reading never changes the revision.
  const Cell* get(std::int32_t x, std::int32_t y) const {
    return contains(x, y) ? &cells_[offset(x, y)] : nullptr;
  }

  // apply_write of CellWrite::from_cell(cell, cell.depth).
  BufferResult write_cell(std::int32_t x, std::int32_t y, Cell cell);
  // OutOfBounds outside the buffer and for a wide glyph that would not fit;
  // the buffer and its revision are then unchanged.
  BufferResult apply_write(std::int32_t x, std::int32_t y, CellWrite write);
  // Resets the cell, and its partner when it is half of a wide pair, to the
  // blank cell; nothing outside the buffer.
  void clear_cell(std::int32_t x, std::int32_t y);

  void fill(const Cell& cell);
  // Writes the cell into every position of the rectangle inside the buffer.
  void fill_rect(const core::Rect2i& rect, const Cell& cell);

  // Copies with transparency: blank source cells change nothing, Empty cells
  // with a colour tint, cells with text overwrite.
  void blit(const Buffer& source, core::Vec2i dest);
  // As blit, the modifier of every write that has one replaced.
  void blit_modified(const Buffer& source, core::Vec2i dest, Modifier modifier);
  // The source rectangle to `dest`, optionally clipped to `clip` (in this
  // buffer's positions) and with a modifier override.
  void blit_rect(const Buffer& source, const core::Rect2i& source_rect, core::Vec2i dest,
                 const std::optional<core::Rect2i>& clip, std::optional<Modifier> modifier);

  // Every cell of row y gets depth base + step × y (wrapping in 32 bits).
  void stamp_row_depths(std::int32_t step, std::int32_t base);
  // Resets every cell of the rectangle (clipped to the buffer) to the blank
  // cell. The caller keeps wide pairs whole: no pair may cross its edges.
  void clear_rect(const core::Rect2i& rect);

  // --- whole rows ---
  // What a wide glyph in the last column does when a row is written.
  enum class EdgeWide : std::uint8_t {
    Refuse,  // nothing is written there, as write_cell refuses it
    Cut,     // its colours are written without the glyph
  };
  // Row y becomes what write_cell of cells[0], cells[1], ... at columns 0,
  // 1, ... would leave in a blank row (a null entry writes nothing), and the
  // revision grows as those writes would make it grow; it is the bulk form
  // of a picture drawn whole, left to right. Exactly width() entries, none
  // of them in this buffer; the program stops on any other count or a row
  // outside.
  void write_row(std::int32_t y, std::span<const Cell* const> cells, EdgeWide edge);
  // Row `to` becomes a copy of row `from`; every cell of it is accessed.
  void copy_row(std::int32_t from, std::int32_t to);
  // Columns first ... end − 1 of row y become copies of the same cells of
  // `source`, a buffer of the same width; each is accessed. The caller keeps
  // wide pairs whole: no pair may cross their edges. The program stops on a
  // row or columns outside either buffer.
  void copy_cells(const Buffer& source, std::int32_t y, std::int32_t first, std::int32_t end);

  // --- span marks ---
  // Every row is cut into spans of kMarkSpan columns (the last one shorter).
  // One value per row and span, row by row, set by whoever painted the
  // picture, such that any two pictures of the same width whose span s of
  // row y carries the same mark hold the same cells in that span's columns.
  // A picture drawn from a changed one can then be repainted where the
  // marks changed alone. Marks hold for the revision at which they were
  // set: any later write drops them. Empty when there are none.
  static constexpr std::int32_t kMarkSpan = 16;
  // Spans per row.
  std::int32_t mark_spans() const { return (width_ + kMarkSpan - 1) / kMarkSpan; }
  std::span<const std::uint64_t> span_marks() const {
    return marks_revision_ == version_.revision ? std::span<const std::uint64_t>(span_marks_)
                                                : std::span<const std::uint64_t>();
  }
  // Exactly height × mark_spans() marks; the program stops on any other count.
  void set_span_marks(std::span<const std::uint64_t> marks);
  // The first of `count` consecutive marks that no one was handed before.
  static std::uint64_t fresh_marks(std::uint64_t count);

  // Width, height and every cell (depth included); not the version.
  friend bool operator==(const Buffer& a, const Buffer& b);

 private:
  Buffer(std::int32_t width, std::int32_t height);
  Buffer(std::int32_t width, std::int32_t height, const Cell& cell);

  // What a write of `source` sets besides the glyph: each colour it has, and
  // its depth and modifier when it paints something (`content`). Fills,
  // blits and whole rows set these in place where no wide pair is met.
  static void write_channels(Cell& target, const Cell& source, bool content) {
    if (source.fg) target.fg = source.fg;
    if (source.bg) target.bg = source.bg;
    if (content) {
      target.depth = source.depth;
      target.modifier = source.modifier;
    }
  }

  std::size_t offset(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  Cell* cell_mut_raw(std::int32_t x, std::int32_t y);
  bool clear_glyph_at(std::int32_t x, std::int32_t y);
  // The write steps; false where the public operations report OutOfBounds.
  template <typename W>
  bool apply_channels(std::int32_t x, std::int32_t y, W&& write);
  template <typename W>
  bool apply(std::int32_t x, std::int32_t y, W&& write);
  // Row y's cells for writing, without counting an access: the composition
  // paints rows straight through it and adds its accesses to the revision.
  friend class Composition;
  Cell* row_mut_raw(std::int32_t y) { return cells_.data() + offset(0, y); }

  std::vector<Cell> cells_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  core::ContentVersion version_;
  // Empty, or one per row and span; valid only while the revision is marks_revision_.
  std::vector<std::uint64_t> span_marks_;
  std::uint64_t marks_revision_ = UINT64_MAX;
};

}  // namespace qartore::render
