/*
 * Builds polyline paths for freely placed snakes and turns a pose back into points or grid cells.
 * The builders lay a path from tail to head and set the head at its full arc length; the pose
 * methods cut out the stretch the body covers and reverse it. The cell trail is made from the
 * centreline, so both obey the same clamping.
 */
#include "qarto/skins/posed.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "qartore/core/numbers.hpp"

namespace qarto::skins {

namespace {

using qartore::core::PolylinePath;
using qartore::core::Vec2f;
using qartore::core::Vec2i;

SnakePose whole_path(PolylinePath path) {
  // Measured first, because the path is moved away in the next statement.
  const float total = path.total_length();
  return SnakePose{std::move(path), total, total};
}

Vec2i rounded(Vec2f p) {
  using qartore::core::round_half_away;
  using qartore::core::saturating_cast;
  return {saturating_cast<std::int32_t>(round_half_away(p.x)), saturating_cast<std::int32_t>(round_half_away(p.y))};
}

// The portrait path from its top row y0 and bottom row y3; sizes come from
// data, so the arithmetic is in 64 bits.
SnakePose portrait(std::int64_t w, bool layout, std::int64_t y0, std::int64_t y3) {
  // Columns of the head (a), the bend (b) and the rising body (c). Width 20 gives 15, 13 and 12;
  // width 4 gives 2, 1 and 1. With a width of at least 4 the head stays at least one column past
  // the bend.
  const std::int64_t a = std::min(w - 2, 3 * w / 4);
  std::int64_t b = a - std::max<std::int64_t>(w / 8, 2);
  if (b < 2) b = 1;
  std::int64_t c = b - 1;
  if (c < 2) c = 1;
  // Mirroring counts from the other edge: at width 20, column 15 becomes 4.
  const auto x = [&](std::int64_t v) { return static_cast<float>(layout ? v : (w - 1) - v); };
  const auto y = [](std::int64_t v) { return static_cast<float>(v); };
  // Tail first: up column c, one step over to b in the top row, then along to the head.
  const std::array<Vec2f, 3> further{Vec2f{x(c), y(y0 + 1)}, Vec2f{x(b), y(y0)}, Vec2f{x(a), y(y0)}};
  return whole_path(PolylinePath::build({x(c), y(y3)}, further));
}

}  // namespace

std::vector<Vec2f> SnakePose::centerline_head_first() const {
  using qartore::core::clamp_f;
  using qartore::core::max_f;
  // A path without points has no stretch, though it samples as (0, 0).
  if (path.points().empty()) return {};
  const float head = clamp_f(head_at, 0.0f, path.total_length());
  // A negative length counts as 0. On a path 10 long, a head at 12 and a length of 4 give the
  // stretch from 6 to 10.
  const float tail = max_f(head - max_f(length, 0.0f), 0.0f);
  std::vector<Vec2f> points = path.slice(tail, head);
  std::reverse(points.begin(), points.end());
  return points;
}

std::vector<Vec2i> SnakePose::cell_trail() const {
  const std::vector<Vec2f> points = centerline_head_first();
  std::vector<Vec2i> cells;
  // The loop below needs two points, so a lone one is added here.
  if (points.size() == 1) cells.push_back(rounded(points.front()));
  // A stretch too long for any grid (only from absurd data) ends the trail
  // there rather than allocating without bound.
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (!qartore::core::append_grid_line(rounded(points[i - 1]), rounded(points[i]), cells)) break;
  }
  return cells;
}

SnakePose fitted_jack(std::span<const Vec2i> cells, bool keep_order) {
  // The code below takes the first point, which an empty list lacks.
  if (cells.empty()) return whole_path(PolylinePath{});
  std::vector<Vec2f> points;
  points.reserve(cells.size());
  for (const Vec2i c : cells) points.push_back(qartore::core::to_vec2f(c));
  // Head-first cells are turned round, since the head belongs at the path's end.
  if (!keep_order) std::reverse(points.begin(), points.end());
  return whole_path(PolylinePath::build(points.front(), std::span(points).subspan(1)));
}

SnakePose fitted_portrait(std::int32_t width, std::int32_t height, bool layout) {
  const std::int64_t w = std::max(width, 4);
  const std::int64_t h = std::max(height, 6);
  const std::int64_t y0 = std::min(h / 4, h - 2);
  // Height 24 gives rows 6 and 19; the smallest height, 6, gives 1 and 4.
  const std::int64_t y3 = std::max({y0 + 3, h - 5, h / 4 + 3});
  return portrait(w, layout, y0, y3);
}

SnakePose fitted_portrait_span(std::int32_t width, std::int32_t height, bool layout, std::int32_t top_row,
                               std::int32_t bottom_row) {
  const std::int64_t w = std::max(width, 4);
  const std::int64_t h = std::max(height, 6);
  // A top row of 0 or less means row 1. With height 20, rows 0 and 2 become 1 and 4, as the body
  // needs three rows below the top.
  const std::int64_t y0 = top_row <= 0 ? 1 : std::min<std::int64_t>(top_row, h - 2);
  const std::int64_t y3 = std::max<std::int64_t>(bottom_row, y0 + 3);
  return portrait(w, layout, y0, y3);
}

}  // namespace qarto::skins
