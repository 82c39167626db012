/*
 * Reshapes lists of points and finds one point along them with plain vector arithmetic. The
 * functions share no state, and each returns a fresh result, so the output of one can feed the
 * next. Smoothing adds points, while relaxing and offsetting give one output point per input
 * point, in order.
 */
#include "qartore/render/pixel_polyline.hpp"

#include <algorithm>
#include <cmath>

#include "qartore/core/segment_buckets.hpp"

namespace qartore::render {

using core::Vec2f;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23

float length(Vec2f v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

std::vector<Vec2f> smooth_polyline(std::span<const Vec2f> points, std::size_t iterations) {
  std::vector<Vec2f> current(points.begin(), points.end());
  std::vector<Vec2f> next;
  for (std::size_t pass = 0; pass < iterations && current.size() >= 3; ++pass) {
    next.clear();
    next.reserve(current.size() * 2);
    next.push_back(current.front());
    for (std::size_t i = 0; i + 1 < current.size(); ++i) {
      const Vec2f a = current[i];
      const Vec2f d = current[i + 1] - a;
      next.push_back(a + d * 0.25f);
      next.push_back(a + d * 0.75f);
    }
    next.push_back(current.back());
    std::swap(current, next);
  }
  return current;
}

std::vector<Vec2f> relax_polyline(std::span<const Vec2f> points, std::size_t radius) {
  const std::size_t n = points.size();
  if (radius == 0 || n < 3) return {points.begin(), points.end()};
  std::vector<Vec2f> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Taking the smallest of the three also keeps the window inside the span: five points at
    // radius 2 give k = 0, 1, 2, 1, 0.
    const std::size_t k = std::min({radius, i, n - 1 - i});
    // Summed in index order, as the window's mean is defined.
    Vec2f sum = points[i - k];
    for (std::size_t j = i - k + 1; j <= i + k; ++j) sum += points[j];
    const float inv = 1.0f / static_cast<float>(2 * k + 1);
    out.push_back(sum * inv);
  }
  return out;
}

std::vector<Vec2f> offset_polyline(std::span<const Vec2f> points, float distance) {
  const std::size_t n = points.size();
  if (n < 2 || distance == 0.0f) return {points.begin(), points.end()};
  std::vector<Vec2f> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // At either end the missing neighbour is replaced by the point itself, so the chord is the
    // single end piece.
    const Vec2f t = points[std::min(i + 1, n - 1)] - points[i == 0 ? 0 : i - 1];
    const float len = length(t);
    if (len <= kEpsilon) {
      out.push_back(points[i]);
      continue;
    }
    out.push_back({points[i].x + distance * -t.y / len, points[i].y + distance * t.x / len});
  }
  return out;
}

std::optional<PolylinePoint> point_at(std::span<const Vec2f> points, float distance) {
  if (points.size() < 2) return std::nullopt;
  float remaining = core::geometry_detail::nan_max(distance, 0.0f);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2f a = points[i];
    const Vec2f d = points[i + 1] - a;
    const float len = length(d);
    if (len <= kEpsilon) continue;
    const Vec2f u{d.x / len, d.y / len};
    // Pieces 3 and 4 long at distance 5: the first leaves 2, so the point lies 2 into the second.
    // Distance 3 stops at the first piece's end and keeps its direction.
    if (len >= remaining) return PolylinePoint{a + u * remaining, u};
    remaining = remaining - len;
  }
  return std::nullopt;
}

}  // namespace qartore::render
