/*
 * Builds paths whose two vectors run in parallel, one arc length per vertex, and answers distance
 * queries by searching the lengths and interpolating between two vertices. Cutting out a stretch
 * relies on sampling for its two ends, and reversing goes through the builder again so that the
 * table matches the new order. The free functions work on plain lists and keep no table.
 */
#include "qartore/core/polyline.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "qartore/core/numbers.hpp"

namespace qartore::core {
namespace {

float distance(Vec2f a, Vec2f b) {
  const Vec2f d = b - a;
  return std::sqrt(d.x * d.x + d.y * d.y);
}

// Interpolation steps below this are not divided by.
constexpr float kLengthEpsilon = 1.1920929e-7f;

}  // namespace

PolylinePath PolylinePath::build(Vec2f start, std::span<const Vec2f> further) {
  PolylinePath path;
  path.points_.reserve(further.size() + 1);
  path.points_.push_back(start);
  for (Vec2f p : further) {
    // Compares with the last point kept, not the last one read, so a run of equal points leaves
    // one.
    if (p != path.points_.back()) path.points_.push_back(p);
  }
  path.cumulative_.reserve(path.points_.size());
  path.cumulative_.push_back(0.0f);
  for (std::size_t i = 1; i < path.points_.size(); ++i) {
    path.cumulative_.push_back(path.cumulative_.back() + distance(path.points_[i - 1], path.points_[i]));
  }
  return path;
}

Vec2f PolylinePath::sample(float d) const {
  if (points_.empty()) return {};
  if (points_.size() == 1) return points_.front();
  const float total = total_length();
  // Written as two tests so that a NaN distance passes through.
  if (d < 0.0f) d = 0.0f;
  else if (d > total) d = total;
  // Finds the first vertex at or beyond d; the segment starts one before it. With lengths 0, 5, 11
  // and d = 8, k is 2, seg is 1 and t is 3/6, halfway. At d = 0, k is 0, and the max keeps the
  // subtraction from wrapping.
  const auto k = static_cast<std::size_t>(std::lower_bound(cumulative_.begin(), cumulative_.end(), d) - cumulative_.begin());
  const std::size_t seg = std::min(std::max<std::size_t>(k, 1) - 1, points_.size() - 2);
  const float len = cumulative_[seg + 1] - cumulative_[seg];
  // Distinct points can lie so close that their length rounds to zero.
  if (len <= kLengthEpsilon) return points_[seg + 1];
  const float t = (d - cumulative_[seg]) / len;
  return points_[seg] + (points_[seg + 1] - points_[seg]) * t;
}

std::vector<Vec2f> PolylinePath::slice(float start, float end) const {
  const float total = total_length();
  const float s = start < 0.0f ? 0.0f : (start > total ? total : start);
  const float e = end < s ? s : (end > total ? total : end);
  std::vector<Vec2f> out;
  out.push_back(sample(s));
  for (std::size_t i = 1; i < points_.size(); ++i) {
    // Strict on both sides, since a vertex lying exactly at s or e is already supplied by sample.
    if (s < cumulative_[i] && cumulative_[i] < e) out.push_back(points_[i]);
  }
  const Vec2f last = sample(e);
  if (last != out.back()) out.push_back(last);
  return out;
}

PolylinePath PolylinePath::reversed() const {
  // An empty path comes back as a one-point path at (0, 0), which samples the same; it also keeps
  // rbegin() + 1 valid below.
  if (points_.empty()) return build({}, {});
  std::vector<Vec2f> rest(points_.rbegin() + 1, points_.rend());
  return build(points_.back(), rest);
}

float polyline_length(std::span<const Vec2f> points) {
  float total = 0.0f;
  for (std::size_t i = 1; i < points.size(); ++i) total += distance(points[i - 1], points[i]);
  return total;
}

std::expected<void, GeometryLimitError> append_grid_line(Vec2i from, Vec2i to, std::vector<Vec2i>& out) {
  // Widened first, because the difference of two 32-bit coordinates can overflow 32 bits.
  const std::int64_t dx = std::int64_t{to.x} - from.x;
  const std::int64_t dy = std::int64_t{to.y} - from.y;
  const auto n = static_cast<std::uint64_t>(std::max(std::llabs(dx), std::llabs(dy)));
  // Checked before the first push, so a refused line leaves the list untouched.
  if (n + 1 > max_grid_line_points) {
    return std::unexpected(GeometryLimitError{GeometryLimitError::Kind::LinePoints, n + 1, max_grid_line_points});
  }
  auto push = [&out](Vec2i p) {
    // Lets lines be chained: the corner shared by two of them is stored once.
    if (out.empty() || out.back() != p) out.push_back(p);
  };
  push(from);
  if (n == 0) return {};
  const std::uint64_t h = n / 2;
  // v / n rounded half away from zero, on magnitudes: j·|d| + h stays below
  // 2^64 for every 32-bit line, and the result lies between the end points.
  auto q = [n, h](std::uint64_t j, std::int64_t d) -> std::int64_t {
    const std::uint64_t m = (j * static_cast<std::uint64_t>(d < 0 ? -d : d) + h) / n;
    return d < 0 ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
  };
  // The longer axis moves one cell per step. From (0, 0) to (4, 2), n is 4 and h is 2, so y runs
  // (2+2)/4 = 1, 6/4 = 1, 8/4 = 2, 10/4 = 2, giving (1,1), (2,1), (3,2), (4,2).
  for (std::uint64_t j = 1; j <= n; ++j) {
    push({static_cast<std::int32_t>(from.x + q(j, dx)), static_cast<std::int32_t>(from.y + q(j, dy))});
  }
  return {};
}

std::optional<Vec2f> point_bounds_center(std::span<const Vec2f> points) {
  if (points.empty()) return std::nullopt;
  Vec2f lo = points.front();
  Vec2f hi = points.front();
  for (Vec2f p : points.subspan(1)) {
    lo = {min_f(lo.x, p.x), min_f(lo.y, p.y)};
    hi = {max_f(hi.x, p.x), max_f(hi.y, p.y)};
  }
  return Vec2f{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f};
}

std::vector<Vec2f> trim_polyline_to_length(std::span<const Vec2f> points, float length) {
  if (points.empty()) return {};
  // A NaN or negative length keeps nothing but the end point.
  const float keep = std::isnan(length) ? 0.0f : std::max(length, 0.0f);
  float excess = polyline_length(points) - keep;
  if (excess <= 0.0f) return {points.begin(), points.end()};
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const float g = distance(points[i], points[i + 1]);
    // Strict, so g is above zero when dividing. Trimming (0,0), (10,0), (10,5) to 8 leaves an
    // excess of 7, and the new start is (7,0).
    if (excess < g) {
      std::vector<Vec2f> out;
      out.reserve(points.size() - i);
      out.push_back(points[i] + (points[i + 1] - points[i]) * (excess / g));
      out.insert(out.end(), points.begin() + static_cast<std::ptrdiff_t>(i) + 1, points.end());
      return out;
    }
    excess -= g;
  }
  // Reached when the excess uses up every segment, as with length 0.
  return {points.back()};
}

}  // namespace qartore::core
