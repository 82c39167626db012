// The diagonal mosaics of Symbols for Legacy Computing (U+1FB3C–U+1FB6F) as
// the part of the cell they ink. Unlike sextants they are no grid of
// sub-cells: a wedge is cut by a line between points of the sextant grid (a
// row boundary or the middle of an edge), and the triangular quarters meet
// at the cell's centre. So a wedge is an outline on a lattice of half
// columns and sixth rows, and how much of any part of the cell it covers is
// an area, measured exactly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qartore::glyph {

inline constexpr char32_t kFirstWedge = 0x1FB3C;
inline constexpr char32_t kLastWedge = 0x1FB6F;

// A lattice point of the cell: x in halves of its width (0 to 2), y in
// sixths of its height (0 to 6), from the top left.
struct LatticePoint {
  std::int8_t x = 0;
  std::int8_t y = 0;
  friend constexpr bool operator==(const LatticePoint&, const LatticePoint&) = default;
};

// The inked part of a wedge: a simple polygon of three to five corners, in
// order around it (the three-quarter blocks are not convex).
struct WedgeOutline {
  std::array<LatticePoint, 5> points{};
  std::uint8_t count = 0;
};

// The outline of a diagonal mosaic, else none.
std::optional<WedgeOutline> wedge_outline(char32_t c);

// The share of the rectangle [x0, x1) × [y0, y1) (in the cell's own units:
// 0 to 1 across and down) that the outline inks, from 0 to 1.
double covered_share(const WedgeOutline& outline, double x0, double y0, double x1, double y1);

}  // namespace qartore::glyph
