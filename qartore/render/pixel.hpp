// A half-block pixel canvas for smooth shapes (wide snake bodies, tongues,
// discs, holes): every character cell shows two stacked pixels through "▀",
// "▄" or a coloured space. Drawing code sets pixels, directly or through the
// rasterisers (raster_disc, raster_tube, raster_ribbon), may stamp whole cells
// over the canvas, and turns it into a Buffer that a render hook returns as a
// layer. A grid is sized to its drawing and made fresh for each one.
//
// Pixel (x, y) counts from the top left and lies in cell (x, y / 2). Shapes
// given in units are sampled at pixel centres, ((x + 0.5) / scale,
// (y + 0.5) / scale) with `scale` pixels per unit (`pixel_centre`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/color.hpp"

namespace qartore::render {

class PixelGrid {
 public:
  // A grid of width × height pixels, all unset, without stamped cells. Its
  // output has max(1, width) columns and max(1, ceil(height / 2)) rows; none
  // when Buffer::make would refuse that size, so `to_buffer` always succeeds.
  // Sides below 1 give an output of blank cells.
  static std::optional<PixelGrid> make(std::int32_t width, std::int32_t height);

  // The sides as given, negative ones included.
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  // The output buffer's size in cells.
  std::int32_t cell_columns() const { return columns_; }
  std::int32_t cell_rows() const { return cell_rows_; }

  bool contains(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Sets the pixel and removes the stamped cell of its cell; nothing outside.
  // Every rasteriser sets its pixels through this.
  void set(std::int32_t x, std::int32_t y, Color color) {
    if (!contains(x, y)) return;
    pixels_[pixel_offset(x, y)] = color;
    if (!stamps_.empty()) stamps_[cell_offset(x, y / 2)].reset();
  }

  // The pixel's colour; none when it is unset or outside.
  std::optional<Color> get(std::int32_t x, std::int32_t y) const {
    if (!contains(x, y)) return std::nullopt;
    return pixels_[pixel_offset(x, y)];
  }

  // Every pixel unset and every stamped cell removed; the size stays.
  void clear();

  // Makes `cell` the stamped cell of output cell (x, y), replacing an earlier
  // one; outside the output the cell is dropped. It shows until a pixel of its
  // cell is set.
  void stamp_texture(std::int32_t x, std::int32_t y, Cell cell);

  // The canvas as cells, in a buffer with a fresh identity; the grid is
  // unchanged. Per cell, without a stamp: no pixel set stays blank; only the
  // top "▀" or only the bottom "▄" in its colour; both the same a space on
  // that background; both different "▀" top on bottom. A stamped cell is
  // written as it is, except that without a background it takes the top
  // pixel's colour, else the bottom's. Cells are written in row order through
  // Buffer::write_cell, so a stamped wide glyph claims the next cell.
  Buffer to_buffer() const;
  // The same picture drawn into `out`, remade at the output size so that a
  // buffer kept between drawings lends its storage.
  void to_buffer_into(Buffer& out) const;

 private:
  PixelGrid(std::int32_t width, std::int32_t height, std::int32_t columns, std::int32_t cell_rows);
  // Writes the cells into `out`, blank and of the output size.
  void paint(Buffer& out) const;

  std::size_t pixel_offset(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  std::size_t cell_offset(std::int32_t x, std::int32_t row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x);
  }

  // max(0, width) × max(0, height) pixels, row-major.
  std::vector<std::optional<Color>> pixels_;
  // One entry per output cell, row-major; empty until the first stamp, as
  // most drawings stamp nothing.
  std::vector<std::optional<Cell>> stamps_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t columns_ = 1;
  std::int32_t cell_rows_ = 1;
};

// The centre of pixel (x, y) in units, at `scale` pixels per unit.
inline core::Vec2f pixel_centre(std::int32_t x, std::int32_t y, float scale) {
  return {(static_cast<float>(x) + 0.5f) / scale, (static_cast<float>(y) + 0.5f) / scale};
}

}  // namespace qartore::render
