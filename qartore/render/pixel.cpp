/*
 * Packs a grid of optional colours into character cells, two pixel rows to a cell row, using
 * half-block glyphs. make() bounds the cell count before the constructor allocates. Stamped cells
 * lie over the pixels, and both buffer conversions go through paint(), where a stamp wins over the
 * pixels beneath it.
 */
#include "qartore/render/pixel.hpp"

#include <algorithm>
#include <utility>

#include "qartore/core/fatal.hpp"

namespace qartore::render {

static_assert(sizeof(std::optional<Color>) == 4, "a pixel is four bytes");

// A negative size allocates no pixels, yet width_ and height_ keep the values passed.
PixelGrid::PixelGrid(std::int32_t width, std::int32_t height, std::int32_t columns, std::int32_t cell_rows)
    : pixels_(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0))),
      width_(width),
      height_(height),
      columns_(columns),
      cell_rows_(cell_rows) {}

std::optional<PixelGrid> PixelGrid::make(std::int32_t width, std::int32_t height) {
  // In 64 bits: height + 1 overflows 32 bits at the top of the range.
  const std::int64_t columns = std::max<std::int64_t>(width, 1);
  // Rounds up so that an odd last pixel row gets a cell: height 5 gives 3 rows, and height 0 still
  // gives 1.
  const std::int64_t rows = std::max<std::int64_t>((std::max<std::int64_t>(height, 0) + 1) / 2, 1);
  if (columns * rows > Buffer::kMaxCells) return std::nullopt;
  return PixelGrid(width, height, static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows));
}

void PixelGrid::clear() {
  std::fill(pixels_.begin(), pixels_.end(), std::nullopt);
  stamps_.clear();  // keeps the allocation for the next stamp
}

void PixelGrid::stamp_texture(std::int32_t x, std::int32_t y, Cell cell) {
  if (x < 0 || y < 0 || x >= columns_ || y >= cell_rows_) return;
  // Allocated by the first stamp after construction or clear(), so an empty vector tells paint()
  // there are no stamps to look up.
  if (stamps_.empty()) stamps_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(cell_rows_));
  stamps_[cell_offset(x, y)] = std::move(cell);
}

Buffer PixelGrid::to_buffer() const {
  auto made = Buffer::make(columns_, cell_rows_);
  if (!made) core::fatal("valid pixel grid size");
  Buffer out = std::move(*made);
  paint(out);
  return out;
}

void PixelGrid::to_buffer_into(Buffer& out) const {
  if (!out.remake(columns_, cell_rows_)) core::fatal("valid pixel grid size");
  paint(out);
}

void PixelGrid::paint(Buffer& out) const {

  const Glyph upper = Glyph::narrow("\u2580");
  const Glyph lower = Glyph::narrow("\u2584");
  const Glyph space = Glyph::narrow(" ");
  for (std::int32_t row = 0; row < cell_rows_; ++row) {
    for (std::int32_t x = 0; x < columns_; ++x) {
      // get() counts pixels outside the pixel area as unset.
      const std::optional<Color> top = get(x, 2 * row);
      const std::optional<Color> bottom = get(x, 2 * row + 1);
      if (!stamps_.empty()) {
        if (const std::optional<Cell>& stamp = stamps_[cell_offset(x, row)]) {
          Cell cell = *stamp;
          // A stamp without a background takes the upper pixel's colour, or the lower one's when
          // the upper is unset.
          if (!cell.bg) cell.bg = top ? top : bottom;
          (void)out.write_cell(x, row, std::move(cell));
          continue;
        }
      }
      if (!top && !bottom) continue;
      Cell cell;
      // Equal halves need no glyph edge, so a space on that background fills the cell.
      if (top && bottom && *top == *bottom) {
        cell.glyph = space;
        cell.bg = top;
      } else if (top) {
        cell.glyph = upper;
        cell.fg = top;
        // May be unset, which leaves the lower half without a colour.
        cell.bg = bottom;
      } else {
        cell.glyph = lower;
        cell.fg = bottom;
      }
      (void)out.write_cell(x, row, std::move(cell));
    }
  }
}

}  // namespace qartore::render
