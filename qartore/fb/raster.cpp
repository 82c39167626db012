#include "qartore/fb/raster.hpp"

#include <algorithm>

#include "qartore/core/fatal.hpp"
#include "qartore/perf/perf.hpp"

namespace qartore::fb::raster {
namespace {

using render::Buffer;
using render::Cell;
using render::Color;

// The first and last differing columns of row y, or none.
std::optional<std::pair<std::int32_t, std::int32_t>> row_difference(const Buffer& frame, const Buffer& previous,
                                                                    std::int32_t y) {
  const auto now = frame.row(y);
  const auto before = previous.row(y);
  const std::int32_t width = frame.width();
  std::int32_t first = 0;
  while (first < width && now[first].visual_eq(before[first])) ++first;
  if (first == width) return std::nullopt;
  std::int32_t last = width - 1;
  while (now[last].visual_eq(before[last])) --last;
  return std::pair{first, last};
}

struct Span {
  std::int32_t lo;
  std::int32_t hi;
};

std::uint8_t blend(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
  const std::uint32_t v = s * a + d * (255 - a);
  return static_cast<std::uint8_t>((v + (v >> 8) + 1) >> 8);
}

}  // namespace

std::vector<DamageRect> damage_regions(const Buffer& frame, const Buffer* previous) {
  const std::int32_t width = frame.width();
  const std::int32_t height = frame.height();
  std::vector<DamageRect> rects;
  if (width < 1 || height < 1) return rects;
  if (previous == nullptr || previous->width() != width || previous->height() != height) {
    rects.push_back({0, 0, width, height});
    return rects;
  }
  // Row y's span is the union of the widened differences of rows y − 1, y and
  // y + 1; three rows are kept at a time, so an unchanged frame allocates nothing.
  const Span empty{width, 0};
  const auto widened = [&](std::int32_t y) {
    if (y < 0 || y >= height) return empty;
    const auto d = row_difference(frame, *previous, y);
    if (!d) return empty;
    return Span{std::max(d->first - 1, 0), std::min(d->second + 2, width)};
  };
  Span above = empty;
  Span here = widened(0);
  for (std::int32_t y = 0; y < height; ++y) {
    const Span below = widened(y + 1);
    const Span span{std::min({above.lo, here.lo, below.lo}), std::max({above.hi, here.hi, below.hi})};
    if (span.lo < span.hi) {
      if (!rects.empty() && rects.back().x0 == span.lo && rects.back().x1 == span.hi && rects.back().y1 == y) {
        rects.back().y1 = y + 1;
      } else {
        rects.push_back({span.lo, y, span.hi, y + 1});
      }
    }
    above = here;
    here = below;
  }
  return rects;
}

std::pair<Color, Color> colors(std::optional<Color> foreground, std::optional<Color> background,
                               render::Modifier modifiers, render::OutputColorMode mode) {
  Color fg = foreground.value_or(Color{255, 255, 255});
  Color bg = background.value_or(Color{0, 0, 0});
  if (modifiers.contains(render::Modifier::REVERSE)) std::swap(fg, bg);
  if (modifiers.contains(render::Modifier::DIM)) {
    const auto dim = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::min(2 * c, 255) / 3); };
    fg = {dim(fg.r), dim(fg.g), dim(fg.b)};
  }
  return {*render::map_output_color(fg, mode, true), *render::map_output_color(bg, mode, false)};
}

void fill_rect(std::span<std::uint8_t> pixels, std::size_t stride, std::int64_t x, std::int64_t y, std::int64_t width,
               std::int64_t height, Color color) {
  if (width <= 0 || height <= 0) return;
  const std::uint8_t px[4] = {color.r, color.g, color.b, 255};
  for (std::int64_t row = y; row < y + height; ++row) {
    std::uint8_t* out = pixels.data() + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x) * 4;
    for (std::int64_t i = 0; i < width; ++i, out += 4) std::copy_n(px, 4, out);
  }
}

void blit(std::span<std::uint8_t> pixels, std::size_t stride, std::int64_t image_width, std::int64_t image_height,
          std::int64_t x, std::int64_t y, const atlas::GlyphBitmap& glyph, Color color, PixelRect clip,
          render::OutputColorMode mode) {
  if (glyph.width < 0 || glyph.height < 0) core::fatal("glyph size is negative");
  const std::int64_t gw = glyph.width;
  const std::int64_t gh = glyph.height;
  const std::int64_t c0 = std::clamp(std::min(image_width, clip.x0) - x, std::int64_t{0}, gw);
  const std::int64_t c1 = std::clamp(std::min(image_width, clip.x1) - x, std::int64_t{0}, gw);
  const std::int64_t r0 = std::clamp(std::min(image_height, clip.y0) - y, std::int64_t{0}, gh);
  const std::int64_t r1 = std::clamp(std::min(image_height, clip.y1) - y, std::int64_t{0}, gh);
  if (c0 >= c1 || r0 >= r1) return;
  for (std::int64_t r = r0; r < r1; ++r) {
    const std::uint8_t* src = glyph.pixels.data() + static_cast<std::size_t>((r * gw + c0) * 4);
    std::uint8_t* dst =
        pixels.data() + static_cast<std::size_t>(y + r) * stride + static_cast<std::size_t>(x + c0) * 4;
    for (std::int64_t c = c0; c < c1; ++c, src += 4, dst += 4) {
      const std::uint32_t a = src[3];
      if (a == 0) continue;
      Color s = color;
      if (glyph.color) {
        s = {src[0], src[1], src[2]};
        if (mode != render::OutputColorMode::Truecolor) s = *render::map_output_color(s, mode, true);
      }
      dst[0] = blend(s.r, dst[0], a);
      dst[1] = blend(s.g, dst[1], a);
      dst[2] = blend(s.b, dst[2], a);
      dst[3] = 255;
    }
  }
}

std::optional<DamageRect> rasterize_changed(const Buffer& frame, const Buffer* previous, atlas::GlyphAtlas& atlas,
                                            std::span<std::uint8_t> pixels, std::size_t stride,
                                            render::OutputColorMode mode) {
  const std::int64_t columns = std::max(frame.width(), 0);
  const std::int64_t rows = std::max(frame.height(), 0);
  const auto cw = static_cast<std::int64_t>(atlas.cell_width());
  const auto ch = static_cast<std::int64_t>(atlas.cell_height());
  const std::int64_t image_width = columns * cw;
  const std::int64_t image_height = rows * ch;
  if (stride < static_cast<std::uint64_t>(image_width * 4)) core::fatal("frame stride is too small");
  if (pixels.size() < stride * static_cast<std::uint64_t>(image_height)) core::fatal("frame buffer is too small");

  const std::vector<DamageRect> regions = damage_regions(frame, previous);
  std::uint64_t painted = 0;
  DamageRect bounds{frame.width(), frame.height(), 0, 0};
  for (const DamageRect& region : regions) {
    for (std::int32_t y = region.y0; y < region.y1; ++y) {
      const auto row = frame.row(y);
      for (std::int32_t x = region.x0; x < region.x1; ++x) {
        const Cell& cell = row[x];
        fill_rect(pixels, stride, x * cw, y * ch, cw, ch, colors(cell.fg, cell.bg, cell.modifier, mode).second);
      }
    }
    const PixelRect clip{region.x0 * cw, region.y0 * ch, region.x1 * cw, region.y1 * ch};
    const std::int32_t gy1 = std::min(region.y1 + 1, frame.height());
    const std::int32_t gx1 = std::min(region.x1 + 1, frame.width());
    for (std::int32_t y = std::max(region.y0 - 1, 0); y < gy1; ++y) {
      const auto row = frame.row(y);
      for (std::int32_t x = std::max(region.x0 - 1, 0); x < gx1; ++x) {
        const Cell& cell = row[x];
        if (!cell.glyph.has_text()) continue;
        const Color fg = colors(cell.fg, cell.bg, cell.modifier, mode).first;
        const atlas::GlyphBitmap glyph =
            atlas.glyph(*cell.glyph.text(), cell.glyph.is_wide(), cell.modifier.contains(render::Modifier::BOLD));
        blit(pixels, stride, image_width, image_height, x * cw + glyph.offset_x, y * ch + glyph.offset_y, glyph, fg,
             clip, mode);
      }
    }
    painted += static_cast<std::uint64_t>(region.x1 - region.x0) * static_cast<std::uint64_t>(region.y1 - region.y0);
    bounds = {std::min(bounds.x0, region.x0), std::min(bounds.y0, region.y0), std::max(bounds.x1, region.x1),
              std::max(bounds.y1, region.y1)};
  }
  if (painted != 0) perf::count("raster.painted_cells", painted);
  if (regions.empty()) return std::nullopt;
  return bounds;
}

}  // namespace qartore::fb::raster
