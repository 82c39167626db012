/*
 * Draws the chevron marking of an area as a layer of octant characters. The node's marking,
 * direction, colour and size are read first; the size in subpixels then fixes a centred grid of
 * square tiles, one arrow head in each. For each cell, eight sample points are tested against the
 * strokes, and the resulting mask picks the character.
 */
#include "qarto/simulation/area.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qarto/simulation/schema.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/render/builder.hpp"

namespace qarto::simulation {

using qartore::core::Direction2;
using qartore::render::Color;
using qartore::renderer::LayerRequest;

namespace {

// Every cell is 2 subpixels wide and 4 high.
constexpr std::int32_t sub_columns = 2;
constexpr std::int32_t sub_rows = 4;
// All 2 × 4 subpixels of a cell lit, one bit each.
constexpr std::uint8_t full_mask = 0xFF;

// The chevron grid of an area X × Y subpixels large, in subpixels.
struct Chevrons {
  float pitch;
  float extent_x;
  float extent_y;
  float offset_x;
  float offset_y;
  // Half a tile, used to measure from its centre. The next three are also in subpixels: how far
  // the arms spread sideways, how far the tip lies ahead of the centre, and half the stroke's
  // thickness along the facing.
  float half;
  float reach;
  float tip;
  float stroke;
  Direction2 direction;

  Chevrons(std::int32_t x, std::int32_t y, Direction2 facing) : direction(facing) {
    // A 20 × 5 cell area is 40 × 20 subpixels: tiles of 12 with a gap of 4 give step 16, 2 × 1
    // tiles, extent 28 × 12 and offsets 6 and 4.
    const std::int32_t size = std::min({x, y, 12});
    const std::int32_t step = size + 4;
    // The last tile needs no gap after it, hence the + 4: a width of 28 holds two tiles (32 / 16),
    // not one.
    const std::int32_t nx = std::max((x + 4) / step, 1);
    const std::int32_t ny = std::max((y + 4) / step, 1);
    const float s = static_cast<float>(size);
    pitch = static_cast<float>(step);
    extent_x = static_cast<float>((nx - 1) * step + size);
    extent_y = static_cast<float>((ny - 1) * step + size);
    offset_x = (static_cast<float>(x) - extent_x) * 0.5f;
    offset_y = (static_cast<float>(y) - extent_y) * 0.5f;
    half = s * 0.5f;
    reach = 0.35f * s;
    tip = 0.18f * s;
    // The lower bound keeps the strokes of tiles up to 7 subpixels from getting too thin for the
    // sample points.
    stroke = std::max(0.09f * s, 0.65f);
  }

  // Two strokes meeting at the tip, pointing the way the area faces.
  bool lit(float x, float y) const {
    const float xs = x - offset_x;
    const float ys = y - offset_y;
    // Outside the grid fmod would begin further, partial tiles, so the margins are rejected first.
    if (xs < 0.0f || xs >= extent_x || ys < 0.0f || ys >= extent_y) return false;
    const float xm = std::fmod(xs, pitch) - half;
    const float ym = std::fmod(ys, pitch) - half;
    // u runs along the facing, v is the distance from the arrow's axis. Rows grow downwards, so Up
    // negates ym.
    float u = xm;
    float v = std::fabs(ym);
    switch (direction) {
      case Direction2::Up: u = -ym, v = std::fabs(xm); break;
      case Direction2::Down: u = ym, v = std::fabs(xm); break;
      case Direction2::Left: u = -xm; break;
      case Direction2::Right: break;
    }
    // As v grows, u must shrink, so the arms trail behind the tip. For a tile of 12, the axis is
    // lit from u = 1.08 to 3.24.
    return v <= reach && std::fabs(u + v - tip) <= stroke;
  }

  std::uint8_t cell_mask(std::int32_t column, std::int32_t row) const {
    std::uint8_t mask = 0;
    for (std::int32_t k = 0; k < sub_rows; ++k) {
      for (std::int32_t c = 0; c < sub_columns; ++c) {
        const float x = static_cast<float>(sub_columns * column + c) + 0.5f;
        const float y = static_cast<float>(sub_rows * row + k) + 0.5f;
        // Samples lie at subpixel centres; bits run row by row, so the third row's right subpixel
        // (k = 2, c = 1) is bit 5.
        if (lit(x, y)) mask = static_cast<std::uint8_t>(mask | (1u << (sub_columns * k + c)));
      }
    }
    return mask;
  }
};

}  // namespace

std::optional<LayerRequest> render_area(const qartore::scene::SceneNode& node, const qartore::renderer::RenderContext&) {
  if (node.attr_str(attr_area_marking(), "none") != "chevrons") return std::nullopt;
  const Direction2 direction = node.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
  const Color colour = node.attr_color(attr_area_colour(), Color{255, 255, 255});
  const qartore::core::Size3i size = node.effective_bounds().size;
  if (size.width < 1 || size.height < 1) return std::nullopt;
  auto builder = qartore::render::BufferBuilder::make(size.width, size.height);
  if (!builder) return std::nullopt;

  const Chevrons chevrons(sub_columns * size.width, sub_rows * size.height, direction);
  for (std::int32_t row = 0; row < size.height; ++row) {
    for (std::int32_t column = 0; column < size.width; ++column) {
      const std::uint8_t mask = chevrons.cell_mask(column, row);
      if (mask == 0) continue;
      const char32_t glyph = qartore::glyph::from_mask(qartore::glyph::SubcellFamily::Octant, mask);
      const qartore::core::Utf8Char text = qartore::core::encode_utf8(glyph);
      // A full cell also gets the colour as its background; a partly lit one sets none.
      const std::optional<Color> background = mask == full_mask ? std::optional<Color>(colour) : std::nullopt;
      auto written = builder->write_cell(column, row,
                                         qartore::render::Cell::narrow(text.view(), colour, background, 0));
      // One failed write gives up the whole picture, so no partial marking is returned.
      if (!written) return std::nullopt;
    }
  }
  return LayerRequest::make(std::move(*builder).into_buffer());
}

}  // namespace qarto::simulation
