// A cell buffer as RGBA pixels, repainting after the first frame only the
// cells that changed, widened by one cell so that overhanging and wide glyphs
// of neighbours are redrawn over fresh backgrounds (or only the neighbours
// they reach). The answer is the bounding rectangle of the damage; the
// rectangles repainted can be had too, for a caller to copy only those.
//   Repaint             which neighbours of a changed cell are repainted
//   rasterize_changed   compare, then paint around each change
//   damage_regions      the changed cells as rectangles in row order
//   colors              a cell's foreground and background as drawn
//   fill_rect, blit     the two pixel operations
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qartore/fb/atlas.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/modifier.hpp"
#include "qartore/render/output_color.hpp"

namespace qartore::fb::raster {

// Cells [x0, x1) × [y0, y1).
struct DamageRect {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  friend bool operator==(const DamageRect&, const DamageRect&) = default;
};

// A rectangle of pixels [x0, x1) × [y0, y1).
struct PixelRect {
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t x1 = 0;
  std::int64_t y1 = 0;
};

// Which cells a repaint after the first frame covers.
enum class Repaint : std::uint8_t {
  // Each changed cell and its eight neighbours.
  Neighbours,
  // Each changed cell and those neighbours that its glyph, in this frame or
  // the previous one, reaches into with ink: only cells whose pixels can
  // change. Costs one more atlas request for each changed cell's glyphs.
  Reached,
};

// Paints `frame` into `pixels` (R, G, B, A bytes, rows of `stride` bytes; an
// image of width × cell width by height × cell height pixels): everything
// without a previous frame (nullptr) or when the size differs, else, within
// the damage, the changed cells and, as `repaint` says, their neighbours: the
// only cells whose pixels can differ from the previous frame's image. Answers
// the bounding rectangle of the damage, none when nothing changed. With
// `repainted`, it receives (emptied first) the rectangles of cells that were
// repainted, disjoint, top row first; every other pixel is as it was, so a
// caller copying the image elsewhere copies scattered changes one small
// rectangle each rather than their bounding box. A stride or buffer too
// small for the image stops the program.
std::optional<DamageRect> rasterize_changed(const render::Buffer& frame, const render::Buffer* previous,
                                            atlas::GlyphAtlas& atlas, std::span<std::uint8_t> pixels,
                                            std::size_t stride, render::OutputColorMode mode,
                                            std::vector<DamageRect>* repainted = nullptr,
                                            Repaint repaint = Repaint::Neighbours);

// The changed cells, each change widened by one cell on every side, merged
// into rectangles of equal row spans, top row first.
std::vector<DamageRect> damage_regions(const render::Buffer& frame, const render::Buffer* previous);

// (foreground, background): white and black when absent, swapped by reverse,
// the foreground dimmed by dim, both reduced to the mode.
std::pair<render::Color, render::Color> colors(std::optional<render::Color> foreground,
                                               std::optional<render::Color> background, render::Modifier modifiers,
                                               render::OutputColorMode mode);

// Every pixel of the rectangle becomes (R, G, B, 255). The rectangle must lie
// inside the pixels.
void fill_rect(std::span<std::uint8_t> pixels, std::size_t stride, std::int64_t x, std::int64_t y, std::int64_t width,
               std::int64_t height, render::Color color);

// The glyph's canvas alpha-blended at (x, y), in `color` or (a colour image)
// its own colours reduced to the mode, clipped to `clip` and to the image.
void blit(std::span<std::uint8_t> pixels, std::size_t stride, std::int64_t image_width, std::int64_t image_height,
          std::int64_t x, std::int64_t y, const atlas::GlyphBitmap& glyph, render::Color color, PixelRect clip,
          render::OutputColorMode mode);

}  // namespace qartore::fb::raster
