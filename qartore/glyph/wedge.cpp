#include "qartore/glyph/wedge.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qartore::glyph {

namespace {

constexpr LatticePoint kUpperLeft{0, 0};
constexpr LatticePoint kUpperRight{2, 0};
constexpr LatticePoint kLowerRight{2, 6};
constexpr LatticePoint kLowerLeft{0, 6};
constexpr LatticePoint kCentre{1, 3};

// U+1FB3C–U+1FB51 ink the side of their cut that holds `corner`; the next
// twenty-two characters, U+1FB52–U+1FB67, ink the other side of the same cuts.
struct Cut {
  LatticePoint corner;
  LatticePoint a;
  LatticePoint b;
};

constexpr Cut kCuts[] = {
    // U+1FB3C–U+1FB40: lower left, from the left edge down to the bottom.
    {kLowerLeft, {0, 4}, {1, 6}},
    {kLowerLeft, {0, 4}, {2, 6}},
    {kLowerLeft, {0, 2}, {1, 6}},
    {kLowerLeft, {0, 2}, {2, 6}},
    {kLowerLeft, {0, 0}, {1, 6}},
    // U+1FB41–U+1FB46: lower right, from the left edge up to the top.
    {kLowerRight, {0, 2}, {1, 0}},
    {kLowerRight, {0, 2}, {2, 0}},
    {kLowerRight, {0, 4}, {1, 0}},
    {kLowerRight, {0, 4}, {2, 0}},
    {kLowerRight, {0, 6}, {1, 0}},
    {kLowerRight, {0, 4}, {2, 2}},
    // U+1FB47–U+1FB4B: lower right, from the bottom up to the right edge.
    {kLowerRight, {1, 6}, {2, 4}},
    {kLowerRight, {0, 6}, {2, 4}},
    {kLowerRight, {1, 6}, {2, 2}},
    {kLowerRight, {0, 6}, {2, 2}},
    {kLowerRight, {1, 6}, {2, 0}},
    // U+1FB4C–U+1FB51: lower left, from the top down to the right edge.
    {kLowerLeft, {1, 0}, {2, 2}},
    {kLowerLeft, {0, 0}, {2, 2}},
    {kLowerLeft, {1, 0}, {2, 4}},
    {kLowerLeft, {0, 0}, {2, 4}},
    {kLowerLeft, {1, 0}, {2, 6}},
    {kLowerLeft, {0, 2}, {2, 4}},
};
constexpr char32_t kFirstComplement = kFirstWedge + std::size(kCuts);
static_assert(kFirstComplement + std::size(kCuts) == 0x1FB68);

// U+1FB68–U+1FB6F: three quarters of the cell without the triangle between
// one edge and the centre, then those four triangles alone.
constexpr WedgeOutline kTriangular[] = {
    {{kUpperLeft, kUpperRight, kLowerRight, kLowerLeft, kCentre}, 5},
    {{kUpperLeft, kCentre, kUpperRight, kLowerRight, kLowerLeft}, 5},
    {{kUpperLeft, kUpperRight, kCentre, kLowerRight, kLowerLeft}, 5},
    {{kUpperLeft, kUpperRight, kLowerRight, kCentre, kLowerLeft}, 5},
    {{kUpperLeft, kCentre, kLowerLeft}, 3},
    {{kUpperLeft, kUpperRight, kCentre}, 3},
    {{kUpperRight, kLowerRight, kCentre}, 3},
    {{kLowerLeft, kCentre, kLowerRight}, 3},
};
static_assert(0x1FB68 + std::size(kTriangular) == kLastWedge + 1);

// Which side of the line a–b the point lies on: the sign of the cross product.
int side(LatticePoint a, LatticePoint b, LatticePoint p) {
  const int cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  return (cross > 0) - (cross < 0);
}

bool on_segment(LatticePoint p, LatticePoint q, LatticePoint at) {
  return side(p, q, at) == 0 && std::min(p.x, q.x) <= at.x && at.x <= std::max(p.x, q.x) &&
         std::min(p.y, q.y) <= at.y && at.y <= std::max(p.y, q.y);
}

// The cell walked around and cut: both ends of every cut lie on the cell's
// edge, so where an edge crosses the cut it does so at one of them.
WedgeOutline cut_cell(const Cut& cut, bool corner_side) {
  const int keep = side(cut.a, cut.b, cut.corner) * (corner_side ? 1 : -1);
  const LatticePoint square[] = {kUpperLeft, kUpperRight, kLowerRight, kLowerLeft};
  WedgeOutline out;
  const auto add = [&out](LatticePoint p) {
    if (out.count > 0 && out.points[out.count - 1] == p) return;
    if (out.count > 0 && out.points[0] == p) return;
    out.points[out.count++] = p;
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const LatticePoint p = square[i];
    const LatticePoint q = square[(i + 1) % 4];
    const int sp = side(cut.a, cut.b, p);
    if (sp == keep || sp == 0) add(p);
    const int sq = side(cut.a, cut.b, q);
    if (sp != 0 && sq != 0 && sp != sq) add(on_segment(p, q, cut.a) ? cut.a : cut.b);
  }
  return out;
}

struct Point {
  double x;
  double y;
};

// One step of Sutherland–Hodgman: the polygon's part where `inside` holds,
// `cross` giving where an edge meets the boundary. A convex window clips a
// concave polygon to the right area, which is all that is measured here.
template <typename Inside, typename Cross>
std::vector<Point> clip(const std::vector<Point>& polygon, Inside inside, Cross cross) {
  std::vector<Point> out;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point p = polygon[i];
    const Point q = polygon[(i + 1) % polygon.size()];
    const bool pin = inside(p);
    const bool qin = inside(q);
    if (pin) out.push_back(p);
    if (pin != qin) out.push_back(cross(p, q));
  }
  return out;
}

double area(const std::vector<Point>& polygon) {
  double twice = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point p = polygon[i];
    const Point q = polygon[(i + 1) % polygon.size()];
    twice += p.x * q.y - q.x * p.y;
  }
  return (twice < 0 ? -twice : twice) / 2;
}

}  // namespace

std::optional<WedgeOutline> wedge_outline(char32_t c) {
  if (c < kFirstWedge || c > kLastWedge) return std::nullopt;
  if (c >= 0x1FB68) return kTriangular[c - 0x1FB68];
  if (c < kFirstComplement) return cut_cell(kCuts[c - kFirstWedge], true);
  return cut_cell(kCuts[c - kFirstComplement], false);
}

double covered_share(const WedgeOutline& outline, double x0, double y0, double x1, double y1) {
  if (x1 <= x0 || y1 <= y0) return 0;
  std::vector<Point> polygon;
  for (std::size_t i = 0; i < outline.count; ++i) {
    polygon.push_back({outline.points[i].x / 2.0, outline.points[i].y / 6.0});
  }
  const auto at_x = [](double x) {
    return [x](Point p, Point q) { return Point{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)}; };
  };
  const auto at_y = [](double y) {
    return [y](Point p, Point q) { return Point{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y}; };
  };
  polygon = clip(polygon, [x0](Point p) { return p.x >= x0; }, at_x(x0));
  polygon = clip(polygon, [x1](Point p) { return p.x <= x1; }, at_x(x1));
  polygon = clip(polygon, [y0](Point p) { return p.y >= y0; }, at_y(y0));
  polygon = clip(polygon, [y1](Point p) { return p.y <= y1; }, at_y(y1));
  return area(polygon) / ((x1 - x0) * (y1 - y0));
}

}  // namespace qartore::glyph
