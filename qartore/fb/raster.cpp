#include "qartore/fb/raster.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The rows' widened differences merged into rectangles of equal spans, from
// `difference(y)`: row y's first and last differing columns, or none. Row y's
// span is the union of the widened differences of rows y − 1, y and y + 1;
// three rows are kept at a time, so an unchanged frame allocates nothing.
template <class Difference>
std::vector<DamageRect> merge_rows(std::int32_t width, std::int32_t height, Difference difference) {
  std::vector<DamageRect> rects;
  const Span empty{width, 0};
  const auto widened = [&](std::int32_t y) {
    if (y < 0 || y >= height) return empty;
    const auto d = difference(y);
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

bool whole_frame(const Buffer& frame, const Buffer* previous) {
  return previous == nullptr || previous->width() != frame.width() || previous->height() != frame.height();
}

// Every differing cell as y × width + x, in row order; nothing is allocated
// while the frames agree.
std::vector<std::int32_t> changed_cells(const Buffer& frame, const Buffer& previous) {
  std::vector<std::int32_t> changed;
  const std::int32_t width = frame.width();
  const std::size_t row_bytes = static_cast<std::size_t>(width) * sizeof(Cell);
  for (std::int32_t y = 0; y < frame.height(); ++y) {
    const auto now = frame.row(y);
    const auto before = previous.row(y);
    // Cells are plain bytes: equal bytes are equal cells, so most rows and
    // cells are passed by a byte comparison, and only cells whose bytes
    // differ (the depth, a colour's unused bytes) are compared as shown.
    if (std::memcmp(now.data(), before.data(), row_bytes) == 0) continue;
    for (std::int32_t x = 0; x < width; ++x) {
      if (std::memcmp(&now[x], &before[x], sizeof(Cell)) == 0) continue;
      if (!now[x].visual_eq(before[x])) changed.push_back(y * width + x);
    }
  }
  return changed;
}

// How far a changed cell's pixels reach into its neighbours, one flag a side.
struct Reach {
  bool left = true;
  bool right = true;
  bool up = true;
  bool down = true;
  Reach& operator|=(const Reach& other) {
    left = left || other.left, right = right || other.right, up = up || other.up, down = down || other.down;
    return *this;
  }
};

// Where a glyph's ink lies, [x0, x1) × [y0, y1) relative to its cell's
// top-left pixel: its canvas's ink box, cut to the canvas and moved by the
// canvas's offset. For a glyph whose size is not negative.
struct CellInk {
  std::int64_t x0, y0, x1, y1;
};

CellInk cell_ink(const atlas::GlyphBitmap& glyph) {
  return {std::int64_t{glyph.offset_x} + std::max(glyph.ink.x0, 0),
          std::int64_t{glyph.offset_y} + std::max(glyph.ink.y0, 0),
          std::int64_t{glyph.offset_x} + std::min(glyph.width, glyph.ink.x1),
          std::int64_t{glyph.offset_y} + std::min(glyph.height, glyph.ink.y1)};
}

// Which neighbours of its cell a glyph's ink reaches into: none for a cell
// without a glyph, every side for a glyph whose size is broken (painting it
// stops the program anyway).
Reach glyph_reach(const Cell& cell, atlas::GlyphAtlas& atlas) {
  if (!cell.glyph.has_text()) return {false, false, false, false};
  const atlas::GlyphBitmap glyph =
      atlas.glyph(*cell.glyph.text(), cell.glyph.is_wide(), cell.modifier.contains(render::Modifier::BOLD));
  if (glyph.width < 0 || glyph.height < 0) return {};
  const CellInk ink = cell_ink(glyph);
  if (ink.x0 >= ink.x1 || ink.y0 >= ink.y1) return {false, false, false, false};
  return {ink.x0 < 0, ink.x1 > static_cast<std::int64_t>(atlas.cell_width()), ink.y0 < 0,
          ink.y1 > static_cast<std::int64_t>(atlas.cell_height())};
}

// The cells around each changed cell that `reach(index)` names, as runs of a
// row merged down into rectangles where the runs of consecutive rows agree.
template <class ReachOf>
std::vector<DamageRect> cell_rects(std::int32_t width, std::int32_t height, const std::vector<std::int32_t>& changed,
                                   ReachOf reach) {
  std::vector<std::uint8_t> dirty(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (const std::int32_t index : changed) {
    const std::int32_t x = index % width;
    const std::int32_t y = index / width;
    const Reach r = reach(index);
    const std::int32_t x0 = std::max(x - (r.left ? 1 : 0), 0);
    const std::int32_t x1 = std::min(x + (r.right ? 2 : 1), width);
    for (std::int32_t row = std::max(y - (r.up ? 1 : 0), 0); row < std::min(y + (r.down ? 2 : 1), height); ++row) {
      std::fill(dirty.begin() + row * width + x0, dirty.begin() + row * width + x1, std::uint8_t{1});
    }
  }
  std::vector<DamageRect> rects;
  // Rectangles ending at the row above, in column order: a run continues the
  // one with its columns, else starts its own.
  std::vector<std::size_t> open;
  std::vector<std::size_t> next_open;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = dirty.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    std::size_t candidate = 0;
    next_open.clear();
    for (std::int32_t x = 0; x < width;) {
      if (row[x] == 0) {
        // Clean cells eight at a time.
        std::uint64_t eight = 0;
        if (x + 8 <= width && (std::memcpy(&eight, row + x, 8), eight == 0)) {
          x += 8;
        } else {
          ++x;
        }
        continue;
      }
      const std::int32_t lo = x;
      while (x < width && row[x] != 0) ++x;
      while (candidate < open.size() && rects[open[candidate]].x0 < lo) ++candidate;
      if (candidate < open.size() && rects[open[candidate]].x0 == lo && rects[open[candidate]].x1 == x) {
        rects[open[candidate]].y1 = y + 1;
        next_open.push_back(open[candidate]);
      } else {
        rects.push_back({lo, y, x, y + 1});
        next_open.push_back(rects.size() - 1);
      }
    }
    std::swap(open, next_open);
  }
  return rects;
}

// The cells whose pixels can differ: each changed cell and its eight
// neighbours. A cell's pixels are its background and the glyphs of those
// nine cells, so every other cell of the damage already shows the new frame
// and repainting it would cost without changing a pixel.
std::vector<DamageRect> repaint_rects(std::int32_t width, std::int32_t height,
                                      const std::vector<std::int32_t>& changed) {
  return cell_rects(width, height, changed, [](std::int32_t) { return Reach{}; });
}

// The cells whose pixels can differ, more narrowly: each changed cell, and
// those of its neighbours that its glyph in either frame reaches into with
// ink. The other neighbours would be repainted with the pixels they have.
std::vector<DamageRect> reached_rects(const Buffer& frame, const Buffer& previous, atlas::GlyphAtlas& atlas,
                                            const std::vector<std::int32_t>& changed) {
  const std::int32_t width = frame.width();
  return cell_rects(width, frame.height(), changed, [&](std::int32_t index) {
    const std::int32_t x = index % width;
    const std::int32_t y = index / width;
    Reach reach = glyph_reach(frame.row(y)[x], atlas);
    reach |= glyph_reach(previous.row(y)[x], atlas);
    return reach;
  });
}

// The two halves of `colors`, each alone: painting needs a cell's background
// for every cell and its foreground only for glyphs with ink to draw.
inline Color background_of(const std::optional<Color>& foreground, const std::optional<Color>& background,
                           render::Modifier modifiers, render::OutputColorMode mode) {
  const Color bg = modifiers.contains(render::Modifier::REVERSE) ? foreground.value_or(Color{255, 255, 255})
                                                                 : background.value_or(Color{0, 0, 0});
  if (mode == render::OutputColorMode::Truecolor) return bg;
  return *render::map_output_color(bg, mode, false);
}

inline Color foreground_of(const std::optional<Color>& foreground, const std::optional<Color>& background,
                           render::Modifier modifiers, render::OutputColorMode mode) {
  Color fg = modifiers.contains(render::Modifier::REVERSE) ? background.value_or(Color{0, 0, 0})
                                                           : foreground.value_or(Color{255, 255, 255});
  if (modifiers.contains(render::Modifier::DIM)) {
    const auto dim = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::min(2 * c, 255) / 3); };
    fg = {dim(fg.r), dim(fg.g), dim(fg.b)};
  }
  if (mode == render::OutputColorMode::Truecolor) return fg;
  return *render::map_output_color(fg, mode, true);
}

// One pixel of coverage a > 0 in colour s over the pixel at dst.
inline void draw_pixel(std::uint8_t* dst, Color s, std::uint32_t a) {
  if (a == 255) {
    // Full coverage blends to the source itself.
    const std::uint8_t px[4] = {s.r, s.g, s.b, 255};
    std::memcpy(dst, px, 4);
    return;
  }
  // Per channel v = s × a + d × (255 − a), then (v + (v >> 8) + 1) >> 8: all
  // three at once, one to each 16-bit lane. No lane exceeds 65,280, so none
  // carries into the next.
  constexpr std::uint64_t low_bytes = 0x0000'00FF'00FF'00FF;
  constexpr std::uint64_t ones = 0x0000'0001'0001'0001;
  const std::uint64_t source = std::uint64_t{s.r} | std::uint64_t{s.g} << 16 | std::uint64_t{s.b} << 32;
  const std::uint64_t under = std::uint64_t{dst[0]} | std::uint64_t{dst[1]} << 16 | std::uint64_t{dst[2]} << 32;
  const std::uint64_t v = source * a + under * (255 - a);
  const std::uint64_t out = ((v + ((v >> 8) & low_bytes) + ones) >> 8) & low_bytes;
  dst[0] = static_cast<std::uint8_t>(out);
  dst[1] = static_cast<std::uint8_t>(out >> 16);
  dst[2] = static_cast<std::uint8_t>(out >> 32);
  dst[3] = 255;
}

// draw_pixel over a row, four pixels at a time in 16-bit lanes (the same
// bounds hold), in `*tint` or, without one, in the canvas's own colours.
// Answers how many leading pixels it drew; the caller draws the rest.
[[gnu::always_inline]] inline std::int64_t blend_row(std::uint8_t* dst, const std::uint8_t* src, std::int64_t count,
                                                     const Color* tint) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  const __m128i one = _mm_set1_epi16(1);
  // Lane 3 of each pixel: the source's alpha is replaced by 255, the value
  // every drawn pixel gets.
  const __m128i alpha_lanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i tint_lanes =
      tint != nullptr ? _mm_set_epi16(255, tint->b, tint->g, tint->r, 255, tint->b, tint->g, tint->r) : zero;
  const auto half = [&](__m128i s, __m128i d) {
    // Each pixel's alpha in its four lanes.
    __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i colour = tint != nullptr ? tint_lanes : _mm_or_si128(s, _mm_and_si128(alpha_lanes, full));
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(colour, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a)));
    const __m128i out = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), one), 8);
    // Coverage 0 leaves the pixel, its alpha too; any other sets alpha 255.
    const __m128i drawn = _mm_andnot_si128(_mm_cmpeq_epi16(a, zero), alpha_lanes);
    return _mm_or_si128(_mm_andnot_si128(drawn, out), _mm_and_si128(drawn, full));
  };
  // Glyph canvases are mostly bare or solid: four pixels without coverage
  // stay as they are, and four of full coverage become the colour itself
  // (what the blend gives for a = 255), without the arithmetic.
  const __m128i all_ones = _mm_set1_epi8(-1);
  const __m128i opaque_tint = _mm_packus_epi16(tint_lanes, tint_lanes);
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  constexpr int alpha_bits = 0x8888;
  std::int64_t done = 0;
  for (; done + 4 <= count; done += 4, src += 16, dst += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(s, zero)) & alpha_bits) == alpha_bits) continue;
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(s, all_ones)) & alpha_bits) == alpha_bits) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), tint != nullptr ? opaque_tint : _mm_or_si128(s, alpha_bytes));
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(lo, hi));
  }
  return done;
#else
  (void)dst, (void)src, (void)count, (void)tint;
  return 0;
#endif
}

}  // namespace

std::vector<DamageRect> damage_regions(const Buffer& frame, const Buffer* previous) {
  const std::int32_t width = frame.width();
  const std::int32_t height = frame.height();
  if (width < 1 || height < 1) return {};
  if (whole_frame(frame, previous)) return {{0, 0, width, height}};
  return merge_rows(width, height, [&](std::int32_t y) { return row_difference(frame, *previous, y); });
}

std::pair<Color, Color> colors(std::optional<Color> foreground, std::optional<Color> background,
                               render::Modifier modifiers, render::OutputColorMode mode) {
  return {foreground_of(foreground, background, modifiers, mode), background_of(foreground, background, modifiers, mode)};
}

void fill_rect(std::span<std::uint8_t> pixels, std::size_t stride, std::int64_t x, std::int64_t y, std::int64_t width,
               std::int64_t height, Color color) {
  if (width <= 0 || height <= 0) return;
  const std::uint8_t px[4] = {color.r, color.g, color.b, 255};
  std::uint32_t word = 0;
  std::memcpy(&word, px, 4);
  std::uint8_t* first = pixels.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
  for (std::int64_t row = 0; row < height; ++row) {
    std::uint8_t* out = first + static_cast<std::size_t>(row) * stride;
    std::int64_t i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(word));
    for (; i + 4 <= width; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), four);
#endif
    for (; i < width; ++i) std::memcpy(out + i * 4, &word, 4);
  }
}

void blit(std::span<std::uint8_t> pixels, std::size_t stride, std::int64_t image_width, std::int64_t image_height,
          std::int64_t x, std::int64_t y, const atlas::GlyphBitmap& glyph, Color color, PixelRect clip,
          render::OutputColorMode mode) {
  if (glyph.width < 0 || glyph.height < 0) core::fatal("glyph size is negative");
  const std::int64_t gw = glyph.width;
  const std::int64_t gh = glyph.height;
  // Outside the ink box every coverage is 0, which draws nothing anyway.
  const std::int64_t c0 = std::max(std::clamp(std::min(image_width, clip.x0) - x, std::int64_t{0}, gw),
                                   std::int64_t{glyph.ink.x0});
  const std::int64_t c1 = std::min(std::clamp(std::min(image_width, clip.x1) - x, std::int64_t{0}, gw),
                                   std::int64_t{glyph.ink.x1});
  const std::int64_t r0 = std::max(std::clamp(std::min(image_height, clip.y0) - y, std::int64_t{0}, gh),
                                   std::int64_t{glyph.ink.y0});
  const std::int64_t r1 = std::min(std::clamp(std::min(image_height, clip.y1) - y, std::int64_t{0}, gh),
                                   std::int64_t{glyph.ink.y1});
  if (c0 >= c1 || r0 >= r1) return;
  for (std::int64_t r = r0; r < r1; ++r) {
    const std::uint8_t* src = glyph.pixels.data() + static_cast<std::size_t>((r * gw + c0) * 4);
    std::uint8_t* dst =
        pixels.data() + static_cast<std::size_t>(y + r) * stride + static_cast<std::size_t>(x + c0) * 4;
    std::int64_t c = c0;
    if (glyph.color) {
      if (mode == render::OutputColorMode::Truecolor) c += blend_row(dst, src, c1 - c0, nullptr);
      for (; c < c1; ++c) {
        const std::uint8_t* in = src + (c - c0) * 4;
        if (in[3] == 0) continue;
        Color s{in[0], in[1], in[2]};
        if (mode != render::OutputColorMode::Truecolor) s = *render::map_output_color(s, mode, true);
        draw_pixel(dst + (c - c0) * 4, s, in[3]);
      }
    } else {
      c += blend_row(dst, src, c1 - c0, &color);
      for (; c < c1; ++c) {
        const std::uint8_t a = src[(c - c0) * 4 + 3];
        if (a != 0) draw_pixel(dst + (c - c0) * 4, color, a);
      }
    }
  }
}

namespace {

// Where the ink of the glyphs already asked for lies, relative to their
// cell's top-left pixel, by glyph and bold, for one rasterisation: a ring
// cell whose glyph is known to have no ink inside a rectangle is passed
// without asking the atlas again. Only the box is kept, never the pixels,
// which the atlas's next request may move.
class InkMemo {
 public:
  const CellInk* find(const render::Glyph& glyph, bool bold) const {
    const Slot& slot = slots_[index(glyph, bold)];
    return slot.used && slot.bold == bold && slot.glyph == glyph ? &slot.box : nullptr;
  }
  void put(const render::Glyph& glyph, bool bold, CellInk box) { slots_[index(glyph, bold)] = {glyph, bold, true, box}; }

 private:
  struct Slot {
    render::Glyph glyph;
    bool bold = false;
    bool used = false;
    CellInk box{};
  };
  static std::size_t index(const render::Glyph& glyph, bool bold) {
    std::uint64_t words[2];
    std::memcpy(words, &glyph, sizeof words);
    const std::uint64_t mixed = (words[0] ^ (words[1] * 0x9E3779B97F4A7C15u) ^ bold) * 0xFF51AFD7ED558CCDu;
    return static_cast<std::size_t>(mixed >> 58);
  }
  std::array<Slot, 64> slots_{};
};
static_assert(sizeof(render::Glyph) == 16);

// One rectangle of cells: its backgrounds, then the glyphs of its cells and
// of the ring around it (overhangs and the right halves of wide glyphs reach
// in), clipped to it, so no pixel outside it changes.
void paint_rect(const Buffer& frame, const DamageRect& rect, atlas::GlyphAtlas& atlas, std::span<std::uint8_t> pixels,
                std::size_t stride, render::OutputColorMode mode, InkMemo& memo) {
  const auto cw = static_cast<std::int64_t>(atlas.cell_width());
  const auto ch = static_cast<std::int64_t>(atlas.cell_height());
  const std::int64_t image_width = std::int64_t{frame.width()} * cw;
  const std::int64_t image_height = std::int64_t{frame.height()} * ch;
  for (std::int32_t y = rect.y0; y < rect.y1; ++y) {
    const auto row = frame.row(y);
    for (std::int32_t x = rect.x0; x < rect.x1; ++x) {
      const Cell& cell = row[x];
      fill_rect(pixels, stride, x * cw, y * ch, cw, ch, background_of(cell.fg, cell.bg, cell.modifier, mode));
    }
  }
  const PixelRect clip{rect.x0 * cw, rect.y0 * ch, rect.x1 * cw, rect.y1 * ch};
  const std::int32_t gy1 = std::min(rect.y1 + 1, frame.height());
  const std::int32_t gx1 = std::min(rect.x1 + 1, frame.width());
  for (std::int32_t y = std::max(rect.y0 - 1, 0); y < gy1; ++y) {
    const auto row = frame.row(y);
    for (std::int32_t x = std::max(rect.x0 - 1, 0); x < gx1; ++x) {
      const Cell& cell = row[x];
      if (!cell.glyph.has_text()) continue;
      const bool bold = cell.modifier.contains(render::Modifier::BOLD);
      // Most glyphs of the ring have no ink inside the rectangle: no colours
      // for them, and once their ink is known, no request either.
      const auto outside = [&](const CellInk& ink) {
        return x * cw + ink.x1 <= clip.x0 || x * cw + ink.x0 >= clip.x1 || y * ch + ink.y1 <= clip.y0 ||
               y * ch + ink.y0 >= clip.y1;
      };
      if (const CellInk* known = memo.find(cell.glyph, bold); known != nullptr && outside(*known)) continue;
      const atlas::GlyphBitmap glyph = atlas.glyph(*cell.glyph.text(), cell.glyph.is_wide(), bold);
      const std::int64_t gx = x * cw + glyph.offset_x;
      const std::int64_t gy = y * ch + glyph.offset_y;
      // (A negative size goes on to blit, which stops.)
      if (glyph.width >= 0 && glyph.height >= 0) {
        const CellInk ink = cell_ink(glyph);
        memo.put(cell.glyph, bold, ink);
        if (outside(ink)) continue;
      }
      const Color fg = foreground_of(cell.fg, cell.bg, cell.modifier, mode);
      blit(pixels, stride, image_width, image_height, gx, gy, glyph, fg, clip, mode);
    }
  }
}

std::uint64_t area(const DamageRect& r) {
  return static_cast<std::uint64_t>(r.x1 - r.x0) * static_cast<std::uint64_t>(r.y1 - r.y0);
}

}  // namespace

std::optional<DamageRect> rasterize_changed(const Buffer& frame, const Buffer* previous, atlas::GlyphAtlas& atlas,
                                            std::span<std::uint8_t> pixels, std::size_t stride,
                                            render::OutputColorMode mode, std::vector<DamageRect>* repainted,
                                            Repaint repaint) {
  if (repainted != nullptr) repainted->clear();
  const std::int64_t columns = std::max(frame.width(), 0);
  const std::int64_t rows = std::max(frame.height(), 0);
  const auto cw = static_cast<std::int64_t>(atlas.cell_width());
  const auto ch = static_cast<std::int64_t>(atlas.cell_height());
  if (stride < static_cast<std::uint64_t>(columns * cw * 4)) core::fatal("frame stride is too small");
  if (pixels.size() < stride * static_cast<std::uint64_t>(rows * ch)) core::fatal("frame buffer is too small");
  if (columns < 1 || rows < 1) return std::nullopt;

  if (whole_frame(frame, previous)) {
    const DamageRect all{0, 0, frame.width(), frame.height()};
    InkMemo memo;
    paint_rect(frame, all, atlas, pixels, stride, mode, memo);
    if (repainted != nullptr) repainted->push_back(all);
    perf::count("raster.painted_cells", area(all));
    return all;
  }
  // One comparison pass serves both the damage (whose bounds are the answer)
  // and the cells inside it that are repainted.
  const std::vector<std::int32_t> changed = changed_cells(frame, *previous);
  if (changed.empty()) return std::nullopt;
  const std::int32_t width = frame.width();
  std::size_t next = 0;
  const std::vector<DamageRect> regions =
      merge_rows(width, frame.height(), [&](std::int32_t y) -> std::optional<std::pair<std::int32_t, std::int32_t>> {
        while (next < changed.size() && changed[next] / width < y) ++next;
        if (next == changed.size() || changed[next] / width != y) return std::nullopt;
        std::size_t last = next;
        while (last + 1 < changed.size() && changed[last + 1] / width == y) ++last;
        return std::pair{changed[next] % width, changed[last] % width};
      });
  std::uint64_t painted_area = 0;
  std::vector<DamageRect> rects = repaint == Repaint::Reached ? reached_rects(frame, *previous, atlas, changed)
                                                               : repaint_rects(width, frame.height(), changed);
  InkMemo memo;
  for (const DamageRect& rect : rects) {
    paint_rect(frame, rect, atlas, pixels, stride, mode, memo);
    painted_area += area(rect);
  }
  perf::count("raster.painted_cells", painted_area);
  if (repainted != nullptr) *repainted = std::move(rects);
  DamageRect bounds = regions.front();
  for (const DamageRect& region : regions) {
    bounds = {std::min(bounds.x0, region.x0), std::min(bounds.y0, region.y0), std::max(bounds.x1, region.x1),
              std::max(bounds.y1, region.y1)};
  }
  return bounds;
}

}  // namespace qartore::fb::raster
