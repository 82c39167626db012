/*
 * Draws a bubble's pointer as a small triangle of octant glyphs. Geometry is worked out in
 * subcells, 2 across and 4 down per cell, with the bubble's top-left corner as zero. speech_tail
 * sets a base on the attached side and a tip towards the target, tests subcell centres against the
 * triangle, and returns the cells with their offset from the bubble.
 */
#include "qartore/gui/bubble_pointer.hpp"

#include <algorithm>
#include <cmath>

#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"

namespace qartore::gui {

namespace {

struct Point {
  float x = 0.0f;
  float y = 0.0f;
};

// Which side of the directed edge a→b the point lies on (0 on it).
float edge(Point s, Point a, Point b) { return (s.y - a.y) * (b.x - a.x) - (s.x - a.x) * (b.y - a.y); }

// Accepts either winding, because the order of a, b and c turns with the side and the target.
// Points on an edge count as inside.
bool inside(Point s, Point a, Point b, Point c) {
  const float e1 = edge(s, a, b);
  const float e2 = edge(s, b, c);
  const float e3 = edge(s, c, a);
  return (e1 >= 0.0f && e2 >= 0.0f && e3 >= 0.0f) || (e1 <= 0.0f && e2 <= 0.0f && e3 <= 0.0f);
}

}  // namespace

char32_t octant_glyph(std::uint8_t mask) { return glyph::from_mask(glyph::SubcellFamily::Octant, mask); }

std::optional<SpeechTail> speech_tail(std::int32_t w, std::int32_t h, std::int32_t tx, std::int32_t ty,
                                      const TailAttachment& attachment, render::Color colour) {
  const auto f = [](std::int64_t v) { return static_cast<float>(v); };
  // The base keeps clear of the frame's corners where the bubble allows.
  const auto base_column = [&] {
    // The middle column keeps the lower bound from exceeding the upper, as std::clamp requires:
    // width 20 allows 2 to 17, width 4 only 1.
    const std::int32_t o = (w - 1) / 2;
    return std::clamp(attachment.point.x, std::min(o, 2), std::max(o, w - 3));
  };
  const auto base_row = [&] {
    const std::int32_t o = (h - 1) / 2;
    return std::clamp(attachment.point.y, std::min(o, 1), std::max(o, h - 2));
  };
  Point p;
  Point m;
  switch (attachment.side) {
    case TailSide::Top: p = {f(2 * std::int64_t{base_column()} + 1), 1.0f}, m = {2.0f, 0.0f}; break;
    // p is the middle of the base and m half of it. Height 6 and column 5 give p = (11, 23), one
    // subcell inside the bottom edge, and a base from x 9 to 13.
    case TailSide::Bottom: p = {f(2 * std::int64_t{base_column()} + 1), f(4 * std::int64_t{h} - 1)}, m = {2.0f, 0.0f}; break;
    case TailSide::Left: p = {1.0f, f(4 * std::int64_t{base_row()} + 2)}, m = {0.0f, 2.0f}; break;
    case TailSide::Right: p = {f(2 * std::int64_t{w} - 1), f(4 * std::int64_t{base_row()} + 2)}, m = {0.0f, 2.0f}; break;
  }
  const Point t{f(2 * std::int64_t{tx} + 1), f(4 * std::int64_t{ty} + 2)};
  const Point d{t.x - p.x, t.y - p.y};
  const float length = std::hypot(d.x, d.y);
  // Also prevents a division by zero below.
  if (!(length >= 1.0f)) return std::nullopt;
  // The tip stops one subcell short of a near target and at most 7 from the base: length 5 gives
  // 4, length 20 gives 7.
  const float reach = std::min(length - 1.0f, 7.0f);
  const Point a{p.x - m.x, p.y - m.y};
  const Point b{p.x + m.x, p.y + m.y};
  const Point c{p.x + reach * (d.x / length), p.y + reach * (d.y / length)};

  using core::saturating_cast;
  const std::int32_t x0 = saturating_cast<std::int32_t>(std::floor(std::min({a.x, b.x, c.x}) / 2.0f));
  const std::int32_t y0 = saturating_cast<std::int32_t>(std::floor(std::min({a.y, b.y, c.y}) / 4.0f));
  const std::int32_t x1 = saturating_cast<std::int32_t>(std::ceil(std::max({a.x, b.x, c.x}) / 2.0f));
  const std::int32_t y1 = saturating_cast<std::int32_t>(std::ceil(std::max({a.y, b.y, c.y}) / 4.0f));
  auto buffer = render::Buffer::make(std::max(core::saturating_sub(x1, x0), 1), std::max(core::saturating_sub(y1, y0), 1));
  if (!buffer) return std::nullopt;

  for (std::int32_t n = 0; n < buffer->height(); ++n) {
    for (std::int32_t col = 0; col < buffer->width(); ++col) {
      const std::int64_t cx = std::int64_t{x0} + col;
      const std::int64_t cy = std::int64_t{y0} + n;
      std::uint8_t mask = 0;
      for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 2; ++i) {
          const Point s{f(2 * cx + i) + 0.5f, f(4 * cy + j) + 0.5f};
          // Bits run row by row: column 1 of row 2 is bit 5.
          if (inside(s, a, b, c)) mask = static_cast<std::uint8_t>(mask | (1u << (2 * j + i)));
        }
      }
      if (mask == 0) continue;
      // Over the bubble the background takes the colour too, so a partly covered cell is solid and
      // joins the frame without gaps.
      const bool over_bubble = cx >= 0 && cx < w && cy >= 0 && cy < h;
      const core::Utf8Char glyph = core::encode_utf8(octant_glyph(mask));
      (void)buffer->write_cell(col, n,
                               render::Cell::narrow(glyph.view(), colour, over_bubble ? render::OptionalColor(colour)
                                                                                      : std::nullopt,
                                                    0));
    }
  }
  // The offset can be negative, as for a tail leaving the top or left side.
  return SpeechTail{std::make_shared<const render::Buffer>(std::move(*buffer)), {x0, y0}};
}

}  // namespace qartore::gui
