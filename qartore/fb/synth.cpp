// Sections, in the order the families are tried: triangles, two-segment
// diagonals, the double vertical line, box drawing, block elements, braille,
// sextants, wedges, legacy bars, legacy quarters, octants, quarter block
// pieces.
#include "qartore/fb/synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <utility>

#include "qartore/glyph/subcell.hpp"
#include "qartore/glyph/wedge.hpp"

namespace qartore::fb::synth {

SynthBitmap SynthBitmap::blank(std::uint32_t w, std::uint32_t h) {
  SynthBitmap b;
  b.width = w;
  b.height = h;
  b.pixels.assign(std::size_t{w} * h, 0);
  return b;
}

void SynthBitmap::fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min<std::int64_t>(x1, width);
  y1 = std::min<std::int64_t>(y1, height);
  if (x0 >= x1 || y0 >= y1) return;
  for (std::int64_t y = y0; y < y1; ++y) {
    auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y * width);
    std::fill(row + x0, row + x1, std::uint8_t{255});
  }
}

namespace {

using I = std::int64_t;

I ceil_div(I a, I b) { return (a + b - 1) / b; }

struct Cell {
  SynthBitmap bitmap;
  I w;
  I h;
  I t;  // thin line thickness
};

Cell start(std::uint32_t w, std::uint32_t h) {
  return Cell{SynthBitmap::blank(w, h), w, h, std::max<I>(std::min<I>(w, h) / 8, 1)};
}

void pen(SynthBitmap& b, I x, I y, I p) {
  const I x0 = x - p / 2;
  const I y0 = y - p / 2;
  b.fill(x0, y0, x0 + p, y0 + p);
}

// Sets every pixel whose centre fractions (X, Y) pass `inside`.
template <class Inside>
void fill_where(Cell& c, Inside inside) {
  for (I y = 0; y < c.h; ++y) {
    const float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(c.h);
    for (I x = 0; x < c.w; ++x) {
      const float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(c.w);
      if (inside(fx, fy)) c.bitmap.pixels[static_cast<std::size_t>(y * c.w + x)] = 255;
    }
  }
}

// A 2-column grid split at column w / 2 and at `row_starts` (rows + 1 lines);
// mask bit (row × 2 + column) inks that sub-cell.
void fill_grid(Cell& c, std::uint8_t mask, I rows, const I* row_starts) {
  const I mx = c.w / 2;
  for (I r = 0; r < rows; ++r) {
    for (I col = 0; col < 2; ++col) {
      if ((mask >> (r * 2 + col) & 1) == 0) continue;
      c.bitmap.fill(col == 0 ? 0 : mx, row_starts[r], col == 0 ? mx : c.w, row_starts[r + 1]);
    }
  }
}

// --- 1. Triangles ---------------------------------------------------------

// The geometric shapes' corner triangles and the two legacy hourglasses; the
// triangles of the diagonal mosaics are wedges (section 8).
bool triangle(Cell& c, char32_t cp) {
  if (!((cp >= 0x25E2 && cp <= 0x25E5) || cp == 0x1FB9A || cp == 0x1FB9B)) return false;
  fill_where(c, [cp](float x, float y) {
    const float dx = std::fabs(x - 0.5f);
    const float dy = std::fabs(y - 0.5f);
    const bool left = x <= 0.5f - dy;
    const bool right = x >= 0.5f + dy;
    const bool upper = y <= 0.5f - dx;
    const bool lower = y >= 0.5f + dx;
    switch (cp) {
      case 0x25E2: return x + y >= 1.0f;
      case 0x25E3: return y >= x;
      case 0x25E4: return x + y <= 1.0f;
      case 0x25E5: return y <= x;
      case 0x1FB9A: return upper || lower;
      default: return left || right;  // U+1FB9B
    }
  });
  return true;
}

// --- 2. Two-segment diagonals ---------------------------------------------

void stepped_segment(Cell& c, I xa, I ya, I xb, I yb) {
  const I n = std::max({std::abs(xb - xa), std::abs(yb - ya), I{1}});
  for (I s = 0; s <= n; ++s) {
    pen(c.bitmap, ((n - s) * xa + s * xb) / n, ((n - s) * ya + s * yb) / n, c.t);
  }
}

bool two_segment_diagonal(Cell& c, char32_t cp) {
  const I mid = c.h / 2;
  const I bottom = c.h - 1;
  I y0 = 0;
  I y1 = 0;
  switch (cp) {
    case 0x1FBD8: y0 = 0, y1 = mid; break;
    case 0x1FBDA: y0 = bottom, y1 = mid; break;
    case 0x1FBDC: y0 = 0, y1 = bottom; break;
    case 0x1FBDE: y0 = bottom, y1 = 0; break;
    default: return false;
  }
  const I a = c.w / 2;
  stepped_segment(c, 0, y0, a, y1);
  stepped_segment(c, a, y1, c.w - 1, y0);
  return true;
}

// --- 3. Double vertical line ----------------------------------------------

bool double_vertical(Cell& c, char32_t cp) {
  if (cp != 0x2016) return false;
  const I t2 = std::max<I>(c.w / 8, 1);
  for (I centre : {3 * c.w / 8, 5 * c.w / 8}) {
    const I x0 = std::max<I>(centre - t2 / 2, 0);
    c.bitmap.fill(x0, 0, x0 + t2, c.h);
  }
  return true;
}

// --- 4. Box drawing -------------------------------------------------------

// Six digits per code point from U+2500: up, right, down, left (0 none,
// 1 light, 2 heavy, 3 double), dashed, diagonal (1 "╱", 2 "╲", 3 both).
constexpr const char* box_descriptions[128] = {
    "010100", "020200", "101000", "202000", "010110", "020210", "101010", "202010",
    "010110", "020210", "101010", "202010", "011000", "021000", "012000", "022000",
    "001100", "001200", "002100", "002200", "110000", "120000", "210000", "220000",
    "100100", "100200", "200100", "200200", "111000", "121000", "211000", "112000",
    "212000", "221000", "122000", "222000", "101100", "101200", "201100", "102100",
    "202100", "201200", "102200", "202200", "011100", "011200", "021100", "021200",
    "012100", "012200", "022100", "022200", "110100", "110200", "120100", "120200",
    "210100", "210200", "220100", "220200", "111100", "111200", "121100", "121200",
    "211100", "112100", "212100", "211200", "221100", "112200", "122100", "221200",
    "122200", "212200", "222100", "222200", "010110", "020210", "101010", "202010",
    "030300", "303000", "031000", "013000", "033000", "001300", "003100", "003300",
    "130000", "310000", "330000", "100300", "300100", "300300", "131000", "313000",
    "333000", "101300", "303100", "303300", "031300", "013100", "033300", "130300",
    "310100", "330300", "131300", "313100", "333300", "011000", "001100", "100100",
    "110000", "000001", "000002", "000003", "000100", "100000", "010000", "001000",
    "000200", "200000", "020000", "002000", "010200", "201000", "020100", "102000",
};

// One stroke along [from, to) of thickness p centred at `centre` across it.
void stroke(Cell& c, bool horizontal, I from, I to, I centre, I p, bool dashed) {
  const I across0 = std::max<I>(centre - p / 2, 0);
  const I across1 = centre - p / 2 + p;
  if (!dashed) {
    if (horizontal) c.bitmap.fill(from, across0, to, across1);
    else c.bitmap.fill(across0, from, across1, to);
    return;
  }
  const I dash = 2 * c.t;
  for (I i = from; i < to; ++i) {
    if ((i / dash) % 2 != 0) continue;
    if (horizontal) c.bitmap.fill(i, across0, i + 1, across1);
    else c.bitmap.fill(across0, i, across1, i + 1);
  }
}

void arm(Cell& c, int weight, bool horizontal, I from, I to, I middle, bool dashed) {
  switch (weight) {
    case 1: stroke(c, horizontal, from, to, middle, c.t, dashed); break;
    case 2: stroke(c, horizontal, from, to, middle, 2 * c.t, dashed); break;
    case 3:
      stroke(c, horizontal, from, to, std::max<I>(middle - c.t, 0), c.t, dashed);
      stroke(c, horizontal, from, to, middle + c.t, c.t, dashed);
      break;
    default: break;
  }
}

bool box_drawing(Cell& c, char32_t cp) {
  if (cp < 0x2500 || cp > 0x257F) return false;
  const char* d = box_descriptions[cp - 0x2500];
  const int up = d[0] - '0', right = d[1] - '0', down = d[2] - '0', left = d[3] - '0';
  const bool dashed = d[4] == '1';
  const int diagonal = d[5] - '0';
  if (diagonal != 0) {
    const I l = std::max(c.w, c.h);
    for (I s = 0; s < l; ++s) {
      const I x = c.w * s / l;
      if (diagonal & 1) pen(c.bitmap, x, c.h - 1 - c.h * s / l, c.t);
      if (diagonal & 2) pen(c.bitmap, x, c.h * s / l, c.t);
    }
    return true;
  }
  const I mx = c.w / 2;
  const I my = c.h / 2;
  arm(c, left, true, 0, mx, my, dashed);
  arm(c, right, true, mx, c.w, my, dashed);
  arm(c, up, false, 0, my, mx, dashed);
  arm(c, down, false, my, c.h, mx, dashed);
  return true;
}

// --- 5. Block elements ----------------------------------------------------

bool block_element(Cell& c, char32_t cp) {
  if (cp < 0x2580 || cp > 0x259F) return false;
  const I w = c.w;
  const I h = c.h;
  if (cp == 0x2580) {
    c.bitmap.fill(0, 0, w, h - h / 2);
  } else if (cp <= 0x2587) {
    c.bitmap.fill(0, h - ceil_div(static_cast<I>(cp - 0x2580) * h, 8), w, h);
  } else if (cp == 0x2588) {
    c.bitmap.fill(0, 0, w, h);
  } else if (cp <= 0x258F) {
    c.bitmap.fill(0, 0, ceil_div(static_cast<I>(0x2590 - cp) * w, 8), h);
  } else if (cp == 0x2590) {
    c.bitmap.fill(w / 2, 0, w, h);
  } else if (cp <= 0x2593) {
    const I level = static_cast<I>(cp - 0x2590);
    for (I y = 0; y < h; ++y) {
      for (I x = 0; x < w; ++x) {
        if ((y + 3 * x) % 4 < level) c.bitmap.pixels[static_cast<std::size_t>(y * w + x)] = 255;
      }
    }
  } else if (cp == 0x2594) {
    c.bitmap.fill(0, 0, w, ceil_div(h, 8));
  } else if (cp == 0x2595) {
    c.bitmap.fill(w - ceil_div(w, 8), 0, w, h);
  } else {
    const I rows[] = {0, h / 2, h};
    fill_grid(c, *glyph::mask(glyph::SubcellFamily::Quadrant, cp), 2, rows);
  }
  return true;
}

// --- 6. Braille -----------------------------------------------------------

bool braille(Cell& c, char32_t cp) {
  if (cp < 0x2800 || cp > 0x28FF) return false;
  const unsigned dots = cp & 0xFF;
  const I rows[] = {c.h / 8, 3 * c.h / 8, 5 * c.h / 8, 7 * c.h / 8};
  const I left = c.w / 4;
  const I right = c.w - 1 - c.w / 4;
  const I hy = c.h < 16 ? 1 : c.h / 16;
  const I hx = c.w < 8 ? 1 : c.w / 8;
  // Bit order of the dots: left rows 1-3, right rows 1-3, left row 4, right row 4.
  struct Dot {
    I column;
    I row;
  };
  const Dot bits[] = {{left, rows[0]},  {left, rows[1]},  {left, rows[2]},  {right, rows[0]},
                      {right, rows[1]}, {right, rows[2]}, {left, rows[3]},  {right, rows[3]}};
  for (unsigned bit = 0; bit < 8; ++bit) {
    if ((dots >> bit & 1) == 0) continue;
    const Dot& d = bits[bit];
    c.bitmap.fill(d.column - hx, d.row - hy, d.column + hx + 1, d.row + hy + 1);
  }
  return true;
}

// --- 7. Sextants ----------------------------------------------------------

bool sextant(Cell& c, char32_t cp) {
  const auto mask = glyph::legacy_sextant_mask(cp);
  if (!mask) return false;
  const I rows[] = {0, c.h / 3, 2 * c.h / 3, c.h};
  fill_grid(c, *mask, 3, rows);
  return true;
}

// --- 8. Wedges ------------------------------------------------------------
//
// The diagonal mosaics U+1FB3C to U+1FB6F, drawn from the outlines
// qartore/glyph/wedge gives them. A pixel is inked when its centre lies on or
// inside a convex outline (a cut cell, its complement, a triangle), or off the
// notch of an outline that has one (a three-quarter block: the triangle its
// inward corner makes with its two neighbours). So a centre on a cut is inked
// on both sides of it, and one on a triangle's edge by the triangle but not by
// the three-quarter block around it. Each edge is measured in floats from its
// left end, as the pixel centres are.

struct Point {
  float x;
  float y;
};

Point at(glyph::LatticePoint p) { return {static_cast<float>(p.x) / 2.0f, static_cast<float>(p.y) / 6.0f}; }

// The edge a–b runs along the cell's border.
bool on_border(glyph::LatticePoint a, glyph::LatticePoint b) {
  return (a.x == b.x && (a.x == 0 || a.x == 2)) || (a.y == b.y && (a.y == 0 || a.y == 6));
}

// `p` lies on or inside the convex polygon: on the polygon's side of every
// edge that crosses the cell (a centre is always inside the border's).
bool on_or_inside(std::span<const glyph::LatticePoint> corners, Point p) {
  const std::size_t n = corners.size();
  for (std::size_t i = 0; i < n; ++i) {
    glyph::LatticePoint a = corners[i];
    glyph::LatticePoint b = corners[(i + 1) % n];
    if (on_border(a, b)) continue;
    if (b.x < a.x || (b.x == a.x && b.y < a.y)) std::swap(a, b);
    const Point l = at(a);
    const Point r = at(b);
    const auto side = [&](Point q) { return (q.y - l.y) * (r.x - l.x) - (q.x - l.x) * (r.y - l.y); };
    float inner = 0;
    for (std::size_t k = 0; k < n && inner == 0; ++k) inner = side(at(corners[k]));
    const float s = side(p);
    if (s != 0 && (s > 0) != (inner > 0)) return false;
  }
  return true;
}

// The corner where the outline turns against the rest, if any.
std::optional<std::size_t> inward_corner(const glyph::WedgeOutline& o) {
  const std::size_t n = o.count;
  const auto turn = [&](std::size_t i) {
    const glyph::LatticePoint p = o.points[(i + n - 1) % n];
    const glyph::LatticePoint q = o.points[i];
    const glyph::LatticePoint r = o.points[(i + 1) % n];
    const int cross = (q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x);
    return (cross > 0) - (cross < 0);
  };
  int sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += turn(i);
  for (std::size_t i = 0; i < n; ++i) {
    if (turn(i) != 0 && (turn(i) > 0) != (sum > 0)) return i;
  }
  return std::nullopt;
}

bool wedge(Cell& c, char32_t cp) {
  const std::optional<glyph::WedgeOutline> outline = glyph::wedge_outline(cp);
  if (!outline) return false;
  const std::size_t n = outline->count;
  if (const std::optional<std::size_t> corner = inward_corner(*outline)) {
    const std::array<glyph::LatticePoint, 3> notch{outline->points[(*corner + n - 1) % n], outline->points[*corner],
                                                   outline->points[(*corner + 1) % n]};
    fill_where(c, [&notch](float x, float y) { return !on_or_inside(notch, {x, y}); });
  } else {
    const std::span<const glyph::LatticePoint> corners(outline->points.data(), n);
    fill_where(c, [corners](float x, float y) { return on_or_inside(corners, {x, y}); });
  }
  return true;
}

// --- 9. Legacy bars -------------------------------------------------------

// Returns none for the blank one-eighth blocks U+1FB7C to U+1FB81.
std::optional<bool> legacy_bars(Cell& c, char32_t cp) {
  if (cp < 0x1FB70 || cp > 0x1FB8B) return false;
  static constexpr I eighths[] = {2, 3, 5, 6, 7};
  if (cp <= 0x1FB75) {
    const I k = cp - 0x1FB70 + 1;
    c.bitmap.fill(k * c.w / 8, 0, ceil_div((k + 1) * c.w, 8), c.h);
  } else if (cp <= 0x1FB7B) {
    const I k = cp - 0x1FB76 + 1;
    c.bitmap.fill(0, k * c.h / 8, c.w, ceil_div((k + 1) * c.h, 8));
  } else if (cp <= 0x1FB81) {
    return std::nullopt;
  } else if (cp <= 0x1FB86) {
    c.bitmap.fill(0, 0, c.w, ceil_div(eighths[cp - 0x1FB82] * c.h, 8));
  } else {
    c.bitmap.fill(c.w - eighths[cp - 0x1FB87] * c.w / 8, 0, c.w, c.h);
  }
  return true;
}

// --- 10. Legacy quarters --------------------------------------------------

bool legacy_quarter(Cell& c, char32_t cp) {
  const I w = c.w;
  const I h = c.h;
  switch (cp) {
    case 0x1FBE4: c.bitmap.fill(w / 4, 0, 3 * w / 4, h / 2); return true;
    case 0x1FBE5: c.bitmap.fill(w / 4, h / 2, 3 * w / 4, h); return true;
    case 0x1FBE6: c.bitmap.fill(0, h / 4, w / 2, 3 * h / 4); return true;
    case 0x1FBE7: c.bitmap.fill(w / 2, h / 4, w, 3 * h / 4); return true;
    default: return false;
  }
}

// --- 11. Octants ----------------------------------------------------------

bool octant(Cell& c, char32_t cp) {
  if (cp < 0x1CD00 || cp > 0x1CDE5) return false;
  const I rows[] = {0, c.h / 4, c.h / 2, 3 * c.h / 4, c.h};
  fill_grid(c, *glyph::octant_mask(cp), 4, rows);
  return true;
}

// --- 12. Quarter block pieces ---------------------------------------------

bool quarter_block_piece(Cell& c, char32_t cp) {
  if (cp < 0x1CEA0 || cp > 0x1CEAF) return false;
  static constexpr std::array<std::array<I, 4>, 16> quarters{{
      {2, 3, 4, 4}, {1, 3, 4, 4}, {0, 3, 3, 4}, {0, 3, 2, 4}, {0, 2, 1, 4}, {0, 1, 1, 4}, {0, 0, 1, 3}, {0, 0, 1, 2},
      {0, 0, 2, 1}, {0, 0, 3, 1}, {1, 0, 4, 1}, {2, 0, 4, 1}, {3, 0, 4, 2}, {3, 0, 4, 3}, {3, 1, 4, 4}, {3, 2, 4, 4},
  }};
  const auto& q = quarters[cp - 0x1CEA0];
  c.bitmap.fill(q[0] * c.w / 4, q[1] * c.h / 4, q[2] * c.w / 4, q[3] * c.h / 4);
  return true;
}

}  // namespace

std::optional<SynthBitmap> synthesize(char32_t c, std::uint32_t w, std::uint32_t h) {
  Cell cell = start(w, h);
  bool drawn = triangle(cell, c) || two_segment_diagonal(cell, c) || double_vertical(cell, c) ||
               box_drawing(cell, c) || block_element(cell, c) || braille(cell, c) || sextant(cell, c) ||
               wedge(cell, c);
  if (!drawn) {
    const auto bars = legacy_bars(cell, c);
    if (!bars) return std::nullopt;
    drawn = *bars || legacy_quarter(cell, c) || octant(cell, c) || quarter_block_piece(cell, c);
  }
  if (!drawn) return std::nullopt;
  return std::move(cell.bitmap);
}

}  // namespace qartore::fb::synth
